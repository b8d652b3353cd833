// File: spelling/dictionary_format.h
//
// The dictionary file (little-endian):
//   banner text ... 0x1A
//   section: 17-byte header, then n nodes of 3 bytes (numbered from 1)
//   [further sections, main dictionaries only]
// Header: 0..3 nodes in use, 4..7 n (nodes in the array), 8..11 words,
// byte 12 0 in a user dictionary (its header is read again before each
// search), 13..16 in a user dictionary the file offset of the header itself
// (so byte 16 is 0), while byte 16 of a main dictionary's first header is not
// 0: the main-dictionary mark.
// Node: 0..1 the number of the node that starts its follower list (0 none),
// byte 2 flags: bits 0..5 letter code, bit 6 last of a sibling list, bit 7 a
// word ends here.
#pragma once

#include <cstdint>

#include "base/byte_order.h"

namespace orv {

inline constexpr uint8_t kBannerEnd = 0x1A;
inline constexpr int kHeaderSize = 17;
inline constexpr int kNodeSize = 3;
inline constexpr int kHeaderNodesInUse = 0;
inline constexpr int kHeaderNodeCount = 4;
inline constexpr int kHeaderWords = 8;
inline constexpr int kHeaderReread = 12;  // 0: user dictionary
inline constexpr int kHeaderOffset = 13;  // user dictionary: own file offset
inline constexpr int kHeaderMainMark = 16;

inline constexpr uint8_t kFlagLastSibling = 0x40;
inline constexpr uint8_t kFlagWordEnd = 0x80;
inline constexpr uint8_t kLetterMask = 0x3F;

// A free node of a user dictionary: follower 65000, flags 0xC0. Node numbers
// stay below it.
inline constexpr uint16_t kFreeNodeFollower = 65000;
// A main dictionary file goes on with a further section while its header
// lies at least this far before the end of the file.
inline constexpr int kMinSectionTail = 20;

inline constexpr int kNewUserNodes = 500;  // the array of a new user dictionary
inline constexpr int kMaxUserNodesInUse = 63999;
inline constexpr int kMaxAddedWordLength = 25;

struct TDictHeader {
  uint32_t NodesInUse = 0;
  uint32_t NodeCount = 0;
  uint32_t Words = 0;
  uint8_t Reread = 0;
  uint32_t Offset = 0;  // bytes 13..16 as a number (byte 16 is the main mark)

  bool IsUser() const { return Reread == 0; }
  uint8_t MainMark() const { return static_cast<uint8_t>(Offset >> 24); }

  static TDictHeader Decode(const uint8_t* p) {
    TDictHeader h;
    h.NodesInUse = LoadLe32(p + kHeaderNodesInUse);
    h.NodeCount = LoadLe32(p + kHeaderNodeCount);
    h.Words = LoadLe32(p + kHeaderWords);
    h.Reread = p[kHeaderReread];
    h.Offset = LoadLe32(p + kHeaderOffset);
    return h;
  }
  void Encode(uint8_t* p) const {
    StoreLe32(p + kHeaderNodesInUse, NodesInUse);
    StoreLe32(p + kHeaderNodeCount, NodeCount);
    StoreLe32(p + kHeaderWords, Words);
    p[kHeaderReread] = Reread;
    StoreLe32(p + kHeaderOffset, Offset);
  }
};

struct TDictNode {
  uint16_t Follower = 0;
  uint8_t Flags = 0;

  uint8_t Letter() const { return Flags & kLetterMask; }
  bool Last() const { return (Flags & kFlagLastSibling) != 0; }
  bool WordEnd() const { return (Flags & kFlagWordEnd) != 0; }

  static TDictNode Decode(const uint8_t* p) { return {LoadLe16(p), p[2]}; }
  void Encode(uint8_t* p) const {
    StoreLe16(p, Follower);
    p[2] = Flags;
  }
};

}  // namespace orv
