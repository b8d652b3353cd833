/*
 * Encodes and decodes the OFA file and page headers and streams OFA files in both directions. The
 * writer is used as Create, then for each page StartPage, records or raw data and EndPage, and
 * finally Finish; each page header is written first with length 0 and patched once the page ends,
 * and the file header likewise at RewriteFileHeader or Finish. A failed write latches its error
 * and deletes the partial file. The reader walks from the first page offset, skipping each page's
 * image length until it reaches the wanted page. It then reads that page's data in records or
 * blocks, never beyond the bytes pageLeft_ still counts, and can feed them to the T.4 decoder.
 */
#include "faximage/ofa_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/byte_order.h"
#include "faximage/fax_errors.h"
#include "faximage/t4_coder.h"

namespace orv {

namespace {

// A failing call that left errno at 0 still gives a negative code (-EIO), never the success value
// 0.
int SystemError() { return errno != 0 ? -errno : -EIO; }

}  // namespace

// ---- headers -------------------------------------------------------------

std::array<uint8_t, kOfaFileHeaderSize> TOfaFileHeader::Encode() const {
  // Zero-initialised, so the filler and reserved bytes are written as 0.
  std::array<uint8_t, kOfaFileHeaderSize> b{};
  std::memcpy(b.data() + kOfaSignatureOffset, kOfaSignature, sizeof kOfaSignature);
  StoreLe32(b.data() + kOfaDateTimeOffset, dateTime);
  const size_t idLength = std::min(stationId.size(), kOfaMaxStationId);
  b[kOfaStationIdOffset] = static_cast<uint8_t>(idLength);
  // Spaces fill all 20 characters before the id is copied over them: "ABC" is stored as length 3,
  // then "ABC" and 17 spaces.
  std::memset(b.data() + kOfaStationIdOffset + 1, ' ', kOfaMaxStationId);
  std::memcpy(b.data() + kOfaStationIdOffset + 1, stationId.data(), idLength);
  StoreLe16(b.data() + kOfaPageCountOffset, pageCount);
  StoreLe32(b.data() + kOfaFirstPageOffsetOffset, firstPageOffset);
  return b;
}

TOfaFileHeader TOfaFileHeader::Decode(std::span<const uint8_t, kOfaFileHeaderSize> b) {
  TOfaFileHeader h;
  h.dateTime = LoadLe32(b.data() + kOfaDateTimeOffset);
  // A corrupt length byte such as 200 is cut to 20, so the copy never reaches past the station id
  // field.
  const size_t idLength = std::min<size_t>(b[kOfaStationIdOffset], kOfaMaxStationId);
  h.stationId.assign(reinterpret_cast<const char*>(b.data() + kOfaStationIdOffset + 1), idLength);
  h.pageCount = LoadLe16(b.data() + kOfaPageCountOffset);
  h.firstPageOffset = LoadLe32(b.data() + kOfaFirstPageOffsetOffset);
  return h;
}

std::array<uint8_t, kOfaPageHeaderSize> TOfaPageHeader::Encode() const {
  std::array<uint8_t, kOfaPageHeaderSize> b{};
  StoreLe32(b.data() + kOfaImageLengthOffset, imageLength);
  StoreLe16(b.data() + kOfaPageFlagsOffset, flags);
  return b;
}

TOfaPageHeader TOfaPageHeader::Decode(std::span<const uint8_t, kOfaPageHeaderSize> b) {
  TOfaPageHeader h;
  h.imageLength = LoadLe32(b.data() + kOfaImageLengthOffset);
  h.flags = LoadLe16(b.data() + kOfaPageFlagsOffset);
  return h;
}

bool HasOfaSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof kOfaSignature &&
         std::memcmp(bytes.data(), kOfaSignature, sizeof kOfaSignature) == 0;
}

uint32_t DosDateTime(const std::tm& t) {
  const int year = t.tm_year + 1900;
  if (year < 1980 || year > 2099) return 0;
  // Seconds are stored halved, so 59 seconds pack as 29 and format back as 58.
  const uint32_t time = static_cast<uint32_t>(t.tm_sec / 2) | static_cast<uint32_t>(t.tm_min) << 5 |
                        static_cast<uint32_t>(t.tm_hour) << 11;
  const uint32_t date = static_cast<uint32_t>(t.tm_mday) | static_cast<uint32_t>(t.tm_mon + 1) << 5 |
                        static_cast<uint32_t>(year - 1980) << 9;
  return date << 16 | time;
}

std::string FormatDosDateTime(uint32_t v) {
  if (v == 0) return "";
  char text[32];
  // Fields come out by the same bit positions DosDateTime packs them at; the seconds are doubled
  // back.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (v >> 25) + 1980,
                (v >> 21) & 15, (v >> 16) & 31, (v >> 11) & 31, (v >> 5) & 63, (v & 31) * 2);
  return text;
}

// ---- writer --------------------------------------------------------------

TOfaWriter::~TOfaWriter() { Abandon(); }

// Closes and deletes the file, then latches the code so every later call returns it through Check.
int TOfaWriter::Fail(int code) {
  Abandon();
  error_ = code;
  return code;
}

// A latched failure wins over "not open", so a failed writer keeps reporting its original error.
int TOfaWriter::Check() const {
  if (error_ < 0) return error_;
  return fd_ < 0 ? ecBadArgument : 0;
}

// After Finish fd_ is already -1, so the destructor's call here leaves a finished file in place.
void TOfaWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

int TOfaWriter::Create(const std::string& path) {
  // Any file still open from an earlier Create is deleted, not kept.
  Abandon();
  error_ = 0;
  header_ = {};
  inPage_ = false;
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Nothing was created, so there is nothing to delete; the error is only latched.
  if (fd_ < 0) {
    error_ = SystemError();
    return error_;
  }
  out_.Attach(fd_);
  // The placeholder header fills bytes 0-63, so the first page header lands at offset 64, the
  // default firstPageOffset.
  if (int rc = out_.Write(header_.Encode()); rc < 0) return Fail(rc);
  return 0;
}

int TOfaWriter::StartPage(uint16_t flags) {
  if (int rc = Check(); rc < 0) return rc;
  // The page count is a 16-bit field, and pages cannot nest.
  if (inPage_ || header_.pageCount >= kOfaMaxPages) return ecBadArgument;
  // Kept so EndPage can seek back and rewrite this header with the final length.
  pageStart_ = out_.Position();
  page_ = {0, flags};
  inPage_ = true;
  if (int rc = out_.Write(page_.Encode()); rc < 0) return Fail(rc);
  return 0;
}

int TOfaWriter::WriteLineRecord(std::span<const uint8_t> codedLine) {
  if (int rc = Check(); rc < 0) return rc;
  // The length word is 16 bits, so a longer line cannot be represented.
  if (!inPage_ || codedLine.size() > 0xFFFF) return ecBadArgument;
  uint8_t length[2];
  StoreLe16(length, static_cast<uint16_t>(codedLine.size()));
  if (int rc = out_.Write(length); rc < 0) return Fail(rc);
  if (int rc = out_.Write(codedLine); rc < 0) return Fail(rc);
  // The length word counts too: a 30-byte coded line adds 32 to the image length.
  page_.imageLength += static_cast<uint32_t>(2 + codedLine.size());
  return 0;
}

int TOfaWriter::WriteData(std::span<const uint8_t> bytes) {
  if (int rc = Check(); rc < 0) return rc;
  if (!inPage_) return ecBadArgument;
  if (int rc = out_.Write(bytes); rc < 0) return Fail(rc);
  page_.imageLength += static_cast<uint32_t>(bytes.size());
  return 0;
}

int TOfaWriter::EndPage() {
  if (int rc = Check(); rc < 0) return rc;
  if (!inPage_) return ecBadArgument;
  // Going through WriteLineRecord counts the end-of-page record and its length word in imageLength
  // before the header below is rewritten.
  if (page_.LineRecords())
    if (int rc = WriteLineRecord(kT4EndOfPage); rc < 0) return rc;
  // Only the in-memory count grows; the file shows it after RewriteFileHeader or Finish.
  ++header_.pageCount;
  inPage_ = false;
  // The end is saved so that after patching the page header the next page is appended, not written
  // over the data.
  const int64_t end = out_.Position();
  if (int rc = out_.Seek(pageStart_); rc < 0) return Fail(rc);
  if (int rc = out_.Write(page_.Encode()); rc < 0) return Fail(rc);
  if (int rc = out_.Seek(end); rc < 0) return Fail(rc);
  return 0;
}

int TOfaWriter::RewriteFileHeader() {
  if (int rc = Check(); rc < 0) return rc;
  const int64_t end = out_.Position();
  if (int rc = out_.Seek(0); rc < 0) return Fail(rc);
  if (int rc = out_.Write(header_.Encode()); rc < 0) return Fail(rc);
  if (int rc = out_.Seek(end); rc < 0) return Fail(rc);
  return 0;
}

int TOfaWriter::Finish(std::string_view stationId, std::time_t now) {
  if (int rc = Check(); rc < 0) return rc;
  if (inPage_) return ecBadArgument;
  header_.stationId.assign(stationId.substr(0, kOfaMaxStationId));
  std::tm local{};
  // When the time cannot be converted the header carries 0, which reads back as no date.
  header_.dateTime = localtime_r(&now, &local) ? DosDateTime(local) : 0;
  if (int rc = RewriteFileHeader(); rc < 0) return rc;
  if (int rc = out_.Flush(); rc < 0) return Fail(rc);
  const int fd = fd_;
  // fd_ is cleared before closing, so a close failure is handled here and later calls see the file
  // as not open.
  fd_ = -1;
  if (::close(fd) < 0) {
    error_ = SystemError();
    ::unlink(path_.c_str());
    return error_;
  }
  return 0;
}

// ---- reader --------------------------------------------------------------

TOfaReader::~TOfaReader() { Close(); }

void TOfaReader::Close() {
  // Clearing pageLeft_ leaves no located page after a reopen.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  pageLeft_ = 0;
}

bool TOfaReader::IsOfaFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t head[sizeof kOfaSignature];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Only the bytes actually read are checked, so a file shorter than 6 bytes is not an OFA file.
  return HasOfaSignature({head, n});
}

int TOfaReader::ReadExact(uint8_t* data, size_t size) {
  // Cleared so that SystemError reports only this read's failure.
  errno = 0;
  if (std::fread(data, 1, size, file_) == size) return 0;
  // A short read without a stream error means the file ended inside the data.
  return std::ferror(file_) ? SystemError() : ecBadFormat;
}

int TOfaReader::SkipBytes(uint64_t size) {
  if (size == 0) return 0;
  errno = 0;
  // A seek past the end of a regular file succeeds, so an over-long skip is caught by the next
  // ReadExact as ecBadFormat; unrepresentable offsets are also format errors.
  if (size > static_cast<uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(size), SEEK_CUR) != 0)
    return errno == EINVAL || errno == EOVERFLOW || errno == 0 ? ecBadFormat : SystemError();
  return 0;
}

int TOfaReader::Open(const std::string& path) {
  Close();
  // Reset so a failed Open leaves an empty header.
  header_ = {};
  errno = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return SystemError();
  std::array<uint8_t, kOfaFileHeaderSize> bytes{};
  int rc = ReadExact(bytes.data(), bytes.size());
  if (rc == 0 && !HasOfaSignature(bytes)) rc = ecBadFormat;
  if (rc < 0) {
    Close();
    return rc;
  }
  header_ = TOfaFileHeader::Decode(bytes);
  return 0;
}

int TOfaReader::LocatePage(int n, TOfaPageHeader* pageHeader) {
  if (!file_) return ecBadArgument;
  // Cleared first so a failed locate leaves nothing readable.
  pageLeft_ = 0;
  if (n < 1 || n > header_.pageCount) return ecBadFormat;
  errno = 0;
  if (fseeko(file_, static_cast<off_t>(header_.firstPageOffset), SEEK_SET) != 0) return SystemError();
  // Page 3 reads header 1, skips its data, reads header 2, skips its data, then reads header 3;
  // the cost grows with n.
  for (int page = 1;; ++page) {
    std::array<uint8_t, kOfaPageHeaderSize> bytes{};
    if (int rc = ReadExact(bytes.data(), bytes.size()); rc < 0) return rc;
    page_ = TOfaPageHeader::Decode(bytes);
    if (page == n) break;
    if (int rc = SkipBytes(page_.imageLength); rc < 0) return rc;
  }
  pageLeft_ = page_.imageLength;
  if (pageHeader) *pageHeader = page_;
  return 0;
}

int TOfaReader::ReadLineRecord(std::vector<uint8_t>& payload) {
  payload.clear();
  if (!file_) return ecBadArgument;
  if (pageLeft_ < 2) return 0;  // a stray last byte is no record
  uint8_t lengthBytes[2];
  if (int rc = ReadExact(lengthBytes, 2); rc < 0) return rc;
  pageLeft_ -= 2;
  // A length beyond the page is cut to what remains. With 10000 bytes left and L 5000: 4096 bytes
  // are taken, 904 skipped, and 4998 remain.
  const uint64_t length = std::min<uint64_t>(LoadLe16(lengthBytes), pageLeft_);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(length, kOfaMaxRecordRead));
  payload.resize(take);
  if (int rc = ReadExact(payload.data(), take); rc < 0) return rc;
  if (int rc = SkipBytes(length - take); rc < 0) return rc;
  pageLeft_ -= length;
  return 1;
}

int TOfaReader::ReadBlock(std::vector<uint8_t>& block) {
  block.clear();
  if (!file_) return ecBadArgument;
  if (pageLeft_ == 0) return 0;
  // The last block of a page is shorter when fewer than 4096 bytes remain.
  block.resize(static_cast<size_t>(std::min<uint64_t>(pageLeft_, kOfaReadBlock)));
  if (int rc = ReadExact(block.data(), block.size()); rc < 0) return rc;
  pageLeft_ -= block.size();
  return 1;
}

int TOfaReader::DecodePage(int n, TRowSink& sink, TOfaPageInfo* info) {
  TOfaPageHeader header;
  if (int rc = LocatePage(n, &header); rc < 0) return rc;
  TT4Decoder decoder(sink);
  // Records are decoded as one stream; joining their payloads into larger
  // pieces before feeding them changes nothing but the speed.
  constexpr size_t kFeedSize = 16384;
  std::vector<uint8_t> chunk, pending;
  pending.reserve(kFeedSize + kOfaMaxRecordRead);
  int rc = 0;
  while (!decoder.PageEnded()) {
    // The page's own flag decides whether its data is records or a plain bit stream.
    rc = header.LineRecords() ? ReadLineRecord(chunk) : ReadBlock(chunk);
    if (rc <= 0) break;
    pending.insert(pending.end(), chunk.begin(), chunk.end());
    if (pending.size() >= kFeedSize) {
      decoder.Feed(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) decoder.Feed(pending);
  // Data read ahead past the page's end does not count against it.
  if (rc < 0 && decoder.PageEnded()) rc = 0;
  // Reached on every path after a successful locate, so stats are filled even when reading failed.
  decoder.Finish();
  if (info) *info = {header, decoder.Stats()};
  return rc < 0 ? rc : 0;
}

int TOfaReader::ReadPageCodedData(int n, std::vector<uint8_t>& coded, TOfaPageHeader* pageHeader) {
  coded.clear();
  TOfaPageHeader header;
  if (int rc = LocatePage(n, &header); rc < 0) return rc;
  if (pageHeader) *pageHeader = header;
  std::vector<uint8_t> chunk;
  for (;;) {
    const int rc = header.LineRecords() ? ReadLineRecord(chunk) : ReadBlock(chunk);
    // Returns 0 at the page's end; after an error `coded` keeps what was read before it.
    if (rc <= 0) return rc;
    coded.insert(coded.end(), chunk.begin(), chunk.end());
  }
}

}  // namespace orv
