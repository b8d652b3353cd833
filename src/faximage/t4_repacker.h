// File: faximage/t4_repacker.h
//
// Re-packs a Modified Huffman bit stream for transmission. Stored coded
// lines carry fill for the file's sake: each starts with a byte-aligned EOL
// and ends with zero bits to the byte boundary and one more zero byte. On the
// line that fill costs about two bytes a scan line. The repacker walks the
// codes and writes every run code unchanged, every EOL as its bare twelve
// bits, and fill zeros in front of an EOL only as far as the receiver's
// minimum scan-line time needs. The decoded image is unchanged.
//
// The walk follows the decoder's rules exactly (no colour change before the
// first EOL or for a run that would overrun the line, ones skipped after a
// coding error), so an EOL is rewritten only where a decoder finds one; bits
// that form no code are passed on as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "faximage/raster.h"
#include "faximage/t4_code_tree.h"

namespace orv {


class TT4LineRepacker {
 public:
  // minLineBits: the fewest bits a scan line with run codes may take, from
  // the start of its EOL to the start of the next EOL (0: no minimum).
  explicit TT4LineRepacker(int minLineBits = 0) { Reset(minLineBits); }

  // Starts a new page.
  void Reset(int minLineBits);
  // Appends the re-packed form of the next bytes of the stream to out. The
  // stream may be split anywhere; a code cut by the split is finished by the
  // next call.
  void Put(std::span<const uint8_t> coded, std::string& out);
  // Ends the page: writes out the last pending bits, fills to a byte and
  // adds a zero byte after a stream that held an EOL.
  void Finish(std::string& out);

 private:
  void Step(int bit, std::string& out);
  void EmitBits(uint32_t bits, int length, std::string& out);
  void EmitZeros(int count, std::string& out);
  void EmitEol(std::string& out);
  void EmitPendingRaw(std::string& out);
  void SetColour(TFaxColour colour);
  void OnRun(TT4CodeKind kind, int run);

  int minLineBits_ = 0;
  const TT4CodeTree* tree_ = nullptr;
  TFaxColour colour_ = TFaxColour::White;
  int node_ = 0;
  uint32_t pending_ = 0;  // bits of the code being walked, first bit in bit 0
  int pendingLength_ = 0;
  int lineBits_ = 0;       // bits written since the start of the last EOL
  bool lineHasRuns_ = false;
  bool seenEol_ = false;
  bool skippingOnes_ = false;  // after a coding error, until the next 0 bit
  int linePixels_ = 0;
  uint32_t acc_ = 0;       // output bits not yet a whole byte
  int accLength_ = 0;
};

}  // namespace orv
