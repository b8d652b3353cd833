/*
 * Implements File and FileSystem over POSIX descriptors, and a CachedFile that wraps any File with
 * a map of 64 KiB chunks. Every failing system call becomes a TableError carrying the operation,
 * the path and the errno text. PosixFileSystem hands out one static instance shared by all
 * callers. CachedFile keeps its own size, read once at construction and then moved only by its own
 * WriteAt and Truncate, so writes made through other handles stay unseen.
 */
#include "tables/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tables/table_error.h"

namespace orv::tables {
namespace {

// Reads errno, so it must be called directly after the failing call, before anything else can
// change errno.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  // Loops over short reads and retries EINTR; a zero return means end of file, so the count is
  // short only there.
  size_t ReadAt(uint64_t offset, void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, size - done,
                          static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw TableError(SystemError("cannot read", path_));
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Repeats pwrite until every byte is written, retrying EINTR.
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw TableError(SystemError("cannot write", path_));
      }
      done += static_cast<size_t>(n);
    }
  }

  uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw TableError(SystemError("cannot stat", path_));
    return static_cast<uint64_t>(st.st_size);
  }

  void Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      throw TableError(SystemError("cannot truncate", path_));
  }

  void Sync() override {
    if (::fdatasync(fd_) != 0) throw TableError(SystemError("cannot sync", path_));
  }

  // LOCK_NB makes it return false at once instead of waiting for the holder.
  bool TryLockExclusive() override { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
  std::string path_;
};

class PosixFs : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    // The 0644 mode matters only when kCreate makes a new file.
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) throw TableError(SystemError("cannot open", path));
    return std::make_unique<PosixFile>(fd, path);
  }
  bool Exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }
  void Remove(const std::string& path) override {
    // ENOENT is ignored so that removing a missing file is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw TableError(SystemError("cannot delete", path));
  }
  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0)
      throw TableError(SystemError("cannot rename to \"" + to + "\"", from));
  }
};

}  // namespace

FileSystem& PosixFileSystem() {
  static PosixFs fs;
  return fs;
}

std::string ReadWholeFile(FileSystem& fs, const std::string& path) {
  auto file = fs.Open(path, OpenMode::kRead);
  // The size is taken before reading; the resize trims the buffer if the file shrank in between.
  std::string data(file->Size(), '\0');
  data.resize(file->ReadAt(0, data.data(), data.size()));
  return data;
}

}  // namespace orv::tables

namespace orv::tables {

CachedFile::CachedFile(std::unique_ptr<File> file) : file_(std::move(file)), size_(file_->Size()) {}

const std::string& CachedFile::Chunk(uint64_t index) {
  auto it = chunks_.find(index);
  if (it != chunks_.end()) return it->second;
  // Once kMaxChunks chunks are held, the whole cache is dropped rather than one chunk evicted.
  if (chunks_.size() >= kMaxChunks) chunks_.clear();
  std::string data(kChunk, '\0');
  // The chunk at the end of the file comes back shorter than kChunk.
  data.resize(file_->ReadAt(index * kChunk, data.data(), kChunk));
  return chunks_.emplace(index, std::move(data)).first->second;
}

size_t CachedFile::ReadAt(uint64_t offset, void* data, size_t size) {
  size_t done = 0;
  char* out = static_cast<char*>(data);
  // Walks chunk by chunk, e.g. offset 65530 and size 10 take 6 bytes from chunk 0 and then 4 from
  // chunk 1.
  while (done < size && offset + done < size_) {
    const uint64_t at = offset + done;
    const std::string& chunk = Chunk(at / kChunk);
    const uint64_t inChunk = at % kChunk;
    if (inChunk >= chunk.size()) break;
    const size_t n = static_cast<size_t>(std::min<uint64_t>({size - done, chunk.size() - inChunk, size_ - at}));
    std::memcpy(out + done, chunk.data() + inChunk, n);
    done += n;
  }
  return done;
}

void CachedFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  file_->WriteAt(offset, data, size);
  const char* in = static_cast<const char*>(data);
  // Only chunks already cached are patched; any other chunk is read fresh from the file later,
  // after this write has reached it.
  for (uint64_t index = offset / kChunk; index * kChunk < offset + size; ++index) {
    auto it = chunks_.find(index);
    if (it == chunks_.end()) continue;
    std::string& chunk = it->second;
    const uint64_t chunkStart = index * kChunk;
    const uint64_t from = std::max(offset, chunkStart);
    const uint64_t to = std::min(offset + size, chunkStart + kChunk);
    // A short tail chunk is zero-extended so the written range fits before the copy.
    if (chunk.size() < to - chunkStart) chunk.resize(to - chunkStart, '\0');
    std::memcpy(chunk.data() + (from - chunkStart), in + (from - offset), to - from);
  }
  size_ = std::max<uint64_t>(size_, offset + size);
}

void CachedFile::Truncate(uint64_t size) {
  file_->Truncate(size);
  // Every chunk is dropped, since any of them may hold bytes past the new end.
  chunks_.clear();
  size_ = size;
}

}  // namespace orv::tables
