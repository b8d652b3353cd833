/*
 * Buffers writes to a file descriptor in 4096-byte blocks, tracking the file position for
 * Position(). Write fills the buffer, flushes it when full, and sends whole blocks straight
 * through WriteThrough. Flush and Seek empty the buffer before the descriptor is touched. Every
 * failure is a negated errno.
 */
#include "faximage/buffered_file_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orv {

namespace {

// Falls back to -EIO when the failing call left errno at 0.
int LastError() { return errno != 0 ? -errno : -EIO; }

}  // namespace

int TBufferedFileWriter::WriteThrough(const uint8_t* data, size_t size) {
  while (size > 0) {
    errno = 0;
    // Partial writes advance data and filePos_ and loop. EINTR retries, and a 0-byte write is
    // reported as -ENOSPC.
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? -ENOSPC : LastError();
    data += n;
    size -= static_cast<size_t>(n);
    filePos_ += n;
  }
  return 0;
}

int TBufferedFileWriter::Write(std::span<const uint8_t> bytes) {
  // Strictly below: a write that would fill the buffer exactly takes the flush path. Example:
  // held_ 1000 plus 10000 bytes: 3096 top up and flush, 4096 go straight through, and 2808 stay
  // held.
  if (held_ + bytes.size() < kBufferSize) {
    std::memcpy(buffer_ + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    return 0;
  }
  const size_t topUp = kBufferSize - held_;
  std::memcpy(buffer_ + held_, bytes.data(), topUp);
  held_ = kBufferSize;
  if (int rc = Flush(); rc < 0) return rc;
  bytes = bytes.subspan(topUp);
  const size_t whole = bytes.size() / kBufferSize * kBufferSize;
  if (int rc = WriteThrough(bytes.data(), whole); rc < 0) return rc;
  bytes = bytes.subspan(whole);
  std::memcpy(buffer_, bytes.data(), bytes.size());
  held_ = bytes.size();
  return 0;
}

int TBufferedFileWriter::Flush() {
  const size_t n = held_;
  // held_ is cleared before writing, so a failed flush does not keep those bytes buffered.
  held_ = 0;
  return WriteThrough(buffer_, n);
}

int TBufferedFileWriter::Seek(int64_t position) {
  // Flushing first makes the held bytes land at the old position before the file offset moves.
  if (int rc = Flush(); rc < 0) return rc;
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return LastError();
  filePos_ = position;
  return 0;
}

}  // namespace orv
