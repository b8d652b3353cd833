#include "faximage/unpack/page_assembly.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

std::vector<uint8_t> Line(size_t bytes, uint8_t fill = 0) { return std::vector<uint8_t>(bytes, fill); }

// Feeds lines through a pipeline and collects what comes out.
struct Collected {
  std::vector<std::vector<uint8_t>> lines;
};

Collected RunPipeline(const TPipelineOptions& options, const std::vector<std::vector<uint8_t>>& input) {
  Collected out;
  TUnpackPipeline pipeline(options, [&out](std::span<const uint8_t> l) {
    out.lines.emplace_back(l.begin(), l.end());
    return true;
  });
  for (const auto& l : input) pipeline.PutRow(l);
  pipeline.FinishPage();
  return out;
}

TEST(UnpackPipeline, AspectCorrection) {
  std::vector<std::vector<uint8_t>> page(1100, Line(216, 0x0F));
  TPipelineOptions o;
  o.autoScale = TAutoScaleMode::asDoubleHeight;
  EXPECT_EQ(RunPipeline(o, page).lines.size(), 2200u) << "standard page doubled";
  o.fineResolution = true;
  EXPECT_EQ(RunPipeline(o, std::vector<std::vector<uint8_t>>(2200, Line(216))).lines.size(), 2200u)
      << "fine page unchanged";
  o = {};
  o.autoScale = TAutoScaleMode::asHalfWidth;
  const Collected half = RunPipeline(o, {Line(216, 0x0F)});
  ASSERT_EQ(half.lines.size(), 1u);
  EXPECT_EQ(half.lines[0].size(), 108u) << "1728 pixels become 864";
  // 0x0F: pixels 4..7 black -> merged pixels 2 and 3 black -> 0x33 per two bytes.
  EXPECT_EQ(half.lines[0][0], 0x33);
  // Either pixel of a pair black makes the merged pixel black.
  EXPECT_EQ(RunPipeline(o, {std::vector<uint8_t>{0x40, 0x01}}).lines[0][0], 0x81);
}

TEST(UnpackPipeline, WhitespaceSqueezing) {
  auto page = [](int blanks, bool trailingInk) {
    std::vector<std::vector<uint8_t>> p{Line(216, 0xFF)};
    for (int i = 0; i < blanks; ++i) p.push_back(Line(216));
    if (trailingInk) p.push_back(Line(216, 0xFF));
    return p;
  };
  struct Case {
    int from, to, blanks;
    bool trailingInk;
    size_t expected;  // lines out
  };
  const Case cases[] = {
      {10, 2, 30, true, 1 + 2 + 1},   // a run of 30 becomes 2
      {10, 2, 9, true, 1 + 9 + 1},    // a run of 9 stays 9
      {10, 2, 10, true, 1 + 2 + 1},   // exactly From squeezes
      {10, 2, 30, false, 1 + 2},      // at the page end the same rule ...
      {5, 5, 30, false, 1},           // ... except From == To drops them
      {5, 5, 30, true, 1 + 5 + 1},
      {0, 2, 30, true, 1 + 30 + 1},   // From 0: squeezing off
  };
  for (const auto& c : cases) {
    TPipelineOptions o;
    o.fineResolution = true;
    o.whitespaceCompression = true;
    o.whitespaceFrom = c.from;
    o.whitespaceTo = c.to;
    EXPECT_EQ(RunPipeline(o, page(c.blanks, c.trailingInk)).lines.size(), c.expected)
        << c.from << "->" << c.to << " run " << c.blanks;
  }
}

TEST(UnpackPipeline, WindowsConventionInvertsLines) {
  TPipelineOptions o;
  o.fineResolution = true;
  o.convention = TBitConvention::Windows;
  EXPECT_EQ(RunPipeline(o, {std::vector<uint8_t>{0x0F, 0x00}}).lines[0], (std::vector<uint8_t>{0xF0, 0xFF}));
}

TEST(LineStore, WidestLineAndGrowth) {
  TLineStore store;
  std::vector<uint8_t> line(216, 0);
  line[100] = 0x01;  // widest line ends at byte 101
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> l = i == 1500 ? line : Line(216);
    if (i % 7 == 0) l[3] = uint8_t(i);  // a mark to check nothing is lost
    ASSERT_TRUE(store.Add(l));
  }
  EXPECT_EQ(store.WidestBytes(), 101);
  const TRasterBitmap bitmap = store.TakeBitmap();
  EXPECT_EQ(bitmap.width, 816) << "rows of 102 bytes";
  EXPECT_EQ(bitmap.height, 3000);
  for (int i = 0; i < 3000; ++i) {
    if (i % 7 == 0) {
      ASSERT_EQ(bitmap.Row(i)[3], uint8_t(i)) << "line " << i;
    }
  }
  EXPECT_EQ(bitmap.Row(1500)[100], 0x01);
  TLineStore empty;
  EXPECT_EQ(empty.TakeBitmap().width, 16) << "the widest line starts at 1 byte, rounded to 2";
}

TEST(Stretch, HalvingKeepsThinBlackLines) {
  TRasterBitmap b;
  b.Resize(1728, 100);
  for (int y = 0; y < 100; ++y) b.Row(y)[10] = 0x01;  // a one-pixel vertical line at x = 87
  b.Row(51)[50] = 0xFF;                                // a one-pixel horizontal line
  const TRasterBitmap half = StretchBitmap(b, 864, 50);
  EXPECT_EQ(half.width, 864);
  EXPECT_EQ(half.height, 50);
  for (int y = 0; y < 50; ++y) EXPECT_TRUE(PixelAt(half.Row(y), 43)) << y;
  EXPECT_TRUE(PixelAt(half.Row(25), 200));
  const TRasterBitmap twice = StretchBitmap(half, 1728, 100);
  EXPECT_TRUE(PixelAt(twice.Row(99), 86) && PixelAt(twice.Row(99), 87));
}

}  // namespace
}  // namespace orv
