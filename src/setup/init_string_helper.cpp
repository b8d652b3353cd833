/*
 * Maps an existing modem init string to the helper dialog's preselections, and builds a new init
 * string from a modem type item (an index into kModemTypeItems) and the S7 box. Matching is
 * case-insensitive, except the "&H3" test that picks the S7 limit.
 */
#include "setup/init_string_helper.h"

#include <algorithm>
#include <cctype>

namespace orv {

const char* const kModemTypeItems[kModemTypeCount] = {
    "Hayes Compatible modem   or   UNKNOWN",
    "US Robotics/3COM Modem   or   WinModem",
    "US Robotics/3COM Sportster 28.8 or Early 33.6 model",
    "US Robotics/3COM Late Model Sportster 33.6 model",
    "US Robotics/3COM Sportster X2 modem",
    "Cirrus Logic or AT&&T modem",
};

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

bool InitStringS7Box(const std::string& input) {
  const std::string upper = Upper(input);
  const size_t at = upper.find("S7=");
  if (at == std::string::npos) return false;
  // Takes "S7=" and up to three characters after it, then drops trailing non-digits: "ATS7=90X"
  // gives "S7=90X", then "S7=90", so 90. At most three digits remain, so stoi cannot overflow.
  std::string part = upper.substr(at, 6);
  while (!part.empty() && !std::isdigit(static_cast<unsigned char>(part.back()))) part.pop_back();
  if (part.size() <= 3) return false;
  const std::string digits = part.substr(3);
  // A non-digit between digits, as in "S7=9A5", leaves the box unticked.
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    return false;
  const int value = std::stoi(digits);
  // The "&H3" test is on the original input, so a lowercase "&h3" keeps the limit at 65.
  const int limit = Contains(input, "&H3") ? 90 : 65;
  return value > limit;
}

int InitStringModemItem(const std::string& input) {
  const std::string upper = Upper(input);
  // Order matters: the strings built for items 1 to 4 all hold "&R2", and item 4's also holds
  // "S36=8", so "&R2" is tested last and "S33=34" before "S36=8".
  if (Contains(upper, "S36=0")) return 2;
  if (Contains(upper, "S33=34")) return 4;
  if (Contains(upper, "S36=8")) return 3;
  if (Contains(upper, "\\Q3")) return 5;
  if (Contains(upper, "&R2")) return 1;
  return 0;
}

std::string BuildInitString(int item, bool s7Box, bool forSending) {
  // 65 unless sending; then a ticked box gives 120, and otherwise any item but 0 gives 90.
  std::string s7 = "S7=65";
  if (forSending) {
    if (s7Box)
      s7 = "S7=120";
    else if (item != 0)
      s7 = "S7=90";
  }
  std::string result;
  switch (item) {
    case 1:
      result = "AT&H3&I2&R2";
      result += s7;
      break;
    case 2:
      result = "AT&H3&I2&R2";
      result += s7;
      result += "S36=0";
      break;
    case 3:
      result = "AT&H3&I2&R2";
      result += s7;
      result += "S36=8";
      break;
    case 4:
      result = "AT&H3&I2&R2";
      result += s7;
      result += "S36=8S33=34";
      break;
    case 5:
      result = "AT&F&C1&D2\\Q3";
      result += s7;
      break;
    // Item 0 and any item outside 1 to 5.
    default:
      result = "AT&F&C1&D2&K3";
      result += s7;
      break;
  }
  return result;
}

}  // namespace orv
