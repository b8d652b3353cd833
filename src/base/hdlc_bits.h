// File: base/hdlc_bits.h
//
// HDLC at the bit level, as a fax modem carries it when the host frames the
// data itself (error correction mode pages over a Class 1 data carrier):
// flags (0x7E), frames with their frame check sequence, a zero inserted
// after every five ones inside a frame, and each byte's bits sent low bit
// first. The writer makes such a bit stream packed into bytes (first bit in
// the low bit of the first byte); the reader takes one back and hands over
// every frame whose check sequence is right, counting the damaged ones.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orv {

// CRC-16 of ISO 3309 (the HDLC frame check sequence) over the bytes: the
// complemented remainder, sent low byte first.
uint16_t Fcs16(std::span<const uint8_t> bytes);

class THdlcBitWriter {
 public:
  // Appends `count` flags.
  void PutFlags(int count);
  // Appends one frame (address, control, contents; the check sequence is
  // added here) with zero insertion, then one closing flag.
  void PutFrame(std::span<const uint8_t> frame);
  // Completes the last byte with ones (line idle), so everything written
  // can go out.
  void PadToByte();
  // The whole bytes written so far, taken out of the writer.
  std::string TakeBytes();

 private:
  void PutBit(int bit);
  void PutStuffedByte(uint8_t byte);

  std::string bytes_;
  uint8_t current_ = 0;
  int bitsInCurrent_ = 0;
  int ones_ = 0;
};

class THdlcBitReader {
 public:
  // Longest frame handed over (address to the end of the contents); longer
  // ones are dropped as damaged.
  static constexpr size_t kMaxFrameBytes = 4 + 256 + 16;

  // `onFrame` gets each good frame without its check sequence.
  explicit THdlcBitReader(std::function<void(std::span<const uint8_t>)> onFrame);

  void Put(std::span<const uint8_t> bytes);
  // Frames between flags that were too short, too long, not whole bytes or
  // failed their check sequence.
  int DamagedFrames() const { return damaged_; }
  // Forgets a frame in progress (the carrier ended).
  void Reset();

 private:
  void PutBit(int bit);
  void EndFrame();

  std::function<void(std::span<const uint8_t>)> onFrame_;
  std::vector<uint8_t> frame_;
  uint8_t current_ = 0;
  int bitsInCurrent_ = 0;
  int ones_ = 0;
  bool inFrame_ = false;
  bool overflow_ = false;
  int damaged_ = 0;
};

}  // namespace orv
