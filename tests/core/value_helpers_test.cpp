/*
 * Checks the pure value helpers: the mapping between a transfer-rate index and bits per second,
 * fax class names, trimming of spaces, and the placement helpers that name a window's ini section
 * and pull a rectangle back onto a screen. The tests are table driven, and each failing row prints
 * the input it was checking.
 */
#include "core/value_helpers.h"

#include <gtest/gtest.h>

#include "core/placement.h"

namespace orv {
namespace {

TEST(ValueHelpers, TransferRates) {
  // Indexes 0 to 5 step up by 2400 bps each. Out-of-range indexes such as 6 and -1 fall back to
  // 9600, which is index 3's rate.
  const std::pair<int, int> indexToBps[] = {{0, 2400}, {1, 4800},  {2, 7200}, {3, 9600},
                                            {4, 12000}, {5, 14400}, {6, 9600}, {-1, 9600}};
  for (auto [index, bps] : indexToBps) EXPECT_EQ(BpsFromIndex(index), bps) << index;
  // In the reverse direction, unlisted rates such as 33600 and 0 give index 3, so both directions
  // default to the 9600 entry.
  const std::pair<int, int> bpsToIndex[] = {{2400, 0}, {4800, 1}, {7200, 2}, {9600, 3},
                                            {12000, 4}, {14400, 5}, {33600, 3}, {0, 3}};
  for (auto [bps, index] : bpsToIndex) EXPECT_EQ(IndexFromBps(bps), index) << bps;
}

TEST(ValueHelpers, FaxClassNamesAndTrimming) {
  EXPECT_EQ(FaxClassName(0), "AutoDetect");
  EXPECT_EQ(FaxClassName(1), "Class 1");
  EXPECT_EQ(FaxClassName(2), "Class 2");
  EXPECT_EQ(FaxClassName(3), "Class 2.0");
  EXPECT_EQ(FaxClassName(4), "unknown");
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");  // only the space character
  EXPECT_EQ(TrimSpaces("   "), "");
}

TEST(Placement, SectionNameCarriesTheDpiAbove96) {
  EXPECT_EQ(PlacementSectionName("TMainScreen", 96), "TMainScreen_Placement");
  EXPECT_EQ(PlacementSectionName("TMainScreen", 72), "TMainScreen_Placement");
  // Only a DPI above 96 is appended to the section name; 72 and 96 share the plain name.
  EXPECT_EQ(PlacementSectionName("TMainScreen", 120), "TMainScreen_Placement120");
}

TEST(Placement, FittingToTheScreen) {
  struct Case {
    TRect in, out;
  };
  // Every case is fitted to a 1024 x 768 screen. A Right of 1124 overshoots by 100, so Left and
  // Right both move 100 left and the width stays 424. A rectangle larger than the screen keeps its
  // size but starts at 1,1, so -10..2000 becomes 1..2011. A Bottom of 868 is 100 past 768, so the
  // rectangle moves up 100.
  const Case cases[] = {
      {{100, 100, 500, 400}, {100, 100, 500, 400}},      // inside: unchanged
      {{700, 10, 1124, 300}, {600, 10, 1024, 300}},      // Right 100 beyond: moved 100 left
      {{-50, 10, 300, 300}, {1, 10, 351, 300}},          // negative Left becomes 1
      {{-10, -20, 2000, 1000}, {1, 1, 2011, 1021}},      // larger than the screen: Left/Top 1
      {{10, 700, 200, 868}, {10, 600, 200, 768}},        // bottom overflow
  };
  for (const auto& c : cases) EXPECT_EQ(FitRectToScreen(c.in, 1024, 768), c.out);
}

}  // namespace
}  // namespace orv
