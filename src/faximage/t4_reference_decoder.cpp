/*
 * Decodes one-dimensional T.4 data bit by bit. Feed takes each byte from bit 0, and PutBit walks
 * the current colour's code tree. Each finished code goes to OnRun, which sets black pixels one at
 * a time, or to OnEol, which delivers or drops the line. ended_ stops the loop mid-byte.
 */
#include "faximage/t4_reference_decoder.h"

#include <cstring>

namespace orv {

bool TT4ReferenceDecoder::Feed(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes)
    for (int i = 0; i < 8 && !ended_; ++i) PutBit((byte >> i) & 1);
  return ended_;
}

void TT4ReferenceDecoder::PutBit(int bit) {
  // After a coding error, 1 bits are dropped; the first 0 bit starts the next code.
  if (skippingOnes_) {
    if (bit == 1) return;
    skippingOnes_ = false;
  }
  const TT4CodeTree& tree = TT4CodeTree::For(colour_);
  const int next = tree.Node(node_).next[bit];
  if (next < 0) {
    ++stats_.codingErrors;
    node_ = TT4CodeTree::kRoot;
    skippingOnes_ = true;
    return;
  }
  const TT4TreeNode& leaf = tree.Node(next);
  if (leaf.kind == TT4CodeKind::Inner) {
    node_ = next;
    return;
  }
  node_ = TT4CodeTree::kRoot;
  if (leaf.kind == TT4CodeKind::Eol)
    OnEol();
  else
    OnRun(leaf.kind, leaf.run);
}

void TT4ReferenceDecoder::OnRun(TT4CodeKind kind, int run) {
  eolCount_ = 0;
  if (!seenEol_) return;
  // The overrunning run is ignored along with its colour change, but the EOL count was already
  // reset above.
  if (pos_ + run > kMaxLinePixels) return;
  for (int i = 0; i < run; ++i, ++pos_)
    if (colour_ == TFaxColour::Black) line_[pos_ / 8] |= static_cast<uint8_t>(0x80 >> (pos_ % 8));
  if (kind == TT4CodeKind::Terminating)
    colour_ = colour_ == TFaxColour::White ? TFaxColour::Black : TFaxColour::White;
}

void TT4ReferenceDecoder::OnEol() {
  seenEol_ = true;
  // Pixels short of a whole byte are cut: 1730 pixels give 216 bytes, which are delivered.
  const int bytes = pos_ / 8;
  bool keepGoing = true;
  if (pos_ > 0) {
    if (IsDeliveredLineBytes(bytes)) {
      ++stats_.linesDecoded;
      keepGoing = sink_.PutRow({line_, static_cast<size_t>(bytes)});
    } else {
      ++stats_.badLines;
    }
  }
  std::memset(line_, 0, sizeof line_);
  pos_ = 0;
  colour_ = TFaxColour::White;
  // The third consecutive EOL ends the page, and so does PutRow returning false.
  if (++eolCount_ >= 3 || !keepGoing) ended_ = true;
}

}  // namespace orv
