/*
 * Builds the settings section name for a window's placement and pulls a stored rectangle back onto
 * the screen, one axis at a time.
 */
#include "core/placement.h"

namespace orv {

std::string PlacementSectionName(const std::string& className, int logicalDpi) {
  std::string name = className + "_Placement";
  if (logicalDpi > 96) name += std::to_string(logicalDpi);
  return name;
}

namespace {

// Fits one axis: [low, high) against [0, limit).
void FitAxis(int& low, int& high, int limit) {
  if (high > limit) {
    low -= high - limit;
    high = limit;
  }
  // Example: low -5 and high 100 become low 1 and high 106, so the width of 105 is kept.
  if (low < 0) {
    high += 1 - low;
    low = 1;
  }
}

}  // namespace

TRect FitRectToScreen(TRect r, int screenWidth, int screenHeight) {
  FitAxis(r.Left, r.Right, screenWidth);
  FitAxis(r.Top, r.Bottom, screenHeight);
  return r;
}

}  // namespace orv
