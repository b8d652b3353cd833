// File: spelling/spell_chars.h
//
// The characters of the spell checker, all in code page Windows-1252 (one
// byte a character; words travel as std::string of those bytes):
// - upper- and lower-casing (dictionaries hold words in capitals);
// - the 6-bit letter codes of the 64-symbol dictionary alphabet;
// - the sound key that picks the words a suggestion list is drawn from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

inline constexpr int kLetterCodeCount = 64;

// ASCII letters to capitals; above 127: š to Š, œ to Œ, ÿ to Ÿ and every
// lower-case accented letter à..þ to its capital, except ÷ and ð.
unsigned char UpperCase1252(unsigned char c);
// The inverse of UpperCase1252 for the capitals it produces.
unsigned char LowerCase1252(unsigned char c);
std::string UpperCase1252(std::string_view text);
std::string LowerCase1252(std::string_view text);

bool IsLowerLetter1252(unsigned char c);  // UpperCase1252 changes it
bool IsUpperLetter1252(unsigned char c);  // LowerCase1252 changes it
// A letter for the case pattern of suggestions: a capital, a lower-case
// letter, or one of the caseless letters ß and ð.
bool IsLetter1252(unsigned char c);

// The letter code (0..63) of a character: A..Z 0..25, apostrophe 26,
// hyphen 27, Š 28, Œ 29, Ÿ 30, À..Ö 31..53, Ø..ß 54..61, ð 62, grave accent
// 63. Lower-case letters have their capital's code; every other character 0.
uint8_t LetterCode(unsigned char c);
// The capital (or symbol) a letter code stands for.
unsigned char CodeLetter(uint8_t code);
// True when the character has a code of its own in the alphabet (as opposed
// to falling back to code 0, which is A's).
bool InAlphabet(unsigned char c);

// The sound key of an upper-cased text: at most 4 symbols. The first
// character stays; from the second on vowels and the like are deleted, the
// rest replaced by their sound codes '1'..'7' (other characters stay), later
// repeats of a symbol already kept at position two or later are deleted, and
// the key is cut to 4 symbols.
std::string SoundKey(std::string_view upperText);

}  // namespace orv
