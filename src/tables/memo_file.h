// File: tables/memo_file.h
//
// The FPT memo file: a 512-byte header (big-endian next free block and block
// size) followed by memos, each starting on a block boundary with an 8-byte
// header (type, length). Memos are appended; a memo rewritten with new
// contents takes new blocks and the old ones stay unused until a pack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tables/file_io.h"

namespace orv::tables {

class MemoFile {
 public:
  // Opens an existing FPT; throws TableError for a damaged header.
  explicit MemoFile(std::unique_ptr<File> file);

  static void Create(FileSystem& fs, const std::string& path, uint32_t blockSize);

  // The memo's bytes; throws TableError when the block or length points
  // outside the file.
  std::string Read(uint32_t block);
  // Appends a memo and returns its first block. The data is written before
  // the header's next-free pointer, so a crash loses only this memo.
  uint32_t Append(const std::string& data);

  uint32_t BlockSize() const { return blockSize_; }
  void Sync() { file_->Sync(); }

 private:
  std::unique_ptr<File> file_;
  uint32_t blockSize_ = 64;
  uint32_t nextFree_ = 8;
};

// Builds a whole new memo file in memory (used by a pack, which copies every
// live memo): Add returns each memo's block, Bytes the finished file.
class MemoFileWriter {
 public:
  explicit MemoFileWriter(uint32_t blockSize);
  uint32_t Add(const std::string& data);
  const std::string& Bytes();

 private:
  uint32_t blockSize_;
  std::string bytes_;
};

}  // namespace orv::tables
