// File: tables/xbase_value.h
//
// A typed xBase value (character, numeric, date, logical) as produced by
// fields and expressions, and the calendar helpers dates need. Dates are
// kept as Julian day numbers; 0 is the blank date.
#pragma once

#include <cstdint>
#include <string>

namespace orv::tables {

enum class ValueType { kCharacter, kNumeric, kDate, kLogical };

struct Value {
  ValueType type = ValueType::kCharacter;
  std::string text;     // kCharacter
  double number = 0;    // kNumeric
  int32_t julian = 0;   // kDate, 0 = blank
  bool logical = false; // kLogical

  static Value Character(std::string s) { Value v; v.type = ValueType::kCharacter; v.text = std::move(s); return v; }
  static Value Numeric(double n) { Value v; v.type = ValueType::kNumeric; v.number = n; return v; }
  static Value Date(int32_t julian) { Value v; v.type = ValueType::kDate; v.julian = julian; return v; }
  static Value Logical(bool b) { Value v; v.type = ValueType::kLogical; v.logical = b; return v; }
};

const char* ValueTypeName(ValueType type);

// Julian day number of a Gregorian date (2024-03-16 -> 2460386); 0 when the
// date does not exist.
int32_t JulianFromYmd(int year, int month, int day);
void YmdFromJulian(int32_t julian, int& year, int& month, int& day);
// "YYYYMMDD" -> Julian day; blank, zeros or an invalid date give 0.
int32_t JulianFromDtos(const std::string& text);
// Julian day -> "YYYYMMDD"; 0 gives eight blanks.
std::string DtosFromJulian(int32_t julian);
// Today's date as a Julian day (local time).
int32_t TodayJulian();

// `value` with `decimals` digits after the point (none when 0), rounded half
// away from zero on its shortest decimal form, as xBase programs round: 2.675
// gives "2.68" and -1.25 gives "-1.3", although printf sees the binary values
// just below and rounds them down. A result of zero carries no sign. The
// value must be finite.
std::string DecimalText(double value, int decimals);

}  // namespace orv::tables
