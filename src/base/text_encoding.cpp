/*
 * Converts between UTF-8, code points and Windows-1252. DecodeSequence checks one UTF-8 sequence
 * and serves both Utf8SequenceLength and DecodeUtf8. The two code-page conversions are built from
 * DecodeUtf8, AppendUtf8 and the header's table functions.
 */
#include "base/text_encoding.h"

namespace orv {

// Picks the form by range. For example, é (U+00E9) is below 0x800, so it becomes 0xC3 then 0xA9
// (0xC0|3, 0x80|0x29). The code point is taken as given.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Decodes the sequence at `at`; its length, or 0 when it is not valid.
size_t DecodeSequence(std::string_view s, size_t at, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(at);
  size_t n;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  // Overlong three- and four-byte forms, surrogates and values past U+10FFFF are refused once the
  // value is assembled. For example, E0 80 80 assembles to 0, which is below 0x800, so it is
  // rejected.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t at) {
  char32_t cp;
  return at < text.size() ? DecodeSequence(text, at, cp) : 0;
}

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t n = DecodeSequence(text, i, cp);
    // One invalid sequence anywhere rejects the whole text; no partial result is returned.
    if (n == 0) return std::nullopt;
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes, char32_t unassigned) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    const char32_t cp = CodePointFromCp1252(static_cast<uint8_t>(c));
    // A table result of 0 for a nonzero byte marks one of the unassigned bytes. Byte 0 itself
    // stays U+0000.
    AppendUtf8(out, cp == 0 && c != 0 ? unassigned : cp);
  }
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
  const auto codePoints = DecodeUtf8(utf8);
  if (!codePoints) return std::nullopt;
  std::string out;
  out.reserve(codePoints->size());
  for (const char32_t cp : *codePoints) {
    const auto byte = Cp1252FromCodePoint(cp);
    // The first character with no code-page byte ends the conversion with nothing.
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace orv
