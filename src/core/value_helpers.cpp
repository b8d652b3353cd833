/*
 * Conversions between stored settings values and display values: blank trimming, the transfer-rate
 * list and fax class names.
 */
#include "core/value_helpers.h"

namespace orv {

std::string TrimSpaces(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  // b was found, so find_last_not_of also finds a non-blank and the length stays positive: "  ab "
  // gives b=2, last=3, substr(2, 2).
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

namespace {
constexpr int kBpsList[] = {2400, 4800, 7200, 9600, 12000, 14400};
constexpr int kDefaultBpsIndex = 3;
}  // namespace

int BpsFromIndex(int index) {
  // Out of range falls back to 9600, the entry at kDefaultBpsIndex, so both directions agree on
  // unknown values.
  if (index < 0 || index >= static_cast<int>(std::size(kBpsList))) return 9600;
  return kBpsList[index];
}

int IndexFromBps(int bps) {
  for (int i = 0; i < static_cast<int>(std::size(kBpsList)); ++i)
    if (kBpsList[i] == bps) return i;
  return kDefaultBpsIndex;
}

std::string FaxClassName(int faxClass) {
  switch (faxClass) {
    case 0: return "AutoDetect";
    case 1: return "Class 1";
    case 2: return "Class 2";
    case 3: return "Class 2.0";
    default: return "unknown";
  }
}

}  // namespace orv
