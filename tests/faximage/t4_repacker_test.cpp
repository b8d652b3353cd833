// The repacker drops the storage fill of coded lines and keeps the image:
// what it writes decodes to the same rows, every line of runs keeps the
// minimum length asked for, and a stream split anywhere packs the same.
#include <gtest/gtest.h>

#include <random>

#include "fax_test_util.h"
#include "faximage/t4_repacker.h"

namespace orv::test {
namespace {

TRasterBitmap MixedPage(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  TRasterBitmap page;
  page.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    auto row = page.Row(y);
    const int kind = y % 5;  // white, black, text-like, noise, one dot
    for (size_t x = 0; x < row.size(); ++x) {
      if (kind == 1) row[x] = 0xFF;
      else if (kind == 2) row[x] = (x / 6) % 3 == 0 ? static_cast<uint8_t>(rng() & 0x3C) : 0;
      else if (kind == 3) row[x] = static_cast<uint8_t>(rng());
    }
    if (kind == 4) row[row.size() - 1] = 0x01;
  }
  return page;
}

std::string Repack(std::span<const uint8_t> stream, int minLineBits, size_t piece = 0) {
  TT4LineRepacker repacker(minLineBits);
  std::string out;
  if (piece == 0) piece = stream.size();
  for (size_t at = 0; at < stream.size(); at += piece)
    repacker.Put(stream.subspan(at, std::min(piece, stream.size() - at)), out);
  repacker.Finish(out);
  return out;
}

// The stored end-of-page sequence: the byte-aligned EOL and six more.
constexpr size_t kEndOfPageEols = 7;

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Bits from the start of each EOL to the start of the next one, and how many
// EOLs the stream holds.
struct TLineLengths {
  std::vector<int> lengths;
  int eols = 0;
};
TLineLengths MeasureLines(std::span<const uint8_t> stream) {
  TLineLengths out;
  int zeros = 0;
  long lastEolStart = -1;
  for (size_t i = 0; i < stream.size() * 8; ++i) {
    const int bit = (stream[i / 8] >> (i % 8)) & 1;
    if (bit == 0) {
      ++zeros;
      continue;
    }
    if (zeros >= 11) {
      const long start = static_cast<long>(i) - 11;
      if (lastEolStart >= 0) out.lengths.push_back(static_cast<int>(start - lastEolStart));
      lastEolStart = start;
      ++out.eols;
    }
    zeros = 0;
  }
  return out;
}

TEST(T4Repacker, KeepsTheRowsAndDropsTheStorageFill) {
  for (int width : {kFaxWidthNormal, kFaxWidthWide}) {
    const TRasterBitmap page = MixedPage(width, 200, 5);
    const Bytes stored = CodePageStream(page);
    const std::string packed = Repack(stored, 0);
    const TDecoded decoded = DecodeFast(AsBytes(packed));
    EXPECT_TRUE(decoded.ended);
    EXPECT_EQ(decoded.stats.codingErrors, 0);
    EXPECT_TRUE(BitmapFromRows(width, decoded.rows) == page) << width;
    // About two bytes a line of alignment fill and the trailing zero byte go.
    EXPECT_LE(packed.size() + 200 * 3 / 2, stored.size()) << width;
    // Every EOL is bare: no line is longer than its runs need plus 12 bits,
    // so nothing shorter than an EOL separates the end-of-page EOLs.
    const TLineLengths lines = MeasureLines(AsBytes(packed));
    EXPECT_EQ(lines.eols, MeasureLines(stored).eols);
    EXPECT_EQ(std::count(lines.lengths.begin(), lines.lengths.end(), 12), kEndOfPageEols - 1);
  }
}

TEST(T4Repacker, StretchesShortLinesToTheMinimum) {
  const TRasterBitmap page = MixedPage(kFaxWidthNormal, 60, 9);
  const Bytes stored = CodePageStream(page);
  for (int minimumBits : {0, 5 * 14400 / 1000, 20 * 9600 / 1000, 40 * 2400 / 1000 * 8}) {
    const std::string packed = Repack(stored, minimumBits);
    EXPECT_TRUE(BitmapFromRows(kFaxWidthNormal, DecodeFast(AsBytes(packed)).rows) == page) << minimumBits;
    const TLineLengths lines = MeasureLines(AsBytes(packed));
    ASSERT_EQ(lines.lengths.size(), 60u + kEndOfPageEols - 1) << minimumBits;
    // The 60 lines of runs reach the minimum; the end-of-page EOLs follow
    // each other without fill.
    for (size_t i = 0; i < 60; ++i) EXPECT_GE(lines.lengths[i], minimumBits) << "line " << i;
    for (size_t i = 60; i < lines.lengths.size(); ++i) EXPECT_EQ(lines.lengths[i], 12);
  }
}

TEST(T4Repacker, ASplitStreamPacksTheSame) {
  const Bytes stored = CodePageStream(MixedPage(kFaxWidthNormal, 40, 3));
  const std::string whole = Repack(stored, 96);
  for (size_t piece : {1u, 2u, 3u, 7u, 216u}) EXPECT_EQ(Repack(stored, 96, piece), whole) << piece;
}

TEST(T4Repacker, PassesBitsThatAreNoCodeAndEndsOnAByte) {
  // Eight 0 bits and a 1 start no code: those bits still go out and the
  // walk recovers at the next EOL, as a receiver's decoder does.
  TBitStream s;
  s.Eol().White(100).Black(3).White(1625).Eol().Add("000000001 1111").Eol().White(1728).Eol().Eol();
  const std::string packed = Repack(s.bytes(), 0);
  const TDecoded ours = DecodeFast(s.bytes()), again = DecodeFast(AsBytes(packed));
  EXPECT_EQ(again.rows, ours.rows);
  EXPECT_GT(again.stats.codingErrors, 0);
  // The page ends on a byte boundary and one zero byte; an empty stream
  // stays empty.
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed.back(), '\0');
  EXPECT_EQ(Repack({}, 0), "");
}

}  // namespace
}  // namespace orv::test
