// The character rules: Windows-1252 upper-casing, the 64 letter codes, the
// sound key and the Ratcliff/Obershelp score.
#include <gtest/gtest.h>

#include "spelling/similarity.h"
#include "spelling/spell_chars.h"

namespace orv {
namespace {

TEST(SpellChars, UpperCasing) {
  struct TCase {
    unsigned char in, out;
  };
  const TCase cases[] = {
      {'a', 'A'}, {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {'\'', '\''}, {0x9A, 0x8A} /* š */,
      {0x9C, 0x8C} /* œ */,     {0xFF, 0x9F} /* ÿ */,       {0xE0, 0xC0} /* à */,       {0xE9, 0xC9} /* é */,
      {0xFE, 0xDE} /* þ */,     {0xF7, 0xF7} /* ÷ stays */, {0xF0, 0xF0} /* ð stays */, {0xDF, 0xDF} /* ß */,
      {0xC4, 0xC4} /* Ä */,     {0xB5, 0xB5} /* µ */,       {0x92, 0x92} /* ’ */,
  };
  for (const TCase& c : cases) EXPECT_EQ(UpperCase1252(c.in), c.out) << int{c.in};
  EXPECT_EQ(UpperCase1252(std::string_view("caf\xE9's")), "CAF\xC9'S");
}

TEST(SpellChars, LetterCodes) {
  struct TCase {
    unsigned char c;
    int code;
  };
  const TCase cases[] = {
      {'A', 0},           {'Z', 25},          {'a', 0},           {'q', 16},          {'\'', 26},
      {'-', 27},          {0x8A, 28} /* Š */, {0x9A, 28} /* š */, {0x8C, 29} /* Œ */, {0x9F, 30} /* Ÿ */,
      {0xFF, 30} /* ÿ */, {0xC0, 31} /* À */, {0xD6, 53} /* Ö */, {0xF6, 53} /* ö */, {0xD8, 54} /* Ø */,
      {0xDF, 61} /* ß */, {0xF0, 62} /* ð */, {'`', 63},          {'1', 0},           {' ', 0},
      {0xD7, 0} /* × */,  {0xF7, 0} /* ÷ */,  {0x92, 0} /* ’ */,
  };
  for (const TCase& c : cases) EXPECT_EQ(LetterCode(c.c), c.code) << int{c.c};
  for (int code = 0; code < kLetterCodeCount; ++code) EXPECT_EQ(LetterCode(CodeLetter(static_cast<uint8_t>(code))), code);
}

TEST(SpellChars, SoundKey) {
  struct TCase {
    const char* text;
    const char* key;
  };
  const TCase cases[] = {
      {"", ""},
      {"T", "T"},
      {"TEH", "T"},            // vowels and H deleted from the second character on
      {"THEN", "T5"},
      {"ROBERT", "R163"},
      {"PFISTER", "P123"},     // cut to 4 symbols
      {"TEXTS", "T23"},        // the second S repeats the 2 of X
      {"BOB", "B1"},           // the first character is not a repeat
      {"RECIEVE", "R21"},
      {"ALOT", "A43"},
      {"ALLOT", "A43"},
      {"DON'T", "D573"},       // apostrophe 7
      {"A9B", "A21"},          // digit 9 codes 2
      {"\xC9L\xC8VE", "\xC9" "41"},  // ÉLÈVE: È deleted, first stays
  };
  for (const TCase& c : cases) EXPECT_EQ(SoundKey(c.text), c.key) << c.text;
}

TEST(SpellChars, RatcliffObershelpScore) {
  struct TCase {
    const char* a;
    const char* b;
    int score;
  };
  const TCase cases[] = {
      {"THEN", "THEN", 100}, {"THE", "TEH", 66},   {"TEN", "THEN", 85},   {"ALLOT", "ALOT", 88},
      {"A LOT", "ALOT", 88}, {"ABC", "XYZ", 0},    {"", "", 0},           {"WIKIMEDIA", "WIKIMANIA", 77},
  };
  for (const TCase& c : cases) EXPECT_EQ(RatcliffObershelpScore(c.a, c.b), c.score) << c.a << " " << c.b;
}

}  // namespace
}  // namespace orv
