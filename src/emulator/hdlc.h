// HDLC helpers of the fax line: the frame check sequence and the DLE
// framing that carries frames and page data across the DTE interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/hdlc_bits.h"

namespace orv::emu {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kDc2 = 0x12;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kSub = 0x1A;  // DLE SUB: two DLE bytes (T.31 option)

// The HDLC FCS (CRC-16 of ISO 3309) is orv::Fcs16 of base/hdlc_bits.h.
using orv::Fcs16;
// The frame with its two FCS bytes appended.
Bytes WithFcs(std::span<const uint8_t> frame);

// Every DLE doubled.
Bytes DleStuff(std::span<const uint8_t> bytes);

// Splits a DTE byte stream into data and DLE commands. DLE DLE gives one
// DLE byte, DLE SUB two; any other DLE x is reported as a command.
class TDleDecoder {
 public:
  // Appends data to `out`; stops after a command, which is returned (0 when
  // none); `used` tells how many input bytes were taken.
  uint8_t Decode(std::span<const uint8_t> in, Bytes& out, size_t& used);
  void Reset() { pendingDle_ = false; }

 private:
  bool pendingDle_ = false;
};

// "FF 13 80 ..." for logs.
std::string HexBytes(std::span<const uint8_t> bytes, size_t max = 64);

}  // namespace orv::emu
