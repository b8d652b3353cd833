#include "base/hdlc_bits.h"

namespace orv {

uint16_t Fcs16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return static_cast<uint16_t>(~crc);
}

// ---- writer ----

void THdlcBitWriter::PutBit(int bit) {
  current_ = static_cast<uint8_t>(current_ | (bit << bitsInCurrent_));
  if (++bitsInCurrent_ == 8) {
    bytes_.push_back(static_cast<char>(current_));
    current_ = 0;
    bitsInCurrent_ = 0;
  }
}

void THdlcBitWriter::PutFlags(int count) {
  for (int i = 0; i < count; ++i)
    for (int b = 0; b < 8; ++b) PutBit((0x7E >> b) & 1);
  ones_ = 0;
}

void THdlcBitWriter::PutStuffedByte(uint8_t byte) {
  for (int b = 0; b < 8; ++b) {
    const int bit = (byte >> b) & 1;
    PutBit(bit);
    if (bit == 0) {
      ones_ = 0;
    } else if (++ones_ == 5) {
      PutBit(0);
      ones_ = 0;
    }
  }
}

void THdlcBitWriter::PutFrame(std::span<const uint8_t> frame) {
  ones_ = 0;
  for (const uint8_t b : frame) PutStuffedByte(b);
  const uint16_t fcs = Fcs16(frame);
  PutStuffedByte(static_cast<uint8_t>(fcs & 0xFF));
  PutStuffedByte(static_cast<uint8_t>(fcs >> 8));
  PutFlags(1);
}

void THdlcBitWriter::PadToByte() {
  while (bitsInCurrent_ != 0) PutBit(1);
}

std::string THdlcBitWriter::TakeBytes() {
  std::string out;
  out.swap(bytes_);
  return out;
}

// ---- reader ----

THdlcBitReader::THdlcBitReader(std::function<void(std::span<const uint8_t>)> onFrame)
    : onFrame_(std::move(onFrame)) {}

void THdlcBitReader::Reset() {
  frame_.clear();
  current_ = 0;
  bitsInCurrent_ = 0;
  ones_ = 0;
  inFrame_ = false;
  overflow_ = false;
}

void THdlcBitReader::Put(std::span<const uint8_t> bytes) {
  for (const uint8_t byte : bytes)
    for (int b = 0; b < 8; ++b) PutBit((byte >> b) & 1);
}

// Bits after a flag are frame bits until the next flag: five ones then a
// zero is an inserted zero, six ones then a zero a flag, seven ones an abort
// (the frame is dropped and the line idle until the next flag). The flag's
// own leading zero and ones have been taken as frame bits by the time it is
// recognised; the bits of an unfinished byte are where they went, and
// EndFrame takes the whole bytes back off.
void THdlcBitReader::PutBit(int bit) {
  if (bit) {
    if (++ones_ >= 7) {
      inFrame_ = false;  // abort or idle
      return;
    }
  } else {
    if (ones_ == 6) {
      ones_ = 0;
      EndFrame();
      return;
    }
    const bool inserted = ones_ == 5;
    ones_ = 0;
    if (inserted) return;
  }
  if (!inFrame_ || overflow_) return;
  current_ = static_cast<uint8_t>(current_ | (bit << bitsInCurrent_));
  if (++bitsInCurrent_ == 8) {
    if (frame_.size() >= kMaxFrameBytes + 2) {
      overflow_ = true;
    } else {
      frame_.push_back(current_);
    }
    current_ = 0;
    bitsInCurrent_ = 0;
  }
}

// A flag has ended: the frame in progress (if any) is checked. The flag's
// first seven bits (0111111) went into the frame's bits: they are the last
// seven bits held, so the frame's own bits are whole bytes exactly when the
// bits held are a whole number of bytes plus seven.
void THdlcBitReader::EndFrame() {
  if (inFrame_) {
    const size_t bits = frame_.size() * 8 + static_cast<size_t>(bitsInCurrent_);
    const bool whole = bits >= 7 && (bits - 7) % 8 == 0;
    const size_t bytes = whole ? (bits - 7) / 8 : 0;
    if (bits > 7 || overflow_) {
      if (!whole || overflow_ || bytes < 4) {
        ++damaged_;
      } else {
        const std::span<const uint8_t> frame(frame_.data(), bytes - 2);
        const uint16_t fcs = Fcs16(frame);
        if (frame_[bytes - 2] == (fcs & 0xFF) && frame_[bytes - 1] == (fcs >> 8)) {
          onFrame_(frame);
        } else {
          ++damaged_;
        }
      }
    }
  }
  frame_.clear();
  current_ = 0;
  bitsInCurrent_ = 0;
  overflow_ = false;
  inFrame_ = true;
}

}  // namespace orv
