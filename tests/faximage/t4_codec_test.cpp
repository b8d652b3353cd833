// The T.4 coder and decoder: the coded-line form byte for byte, the decoding
// rules case by case, and the fast decoder held to the bit-by-bit one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fax_test_util.h"
#include "faximage/t4_code_tree.h"

namespace orv::test {
namespace {

// Coded-line form written the slow way: pixel by pixel, code by code.
Bytes NaiveCodedLine(std::span<const uint8_t> line, int width) {
  // The coded line opens with the 16-bit EOL, fifteen zeros and a one, as the expected stream in
  // the 1729-runs test shows.
  TBitStream s;
  s.Add("0000000000000001");
  bool black = false;
  // first forces at least one pass, so even a zero width still writes one white run of 0.
  int x = 0, first = true;
  // Colours alternate starting with white; a line whose first pixel is black gets a white run of
  // 0, because the inner loop then counts nothing.
  while (x < width || first) {
    int run = 0;
    while (x + run < width && PixelAt(line, x + run) == black) ++run;
    s.Run(black ? TFaxColour::Black : TFaxColour::White, run);
    x += run;
    black = !black;
    first = false;
  }
  Bytes bytes = s.bytes();
  // The bits are cut to whole bytes and two bytes added, so every line ends in zero fill: 7800
  // bits give 975 + 2 = 977 bytes, and 7801 bits give 977 as well, 976 written plus one zero byte.
  bytes.resize(s.bitCount() / 8 + 2, 0);
  return bytes;
}

Bytes Coded(std::span<const uint8_t> line, TCodeLineOptions options = {}) {
  // CodeRasterLine returns the byte count written, never more than kMaxCodedLineBytes.
  uint8_t out[kMaxCodedLineBytes];
  const size_t n = CodeRasterLine(line, options, out);
  return Bytes(out, out + n);
}

// A coded line closed by the next line's EOL, so a decoder delivers it.
Bytes Closed(Bytes coded) {
  // A decoder delivers a line only when the next EOL arrives; without it the line stays open and
  // is lost.
  coded.insert(coded.end(), std::begin(kT4AlignedEol), std::end(kT4AlignedEol));
  return coded;
}

Bytes Filled(int bytes, uint8_t value) { return Bytes(static_cast<size_t>(bytes), value); }

TEST(T4Coder, WhiteLineAndEndOfPageAreTheFixedBytes) {
  EXPECT_EQ(Coded(Filled(216, 0)), Bytes(std::begin(kT4WhiteLine1728), std::end(kT4WhiteLine1728)));
  // A shorter raster line is white beyond its end: still the same six bytes.
  EXPECT_EQ(Coded(Filled(10, 0)), Bytes(std::begin(kT4WhiteLine1728), std::end(kT4WhiteLine1728)));
  TBitStream eop;
  eop.Add("0000000000000001");
  for (int i = 0; i < 6; ++i) eop.Eol();
  Bytes expected = eop.bytes();
  // Twelve bytes: the 16-bit EOL and six 12-bit EOLs make 88 bits, zero-filled to 96.
  expected.resize(12, 0);
  EXPECT_EQ(Bytes(std::begin(kT4EndOfPage), std::end(kT4EndOfPage)), expected);
}

TEST(T4Coder, MatchesCodeByCodeCodingOnAwkwardLines) {
  // A fixed seed keeps the random lines the same on every run.
  std::mt19937 rng(1234);
  struct Case {
    const char* name;
    int width;
    Bytes line;
  };
  // "black from 63 to 64" puts two black pixels across byte 7 and byte 8, and 64 and 128 are exact
  // make-up lengths, the edges where a terminating 0 must follow a make-up code.
  std::vector<Case> cases = {
      {"all black", 1728, Filled(216, 0xFF)},
      {"all black wide", 2048, Filled(256, 0xFF)},
      {"alternating from black", 1728, Filled(216, 0xAA)},
      {"alternating from white", 2048, Filled(256, 0x55)},
      {"first pixel black", 1728, [] { Bytes b(216, 0); b[0] = 0x80; return b; }()},
      {"last pixel black", 1728, [] { Bytes b(216, 0); b[215] = 0x01; return b; }()},
      {"black from 63 to 64", 1728, [] { Bytes b(216, 0); b[7] = 0x01; b[8] = 0x80; return b; }()},
      {"runs of 64 and 128", 2048, [] { Bytes b(256, 0); std::fill(b.begin() + 8, b.begin() + 24, 0xFF); return b; }()},
  };
  for (int i = 0; i < 300; ++i) {
    Bytes line(256);
    // Density 0 gives uniform random bytes; 1 to 3 give white bytes with a 1 in 16, 32 or 64
    // chance of an all-black byte.
    const int density = static_cast<int>(rng() % 4);  // long runs to pixel noise
    for (auto& b : line) b = static_cast<uint8_t>(density == 0 ? rng() : ((rng() % (8 << density)) == 0 ? 0xFF : 0));
    // Every third line gets a black stretch from a random byte up to byte 220, past the 216 bytes
    // of a 1728 line, so those lines end black; on 2048 lines it stops at pixel 1760.
    if (i % 3 == 0) std::fill(line.begin() + static_cast<long>(rng() % 200), line.begin() + 220, 0xFF);
    cases.push_back({"random", i % 2 ? 2048 : 1728, line});
  }
  for (const Case& c : cases) {
    TCodeLineOptions options;
    options.width = c.width;
    const Bytes coded = Coded(c.line, options);
    EXPECT_EQ(coded, NaiveCodedLine(c.line, c.width)) << c.name;
    const TDecoded decoded = DecodeReference(Closed(coded));
    ASSERT_EQ(decoded.rows.size(), 1u) << c.name;
    // Only the first width / 8 bytes belong to the line: 216 of the 256 for a 1728 line.
    EXPECT_EQ(decoded.rows[0], Bytes(c.line.begin(), c.line.begin() + c.width / 8)) << c.name;
  }
}

TEST(T4Coder, AlternatingLineStartingBlackIs1729Runs) {
  const Bytes line = Filled(216, 0xAA);
  const Bytes coded = Coded(line);
  // EOL 16 bits, white 0 (8 bits), then 864 black runs of 1 (3 bits) and
  // 864 white runs of 1 (6 bits): B = 7800, L = 975 + 2.
  EXPECT_EQ(coded.size(), 977u);
  TBitStream expected;
  // The line starts black, so a white run of 0 comes first.
  expected.Add("0000000000000001").White(0);
  for (int i = 0; i < 864; ++i) expected.Black(1).White(1);
  EXPECT_EQ(expected.bitCount(), 7800u);
  EXPECT_TRUE(std::equal(expected.bytes().begin(), expected.bytes().end(), coded.begin()));
  // Both decoders must give the one row with no coding errors.
  for (const TDecoded& d : {DecodeFast(Closed(coded)), DecodeReference(Closed(coded))}) {
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0], line);
    EXPECT_EQ(d.stats.codingErrors, 0);
  }
}

TEST(T4Coder, MarginAndDoubleWidth) {
  // 1664 image pixels behind a margin of 50: 50 white, the image, 14 white.
  Bytes image(208, 0);
  // 0xC0 sets the two high bits, so pixel 0 sits in the most significant bit.
  image[0] = 0xC0;    // pixels 0, 1
  image[207] = 0x01;  // pixel 1663
  TCodeLineOptions options;
  options.leftMargin = 50;
  TDecoded d = DecodeReference(Closed(Coded(image, options)));
  ASSERT_EQ(d.rows.size(), 1u);
  Bytes expected(216, 0);
  // Pixel x is byte x / 8, mask 0x80 >> x % 8: pixel 50 is byte 6, mask 0x20.
  for (int x : {50, 51, 50 + 1663}) expected[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  EXPECT_EQ(d.rows[0], expected);

  // Doubled: every source pixel is two page pixels after the (undoubled)
  // margin; the source pixels that do not fit are cut, the line ends at 1728.
  options.leftMargin = 51;
  options.doubleWidth = true;
  Bytes wide(216, 0xFF);  // 1728 black source pixels, far more than fit
  d = DecodeReference(Closed(Coded(wide, options)));
  ASSERT_EQ(d.rows.size(), 1u);
  expected.assign(216, 0xFF);
  // Clears the 51 margin pixels: bytes 0 to 5 and the top three bits of byte 6.
  for (int x = 0; x < 51; ++x) expected[static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  EXPECT_EQ(d.rows[0], expected);
  Bytes one(1, 0x40);  // source pixel 1 black: page pixels 53 and 54
  d = DecodeReference(Closed(Coded(one, options)));
  expected.assign(216, 0);
  // Pixels 53 and 54 are in byte 6 (pixels 48 to 55) at offsets 5 and 6: 0x04 | 0x02 = 0x06.
  expected[6] = 0x06;
  EXPECT_EQ(d.rows[0], expected);
}

// ---- decoding rules ------------------------------------------------------

TBitStream Line1728() { return TBitStream().Eol().White(1728); }

TEST(T4Decoder, RulesAsCases) {
  struct Case {
    const char* name;
    TBitStream stream;
    size_t rows;
    int codingErrors;
    int badLines;
    bool ended;  // by the third consecutive EOL
  };
  // A line is kept only when its pixels make 216 or 256 whole bytes: 1735 / 8 = 216 is kept, 1736
  // / 8 = 217 is dropped as a bad line.
  const Case cases[] = {
      {"twenty zeros then a one are one EOL",
       Line1728().Add("00000000000000000000 1").White(1728).Eol().Eol().Eol(), 2, 0, 0, true},
      {"a 1727-pixel line is dropped", TBitStream().Eol().White(1727).Eol().Eol().Eol(), 0, 0, 1, true},
      {"1735 pixels are 216 whole bytes", TBitStream().Eol().White(1735).Eol(), 1, 0, 0, false},
      {"1736 pixels are dropped", TBitStream().Eol().White(1736).Eol(), 0, 0, 1, false},
      {"2055 pixels are 256 whole bytes", TBitStream().Eol().White(2000).Black(55).Eol(), 1, 0, 0, false},
      {"2056 pixels are dropped", TBitStream().Eol().White(2000).Black(56).Eol(), 0, 0, 1, false},
      {"a page without closing EOLs ends with its data; the open line is lost",
       Line1728().Add("0000 0000 0001").White(1728), 1, 0, 0, false},
      {"runs before the first EOL are ignored",
       TBitStream().White(100).Black(20).Eol().White(1728).Eol(), 1, 0, 0, false},
      {"an empty line between EOLs is dropped silently",
       Line1728().Eol().Eol().White(1728).Eol(), 2, 0, 0, false},
      {"three consecutive EOLs end the page; the rest is not read",
       Line1728().Eol().Eol().Eol().White(1728).Eol(), 1, 0, 0, true},
      {"a run code between EOLs restarts the count",
       Line1728().Eol().Eol().White(1728).Eol().Eol(), 2, 0, 0, false},
      {"a coding error is counted and ones after it skipped",
       Line1728().Add("000000001 111").Eol().White(1728).Eol().Eol().Eol(), 2, 1, 0, true},
      {"a coding error does not reset the EOL count",
       Line1728().Eol().Eol().Add("000000001").Eol(), 1, 1, 0, true},
      {"an ignored make-up past 512 bytes keeps the line",
       TBitStream().Eol().Code(T4MakeUpCode(TFaxColour::White, 1728))
           .Code(T4MakeUpCode(TFaxColour::White, 2560)).White(0).Eol(), 1, 0, 0, false},
      {"an ignored terminating code keeps the colour",
       TBitStream().Eol().Code(T4MakeUpCode(TFaxColour::White, 2560))
           .Code(T4MakeUpCode(TFaxColour::White, 1472)).White(63).Black(2).Black(1).Eol(), 0, 0, 1, false},
      {"noise before the first EOL counts errors but makes no line",
       TBitStream().Add("1111 0000 0000 1 1111").Eol().White(1728).Eol(), 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    // Both decoders must meet the same expectations on every case.
    for (const TDecoded& d : {DecodeReference(c.stream.bytes()), DecodeFast(c.stream.bytes())}) {
      EXPECT_EQ(d.rows.size(), c.rows) << c.name;
      EXPECT_EQ(d.stats.codingErrors, c.codingErrors) << c.name;
      EXPECT_EQ(d.stats.badLines, c.badLines) << c.name;
      EXPECT_EQ(d.ended, c.ended) << c.name;
      EXPECT_EQ(d.stats.linesDecoded, static_cast<int>(c.rows)) << c.name;
      // Every delivered row is 216 or 256 bytes, whatever the stream.
      for (const Bytes& row : d.rows) EXPECT_TRUE(row.size() == 216 || row.size() == 256) << c.name;
    }
  }
}

TEST(T4Decoder, RunsFillPixelsAndMakeUpKeepsTheColour) {
  // 128 white as two make-up codes and a terminating 0, then 1600 black.
  TBitStream s;
  // Two make-up codes of 64 add up in white without switching colour; only the terminating white 0
  // hands over to black.
  s.Eol().Code(T4MakeUpCode(TFaxColour::White, 64)).Code(T4MakeUpCode(TFaxColour::White, 64)).White(0);
  s.Black(1600).Eol();
  // After an error in a black run the walk restarts in the black tree.
  s.White(100).Add("000000001 11").Black(1628).Eol();
  for (const TDecoded& d : {DecodeReference(s.bytes()), DecodeFast(s.bytes())}) {
    ASSERT_EQ(d.rows.size(), 2u);
    Bytes first(216, 0xFF);
    // 16 white bytes are the 128 white pixels; the 1600 black fill the rest, 128 + 1600 = 1728.
    std::fill(first.begin(), first.begin() + 16, 0);
    EXPECT_EQ(d.rows[0], first);
    Bytes second(216, 0xFF);
    // 100 white pixels fill bytes 0 to 11 (96 pixels) and the high half of byte 12.
    std::fill(second.begin(), second.begin() + 12, 0);
    second[12] = 0x0F;  // pixels 100..103 black
    EXPECT_EQ(d.rows[1], second);
    // Only the error in the second line is counted.
    EXPECT_EQ(d.stats.codingErrors, 1);
  }
}

TEST(T4Decoder, SinkCanStopThePage) {
  const TBitStream s = Line1728().Eol().White(1728).Eol().White(1728).Eol();
  TCollectSink sink;
  // With stopAfter 1 the sink takes only the first of the three lines.
  sink.stopAfter = 1;
  TT4Decoder decoder(sink);
  EXPECT_TRUE(decoder.Feed(s.bytes()));
  EXPECT_EQ(sink.rows.size(), 1u);
}

TEST(T4Decoder, TreesHoldEveryCodeOnce) {
  for (TFaxColour colour : {TFaxColour::White, TFaxColour::Black}) {
    const TT4CodeTree& tree = TT4CodeTree::For(colour);
    EXPECT_LE(tree.NodeCount(), 306);
    int leaves = 0;
    for (int i = 0; i < tree.NodeCount(); ++i) leaves += tree.Node(i).kind != TT4CodeKind::Inner;
    // 64 terminating codes, 27 make-up codes, the 13 extended make-up codes and one more leaf,
    // each present exactly once.
    EXPECT_EQ(leaves, 64 + 27 + 13 + 1);
    // The zero-loop node's 0 branch leads back to itself, so any number of zeros before the
    // closing 1 stays in one EOL.
    EXPECT_EQ(tree.Node(tree.ZeroLoop()).next[0], tree.ZeroLoop());
  }
}

// ---- fast decoder == rule-by-rule decoder --------------------------------

Bytes RandomPageStream(std::mt19937& rng, int lines) {
  TRasterBitmap page;
  page.Resize(rng() % 2 ? 1728 : 2048, lines);
  for (auto& b : page.bits) {
    const unsigned r = rng() % 16;
    // Byte mix: 10 in 16 white, 3 in 16 black, 3 in 16 random.
    b = r < 10 ? 0 : r < 13 ? 0xFF : static_cast<uint8_t>(rng());
  }
  return CodePageStream(page);
}

void Mutate(Bytes& data, std::mt19937& rng) {
  // One to six edits; the loop stops early if erasing leaves no bytes.
  const int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps && !data.empty(); ++i) {
    const size_t at = rng() % data.size();
    switch (rng() % 5) {
      case 0: data[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: data[at] = static_cast<uint8_t>(rng()); break;
      case 2: data.insert(data.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
      case 3: data.erase(data.begin() + static_cast<long>(at)); break;
      // Inserts 1 to 8 bytes of all zeros or all ones, long runs that can form or break EOLs and
      // fill.
      default: data.insert(data.begin() + static_cast<long>(at), 1 + rng() % 8, rng() % 2 ? 0x00 : 0xFF); break;
    }
  }
}

TEST(T4Decoder, FastEqualsRuleByRuleOnRandomAndMutatedStreams) {
  std::mt19937 rng(20261212);
  int withErrors = 0, withRows = 0;
  for (int round = 0; round < 600; ++round) {
    Bytes data;
    // A quarter of rounds are random bytes with one in three zero, a quarter clean coded pages,
    // and half mutated pages.
    if (round % 4 == 0) {
      data.resize(rng() % 3000);
      for (auto& b : data) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
    } else {
      data = RandomPageStream(rng, 1 + static_cast<int>(rng() % 12));
      if (round % 4 != 1) Mutate(data, rng);
    }
    const TDecoded reference = DecodeReference(data);
    // The piece sizes come from the generator, covering feeds of one byte up to hundreds.
    const size_t pieces[] = {1 + rng() % 40, 1 + rng() % 3, 1 + rng() % 700};
    EXPECT_EQ(DecodeFast(data), reference) << "round " << round;
    EXPECT_EQ(DecodeFast(data, pieces), reference) << "round " << round << " in pieces";
    withErrors += reference.stats.codingErrors > 0;
    withRows += !reference.rows.empty();
  }
  // The streams exercise both clean lines and coding errors.
  EXPECT_GT(withErrors, 100);
  EXPECT_GT(withRows, 300);
}

}  // namespace
}  // namespace orv::test
