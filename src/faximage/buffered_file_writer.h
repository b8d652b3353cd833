// File: faximage/buffered_file_writer.h
//
// The 4096-byte write buffer of the OFA writer. A write that leaves the
// buffer below 4096 bytes is copied into it; otherwise the buffer is topped
// up and flushed, whole 4096-byte blocks of the rest are written directly,
// and the remainder stays in the buffer. A seek or the close flushes first.
// Position() is the file position plus the bytes held in the buffer.
// Failures return the negated system error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orv {

class TBufferedFileWriter {
 public:
  static constexpr size_t kBufferSize = 4096;

  explicit TBufferedFileWriter(int fd = -1) : fd_(fd) {}
  void Attach(int fd) {
    fd_ = fd;
    held_ = 0;
    filePos_ = 0;
  }

  int Write(std::span<const uint8_t> bytes);
  int Flush();
  int Seek(int64_t position);
  int64_t Position() const { return filePos_ + static_cast<int64_t>(held_); }
  size_t Held() const { return held_; }

 private:
  int WriteThrough(const uint8_t* data, size_t size);

  int fd_;
  uint8_t buffer_[kBufferSize];
  size_t held_ = 0;
  int64_t filePos_ = 0;
};

}  // namespace orv
