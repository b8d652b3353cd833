/*
 * Zoom rules of the view window: a starting zoom from the control and page widths, and stepping
 * through kZoomSteps.
 */
#include "faximage/view/view_geometry.h"

namespace orv {

int StartingZoom(int controlWidth, int pageWidth) {
  int p = 100;
  // A 600-pixel control and a 1728-pixel page give p = 52, so zoom 50.
  if (pageWidth > 0 && pageWidth > controlWidth)
    p = static_cast<int>(static_cast<double>(controlWidth) / pageWidth * 150);
  if (p < 37) return 25;
  if (p <= 62) return 50;
  if (p <= 87) return 75;
  if (p <= 125) return 100;
  if (p <= 175) return 150;
  return 200;
}

int ZoomIn(int zoom, bool& atEnd) {
  // Zoom 110 goes in to 150.
  for (int step : kZoomSteps)
    if (step > zoom) {
      atEnd = false;
      return step;
    }
  atEnd = true;
  return zoom;
}

int ZoomOut(int zoom, bool& atEnd) {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
    if (*it < zoom) {
      atEnd = false;
      return *it;
    }
  atEnd = true;
  return zoom;
}

}  // namespace orv
