#include "faximage/t4_2d_reference_decoder.h"

#include <algorithm>

#include "base/error_codes.h"
#include "faximage/t4_code_tree.h"

namespace orv {

namespace {
constexpr int kLine = 1;
constexpr int kEnd = 2;
}  // namespace

int TT4TwoDimReferenceDecoder::Decode(std::span<const uint8_t> data) {
  data_ = data;
  pos_ = 0;
  rows_ = 0;
  endCode_ = false;
  if ((coding_ != TT4Coding::Mr && coding_ != TT4Coding::Mmr) || width_ < 1 || width_ > kMaxLinePixels)
    return ecBadArgument;
  ref_.assign(static_cast<size_t>(width_), 0);
  std::vector<uint8_t> packed(static_cast<size_t>(LineBytes(width_)));
  for (;;) {
    const int r = Unit();
    if (r != kLine) return r == kEnd ? 0 : r;
    std::fill(packed.begin(), packed.end(), 0);
    for (int x = 0; x < width_; ++x)
      if (cur_[static_cast<size_t>(x)]) packed[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    ref_ = cur_;
    ++rows_;
    if (!sink_.PutRow(packed)) return 0;
  }
}

int TT4TwoDimReferenceDecoder::Unit() {
  const size_t end = data_.size() * 8;
  bool oneDim = false;
  if (coding_ == TT4Coding::Mr) {
    size_t at = pos_;
    while (at < end && Bit(at) == 0) ++at;  // fill and the zeros of the EOL
    if (at >= end) return kEnd;              // only zeros left
    if (at - pos_ < 11) return ecT4BadCode;
    pos_ = at + 1;
    if (pos_ >= end) return kEnd;
    oneDim = Bit(pos_++) == 1;
    bool eol = true;  // eleven zeros after the tag bit: the next EOL of RTC
    for (size_t i = 0; i < 11; ++i) eol = eol && Bit(pos_ + i) == 0;
    if (eol) {
      endCode_ = pos_ + 11 <= end;
      return kEnd;
    }
  } else {
    bool zeros7 = true;
    for (size_t i = 0; i < 7; ++i) zeros7 = zeros7 && Bit(pos_ + i) == 0;
    if (zeros7) {  // EOFB, or nothing but zeros to the end
      size_t at = pos_;
      while (at < end && Bit(at) == 0) ++at;
      if (at >= end) return kEnd;
      if (at - pos_ != 11) return ecT4BadCode;
      pos_ = at + 1;
      at = pos_;
      while (at < end && Bit(at) == 0) ++at;
      if (at >= end) return ecT4Truncated;
      if (at - pos_ != 11) return ecT4BadCode;
      endCode_ = true;
      return kEnd;
    }
  }
  cur_.assign(static_cast<size_t>(width_), 0);
  examined_ = 0;
  const int r = oneDim ? OneDimRow() : TwoDimRow();
  if (r < 0) return examined_ > end ? ecT4Truncated : r;
  if (pos_ > end) return ecT4Truncated;
  return kLine;
}

// One run from pixel start, code by code through the tree of its colour;
// returns the pixel after the run or an error.
int TT4TwoDimReferenceDecoder::Run(int colour, int start) {
  const TT4CodeTree& tree = TT4CodeTree::For(colour ? TFaxColour::Black : TFaxColour::White);
  int at = start;
  int node = TT4CodeTree::kRoot;
  for (;;) {
    const int next = tree.Node(node).next[Bit(pos_++)];
    if (next < 0) {
      examined_ = pos_;
      return ecT4BadCode;
    }
    if (next == tree.ZeroLoop()) {  // eleven zeros: an EOL where a run should be
      examined_ = pos_;
      return ecT4BadRow;
    }
    const TT4TreeNode& n = tree.Node(next);
    if (n.kind == TT4CodeKind::Inner) {
      node = next;
      continue;
    }
    at += n.run;
    if (at > width_) {
      examined_ = pos_;
      return ecT4BadRow;
    }
    if (n.kind == TT4CodeKind::Terminating) return at;
    node = TT4CodeTree::kRoot;
  }
}

int TT4TwoDimReferenceDecoder::OneDimRow() {
  int at = 0;
  const size_t rowStart = pos_;
  for (int colour = 0;; colour ^= 1) {
    const int next = Run(colour, at);
    if (next < 0) return next;
    if (next == at && pos_ - rowStart > T4MaxLineBits(width_)) {  // a run of 0 past the line's bit limit
      examined_ = pos_;
      return ecT4BadRow;
    }
    for (int x = at; x < next; ++x) cur_[static_cast<size_t>(x)] = static_cast<uint8_t>(colour);
    at = next;
    if (at == width_) return 0;
  }
}

// The first changing element of the line above right of a0 whose colour is
// not `colour` (width when there is none).
int TT4TwoDimReferenceDecoder::ChangeRightOf(int a0, int colour) const {
  for (int x = a0 < 0 ? 0 : a0 + 1; x < width_; ++x) {
    const int pixel = ref_[static_cast<size_t>(x)];
    const int before = x == 0 ? 0 : ref_[static_cast<size_t>(x - 1)];
    if (pixel != before && pixel != colour) return x;
  }
  return width_;
}

int TT4TwoDimReferenceDecoder::TwoDimRow() {
  int a0 = -1;
  int colour = 0;
  auto paint = [this](int from, int to, int c) {
    for (int x = from; x < to; ++x) cur_[static_cast<size_t>(x)] = static_cast<uint8_t>(c);
  };
  const size_t rowStart = pos_;
  // A code that leaves a0 where it was, once the line has taken more than
  // its bit limit, ends the page: such codes could go on for ever.
  auto pastLimit = [&] { return pos_ - rowStart > T4MaxLineBits(width_); };
  while (a0 < width_) {
    // The mode code, bit by bit as T.4 table 4 prints it.
    int zeros = 0;
    while (zeros < 7 && Bit(pos_) == 0) {
      ++zeros;
      ++pos_;
    }
    if (zeros == 7) {
      examined_ = pos_;
      return ecT4BadCode;
    }
    ++pos_;  // the 1
    enum { kPass, kHorizontal, kVertical } mode = kVertical;
    int delta = 0;
    switch (zeros) {
      case 0: delta = 0; break;                              // 1
      case 1: delta = Bit(pos_++) ? 1 : -1; break;           // 011, 010
      case 2: mode = kHorizontal; break;                     // 001
      case 3: mode = kPass; break;                           // 0001
      case 4: delta = Bit(pos_++) ? 2 : -2; break;           // 000011, 000010
      case 5: delta = Bit(pos_++) ? 3 : -3; break;           // 0000011, 0000010
      default: {                                             // 0000001: extension
        const bool uncompressed = Bit(pos_) && Bit(pos_ + 1) && Bit(pos_ + 2);
        pos_ += 3;
        examined_ = pos_;
        return uncompressed ? ecT4Uncompressed : ecT4BadCode;
      }
    }
    const int start = std::max(a0, 0);
    if (mode == kHorizontal) {
      const int a1 = Run(colour, start);
      if (a1 < 0) return a1;
      const int a2 = Run(colour ^ 1, a1);
      if (a2 < 0) return a2;
      paint(start, a1, colour);
      paint(a1, a2, colour ^ 1);
      if (a2 == a0 && pastLimit()) {
        examined_ = pos_;
        return ecT4BadRow;
      }
      a0 = a2;
      continue;
    }
    const int b1 = ChangeRightOf(a0, colour);
    if (mode == kPass) {
      const int b2 = b1 >= width_ ? width_ : ChangeRightOf(b1, colour ^ 1);
      paint(start, b2, colour);
      a0 = b2;
      continue;
    }
    const int a1 = b1 + delta;
    if (a1 < start || a1 > width_) {
      examined_ = pos_;
      return ecT4BadRow;
    }
    paint(start, a1, colour);
    if (a1 == a0 && pastLimit()) {
      examined_ = pos_;
      return ecT4BadRow;
    }
    a0 = a1;
    colour ^= 1;
  }
  return 0;
}

}  // namespace orv
