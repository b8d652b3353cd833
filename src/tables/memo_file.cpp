#include "tables/memo_file.h"

#include <algorithm>

#include "tables/table_error.h"

namespace orv::tables {
namespace {

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kMemoTypeText = 1;

uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void PutBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
uint32_t FirstBlock(uint32_t blockSize) { return (kHeaderSize + blockSize - 1) / blockSize; }

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file) : file_(std::move(file)) {
  unsigned char h[8] = {};
  if (file_->ReadAt(0, h, 8) < 8) throw TableError("damaged memo file: shorter than its header");
  // Bytes 4-5 are zero in every writer; some read 4..7 as one number.
  blockSize_ = Be32(h + 4);
  if (blockSize_ == 0 || blockSize_ > 65536) throw TableError("damaged memo file: block size out of range");
  // New memos go at the end of the file whatever the header says: a pointer
  // behind the end would overwrite memos, one past it would leave a hole.
  const uint64_t endBlock = (file_->Size() + blockSize_ - 1) / blockSize_;
  if (endBlock > 0xFFFFFFFFull) throw TableError("damaged memo file: too large");
  nextFree_ = std::max(FirstBlock(blockSize_), static_cast<uint32_t>(endBlock));
}

void MemoFile::Create(FileSystem& fs, const std::string& path, uint32_t blockSize) {
  if (blockSize == 0) blockSize = 64;
  if (blockSize <= 32) blockSize *= 512;
  if (blockSize > 65535) throw TableError("memo block size out of range");
  auto file = fs.Open(path, OpenMode::kCreate);
  unsigned char h[kHeaderSize] = {};
  PutBe32(h, FirstBlock(blockSize));
  h[6] = static_cast<unsigned char>(blockSize >> 8);
  h[7] = static_cast<unsigned char>(blockSize);
  file->WriteAt(0, h, kHeaderSize);
  file->Sync();
}

std::string MemoFile::Read(uint32_t block) {
  const uint64_t offset = static_cast<uint64_t>(block) * blockSize_;
  const uint64_t size = file_->Size();
  if (block < FirstBlock(blockSize_) || offset + 8 > size)
    throw TableError("damaged memo: block " + std::to_string(block) + " is outside the memo file");
  unsigned char h[8];
  file_->ReadAt(offset, h, 8);
  const uint32_t length = Be32(h + 4);
  if (length > size - offset - 8)
    throw TableError("damaged memo: block " + std::to_string(block) + " claims " +
                     std::to_string(length) + " bytes, more than the file holds");
  std::string data(length, '\0');
  if (file_->ReadAt(offset + 8, data.data(), length) != length)
    throw TableError("damaged memo: block " + std::to_string(block) + " is cut short");
  return data;
}

uint32_t MemoFile::Append(const std::string& data) {
  if (data.size() > 0xFFFFFFFFull - 8) throw TableError("memo too long");
  const uint32_t block = nextFree_;
  const uint64_t blocks = (data.size() + 8 + blockSize_ - 1) / blockSize_;
  if (block + blocks > 0xFFFFFFFFull) throw TableError("memo file full");
  std::string bytes(8, '\0');
  PutBe32(reinterpret_cast<unsigned char*>(bytes.data()), kMemoTypeText);
  PutBe32(reinterpret_cast<unsigned char*>(bytes.data()) + 4, static_cast<uint32_t>(data.size()));
  bytes += data;
  // Pad to the block end so the next memo starts on a block boundary.
  bytes.resize(blocks * blockSize_, '\0');
  file_->WriteAt(static_cast<uint64_t>(block) * blockSize_, bytes.data(), bytes.size());
  nextFree_ = static_cast<uint32_t>(block + blocks);
  unsigned char next[4];
  PutBe32(next, nextFree_);
  file_->WriteAt(0, next, 4);
  return block;
}

MemoFileWriter::MemoFileWriter(uint32_t blockSize) : blockSize_(blockSize) {
  bytes_.assign(static_cast<size_t>(FirstBlock(blockSize)) * blockSize, '\0');
  bytes_[6] = static_cast<char>(blockSize >> 8);
  bytes_[7] = static_cast<char>(blockSize);
}

uint32_t MemoFileWriter::Add(const std::string& data) {
  const uint32_t block = static_cast<uint32_t>(bytes_.size() / blockSize_);
  unsigned char header[8];
  PutBe32(header, kMemoTypeText);
  PutBe32(header + 4, static_cast<uint32_t>(data.size()));
  bytes_.append(reinterpret_cast<const char*>(header), 8);
  bytes_ += data;
  bytes_.resize((bytes_.size() + blockSize_ - 1) / blockSize_ * blockSize_, '\0');
  return block;
}

const std::string& MemoFileWriter::Bytes() {
  PutBe32(reinterpret_cast<unsigned char*>(bytes_.data()), static_cast<uint32_t>(bytes_.size() / blockSize_));
  return bytes_;
}

}  // namespace orv::tables
