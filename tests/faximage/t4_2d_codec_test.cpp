// The MR and MMR coders and decoders: codes checked bit for bit against
// T.4's tables on small lines, every benchmark page through coder and both
// decoders in either coding, damaged data refused with its error code, and
// the transcoding between stored MH pages and the line codings.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/error_codes.h"
#include "fax_test_util.h"
#include "faximage/pbm_file.h"
#include "faximage/t4_2d_coder.h"
#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_2d_reference_decoder.h"
#include "faximage/t4_transcoder.h"

namespace orv::test {
namespace {

struct TCodingCase {
  const char* name;
  TT4Coding coding;
  int k;
};
constexpr TCodingCase kCodings[] = {{"mr_k2", TT4Coding::Mr, 2}, {"mr_k4", TT4Coding::Mr, 4}, {"mmr", TT4Coding::Mmr, 0}};

Bytes Encode(const TRasterBitmap& page, TT4Coding coding, int k, int minRowBits = 0) {
  TT4TwoDimCoder coder(coding, page.width, k, minRowBits);
  std::string out;
  for (int y = 0; y < page.height; ++y) coder.PutRow(page.Row(y), out);
  coder.Finish(out);
  return Bytes(out.begin(), out.end());
}

struct TTwoDimResult {
  std::vector<Bytes> rows;
  int result = 0;
  bool endCode = false;
};

// The fast decoder, fed pieces of the given size (all at once for 0).
TTwoDimResult DecodeFast2D(std::span<const uint8_t> data, TT4Coding coding, int width, size_t piece = 0) {
  TCollectSink sink;
  TT4TwoDimDecoder decoder(sink);
  decoder.Reset(coding, width);
  TTwoDimResult out;
  for (size_t at = 0; at < data.size(); at += piece ? piece : data.size())
    decoder.Feed(data.subspan(at, std::min(piece ? piece : data.size(), data.size() - at)));
  out.result = decoder.Finish();
  out.endCode = decoder.SawEndCode();
  out.rows = std::move(sink.rows);
  EXPECT_EQ(decoder.RowsDecoded(), static_cast<int>(out.rows.size()));
  return out;
}

TTwoDimResult DecodeReference2D(std::span<const uint8_t> data, TT4Coding coding, int width) {
  TCollectSink sink;
  TT4TwoDimReferenceDecoder decoder(sink, coding, width);
  TTwoDimResult out;
  out.result = decoder.Decode(data);
  out.endCode = decoder.SawEndCode();
  out.rows = std::move(sink.rows);
  return out;
}

std::vector<Bytes> RowsOf(const TRasterBitmap& page) {
  std::vector<Bytes> rows;
  for (int y = 0; y < page.height; ++y) rows.emplace_back(page.Row(y).begin(), page.Row(y).end());
  return rows;
}

std::vector<std::pair<std::string, TRasterBitmap>> TestPages() {
  std::vector<std::pair<std::string, TRasterBitmap>> pages;
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pbm") continue;
    TRasterBitmap page;
    EXPECT_EQ(ReadPbmFile(entry.path().string(), page), 0);
    pages.emplace_back(entry.path().stem().string(), std::move(page));
  }
  EXPECT_EQ(pages.size(), 14u);
  // Widths that are not whole bytes or past 2560 pixels (extra make-up
  // codes), with random lines and lines that repeat the one above.
  std::mt19937 rng(11);
  for (int width : {13, 1000, 2048, 4096}) {
    TRasterBitmap page;
    page.Resize(width, 60);
    for (int y = 0; y < page.height; ++y) {
      auto row = page.Row(y);
      if (y % 3 == 2) {
        std::copy(page.Row(y - 1).begin(), page.Row(y - 1).end(), row.begin());
        row[row.size() / 2] ^= 0x18;
      } else if (y % 5 == 0) {
        std::fill(row.begin(), row.end(), y % 10 ? 0xFF : 0x00);
      } else {
        for (auto& b : row) b = static_cast<uint8_t>(rng() % 4 ? 0 : rng());
      }
      if (width & 7) row[row.size() - 1] &= static_cast<uint8_t>(0xFF << (8 - (width & 7)));
    }
    pages.emplace_back("synthetic_" + std::to_string(width), std::move(page));
  }
  return pages;
}

TEST(T4TwoDimCoder, CodesAsT4TablesPrintThem) {
  // Width 16: a white line above, then black pixels 4..7. a1 = 4 is far
  // from b1 = 16: horizontal, white 4 (1011), black 4 (011); then
  // a1 = b1 = 16: V0.
  TRasterBitmap page;
  page.Resize(16, 0);
  page.AppendRow(Bytes{0x0F, 0x00});
  // Below it pixels 5..7 and 10..11: VR1 (011) from b1 = 4, then a1 = 8
  // against b1 = 8: V0, then a1 = 10 with b2 = 16: horizontal white 2 (0111)
  // black 2 (11), then V0 at 16.
  page.AppendRow(Bytes{0x07, 0x30});
  const Bytes mmr = Encode(page, TT4Coding::Mmr, 0);
  TBitStream expected;
  expected.Add("001 1011 011 1").Add("011 1 001 0111 11 1").Add("000000000001 000000000001");
  EXPECT_EQ(mmr, expected.bytes());

  // MR with K = 2: the first line one-dimensional, the second against it.
  const Bytes mr = Encode(page, TT4Coding::Mr, 2);
  TBitStream expectedMr;
  expectedMr.Add("000000000001 1").White(4).Black(4).White(8);
  expectedMr.Add("000000000001 0").Add("011 1 001 0111 11 1");
  for (int i = 0; i < 6; ++i) expectedMr.Add("000000000001 1");
  EXPECT_EQ(mr, expectedMr.bytes());

  // A pass: black 2..5 above, white below until a black run at 10.
  TRasterBitmap pass;
  pass.Resize(16, 0);
  pass.AppendRow(Bytes{0x3C, 0x00});
  pass.AppendRow(Bytes{0x00, 0x20});
  TBitStream e;
  e.Add("001").White(2).Black(4).Add("1");  // then a1 = 16 = b1: V0
  e.Add("0001").Add("001").White(4).Black(1).Add("1");
  e.Add("000000000001 000000000001");
  EXPECT_EQ(Encode(pass, TT4Coding::Mmr, 0), e.bytes());
}

TEST(T4TwoDimCoder, EveryPageBackThroughBothDecoders) {
  for (const auto& [name, page] : TestPages()) {
    const std::vector<Bytes> rows = RowsOf(page);
    for (const TCodingCase& c : kCodings) {
      SCOPED_TRACE(name + " " + c.name);
      const Bytes coded = Encode(page, c.coding, c.k);
      const TTwoDimResult fast = DecodeFast2D(coded, c.coding, page.width);
      EXPECT_EQ(fast.result, 0);
      EXPECT_TRUE(fast.endCode);
      EXPECT_TRUE(fast.rows == rows);
      const TTwoDimResult pieces = DecodeFast2D(coded, c.coding, page.width, 7);
      EXPECT_TRUE(pieces.rows == rows);
      EXPECT_EQ(pieces.result, 0);
      if (page.height * page.width <= 1728 * 1100) {  // the pixel-by-pixel decoder is slow
        const TTwoDimResult reference = DecodeReference2D(coded, c.coding, page.width);
        EXPECT_EQ(reference.result, 0);
        EXPECT_TRUE(reference.rows == rows);
      }
    }
  }
}

TEST(T4TwoDimCoder, ShortLinesAreWhitePastTheirEnd) {
  // A 216-byte line on a 2048-pixel page codes as the line with 320 white
  // pixels added; bits past the width in a line's last byte are not coded.
  TRasterBitmap narrow, wide;
  ASSERT_EQ(ReadPbmFile(std::string(ORV_TEST_DATA_DIR) + "/pages/table_std.pbm", narrow), 0);
  wide.Resize(2048, narrow.height);
  for (int y = 0; y < narrow.height; ++y)
    std::copy(narrow.Row(y).begin(), narrow.Row(y).end(), wide.Row(y).begin());
  for (const TCodingCase& c : kCodings) {
    TT4TwoDimCoder coder(c.coding, 2048, c.k);
    std::string out;
    for (int y = 0; y < narrow.height; ++y) coder.PutRow(narrow.Row(y), out);
    coder.Finish(out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), Encode(wide, c.coding, c.k)) << c.name;
  }
  // The same with a width that is no multiple of 64 and a span ending inside a word.
  const Bytes blackSpan(63, 0xFF);
  TRasterBitmap full;
  full.Resize(1000, 0);
  full.AppendRow(blackSpan);
  full.AppendRow(Bytes{});
  full.AppendRow(blackSpan);
  for (const TCodingCase& c : kCodings) {
    TT4TwoDimCoder coder(c.coding, 1000, c.k);
    std::string out;
    coder.PutRow(blackSpan, out);
    coder.PutRow(Bytes{}, out);
    coder.PutRow(blackSpan, out);
    coder.Finish(out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), Encode(full, c.coding, c.k)) << c.name;
  }
  TRasterBitmap ragged;
  ragged.Resize(13, 0);
  ragged.AppendRow(Bytes{0xAB, 0xFF});
  TRasterBitmap clean;
  clean.Resize(13, 0);
  clean.AppendRow(Bytes{0xAB, 0xF8});
  EXPECT_EQ(Encode(ragged, TT4Coding::Mmr, 0), Encode(clean, TT4Coding::Mmr, 0));
}

TEST(T4TwoDimCoder, MrLinesCarryTheirMinimumBits) {
  TRasterBitmap page;
  ASSERT_EQ(ReadPbmFile(std::string(ORV_TEST_DATA_DIR) + "/pages/letter_std.pbm", page), 0);
  const Bytes plain = Encode(page, TT4Coding::Mr, 2);
  const Bytes filled = Encode(page, TT4Coding::Mr, 2, 600);
  EXPECT_GE(filled.size() * 8, static_cast<size_t>(page.height) * 600);
  EXPECT_GT(filled.size(), plain.size());
  const TTwoDimResult decoded = DecodeFast2D(filled, TT4Coding::Mr, page.width);
  EXPECT_EQ(decoded.result, 0);
  EXPECT_TRUE(decoded.rows == RowsOf(page));
  // Every EOL is at least 600 bits after the one before it.
  const TTwoDimResult reference = DecodeReference2D(filled, TT4Coding::Mr, page.width);
  EXPECT_TRUE(reference.rows == RowsOf(page));
  size_t last = 0, zeros = 0;
  bool first = true;
  for (size_t i = 0; i + 13 * 6 < filled.size() * 8; ++i) {
    const int bit = (filled[i / 8] >> (i % 8)) & 1;
    if (bit && zeros >= 11) {
      if (!first) {
        EXPECT_GE(i - 11 - last, 600u) << "at bit " << i;
      }
      first = false;
      last = i - 11;
    }
    zeros = bit ? 0 : zeros + 1;
  }
}

// The same damaged data through both decoders: the same rows and result.
void ExpectBothRefuse(const Bytes& data, TT4Coding coding, int width, int expected, size_t rowsBefore) {
  const TTwoDimResult fast = DecodeFast2D(data, coding, width);
  const TTwoDimResult pieces = DecodeFast2D(data, coding, width, 3);
  const TTwoDimResult reference = DecodeReference2D(data, coding, width);
  EXPECT_EQ(fast.result, expected);
  EXPECT_EQ(pieces.result, expected);
  EXPECT_EQ(reference.result, expected);
  EXPECT_EQ(fast.rows.size(), rowsBefore);
  EXPECT_TRUE(pieces.rows == fast.rows);
  EXPECT_TRUE(reference.rows == fast.rows);
}

TEST(T4TwoDimDecoder, DamagedDataEndsThePageWithItsError) {
  TRasterBitmap page;
  ASSERT_EQ(ReadPbmFile(std::string(ORV_TEST_DATA_DIR) + "/pages/text_std.pbm", page), 0);
  for (const TCodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    const Bytes coded = Encode(page, c.coding, c.k);
    // Cut in the middle: the lines before the cut, then ecT4Truncated.
    Bytes cut(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(coded.size() / 2));
    const TTwoDimResult half = DecodeFast2D(cut, c.coding, page.width);
    EXPECT_EQ(half.result, ecT4Truncated);
    EXPECT_GT(half.rows.size(), 100u);
    EXPECT_LT(half.rows.size(), static_cast<size_t>(page.height));
    const std::vector<Bytes> all = RowsOf(page);
    EXPECT_TRUE(std::equal(half.rows.begin(), half.rows.end(), all.begin()));
    ExpectBothRefuse(cut, c.coding, page.width, ecT4Truncated, half.rows.size());
    // Flipped bits somewhere in the page: an error or different pixels, never a crash.
    for (size_t at = 100; at < coded.size(); at += coded.size() / 17) {
      Bytes bad = coded;
      bad[at] ^= 0x5A;
      const TTwoDimResult fast = DecodeFast2D(bad, c.coding, page.width, 5);
      const TTwoDimResult reference = DecodeReference2D(bad, c.coding, page.width);
      EXPECT_EQ(fast.result, reference.result);
      EXPECT_TRUE(fast.rows == reference.rows);
      EXPECT_TRUE(fast.result != 0 || fast.rows != all);
    }
  }

  const int w = 16;
  // MMR: a horizontal run past the width (white 12, black 8).
  ExpectBothRefuse(TBitStream().Add("001").White(12).Black(8).bytes(), TT4Coding::Mmr, w, ecT4BadRow, 0);
  // MMR: a black line, then VL3 at the start of the next (a1 = 0 - 3).
  ExpectBothRefuse(TBitStream().Add("001").White(0).Black(16).Add("0000010").bytes(), TT4Coding::Mmr, w, ecT4BadRow,
                   1);
  // MMR: uncompressed mode, and another extension code.
  ExpectBothRefuse(TBitStream().Add("0000001111 0000").bytes(), TT4Coding::Mmr, w, ecT4Uncompressed, 0);
  ExpectBothRefuse(TBitStream().Add("0000001010 1111").bytes(), TT4Coding::Mmr, w, ecT4BadCode, 0);
  // MMR: one EOL and then no second one.
  ExpectBothRefuse(TBitStream().Add("1 000000000001 1").bytes(), TT4Coding::Mmr, w, ecT4BadCode, 1);
  // MMR: horizontal runs of length 0 that never end the line.
  TBitStream endless;
  for (int i = 0; i < 40; ++i) endless.Add("001").White(0).Black(0);
  ExpectBothRefuse(endless.bytes(), TT4Coding::Mmr, w, ecT4BadRow, 0);
  // MR: a line without EOL in front.
  ExpectBothRefuse(TBitStream().Add("1").White(16).bytes(), TT4Coding::Mr, w, ecT4BadCode, 0);
  // MR: a one-dimensional line too long, and one cut short by the next EOL.
  ExpectBothRefuse(TBitStream().Eol().Add("1").White(10).Black(7).bytes(), TT4Coding::Mr, w, ecT4BadRow, 0);
  ExpectBothRefuse(TBitStream().Eol().Add("1").White(10).Eol().Add("1").White(16).bytes(), TT4Coding::Mr, w,
                   ecT4BadRow, 0);
  // MR: a code that is none (white 00000000 1...).
  ExpectBothRefuse(TBitStream().Eol().Add("1").Add("000000001 0101 1111").bytes(), TT4Coding::Mr, w, ecT4BadCode, 0);
  // The data may end without RTC after a whole line; an EOL and tag then
  // zeros is the same.
  const TTwoDimResult noRtc = DecodeFast2D(TBitStream().Eol().Add("1").White(16).Eol().Add("0").bytes(),
                                           TT4Coding::Mr, w);
  EXPECT_EQ(noRtc.result, 0);
  EXPECT_FALSE(noRtc.endCode);
  EXPECT_EQ(noRtc.rows.size(), 1u);
  // A bad width is refused before any data.
  TCollectSink sink;
  TT4TwoDimDecoder decoder(sink);
  EXPECT_EQ(decoder.Reset(TT4Coding::Mmr, 0), ecBadArgument);
  EXPECT_EQ(decoder.Reset(TT4Coding::Mh, 1728), ecBadArgument);
}

TEST(T4Transcoder, StoredPageToLineCodingAndBack) {
  TRasterBitmap page;
  ASSERT_EQ(ReadPbmFile(std::string(ORV_TEST_DATA_DIR) + "/pages/table_fine.pbm", page), 0);
  const Bytes stored = CodePageStream(page);
  for (const TCodingCase& c : kCodings) {
    SCOPED_TRACE(c.name);
    // Stored MH in pieces to MR/MMR; the line coding decodes to the page.
    TT4MhToTwoDim send(c.coding, page.width, c.k);
    std::string line;
    for (size_t at = 0; at < stored.size(); at += 1000)
      send.Put(std::span(stored).subspan(at, std::min<size_t>(1000, stored.size() - at)), line);
    send.Finish(line);
    EXPECT_EQ(send.RowsCoded(), page.height);
    const Bytes lineBytes(line.begin(), line.end());
    EXPECT_EQ(lineBytes, Encode(page, c.coding, c.k));
    // And back to stored MH in pieces: the same coded lines as coding the page directly.
    TT4TwoDimToMh receive(c.coding, page.width);
    std::string back;
    for (size_t at = 0; at < lineBytes.size(); at += 333)
      EXPECT_EQ(receive.Put(std::span(lineBytes).subspan(at, std::min<size_t>(333, lineBytes.size() - at)), back), 0);
    EXPECT_EQ(receive.Finish(back), 0);
    EXPECT_EQ(receive.RowsStored(), page.height);
    EXPECT_EQ(Bytes(back.begin(), back.end()), stored);
  }
}

}  // namespace
}  // namespace orv::test
