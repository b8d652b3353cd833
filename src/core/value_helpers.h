// File: core/value_helpers.h
//
// Small value tables shared by the windows: transfer rates, fax class names.
#pragma once

#include <string>

namespace orv {

// Removes leading and trailing blanks (the space character only).
std::string TrimSpaces(const std::string& text);

// The transfer-rate list 2400, 4800, 7200, 9600, 12000, 14400: index 3 (9600)
// stands for anything unknown in both directions.
int BpsFromIndex(int index);
int IndexFromBps(int bps);

// 0 "AutoDetect", 1 "Class 1", 2 "Class 2", 3 "Class 2.0", else "unknown".
std::string FaxClassName(int faxClass);

}  // namespace orv
