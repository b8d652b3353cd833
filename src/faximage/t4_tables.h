// File: faximage/t4_tables.h
//
// The one-dimensional Modified Huffman code of ITU-T T.4, exactly as the
// standard writes it: the terminating codes for runs 0..63 and the make-up
// codes for 64..1728 of each colour, the extended make-up codes for
// 1792..2560 that both colours share, and EOL (eleven 0 bits, then a 1).
//
// A code's `bits` hold it most significant bit first (the leftmost bit as
// the standard prints it is bit `length - 1`). On disk and on the line the
// codes are packed least significant bit first: the first bit of a code goes
// into bit 0 of the first free byte position. ReverseCode() turns one into
// the other; the coder and decoder build their own tables from these once.
#pragma once

#include <cstdint>

namespace orv {

struct TT4Code {
  uint16_t bits;   // most significant bit first
  uint8_t length;  // 2..13
};

enum class TFaxColour : uint8_t { White = 0, Black = 1 };

inline constexpr int kT4MaxCodeLength = 13;
inline constexpr int kT4MakeUpStep = 64;
inline constexpr int kT4MaxMakeUp = 2560;          // the longest extended make-up code
inline constexpr int kT4MaxColourMakeUp = 1728;    // the longest make-up code of one colour
inline constexpr TT4Code kT4Eol = {0x001, 12};

// Terminating codes: index = run length 0..63.
inline constexpr TT4Code kT4WhiteTerminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};

inline constexpr TT4Code kT4BlackTerminating[64] = {
    {0x037, 10}, {0x002, 3},  {0x003, 2},  {0x002, 2},  {0x003, 3},  {0x003, 4},  {0x002, 4},
    {0x003, 5},  {0x005, 6},  {0x004, 6},  {0x004, 7},  {0x005, 7},  {0x007, 7},  {0x004, 8},
    {0x007, 8},  {0x018, 9},  {0x017, 10}, {0x018, 10}, {0x008, 10}, {0x067, 11}, {0x068, 11},
    {0x06C, 11}, {0x037, 11}, {0x028, 11}, {0x017, 11}, {0x018, 11}, {0x0CA, 12}, {0x0CB, 12},
    {0x0CC, 12}, {0x0CD, 12}, {0x068, 12}, {0x069, 12}, {0x06A, 12}, {0x06B, 12}, {0x0D2, 12},
    {0x0D3, 12}, {0x0D4, 12}, {0x0D5, 12}, {0x0D6, 12}, {0x0D7, 12}, {0x06C, 12}, {0x06D, 12},
    {0x0DA, 12}, {0x0DB, 12}, {0x054, 12}, {0x055, 12}, {0x056, 12}, {0x057, 12}, {0x064, 12},
    {0x065, 12}, {0x052, 12}, {0x053, 12}, {0x024, 12}, {0x037, 12}, {0x038, 12}, {0x027, 12},
    {0x028, 12}, {0x058, 12}, {0x059, 12}, {0x02B, 12}, {0x02C, 12}, {0x05A, 12}, {0x066, 12},
    {0x067, 12},
};

// Make-up codes of one colour: index i is the run 64 * (i + 1), 64..1728.
inline constexpr TT4Code kT4WhiteMakeUp[27] = {
    {0x1B, 5},  {0x12, 5},  {0x17, 6},  {0x37, 7},  {0x36, 8},  {0x37, 8},  {0x64, 8},
    {0x65, 8},  {0x68, 8},  {0x67, 8},  {0xCC, 9},  {0xCD, 9},  {0xD2, 9},  {0xD3, 9},
    {0xD4, 9},  {0xD5, 9},  {0xD6, 9},  {0xD7, 9},  {0xD8, 9},  {0xD9, 9},  {0xDA, 9},
    {0xDB, 9},  {0x98, 9},  {0x99, 9},  {0x9A, 9},  {0x18, 6},  {0x9B, 9},
};

inline constexpr TT4Code kT4BlackMakeUp[27] = {
    {0x00F, 10}, {0x0C8, 12}, {0x0C9, 12}, {0x05B, 12}, {0x033, 12}, {0x034, 12}, {0x035, 12},
    {0x06C, 13}, {0x06D, 13}, {0x04A, 13}, {0x04B, 13}, {0x04C, 13}, {0x04D, 13}, {0x072, 13},
    {0x073, 13}, {0x074, 13}, {0x075, 13}, {0x076, 13}, {0x077, 13}, {0x052, 13}, {0x053, 13},
    {0x054, 13}, {0x055, 13}, {0x05A, 13}, {0x05B, 13}, {0x064, 13}, {0x065, 13},
};

// Extended make-up codes shared by both colours: index i is the run
// 1792 + 64 * i, 1792..2560.
inline constexpr TT4Code kT4ExtendedMakeUp[13] = {
    {0x008, 11}, {0x00C, 11}, {0x00D, 11}, {0x012, 12}, {0x013, 12}, {0x014, 12}, {0x015, 12},
    {0x016, 12}, {0x017, 12}, {0x01C, 12}, {0x01D, 12}, {0x01E, 12}, {0x01F, 12},
};

// The mode codes of two-dimensional coding (T.4 section 4.2, T.6): pass,
// horizontal, and vertical with a1 - b1 = -3..3 (index a1 - b1 + 3).
inline constexpr TT4Code kT4ModePass = {0x1, 4};
inline constexpr TT4Code kT4ModeHorizontal = {0x1, 3};
inline constexpr TT4Code kT4ModeVertical[7] = {
    {0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7},
};
// The seven bits 0000001 start an extension code; 0000001111 is the one that
// enters uncompressed mode.
inline constexpr TT4Code kT4ModeExtension = {0x01, 7};
inline constexpr int kT4MaxModeLength = 7;

// The terminating code of a run 0..63.
constexpr TT4Code T4TerminatingCode(TFaxColour colour, int run) {
  return colour == TFaxColour::White ? kT4WhiteTerminating[run] : kT4BlackTerminating[run];
}

// The make-up code of a run that is a multiple of 64 in 64..2560.
constexpr TT4Code T4MakeUpCode(TFaxColour colour, int run) {
  if (run <= kT4MaxColourMakeUp)
    return colour == TFaxColour::White ? kT4WhiteMakeUp[run / 64 - 1] : kT4BlackMakeUp[run / 64 - 1];
  return kT4ExtendedMakeUp[(run - 1792) / 64];
}

// The code's bits in the order they are packed (first bit in bit 0).
constexpr uint32_t ReverseCode(TT4Code code) {
  uint32_t out = 0;
  for (int i = 0; i < code.length; ++i)
    if (code.bits & (1u << (code.length - 1 - i))) out |= 1u << i;
  return out;
}

}  // namespace orv
