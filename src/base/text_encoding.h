// File: base/text_encoding.h
//
// Windows-1252 and UTF-8. The tables, logs and fax header lines keep text in
// Windows-1252 (one byte a character, as other xBase programs expect), while
// files from outside and the user interface use Unicode: these are the one
// place that knows the code page and how UTF-8 is formed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The code point of a Windows-1252 byte; 0 for the five bytes of
// 0x80..0x9F that the code page leaves unassigned.
constexpr char32_t CodePointFromCp1252(uint8_t byte) {
  constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// The Windows-1252 byte of a code point, or nothing when the code page has
// no such character.
constexpr std::optional<uint8_t> Cp1252FromCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
  for (unsigned b = 0x80; b < 0xA0; ++b)
    if (cp != 0 && CodePointFromCp1252(static_cast<uint8_t>(b)) == cp) return static_cast<uint8_t>(b);
  return std::nullopt;
}

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// The length of the UTF-8 sequence that starts at `at`, or 0 when it is
// not valid UTF-8 (overlong forms, surrogates, code points past U+10FFFF
// and sequences cut short included).
size_t Utf8SequenceLength(std::string_view text, size_t at);

// The code points of valid UTF-8 text; nothing when the text is not.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// Windows-1252 bytes as UTF-8; an unassigned byte becomes `unassigned`.
std::string Cp1252ToUtf8(std::string_view bytes, char32_t unassigned = U'\uFFFD');

// UTF-8 text as Windows-1252; nothing when the text is not valid UTF-8 or
// holds a character the code page lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

}  // namespace orv
