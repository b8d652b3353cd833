// An in-memory file system for fuzz targets: files are strings, locks always
// succeed, and no file may grow past a size limit (a hostile header must not
// make the engine allocate gigabytes).
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "tables/file_io.h"
#include "tables/table_error.h"

namespace orv::tables::testing {

// Each path maps to a shared string, and every handle opened on a path holds that same string, so
// bytes written through one handle are seen by every other handle and by later opens; removing or
// renaming a path only changes the map, and handles already open keep their string.
class MemoryFileSystem : public FileSystem {
 public:
  // The limit is 64 << 20 = 67,108,864 bytes; both WriteAt and Truncate refuse to reach past it.
  static constexpr uint64_t kMaxFileSize = 64 << 20;

  void Put(const std::string& path, std::string bytes) { files_[path] = std::make_shared<std::string>(std::move(bytes)); }

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    auto it = files_.find(path);
    // Create always swaps in a fresh empty string, even when the path exists; handles still open
    // on the old string keep it but are no longer reachable through the path.
    if (mode == OpenMode::kCreate) {
      auto data = std::make_shared<std::string>();
      files_[path] = data;
      return std::make_unique<MemoryFile>(data);
    }
    if (it == files_.end()) throw TableError("no file " + path);
    return std::make_unique<MemoryFile>(it->second);
  }
  bool Exists(const std::string& path) override { return files_.count(path) > 0; }
  void Remove(const std::string& path) override { files_.erase(path); }
  void Rename(const std::string& from, const std::string& to) override {
    auto it = files_.find(from);
    if (it == files_.end()) throw TableError("no file " + from);
    // The target path is overwritten if it already exists, and the moved string stays shared with
    // any open handle.
    files_[to] = it->second;
    files_.erase(from);
  }

 private:
  class MemoryFile : public File {
   public:
    explicit MemoryFile(std::shared_ptr<std::string> data) : data_(std::move(data)) {}
    size_t ReadAt(uint64_t offset, void* out, size_t size) override {
      // A read at or past the end returns 0, and a read across the end is cut short: reading 8
      // bytes at offset 6 of a 10-byte file copies 4.
      if (offset >= data_->size()) return 0;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size, data_->size() - offset));
      std::memcpy(out, data_->data() + offset, n);
      return n;
    }
    void WriteAt(uint64_t offset, const void* in, size_t size) override {
      // The limit is checked before the string grows; a write past the end fills the gap with zero
      // bytes, so writing 4 bytes at offset 10 of a 2-byte file leaves 14 bytes with bytes 2 to 9
      // zero.
      if (offset + size > kMaxFileSize) throw TableError("memory file too large");
      if (data_->size() < offset + size) data_->resize(offset + size, '\0');
      std::memcpy(data_->data() + offset, in, size);
    }
    uint64_t Size() override { return data_->size(); }
    void Truncate(uint64_t size) override {
      if (size > kMaxFileSize) throw TableError("memory file too large");
      data_->resize(size);
    }
    // Sync does nothing and the lock always succeeds, so any number of handles may be open on one
    // file at once.
    void Sync() override {}
    bool TryLockExclusive() override { return true; }

   private:
    std::shared_ptr<std::string> data_;
  };

  std::map<std::string, std::shared_ptr<std::string>> files_;
};

}  // namespace orv::tables::testing
