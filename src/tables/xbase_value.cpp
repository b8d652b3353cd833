/*
 * Converts between Gregorian dates, Julian day numbers and "YYYYMMDD" text, and formats numbers
 * with a fixed count of decimals. JulianFromYmd checks and converts a date, and YmdFromJulian
 * turns the day back into a date. The Dtos functions wrap both with eight-character text, mapping
 * anything invalid or blank to day 0 and day 0 back to eight blanks. DecimalText takes the
 * fixed-form digits from std::to_chars and rounds the digit strings itself rather than through
 * printf.
 */
#include "tables/xbase_value.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace orv::tables {

const char* ValueTypeName(ValueType type) {
  switch (type) {
    case ValueType::kCharacter: return "character";
    case ValueType::kNumeric: return "numeric";
    case ValueType::kDate: return "date";
    case ValueType::kLogical: return "logical";
  }
  return "?";
}

int32_t JulianFromYmd(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years outside 1..9999, months outside 1..12 and days below 1 give 0, the blank date; the next
  // check bounds the day by the month's length, adding February's leap day.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  // Fliegel and Van Flandern's integer formula.
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void YmdFromJulian(int32_t julian, int& year, int& month, int& day) {
  // Inverse of the formula in JulianFromYmd, worked in 64 bits so 4 * a cannot overflow; m comes
  // out March-based (0..11), and m / 10 moves January and February back into the following year.
  const int64_t a = julian + 32044;
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

int32_t JulianFromDtos(const std::string& text) {
  // Only the first eight characters are read; any non-digit, such as a blank, gives the blank
  // date, and "00000000" fails in JulianFromYmd as year 0.
  if (text.size() < 8) return 0;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < widths[i]; ++k, ++pos) {
      const char ch = text[pos];
      if (ch < '0' || ch > '9') return 0;
      parts[i] = parts[i] * 10 + (ch - '0');
    }
  }
  return JulianFromYmd(parts[0], parts[1], parts[2]);
}

std::string DtosFromJulian(int32_t julian) {
  if (julian <= 0) return std::string(8, ' ');
  int y, m, d;
  YmdFromJulian(julian, y, m, d);
  // Keeps the result at eight characters; years outside 0..9999 come out blank.
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m % 100, d % 100);
  return buf;
}

int32_t TodayJulian() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX thread-safe form; tm counts years from 1900 and months from 0.
  localtime_r(&now, &local);
  return JulianFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

namespace {

// Adds one unit in the last digit of a string of decimal digits; returns
// true when the carry runs out of the front ("99" becomes "00").
bool IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') { ++digits[i]; return false; }
    digits[i] = '0';
  }
  return true;
}

}  // namespace

std::string DecimalText(double value, int decimals) {
  decimals = std::max(decimals, 0);
  char buf[1100];  // the longest fixed form of a double is about 770 characters
  // The fixed form gives the shortest digits that read back as the same double, so 2.675 is
  // "2.675" and not its binary neighbour; it fails only when buf is too small.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "*";
  std::string text(buf, end);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Only the first dropped digit decides. With 0 decimals the empty fraction carries at once into
  // whole. Example: 9.96 with 1 decimal keeps "9", which rounds to "0" with a carry; whole "9"
  // carries too and becomes "10", giving "10.0".
  if (fraction.size() > static_cast<size_t>(decimals)) {
    const bool roundUp = fraction[static_cast<size_t>(decimals)] >= '5';
    fraction.resize(static_cast<size_t>(decimals));
    if (roundUp && IncrementDigits(fraction) && IncrementDigits(whole)) {
      std::string grown(1, '1');
      whole = grown.append(whole);
    }
  }
  fraction.resize(static_cast<size_t>(decimals), '0');
  // A result that rounds to zero drops its sign, so -0.004 with 2 decimals gives "0.00".
  const bool zero = std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; }) &&
                    std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
  std::string result;
  if (negative && !zero) result.push_back('-');
  result.append(whole);
  if (decimals > 0) result.append(1, '.').append(fraction);
  return result;
}

}  // namespace orv::tables
