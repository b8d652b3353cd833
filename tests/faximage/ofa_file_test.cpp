// The OFA file: header layout, the writer's buffering and failure rules, and
// the reader's page walk and its answers to damaged files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "fax_test_util.h"
#include "faximage/fax_errors.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"

namespace orv::test {
namespace {

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)); }

// A page of `lines` lines; line y has a black run at a place of its own.
TRasterBitmap MarkedPage(int width, int lines, int mark) {
  TRasterBitmap page;
  page.Resize(width, lines);
  for (int y = 0; y < lines; ++y) page.Row(y)[static_cast<size_t>((y * 7 + mark * 13) % (width / 8))] = 0xF0;
  return page;
}

// Writes the pages as the converter does: one line record a line.
int WriteOfa(const std::string& path, const std::vector<std::pair<TRasterBitmap, uint16_t>>& pages,
             std::string_view stationId = "", std::time_t when = 0) {
  TOfaWriter writer;
  if (int rc = writer.Create(path); rc < 0) return rc;
  uint8_t coded[kMaxCodedLineBytes];
  for (const auto& [page, flags] : pages) {
    if (int rc = writer.StartPage(flags); rc < 0) return rc;
    TCodeLineOptions options;
    options.width = page.width;
    for (int y = 0; y < page.height; ++y) {
      const size_t n = CodeRasterLine(page.Row(y), options, coded);
      if (int rc = writer.WriteLineRecord({coded, n}); rc < 0) return rc;
    }
    if (int rc = writer.EndPage(); rc < 0) return rc;
  }
  return writer.Finish(stationId, when);
}

TRasterBitmap DecodeOfaPage(TOfaReader& reader, int n, int width, TOfaPageInfo* info = nullptr) {
  TCollectSink sink;
  EXPECT_EQ(reader.DecodePage(n, sink, info), 0) << "page " << n;
  return BitmapFromRows(width, sink.rows);
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Builds a one-page, three-line all-white document with a fixed station id and time, then checks
// the finished file byte by byte at known offsets.
TEST(OfaFile, ConvertedDocumentLayout) {
  const std::string path = TempPath("layout.ofa");
  TRasterBitmap page;
  page.Resize(1728, 3);  // all white
  ASSERT_EQ(WriteOfa(path, {{page, pfLineRecords}}, "ABCDE", LocalTime(2026, 12, 12, 13, 58, 47)), 0);
  const Bytes file = ReadAll(path);
  // The file is a 64-byte file header, a 16-byte page header, three 8-byte line records and a
  // 14-byte end-of-page record.
  ASSERT_EQ(file.size(), 64u + 16 + 3 * 8 + 14);
  // The signature sits in the first six bytes; the damaged-file test breaks its fifth byte to make
  // the reader refuse it.
  EXPECT_EQ(Slice(file, 0, 6), Bytes({'O', 'F', 'A', '1', '0', 0x1A}));
  // Header integers are little-endian; the page count and the first page offset both come from
  // Finish.
  EXPECT_EQ(Slice(file, 32, 2), Bytes({1, 0}));         // page count
  // The first page starts at 64, right after the file header.
  EXPECT_EQ(Slice(file, 34, 4), Bytes({64, 0, 0, 0}));  // first page offset
  EXPECT_EQ(Slice(file, 31, 1), Bytes({0}));
  EXPECT_EQ(Slice(file, 38, 26), Bytes(26, 0));
  // Page header: image length 3 * 8 + 14 = 38, flags 4, reserved zero.
  EXPECT_EQ(Slice(file, 64, 16), Bytes({38, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The all-white line as a record, and the end-of-page record last.
  EXPECT_EQ(Slice(file, 80, 8), Bytes({0x06, 0x00, 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00}));
  // Each record is a two-byte little-endian length and then that many bytes: 6 for a coded line,
  // 12 for the end-of-page record.
  EXPECT_EQ(Slice(file, file.size() - 14, 14),
            Bytes({12, 0, 0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));
  // DOS date and time: 2026-12-12 13:58:46 (seconds in steps of two).
  const uint32_t dos = (uint32_t{46} << 25 | 12u << 21 | 12u << 16) | (13u << 11 | 58u << 5 | 23u);
  // The high half is the date: year since 1980 (46), month 12, day 12. The low half is the time,
  // with seconds halved: 47 s becomes 23, which reads back as 46. The value is stored
  // little-endian at offset 6.
  EXPECT_EQ(Slice(file, 6, 4), Bytes({uint8_t(dos), uint8_t(dos >> 8), uint8_t(dos >> 16), uint8_t(dos >> 24)}));
  EXPECT_EQ(FormatDosDateTime(dos), "2026-12-12 13:58:46");
}

TEST(OfaFile, StationIdPaddingAndPageFlags) {
  struct Case {
    std::string stationId;
    uint16_t flags;
    Bytes idBytes;  // offsets 10..30
  };
  // The station field is 21 bytes: a length byte, then the characters, then spaces. For "ABCDE"
  // that is 5, the five letters and 15 spaces; the 24-character id is cut to 20 with a length byte
  // of 20.
  auto padded = [](std::string s) {
    Bytes b(21, ' ');
    b[0] = static_cast<uint8_t>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
  };
  const Case cases[] = {
      {"ABCDE", pfLineRecords, padded("ABCDE")},                         // flags 4
      {"", pfLineRecords | pfFine | pfWide, padded("")},                 // flags 7, 20 spaces
      {"+49 123 4567 8901 234 56", pfLineRecords | pfFine, padded("+49 123 4567 8901 23")},  // cut to 20
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("flags.ofa");
    // Wide pages are 2048 pixels, so the page width follows the flag.
    TRasterBitmap page = MarkedPage(c.flags & pfWide ? 2048 : 1728, 2, 1);
    ASSERT_EQ(WriteOfa(path, {{page, c.flags}}, c.stationId), 0);
    const Bytes file = ReadAll(path);
    EXPECT_EQ(Slice(file, 10, 21), c.idBytes) << c.stationId;
    // Offset 68 is the low byte of the page flags, after the page header's 4-byte image length at
    // 64.
    EXPECT_EQ(file[68], c.flags);
    TOfaReader reader;
    ASSERT_EQ(reader.Open(path), 0);
    // The reader gives the id back without its padding, cut to 20 characters like the stored
    // bytes.
    EXPECT_EQ(reader.Header().stationId, c.stationId.substr(0, 20));
    TOfaPageHeader header;
    ASSERT_EQ(reader.LocatePage(1, &header), 0);
    EXPECT_EQ(header.flags, c.flags);
    EXPECT_EQ(DecodeOfaPage(reader, 1, page.width), page);
  }
  auto date = [](int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
  };
  // Dates before 1980 or from 2100 on give 0.
  EXPECT_EQ(DosDateTime(date(1979, 12, 31)), 0u);
  EXPECT_EQ(DosDateTime(date(2100, 1, 1)), 0u);
  // With the time fields zero only the high 16 bits are set. 1980-01-01 is year 0, month 1 shifted
  // by 5, day 1; 2099-12-31 is year 119.
  EXPECT_EQ(DosDateTime(date(1980, 1, 1)), (1u << 5 | 1u) << 16);
  EXPECT_EQ(DosDateTime(date(2099, 12, 31)), (119u << 9 | 12u << 5 | 31u) << 16);
}

TEST(OfaFile, LocatingPage3WalksThePageHeaders) {
  const std::string path = TempPath("three.ofa");
  const TRasterBitmap p1 = MarkedPage(1728, 2, 1), p2 = MarkedPage(2048, 5, 2), p3 = MarkedPage(1728, 1, 3);
  ASSERT_EQ(WriteOfa(path, {{p1, pfLineRecords}, {p2, pfLineRecords | pfWide}, {p3, pfLineRecords | pfFine}}), 0);
  TOfaReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.Header().pageCount, 3);
  // Pages are decoded out of order, so locating a page must not depend on what was read before.
  EXPECT_EQ(DecodeOfaPage(reader, 3, 1728), p3);
  EXPECT_EQ(DecodeOfaPage(reader, 1, 1728), p1);
  EXPECT_EQ(DecodeOfaPage(reader, 2, 2048), p2);
  TOfaPageHeader h3;
  ASSERT_EQ(reader.LocatePage(3, &h3), 0);
  EXPECT_EQ(h3.flags, pfLineRecords | pfFine);

  // Page 3 is found only through the image lengths of pages 1 and 2: make
  // page 2's 16 bytes longer and page 3's header is read 16 bytes too late.
  Bytes file = ReadAll(path);
  // Page 2 starts after the file header, page 1's header and page 1's image length. Only the low
  // two length bytes are read because page 1 is small.
  const size_t page2 = 64 + 16 + (file[64] | file[65] << 8);
  file[page2] += 16;
  WriteAll(path, file);
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.LocatePage(3, &h3), 0);
  // Locating still succeeds, but the flags come from the wrong place: the reader trusts each
  // stored length.
  EXPECT_NE(h3.flags, pfLineRecords | pfFine);
}

TEST(OfaFile, PageWithoutClosingEolsEndsWithItsData) {
  // Page 1 is raw data: three coded lines and no end-of-page EOLs. Page 2
  // follows at once; decoding page 1 must not run into it.
  const std::string path = TempPath("open.ofa");
  const TRasterBitmap lines = MarkedPage(1728, 3, 4);
  Bytes raw = CodePageStream(lines);
  // CodePageStream ends with the end-of-page code; cutting it off leaves three lines with nothing
  // after the last one.
  raw.resize(raw.size() - sizeof kT4EndOfPage);
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(path), 0);
  // Flags without pfLineRecords: the page body goes in through WriteData unframed.
  ASSERT_EQ(writer.StartPage(0), 0);
  ASSERT_EQ(writer.WriteData(raw), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  ASSERT_EQ(writer.StartPage(pfLineRecords), 0);
  ASSERT_EQ(writer.WriteLineRecord(kT4WhiteLine1728), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  ASSERT_EQ(writer.Finish("x"), 0);
  // EndPage added nothing to the raw page. On the line-record page it appended the 14-byte end
  // record after the one 8-byte record.
  EXPECT_EQ(ReadAll(path).size(), 64 + 16 + raw.size() + 16 + 8 + 14);

  TOfaReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  TOfaPageInfo info;
  const TRasterBitmap page1 = DecodeOfaPage(reader, 1, 1728, &info);
  // The last line has no EOL after it and is not delivered.
  EXPECT_EQ(page1.height, 2);
  EXPECT_EQ(info.header.flags, 0);
  EXPECT_EQ(info.stats.linesDecoded, 2);
  // A 1728-pixel row is 216 bytes.
  EXPECT_EQ(Slice(page1.bits, 0, page1.bits.size()), Slice(lines.bits, 0, 2 * 216));
  EXPECT_EQ(DecodeOfaPage(reader, 2, 1728).height, 1);
}

TEST(OfaFile, ReaderAnswersDamagedFiles) {
  const std::string good = TempPath("good.ofa");
  ASSERT_EQ(WriteOfa(good, {{MarkedPage(1728, 40, 5), pfLineRecords}}), 0);
  const Bytes file = ReadAll(good);
  struct Case {
    const char* name;
    Bytes bytes;
    int page;
    int expected;
  };
  Bytes badSignature = file;
  badSignature[4] = '1';
  Bytes countTooHigh = file;
  // The header now claims two pages, but only one is there.
  countTooHigh[32] = 2;
  const Case cases[] = {
      {"bad signature", badSignature, 1, ecBadFormat},
      {"header cut short", Slice(file, 0, 40), 1, ecBadFormat},
      {"empty file", {}, 1, ecBadFormat},
      {"page beyond the page count", file, 2, ecBadFormat},
      {"page 0", file, 0, ecBadFormat},
      {"file ends inside the page data", Slice(file, 0, file.size() - 100), 1, ecBadFormat},
      {"file ends inside the page header", Slice(file, 0, 70), 1, ecBadFormat},
      {"page count larger than the pages there", countTooHigh, 2, ecBadFormat},
      {"intact", file, 1, 0},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("damaged.ofa");
    WriteAll(path, c.bytes);
    // IsOfaFile looks only at the signature: the 40-byte cut header still passes, while files
    // under six bytes or with a broken signature fail.
    EXPECT_EQ(TOfaReader::IsOfaFile(path), c.bytes.size() >= 6 && c.name != std::string("bad signature")) << c.name;
    TOfaReader reader;
    int rc = reader.Open(path);
    // Some damage is caught by Open and some only by DecodePage; either way the first error is
    // compared.
    if (rc == 0) {
      TCollectSink sink;
      rc = reader.DecodePage(c.page, sink);
    }
    EXPECT_EQ(rc, c.expected) << c.name;
  }
  TOfaReader reader;
  // A missing file gives a negative errno value.
  EXPECT_EQ(reader.Open(TempPath("no-such-file.ofa")), -ENOENT);
}

TEST(OfaFile, LongRecordsAndUnframedBlocks) {
  // A record of 5000 bytes is read to 4096 bytes; the next record follows.
  const std::string path = TempPath("long.ofa");
  // The first 6 bytes are a real coded line, padded with zeros to 5000.
  Bytes longRecord(kT4WhiteLine1728, kT4WhiteLine1728 + 6);
  longRecord.resize(5000, 0);
  const Bytes raw(10000, 0x5A);
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(path), 0);
  ASSERT_EQ(writer.StartPage(pfLineRecords), 0);
  ASSERT_EQ(writer.WriteLineRecord(longRecord), 0);
  ASSERT_EQ(writer.WriteLineRecord(kT4WhiteLine1728), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  ASSERT_EQ(writer.StartPage(pfFine), 0);
  ASSERT_EQ(writer.WriteData(raw), 0);
  ASSERT_EQ(writer.EndPage(), 0);
  ASSERT_EQ(writer.Finish(""), 0);

  TOfaReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.LocatePage(1), 0);
  Bytes record;
  std::vector<size_t> sizes;
  while (reader.ReadLineRecord(record) == 1) sizes.push_back(record.size());
  // The long record is read back as 4096 bytes, then the white line (6), then the end-of-page
  // record's 12 bytes.
  EXPECT_EQ(sizes, (std::vector<size_t>{4096, 6, 12}));
  ASSERT_EQ(reader.LocatePage(2), 0);
  sizes.clear();
  while (reader.ReadBlock(record) == 1) sizes.push_back(record.size());
  // Unframed data comes back in blocks of at most 4096: 10000 = 4096 + 4096 + 1808.
  EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));
  Bytes coded;
  // ReadPageCodedData joins the whole page body into one buffer.
  ASSERT_EQ(reader.ReadPageCodedData(2, coded), 0);
  EXPECT_EQ(coded, raw);
}

TEST(OfaFile, BufferedWriterKeepsBlocksWhole) {
  const std::string path = TempPath("buffer.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // The writer holds up to 4096 bytes before writing to the descriptor.
  TBufferedFileWriter out(fd);
  const Bytes data(20000, 7);
  auto fileSize = [&] { return std::filesystem::file_size(path); };
  ASSERT_EQ(out.Write({data.data(), 100}), 0);  // stays below 4096: copied
  EXPECT_EQ(fileSize(), 0u);
  EXPECT_EQ(out.Position(), 100);
  ASSERT_EQ(out.Write({data.data(), 3996}), 0);  // reaches 4096: topped up and flushed
  EXPECT_EQ(fileSize(), 4096u);
  EXPECT_EQ(out.Held(), 0u);
  ASSERT_EQ(out.Write({data.data(), 50}), 0);
  // With 50 bytes held, 4046 bytes fill the buffer and it is flushed, the next whole 4096 bytes go
  // straight to the file, and the remaining 858 are held: 4046 + 4096 + 858 = 9000.
  ASSERT_EQ(out.Write({data.data(), 9000}), 0);  // 4046 top up, 4096 direct, 858 held
  EXPECT_EQ(fileSize(), 3u * 4096);
  EXPECT_EQ(out.Held(), 858u);
  EXPECT_EQ(out.Position(), 4096 + 50 + 9000);
  // Flushing the 858 held bytes brings the file to 4096 × 3 + 858 = 4096 + 50 + 9000.
  ASSERT_EQ(out.Seek(10), 0);  // a seek flushes first
  EXPECT_EQ(fileSize(), 4096u + 50 + 9000);
  EXPECT_EQ(out.Position(), 10);
  ::close(fd);
}

TEST(OfaFile, WriteErrorDeletesThePartialFile) {
  const std::string path = TempPath("full.ofa");
  // A file size limit makes write() fail with EFBIG part way through.
  auto writeUnderSizeLimit = [&] {
    // If SIGXFSZ is ignored, write() returns EFBIG instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    TRasterBitmap noise;
    // A random 1728×300 page codes to far more than the 20000-byte limit, so writing fails part
    // way through.
    noise.Resize(1728, 300);
    std::mt19937 rng(5);
    for (auto& b : noise.bits) b = static_cast<uint8_t>(rng());
    const int rc = WriteOfa(path, {{noise, pfLineRecords}});
    const bool gone = !std::filesystem::exists(path);
    std::fprintf(stderr, "rc=%d gone=%d\n", rc, gone);
    // The exit code reports whether Create's file was removed after the error; the printed line
    // gives the details on failure.
    std::_Exit(rc == -EFBIG && gone ? 0 : 1);
  };
  EXPECT_EXIT(writeUnderSizeLimit(), ::testing::ExitedWithCode(0), "rc=-27 gone=1");

  // A writer dropped before Finish leaves no file either.
  {
    TOfaWriter writer;
    ASSERT_EQ(writer.Create(path), 0);
    ASSERT_EQ(writer.StartPage(pfLineRecords), 0);
    ASSERT_EQ(writer.WriteLineRecord(kT4WhiteLine1728), 0);
  }
  // Destroying a writer that was never finished removes its file.
  EXPECT_FALSE(std::filesystem::exists(path));
  // Calls out of order are refused without harm.
  TOfaWriter writer;
  // Before Create there is no file, so writing a record is refused.
  EXPECT_EQ(writer.WriteLineRecord(kT4WhiteLine1728), ecBadArgument);
  EXPECT_LT(writer.Create("/nonexistent-dir/x.ofa"), 0);
}

TEST(OfaFile, BenchPagesRoundTrip) {
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  std::vector<std::pair<TRasterBitmap, uint16_t>> pages;
  for (const char* name : {"text_std.pbm", "photo_fine.pbm", "noise_std.pbm"}) {
    TRasterBitmap page;
    ASSERT_EQ(ReadPbmFile(dir + name, page), 0) << name;
    // Only a page whose name contains "fine" gets pfFine.
    pages.push_back({page, static_cast<uint16_t>(pfLineRecords | (std::strstr(name, "fine") ? pfFine : 0))});
  }
  const std::string path = TempPath("bench.ofa");
  ASSERT_EQ(WriteOfa(path, pages, "Orvelle"), 0);
  TOfaReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.Header().pageCount, pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    TOfaPageInfo info;
    // Every bench page is taken to be 1728 pixels wide; each must round-trip with no coding errors
    // or bad lines.
    EXPECT_EQ(DecodeOfaPage(reader, static_cast<int>(i + 1), 1728, &info), pages[i].first) << i;
    EXPECT_EQ(info.stats.codingErrors, 0);
    EXPECT_EQ(info.stats.badLines, 0);
  }
}

}  // namespace
}  // namespace orv::test
