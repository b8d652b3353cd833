// File: core/placement.h
//
// The rules for storing window placement, without any window: the section
// name per window class and screen resolution, and fitting a stored rectangle
// onto the screen. The Qt helpers in core/ui apply them to real windows.
#pragma once

#include <string>

namespace orv {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// "TMainScreen_Placement", with the dpi appended above 96
// ("TMainScreen_Placement120").
std::string PlacementSectionName(const std::string& className, int logicalDpi);

// Moves a rectangle that reaches past the screen's right or bottom edge back
// onto it; a Left or Top that then falls below zero becomes 1.
TRect FitRectToScreen(TRect r, int screenWidth, int screenHeight);

}  // namespace orv
