// File: faximage/ofa_file.h
//
// The OFA fax file: every fax image the program sends, receives, shows or
// prints. A 64-byte file header, then the pages one after another, each a
// 16-byte page header followed by "image length" bytes of T.4 coded data.
// Pages are not indexed: page n + 1 starts right after page n's data. All
// integers are little-endian.
//
// File header (64 bytes)
//   OFFSET SIZE DESCRIPTION
//        0    6 signature "OFA10" 0x1A
//        6    4 MS-DOS date and time the writer closed the file (low word:
//               seconds/2 in bits 0-4, minutes 5-10, hours 11-15; high word:
//               day 0-4, month 5-8, year-1980 9-15); 0 outside 1980..2099
//       10    1 station id length, 0..20
//       11   20 station id characters, padded with spaces
//       31    1 filler, 0
//       32    2 page count
//       34    4 file offset of the first page header (64)
//       38   26 reserved, 0
//
// Page header (16 bytes)
//   OFFSET SIZE DESCRIPTION
//        0    4 image length: bytes of data after this header
//        4    2 page flags: bit 0 fine resolution, bit 1 wide (2048 pixels,
//               else 1728), bit 2 the data is a sequence of line records
//        6   10 reserved, 0
//
// Image data with flag bit 2: line records, each a 2-byte length L and L
// bytes of coded line (t4_coder.h); the last record of a page written here
// is the 12-byte end-of-page record. Without bit 2: the page's coded bit
// stream as it came from the line (fill bits and EOLs wherever the sender put
// them).
//
// Readers treat the file as hostile: a bad signature, a page beyond the page
// count or a file that ends inside a page's data gives ecBadFormat; a line
// record longer than 4096 bytes is read to 4096 bytes and the rest skipped;
// nothing is read beyond a page's image length.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "faximage/buffered_file_writer.h"
#include "faximage/t4_decoder.h"

namespace orv {

inline constexpr uint8_t kOfaSignature[6] = {'O', 'F', 'A', '1', '0', 0x1A};

inline constexpr size_t kOfaSignatureOffset = 0;
inline constexpr size_t kOfaDateTimeOffset = kOfaSignatureOffset + 6;
inline constexpr size_t kOfaStationIdOffset = kOfaDateTimeOffset + 4;
inline constexpr size_t kOfaFillerOffset = kOfaStationIdOffset + 21;
inline constexpr size_t kOfaPageCountOffset = kOfaFillerOffset + 1;
inline constexpr size_t kOfaFirstPageOffsetOffset = kOfaPageCountOffset + 2;
inline constexpr size_t kOfaReservedOffset = kOfaFirstPageOffsetOffset + 4;
inline constexpr size_t kOfaFileHeaderSize = kOfaReservedOffset + 26;
static_assert(kOfaFileHeaderSize == 64);

inline constexpr size_t kOfaImageLengthOffset = 0;
inline constexpr size_t kOfaPageFlagsOffset = kOfaImageLengthOffset + 4;
inline constexpr size_t kOfaPageReservedOffset = kOfaPageFlagsOffset + 2;
inline constexpr size_t kOfaPageHeaderSize = kOfaPageReservedOffset + 10;
static_assert(kOfaPageHeaderSize == 16);

inline constexpr size_t kOfaMaxStationId = 20;
inline constexpr size_t kOfaMaxRecordRead = 4096;  // bytes a reader takes of one record
inline constexpr size_t kOfaReadBlock = 4096;      // block size for pages without records
inline constexpr int kOfaMaxPages = 65535;

// Page flags.
inline constexpr uint16_t pfFine = 1;
inline constexpr uint16_t pfWide = 2;
inline constexpr uint16_t pfLineRecords = 4;

struct TOfaFileHeader {
  uint32_t dateTime = 0;
  std::string stationId;
  uint16_t pageCount = 0;
  uint32_t firstPageOffset = kOfaFileHeaderSize;

  std::array<uint8_t, kOfaFileHeaderSize> Encode() const;
  // The signature is not checked here (see HasOfaSignature).
  static TOfaFileHeader Decode(std::span<const uint8_t, kOfaFileHeaderSize> bytes);
};

struct TOfaPageHeader {
  uint32_t imageLength = 0;
  uint16_t flags = 0;

  std::array<uint8_t, kOfaPageHeaderSize> Encode() const;
  static TOfaPageHeader Decode(std::span<const uint8_t, kOfaPageHeaderSize> bytes);
  bool Fine() const { return flags & pfFine; }
  bool Wide() const { return flags & pfWide; }
  bool LineRecords() const { return flags & pfLineRecords; }
};

bool HasOfaSignature(std::span<const uint8_t> bytes);

// MS-DOS packed date and time of a local time; 0 when the year lies outside
// 1980..2099.
uint32_t DosDateTime(const std::tm& local);
// The date and time of a packed value as "YYYY-MM-DD HH:MM:SS" ("" for 0).
std::string FormatDosDateTime(uint32_t dosDateTime);

// Writes an OFA file. Every operation returns 0 or a negative code. A write
// or seek error closes and deletes the partial file and returns the negated
// system error; the writer then stays failed and returns that code. A writer
// destroyed before Finish() deletes its file, so no half-written OFA file is
// left behind.
class TOfaWriter {
 public:
  TOfaWriter() = default;
  TOfaWriter(const TOfaWriter&) = delete;
  TOfaWriter& operator=(const TOfaWriter&) = delete;
  ~TOfaWriter();

  // Creates the file (replacing one of the same name) and writes a header
  // that holds only the signature and the first page offset.
  int Create(const std::string& path);
  // Starts a page: remembers the position and writes a page header with
  // image length 0 and these flags (pfLineRecords for coded-line records).
  int StartPage(uint16_t flags);
  // One line record: the length word, then the coded line.
  int WriteLineRecord(std::span<const uint8_t> codedLine);
  // Raw coded data of a page without line records.
  int WriteData(std::span<const uint8_t> bytes);
  // Ends the page: the end-of-page record (pages of line records), the page
  // count, and the page header rewritten with the final image length.
  int EndPage();
  // Rewrites the 64-byte header held in memory at offset 0 (the receiver
  // does this after every page so the page count is always current).
  int RewriteFileHeader();
  // Puts the station id (cut to 20 characters) and the DOS date and time of
  // `now` into the header, rewrites it and closes the file.
  int Finish(std::string_view stationId, std::time_t now = std::time(nullptr));
  // Closes and deletes the file.
  void Abandon();

  int64_t Position() const { return out_.Position(); }
  uint16_t PageCount() const { return header_.pageCount; }
  bool InPage() const { return inPage_; }

 private:
  int Fail(int code);
  int Check() const;

  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  TBufferedFileWriter out_;
  TOfaFileHeader header_;
  TOfaPageHeader page_;
  int64_t pageStart_ = 0;
  bool inPage_ = false;
};

// What decoding one page found.
struct TOfaPageInfo {
  TOfaPageHeader header;
  TT4DecodeStats stats;
};

// Reads an OFA file.
class TOfaReader {
 public:
  TOfaReader() = default;
  TOfaReader(const TOfaReader&) = delete;
  TOfaReader& operator=(const TOfaReader&) = delete;
  ~TOfaReader();

  // True when the file's first 6 bytes are the signature.
  static bool IsOfaFile(const std::string& path);

  // Opens the file and reads its header: 0, ecBadFormat, or -errno.
  int Open(const std::string& path);
  void Close();
  const TOfaFileHeader& Header() const { return header_; }

  // Finds page n (1-based) and reads its header; the page's data follows.
  int LocatePage(int n, TOfaPageHeader* pageHeader = nullptr);
  // The next line record of the located page (at most 4096 bytes of it):
  // 1 when one was read, 0 when the page's data is used up, or an error.
  int ReadLineRecord(std::vector<uint8_t>& payload);
  // The next block of at most 4096 bytes of the located page: 1, 0 or error.
  int ReadBlock(std::vector<uint8_t>& block);

  // Decodes page n into the sink.
  int DecodePage(int n, TRowSink& sink, TOfaPageInfo* info = nullptr);
  // Page n's coded data as one bit stream: the records' payloads joined, or
  // the page's data as it is.
  int ReadPageCodedData(int n, std::vector<uint8_t>& coded, TOfaPageHeader* pageHeader = nullptr);

 private:
  int ReadExact(uint8_t* data, size_t size);
  int SkipBytes(uint64_t size);

  std::FILE* file_ = nullptr;
  TOfaFileHeader header_;
  TOfaPageHeader page_;
  uint64_t pageLeft_ = 0;  // bytes of the located page's data not yet read
};

}  // namespace orv
