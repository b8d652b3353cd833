/*
 * Maps Windows-1252 bytes to their case, to the 6-bit codes of a 64-symbol alphabet and to a short
 * sound key. Tables() builds the code tables once, on first use, from the order of the alphabet
 * and from UpperCase1252, so the case functions and the letter codes must stay in step. SoundKey
 * expects text that is already upper-cased, because IsSilent and SoundCode list capitals only.
 */
#include "spelling/spell_chars.h"

#include <array>

namespace orv {

namespace {

constexpr unsigned char kLowerS = 0x9A, kUpperS = 0x8A;    // š Š
constexpr unsigned char kLowerOE = 0x9C, kUpperOE = 0x8C;  // œ Œ
constexpr unsigned char kLowerY = 0xFF, kUpperY = 0x9F;    // ÿ Ÿ
constexpr unsigned char kDivide = 0xF7;                    // ÷
constexpr unsigned char kEth = 0xF0;                       // ð
constexpr unsigned char kSharpS = 0xDF;                    // ß

// Letter codes by character, built once from the alphabet's order.
struct TCodeTables {
  std::array<uint8_t, 256> code{};
  std::array<bool, 256> own{};
  std::array<unsigned char, kLetterCodeCount> letter{};
  // The add calls total 26+2+3+23+8+1+1 = 64, exactly kLetterCodeCount. Adding one more would
  // write past the end of letter.
  TCodeTables() {
    int next = 0;
    auto add = [&](unsigned char c) {
      letter[next] = c;
      code[c] = static_cast<uint8_t>(next);
      own[c] = true;
      ++next;
    };
    for (unsigned char c = 'A'; c <= 'Z'; ++c) add(c);
    add('\'');
    add('-');
    add(kUpperS);
    add(kUpperOE);
    add(kUpperY);
    for (unsigned c = 0xC0; c <= 0xD6; ++c) add(static_cast<unsigned char>(c));
    for (unsigned c = 0xD8; c <= 0xDF; ++c) add(static_cast<unsigned char>(c));
    add(kEth);
    add('`');
    // Lower-case letters share their capital's code.
    for (unsigned c = 0; c < 256; ++c) {
      const unsigned char upper = UpperCase1252(static_cast<unsigned char>(c));
      if (upper != c && own[upper]) {
        code[c] = code[upper];
        own[c] = true;
      }
    }
  }
};

const TCodeTables& Tables() {
  static const TCodeTables tables;
  return tables;
}

}  // namespace

unsigned char UpperCase1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c == kLowerS) return kUpperS;
  if (c == kLowerOE) return kUpperOE;
  if (c == kLowerY) return kUpperY;
  // From 0xE0 to 0xFE each lower-case letter sits 32 above its capital, as the ASCII letters do,
  // so c - 32 gives the capital.
  if (c >= 0xE0 && c <= 0xFE && c != kDivide && c != kEth) return static_cast<unsigned char>(c - 32);
  return c;
}

unsigned char LowerCase1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c == kUpperS) return kLowerS;
  if (c == kUpperOE) return kLowerOE;
  if (c == kUpperY) return kLowerY;
  // The capitals whose lower-case letters UpperCase1252 raises: not × (the
  // counterpart of ÷) and not Ð (ð stays lower).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7 && c != 0xD0) return static_cast<unsigned char>(c + 32);
  return c;
}

std::string UpperCase1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpperCase1252(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerCase1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(LowerCase1252(static_cast<unsigned char>(c)));
  return out;
}

bool IsLowerLetter1252(unsigned char c) { return UpperCase1252(c) != c; }
bool IsUpperLetter1252(unsigned char c) { return LowerCase1252(c) != c; }
bool IsLetter1252(unsigned char c) {
  // ß, ð and Ð (0xD0) are not changed by either case function, so they are listed by hand.
  return IsLowerLetter1252(c) || IsUpperLetter1252(c) || c == kSharpS || c == kEth || c == 0xD0;
}

uint8_t LetterCode(unsigned char c) { return Tables().code[c]; }
// The & 0x3F keeps any byte inside the 64-entry table, so codes above 63 wrap around. For example,
// 64 gives letter[0], which is 'A'.
unsigned char CodeLetter(uint8_t code) { return Tables().letter[code & 0x3F]; }
bool InAlphabet(unsigned char c) { return Tables().own[c]; }

namespace {

// Deleted from the second character on.
bool IsSilent(unsigned char c) {
  switch (c) {
    case 'A': case 'E': case 'H': case 'I': case 'O': case 'U': case 'W': case 'Y':
    // 0xC7, 0xD0 and 0xD1 are left out of these ranges, so they reach SoundCode and get the
    // symbols '2', '3' and '5'.
    case kUpperY: case 0xD8: case kEth:
      return true;
    default:
      return (c >= 0xC0 && c <= 0xC6) || (c >= 0xC8 && c <= 0xCF) || (c >= 0xD2 && c <= 0xD6) ||
             (c >= 0xD9 && c <= 0xDD);
  }
}

// Some digits are mapped onto sound symbols as well. Characters not listed, such as '0', '1' and
// '7', come back unchanged, so a '1' in the text is kept as symbol '1'.
unsigned char SoundCode(unsigned char c) {
  switch (c) {
    case '\'': case '-': case '`':
      return '7';
    case 'B': case 'F': case 'P': case 'V': case 0xDE: case kSharpS: case '6': case '8':
      return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
    case kUpperS: case kUpperOE: case 0xC7: case '3': case '4': case '5': case '9':
      return '2';
    case 'D': case 'T': case 0xD0:
      return '3';
    case 'L': case '2':
      return '4';
    case 'M': case 'N': case 0xD1:
      return '5';
    case 'R':
      return '6';
    default:
      return c;
  }
}

}  // namespace

std::string SoundKey(std::string_view upperText) {
  std::string key;
  if (upperText.empty()) return key;
  // The first character is kept as it is and is not marked in seen, so a later letter with the
  // same sound still adds its symbol.
  key += upperText[0];
  bool seen[256] = {};
  // The key.size() < 4 test stops the scan at four symbols. For example, "ROBERT" gives R, then B
  // as '1', R as '6' and T as '3', so the key is "R163".
  for (size_t i = 1; i < upperText.size() && key.size() < 4; ++i) {
    const auto c = static_cast<unsigned char>(upperText[i]);
    if (IsSilent(c)) continue;
    const unsigned char symbol = SoundCode(c);
    // A symbol is kept once, however far apart its repeats are. For example, "CASKS" gives "C2",
    // because S and K share '2'.
    if (seen[symbol]) continue;
    seen[symbol] = true;
    key += static_cast<char>(symbol);
  }
  return key;
}

}  // namespace orv
