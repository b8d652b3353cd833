// File: faximage/t4_decoder.h
//
// The page decoder for one-dimensional T.4 (Modified Huffman) data as it is
// kept in OFA files and received from the line. It is fed bytes (Feed) and
// writes each finished raster line to a row sink; it never reads a file
// itself, so the same decoder serves the unpacker, the viewer, the printer
// and the fax receiver.
//
// The rules (every reader of OFA pages follows them):
//  1. Bits are taken from each byte starting at bit 0.
//  2. Codes are recognised by walking the code tree of the current colour
//     (t4_code_tree.h). Eleven or more 0 bits followed by a 1 are one EOL, so
//     fill bits of any length before an EOL are absorbed.
//  3. Until the first EOL of the page, run codes are ignored (the colour
//     stays white).
//  4. After an EOL the colour is white. A terminating code adds its run and
//     switches the colour; a make-up code adds its run and keeps it. A run
//     that would carry the line past kMaxLinePixels (512 bytes) is ignored
//     together with its change of colour. White runs leave pixels 0, black
//     runs set them to 1.
//  5. A bit sequence that leads to no code is a coding error: it is counted,
//     the walk restarts at the root of the same colour's tree, and 1 bits are
//     skipped; the next 0 bit is the first bit of the next code.
//  6. At each EOL the line decoded since the previous EOL is finished: a line
//     without pixels is dropped silently; a line of exactly 216 or 256 whole
//     bytes (1728..1735 or 2048..2055 pixels) is delivered as 216 or 256
//     bytes; any other line is dropped and counted as a bad line. The count of
//     consecutive EOLs goes up by one; any run code resets it to 0, even one
//     that rule 3 or rule 4 ignores. A line still open when the data ends has
//     no closing EOL and is not delivered.
//  7. The page ends at the third consecutive EOL, when the data ends
//     (Finish), or when the sink asks to stop (PutRow returns false) or the
//     caller calls Stop().
//
// How it is fast: at a code boundary it looks the next bits up in two-level
// tables (8 bits, then 5 more) built from the same code trees, consumes a
// whole code at a time from a 64-bit bit buffer, runs one loop per colour
// with its state in locals, takes EOLs and their fill zeros with one
// count-trailing-zeros, and sets a black run of up to 57 pixels with one
// 64-bit write. Before the first EOL and after a coding error it takes one
// code at a time on a general path; where a code straddles the end of the
// bytes fed so far it steps bit by bit through the tree, so any split of the
// data into Feed calls gives the same result.
// TT4ReferenceDecoder walks the trees bit by bit and is the yardstick: both
// give identical rows and counts on every input (tests and a fuzz target
// hold them to it).
#pragma once

#include <cstdint>
#include <span>

#include "faximage/raster.h"
#include "faximage/t4_code_tree.h"

namespace orv {

namespace t4_internal {
// One lookup result: what the walk from a tree's root meets within the
// looked-up bits, and how many bits it takes.
struct TLookupEntry {
  uint16_t value;  // run length, tree node (pending walk) or sub-table offset
  uint8_t length;  // bits consumed
  uint8_t kind;    // TLookupKind below
};

enum TLookupKind : uint8_t { lkTerminating, lkMakeUp, lkEol, lkInvalid, lkPending, lkSubTable };

// The run-code lookup of one colour: 256 entries for the next 8 bits, and
// codes longer than that lead (lkSubTable, value = offset) to 32 entries for
// the 5 bits after them. Built once; the two-dimensional decoder uses the
// same tables for its horizontal-mode and one-dimensional runs.
inline constexpr int kLookupFirstBits = 8;
inline constexpr int kLookupSecondBits = kT4MaxCodeLength - kLookupFirstBits;
const TLookupEntry* RunLookup(TFaxColour colour);
}  // namespace t4_internal

// Receives the decoded lines of a page; returning false ends the page.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  virtual bool PutRow(std::span<const uint8_t> row) = 0;
};

struct TT4DecodeStats {
  int linesDecoded = 0;  // lines delivered to the sink
  int codingErrors = 0;  // bit sequences that led to no code
  int badLines = 0;      // finished lines dropped because of their length
  bool operator==(const TT4DecodeStats&) const = default;
};

// The line widths (in whole bytes) a decoder delivers.
constexpr bool IsDeliveredLineBytes(int bytes) {
  return bytes == kFaxWidthNormal / 8 || bytes == kFaxWidthWide / 8;
}

class TT4Decoder {
 public:
  explicit TT4Decoder(TRowSink& sink);

  // Starts a new page: clears the line, the counts and the walk.
  void Reset();
  // Decodes the bytes; returns true once the page has ended (further bytes
  // are then ignored).
  bool Feed(std::span<const uint8_t> bytes);
  // The data is exhausted: the page ends.
  void Finish() { ended_ = true; }
  void Stop() { ended_ = true; }
  bool PageEnded() const { return ended_; }
  const TT4DecodeStats& Stats() const { return stats_; }

 private:
  void StepBit(int bit);
  void Skip(int count) {
    bits_ >>= count;
    count_ -= count;
  }
  void Refill();
  void SlowStep();
  void DecodeFast();
  void OnRun(TT4CodeKind kind, int run);
  void OnEol();
  void SetColour(TFaxColour colour);

  TRowSink& sink_;
  TT4DecodeStats stats_;
  const uint8_t* in_ = nullptr;  // the bytes of the current Feed
  size_t inLeft_ = 0;
  uint64_t bits_ = 0;  // unconsumed bits, next bit in bit 0; bits above count_ are 0
  int count_ = 0;
  TFaxColour colour_ = TFaxColour::White;
  const TT4CodeTree* trees_[2];
  const t4_internal::TLookupEntry* lookups_[2];
  const TT4CodeTree* tree_ = nullptr;
  const t4_internal::TLookupEntry* table_ = nullptr;
  int node_ = TT4CodeTree::kRoot;
  bool skippingOnes_ = false;
  bool seenEol_ = false;
  int eolCount_ = 0;
  bool ended_ = false;
  int pos_ = 0;    // pixels in the current line
  int dirty_ = 0;  // pixels up to the end of the last black run in it
  alignas(8) uint8_t line_[kMaxLineBytes + 8] = {};
};

}  // namespace orv
