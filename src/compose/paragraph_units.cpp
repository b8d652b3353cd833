/*
 * Converts between the twips the paragraph dialog stores and the text its edits show: indents as
 * inches or centimetres with two decimals, spacings as whole points. Reading goes through
 * ReadNumber, which accepts only one whole finite decimal, then ToTwips, which scales by the
 * unit's twips, range-checks and rounds. Writing divides back by the same factor and formats.
 */
#include "compose/paragraph_units.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

double TwipsPerUnit(TIndentUnit unit) { return unit == iuCm ? kIndentTwipsPerCm : kIndentTwipsPerInch; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The number the text holds; nullopt unless the whole text is one finite
// decimal number (an optional sign, digits, an optional point and digits,
// an optional exponent). An empty text is 0.
std::optional<double> ReadNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return 0.0;
  bool negative = false;
  // std::from_chars accepts no leading '+', so the sign is taken off here and applied again at the
  // end. A second sign, as in "--5", is refused on the next line because from_chars would read a
  // '-'.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  // from_chars also reads "inf" and "nan", and isfinite turns those away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int> ToTwips(std::optional<double> value, double twipsPerUnit) {
  if (!value) return std::nullopt;
  const double twips = *value * twipsPerUnit;
  // Written as a negated <= so that a NaN product fails too. Example: "1" in centimetres is
  // 566.929 twips, and lround gives 567.
  if (!(std::fabs(twips) <= kMaxEntryTwips)) return std::nullopt;
  return static_cast<int>(std::lround(twips));
}

}  // namespace

std::string IndentText(int twips, TIndentUnit unit) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", twips / TwipsPerUnit(unit));
  const std::string_view text = buffer;
  // A small negative value, such as -1 twip in inches (-0.0007), prints as "-0.00" and is shown as
  // "0.00".
  return text == "-0.00" ? std::string("0.00") : std::string(text);
}

std::string PointsText(int twips) {
  // twips / 1440 * 72 is twips / 20: 250 twips is 12.5 points, and lround gives "13".
  return std::to_string(std::lround(twips / kIndentTwipsPerInch * 72.0));
}

std::optional<int> IndentTwips(std::string_view text, TIndentUnit unit) {
  return ToTwips(ReadNumber(text), TwipsPerUnit(unit));
}

std::optional<int> PointsTwips(std::string_view text) {
  // value x (1/72) x 1440
  return ToTwips(ReadNumber(text), kTwipsPerPoint);
}

std::string ConversionErrorText(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 40);
  message += '\'';
  message.append(text.data(), text.size());
  message += "' is not a valid floating point value";
  return message;
}

const char* UnitHintWord(TIndentUnit unit) { return unit == iuCm ? "centimeters" : "inches"; }

}  // namespace orv
