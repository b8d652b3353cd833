// File: faximage/view/view_geometry.h
//
// The arithmetic of showing a page in the fax viewer and its window: display
// size under the scale factors, scroll ranges and steps, and the zoom rules
// of the view and print window.
#pragma once

#include <array>

namespace orv {

// Display size of a page dimension under a factor pair (integer arithmetic).
constexpr int ScaledLength(int length, int mult, int div) {
  return div == 0 ? length : static_cast<int>(static_cast<long long>(length) * mult / div);
}

// The largest scroll position: the part of the page that does not fit.
constexpr int ScrollMaximum(int displayLength, int clientLength) {
  return displayLength > clientLength ? displayLength - clientLength : 0;
}

constexpr int ClampScroll(int position, int maximum) {
  return position < 0 ? 0 : position > maximum ? maximum : position;
}

// A jump (page scroll, Ctrl+arrow) moves by this many steps.
inline constexpr int kScrollJumpSteps = 10;

// The zoom percentages of the view window's menu, in order.
inline constexpr std::array<int, 6> kZoomSteps = {25, 50, 75, 100, 150, 200};

// The zoom a page starts at in a viewer control `controlWidth` pixels wide:
// when the page is wider, p = trunc(controlWidth / pageWidth * 150), else
// 100; then 25 below 37, 50 to 62, 75 to 87, 100 to 125, 150 to 175, else 200.
int StartingZoom(int controlWidth, int pageWidth);

// The next zoom step in or out; `atEnd` is set (and the zoom kept) at 200
// zooming in or at 25 zooming out. A zoom not in the list goes to the
// nearest step in that direction.
int ZoomIn(int zoom, bool& atEnd);
int ZoomOut(int zoom, bool& atEnd);

}  // namespace orv
