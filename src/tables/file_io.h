// File: tables/file_io.h
//
// All file access of the engine goes through these two small interfaces so
// that tests can inject faults (short writes, failing syncs, a crash after
// the n-th write) without touching the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace orv::tables {

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset`; returns the count read (short at
  // the end of the file).
  virtual size_t ReadAt(uint64_t offset, void* data, size_t size) = 0;
  // Writes all `size` bytes at `offset` or throws TableError.
  virtual void WriteAt(uint64_t offset, const void* data, size_t size) = 0;
  virtual uint64_t Size() = 0;
  virtual void Truncate(uint64_t size) = 0;
  virtual void Sync() = 0;
  // Takes an exclusive advisory lock without waiting; false when another
  // open file (in this or another process) holds it.
  virtual bool TryLockExclusive() = 0;
};

enum class OpenMode { kRead, kReadWrite, kCreate /* truncates or creates */ };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual void Remove(const std::string& path) = 0;  // missing file is no error
  // Replaces `to` with `from` atomically.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
};

// The real file system (POSIX files, flock for the exclusive lock).
FileSystem& PosixFileSystem();

// Reads a whole file through `fs`; throws TableError when it cannot be opened.
std::string ReadWholeFile(FileSystem& fs, const std::string& path);

}  // namespace orv::tables

namespace orv::tables {

// Wraps a file with a read cache of 64 KiB chunks; writes go through to the
// file and update the cached chunks, so reads always see the written bytes.
class CachedFile : public File {
 public:
  explicit CachedFile(std::unique_ptr<File> file);
  size_t ReadAt(uint64_t offset, void* data, size_t size) override;
  void WriteAt(uint64_t offset, const void* data, size_t size) override;
  uint64_t Size() override { return size_; }
  void Truncate(uint64_t size) override;
  void Sync() override { file_->Sync(); }
  bool TryLockExclusive() override { return file_->TryLockExclusive(); }

 private:
  static constexpr uint64_t kChunk = 64 * 1024;
  static constexpr size_t kMaxChunks = 1024;
  const std::string& Chunk(uint64_t index);

  std::unique_ptr<File> file_;
  uint64_t size_;
  std::unordered_map<uint64_t, std::string> chunks_;
};

}  // namespace orv::tables
