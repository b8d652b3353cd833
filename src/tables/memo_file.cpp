#include "tables/memo_file.h"

#include <algorithm>

#include "base/byte_order.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

// File header (512 bytes; integers big-endian). The first memo starts at
// the first block boundary at or after its end.
constexpr size_t kNextFreeOffset = 0;         // 4: block where the next memo goes
constexpr size_t kBlockSizeHighOffset = 4;    // 2: zero; some readers take 4..7 as one number
constexpr size_t kBlockSizeOffset = 6;        // 2: bytes per block
constexpr size_t kHeaderReadSize = 8;         // the bytes above
constexpr uint32_t kHeaderSize = 512;

// Memo block header (8 bytes; integers big-endian), the data right after it.
constexpr size_t kMemoTypeOffset = 0;         // 4: kMemoTypeText
constexpr size_t kMemoLengthOffset = 4;       // 4: bytes of data
constexpr size_t kMemoHeaderSize = 8;
constexpr uint32_t kMemoTypeText = 1;

uint32_t FirstBlock(uint32_t blockSize) { return (kHeaderSize + blockSize - 1) / blockSize; }

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file) : file_(std::move(file)) {
  unsigned char h[kHeaderReadSize] = {};
  if (file_->ReadAt(0, h, kHeaderReadSize) < kHeaderReadSize)
    throw TableError("damaged memo file: shorter than its header");
  // Bytes 4-5 are zero in every writer; some read 4..7 as one number.
  blockSize_ = LoadBe32(h + kBlockSizeHighOffset);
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
  StoreBe32(h + kNextFreeOffset, FirstBlock(blockSize));
  StoreBe16(h + kBlockSizeOffset, static_cast<uint16_t>(blockSize));
  file->WriteAt(0, h, kHeaderSize);
  file->Sync();
}

std::string MemoFile::Read(uint32_t block) {
  const uint64_t offset = static_cast<uint64_t>(block) * blockSize_;
  const uint64_t size = file_->Size();
  if (block < FirstBlock(blockSize_) || offset + kMemoHeaderSize > size)
    throw TableError("damaged memo: block " + std::to_string(block) + " is outside the memo file");
  unsigned char h[kMemoHeaderSize];
  file_->ReadAt(offset, h, kMemoHeaderSize);
  const uint32_t length = LoadBe32(h + kMemoLengthOffset);
  if (length > size - offset - kMemoHeaderSize)
    throw TableError("damaged memo: block " + std::to_string(block) + " claims " +
                     std::to_string(length) + " bytes, more than the file holds");
  std::string data(length, '\0');
  if (file_->ReadAt(offset + kMemoHeaderSize, data.data(), length) != length)
    throw TableError("damaged memo: block " + std::to_string(block) + " is cut short");
  return data;
}

uint32_t MemoFile::Append(const std::string& data) {
  if (data.size() > 0xFFFFFFFFull - kMemoHeaderSize) throw TableError("memo too long");
  const uint32_t block = nextFree_;
  const uint64_t blocks = (data.size() + kMemoHeaderSize + blockSize_ - 1) / blockSize_;
  if (block + blocks > 0xFFFFFFFFull) throw TableError("memo file full");
  std::string bytes(kMemoHeaderSize, '\0');
  StoreBe32(&bytes[kMemoTypeOffset], kMemoTypeText);
  StoreBe32(&bytes[kMemoLengthOffset], static_cast<uint32_t>(data.size()));
  bytes += data;
  // Pad to the block end so the next memo starts on a block boundary.
  bytes.resize(blocks * blockSize_, '\0');
  file_->WriteAt(static_cast<uint64_t>(block) * blockSize_, bytes.data(), bytes.size());
  nextFree_ = static_cast<uint32_t>(block + blocks);
  unsigned char next[4];
  StoreBe32(next, nextFree_);
  file_->WriteAt(kNextFreeOffset, next, sizeof next);
  return block;
}

MemoFileWriter::MemoFileWriter(uint32_t blockSize) : blockSize_(blockSize) {
  bytes_.assign(static_cast<size_t>(FirstBlock(blockSize)) * blockSize, '\0');
  StoreBe16(&bytes_[kBlockSizeOffset], static_cast<uint16_t>(blockSize));
}

uint32_t MemoFileWriter::Add(const std::string& data) {
  const uint32_t block = static_cast<uint32_t>(bytes_.size() / blockSize_);
  unsigned char header[kMemoHeaderSize];
  StoreBe32(header + kMemoTypeOffset, kMemoTypeText);
  StoreBe32(header + kMemoLengthOffset, static_cast<uint32_t>(data.size()));
  bytes_.append(reinterpret_cast<const char*>(header), kMemoHeaderSize);
  bytes_ += data;
  bytes_.resize((bytes_.size() + blockSize_ - 1) / blockSize_ * blockSize_, '\0');
  return block;
}

const std::string& MemoFileWriter::Bytes() {
  StoreBe32(&bytes_[kNextFreeOffset], static_cast<uint32_t>(bytes_.size() / blockSize_));
  return bytes_;
}

}  // namespace orv::tables
