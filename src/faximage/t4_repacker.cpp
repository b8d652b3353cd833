#include "faximage/t4_repacker.h"

#include "faximage/t4_code_tree.h"

namespace orv {

namespace {
// EOL: eleven 0 bits and a 1 bit; packed least significant bit first.
constexpr uint32_t kEolBits = 1u << 11;
constexpr int kEolLength = 12;
}  // namespace

void TT4LineRepacker::Reset(int minLineBits) {
  minLineBits_ = minLineBits > 0 ? minLineBits : 0;
  SetColour(TFaxColour::White);
  pending_ = 0;
  pendingLength_ = 0;
  lineBits_ = 0;
  lineHasRuns_ = false;
  seenEol_ = false;
  skippingOnes_ = false;
  linePixels_ = 0;
  acc_ = 0;
  accLength_ = 0;
}

void TT4LineRepacker::SetColour(TFaxColour colour) {
  colour_ = colour;
  tree_ = &TT4CodeTree::For(colour);
  node_ = TT4CodeTree::kRoot;
}

void TT4LineRepacker::Put(std::span<const uint8_t> coded, std::string& out) {
  for (uint8_t byte : coded) {
    if (byte == 0 && node_ == tree_->ZeroLoop()) continue;  // more fill before an EOL
    for (int i = 0; i < 8; ++i) Step((byte >> i) & 1, out);
  }
}

void TT4LineRepacker::Step(int bit, std::string& out) {
  if (skippingOnes_) {
    if (bit == 1) {
      EmitBits(1, 1, out);
      return;
    }
    skippingOnes_ = false;
  }
  const int next = tree_->Node(node_).next[bit];
  if (next < 0) {
    // Not a code: the bits go out as they are; like a decoder, the walk
    // skips the ones that follow and starts over at the next 0 bit.
    pending_ |= static_cast<uint32_t>(bit) << pendingLength_;
    ++pendingLength_;
    EmitPendingRaw(out);
    node_ = TT4CodeTree::kRoot;
    skippingOnes_ = true;
    return;
  }
  if (next != tree_->ZeroLoop() || node_ != next) {
    pending_ |= static_cast<uint32_t>(bit) << pendingLength_;
    ++pendingLength_;
  }
  node_ = next;
  const TT4TreeNode& n = tree_->Node(next);
  switch (n.kind) {
    case TT4CodeKind::Inner: return;
    case TT4CodeKind::Eol:
      pending_ = 0;
      pendingLength_ = 0;
      EmitEol(out);
      seenEol_ = true;
      linePixels_ = 0;
      SetColour(TFaxColour::White);
      return;
    case TT4CodeKind::MakeUp:
    case TT4CodeKind::Terminating:
      EmitBits(pending_, pendingLength_, out);
      pending_ = 0;
      pendingLength_ = 0;
      lineHasRuns_ = true;
      node_ = TT4CodeTree::kRoot;
      OnRun(n.kind, n.run);
      return;
  }
}

// Runs before the first EOL and runs that would overrun the longest line
// are ignored by a decoder, and so is their change of colour.
void TT4LineRepacker::OnRun(TT4CodeKind kind, int run) {
  if (!seenEol_ || linePixels_ + run > kMaxLinePixels) return;
  linePixels_ += run;
  if (kind == TT4CodeKind::Terminating)
    SetColour(colour_ == TFaxColour::White ? TFaxColour::Black : TFaxColour::White);
}

void TT4LineRepacker::EmitEol(std::string& out) {
  // A line of runs is stretched to the minimum; the empty lines between
  // the EOLs of the end-of-page sequence are not.
  if (lineHasRuns_ && lineBits_ < minLineBits_) EmitZeros(minLineBits_ - lineBits_, out);
  EmitBits(kEolBits, kEolLength, out);
  lineBits_ = kEolLength;
  lineHasRuns_ = false;
}

void TT4LineRepacker::EmitPendingRaw(std::string& out) {
  EmitBits(pending_, pendingLength_, out);
  pending_ = 0;
  pendingLength_ = 0;
}

void TT4LineRepacker::EmitBits(uint32_t bits, int length, std::string& out) {
  lineBits_ += length;
  acc_ |= bits << accLength_;
  accLength_ += length;
  while (accLength_ >= 8) {
    out.push_back(static_cast<char>(acc_ & 0xFF));
    acc_ >>= 8;
    accLength_ -= 8;
  }
}

void TT4LineRepacker::EmitZeros(int count, std::string& out) {
  for (; count > 16; count -= 16) EmitBits(0, 16, out);
  EmitBits(0, count, out);
}

void TT4LineRepacker::Finish(std::string& out) {
  // Zeros still pending are fill after the last EOL; anything else is sent.
  if (pending_ != 0) EmitPendingRaw(out);
  pending_ = 0;
  pendingLength_ = 0;
  if (accLength_ > 0) EmitBits(0, 8 - accLength_, out);
  // As in the stored form, a zero byte follows the last EOL: some decoders
  // read past an EOL before they count it towards the end of the page.
  if (seenEol_) EmitBits(0, 8, out);
  node_ = TT4CodeTree::kRoot;
}

}  // namespace orv
