// File: compose/paragraph_units.h
//
// The unit conversions of the paragraph properties dialog. The dialog holds
// every length in twips (1/1440 inch); the three indents are shown in inches
// or centimetres with exactly two decimals, the three spacings in whole
// points. An entry is read as a number ('.' as decimal point, blanks around
// it ignored, an empty text counting as 0) and rounded to whole twips, half
// away from zero.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

enum TIndentUnit { iuInch, iuCm };

inline constexpr double kIndentTwipsPerInch = 1440.0;
inline constexpr double kIndentTwipsPerCm = 566.929;
inline constexpr double kTwipsPerPoint = 1440.0 / 72.0;
// Entries whose twips would lie beyond this are refused like text that is no
// number: no page is that large, and the editor keeps lengths in int.
inline constexpr double kMaxEntryTwips = 1.0e6;

// "0.50" for 720 twips in inches, "1.27" in centimetres.
std::string IndentText(int twips, TIndentUnit unit);
// Whole points: 240 twips -> "12".
std::string PointsText(int twips);

// The twips an entry stands for; nullopt when the text is not a number.
std::optional<int> IndentTwips(std::string_view text, TIndentUnit unit);
std::optional<int> PointsTwips(std::string_view text);

// The message of a refused entry: "'abc' is not a valid floating point value".
std::string ConversionErrorText(std::string_view text);

// "inches" or "centimeters", for the indent edits' hints.
const char* UnitHintWord(TIndentUnit unit);

}  // namespace orv
