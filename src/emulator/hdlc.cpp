/*
 * Builds and reads the byte forms a frame takes at the DTE interface. WithFcs appends the CRC-16
 * low byte first. DleStuff doubles each DLE on the way out, and TDleDecoder reads it back. A DLE
 * that ends one input chunk is kept in pendingDle_ and paired with the first byte of the next
 * chunk.
 */
#include "emulator/hdlc.h"

#include <cstdio>

namespace orv::emu {

Bytes WithFcs(std::span<const uint8_t> frame) {
  Bytes out(frame.begin(), frame.end());
  const uint16_t fcs = Fcs16(frame);
  out.push_back(static_cast<uint8_t>(fcs & 0xFF));
  out.push_back(static_cast<uint8_t>(fcs >> 8));
  return out;
}

Bytes DleStuff(std::span<const uint8_t> bytes) {
  Bytes out;
  out.reserve(bytes.size() + bytes.size() / 16 + 2);
  for (const uint8_t b : bytes) {
    out.push_back(b);
    if (b == kDle) out.push_back(kDle);
  }
  return out;
}

uint8_t TDleDecoder::Decode(std::span<const uint8_t> in, Bytes& out, size_t& used) {
  used = 0;
  while (used < in.size()) {
    const uint8_t b = in[used++];
    if (pendingDle_) {
      pendingDle_ = false;
      if (b == kDle) {
        out.push_back(kDle);
      } else if (b == kSub) {
        out.push_back(kDle);
        out.push_back(kDle);
      } else {
        // Decode returns here with the command byte and stops reading. At this point `used` points
        // just past the command, so the caller can pass the rest of its chunk in a later call.
        return b;
      }
    } else if (b == kDle) {
      pendingDle_ = true;
    } else {
      out.push_back(b);
    }
  }
  return 0;
}

std::string HexBytes(std::span<const uint8_t> bytes, size_t max) {
  std::string text;
  char buf[4];
  for (size_t i = 0; i < bytes.size() && i < max; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  if (bytes.size() > max) text += " ...";
  return text;
}

}  // namespace orv::emu
