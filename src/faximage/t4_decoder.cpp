#include "faximage/t4_decoder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace orv {

using t4_internal::TLookupEntry;

namespace {

enum TLookupKind : uint8_t { lkTerminating, lkMakeUp, lkEol, lkInvalid, lkPending, lkSubTable };

constexpr int kFirstLevelBits = 8;
constexpr int kSecondLevelBits = kT4MaxCodeLength - kFirstLevelBits;
constexpr uint64_t kFirstLevelMask = (1u << kFirstLevelBits) - 1;
constexpr uint64_t kSecondLevelMask = (1u << kSecondLevelBits) - 1;

// Walks nbits bits (bit 0 first) from a node; depth is the bits already
// walked to reach it.
TLookupEntry WalkBits(const TT4CodeTree& tree, int node, unsigned bits, int nbits, int depth) {
  for (int i = 0; i < nbits; ++i) {
    const int next = tree.Node(node).next[(bits >> i) & 1];
    const auto length = static_cast<uint8_t>(depth + i + 1);
    if (next < 0) return {0, length, lkInvalid};
    const TT4TreeNode& n = tree.Node(next);
    switch (n.kind) {
      case TT4CodeKind::Terminating: return {n.run, length, lkTerminating};
      case TT4CodeKind::MakeUp: return {n.run, length, lkMakeUp};
      case TT4CodeKind::Eol: return {0, length, lkEol};
      case TT4CodeKind::Inner: break;
    }
    node = next;
  }
  return {static_cast<uint16_t>(node), static_cast<uint8_t>(depth + nbits), lkPending};
}

// First level: 256 entries for the next 8 bits; codes longer than that lead
// to a sub-table of 32 entries for the 5 bits after them.
std::vector<TLookupEntry> BuildLookup(TFaxColour colour) {
  const TT4CodeTree& tree = TT4CodeTree::For(colour);
  std::vector<TLookupEntry> table(1u << kFirstLevelBits);
  for (unsigned v = 0; v < (1u << kFirstLevelBits); ++v) {
    TLookupEntry e = WalkBits(tree, TT4CodeTree::kRoot, v, kFirstLevelBits, 0);
    if (e.kind == lkPending) {
      const auto offset = static_cast<uint16_t>(table.size());
      for (unsigned s = 0; s < (1u << kSecondLevelBits); ++s)
        table.push_back(WalkBits(tree, e.value, s, kSecondLevelBits, kFirstLevelBits));
      e = {offset, 0, lkSubTable};
    }
    table[v] = e;
  }
  return table;
}

const TLookupEntry* LookupFor(TFaxColour colour) {
  static const std::vector<TLookupEntry> white = BuildLookup(TFaxColour::White);
  static const std::vector<TLookupEntry> black = BuildLookup(TFaxColour::Black);
  return colour == TFaxColour::White ? white.data() : black.data();
}

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Sets pixels [from, from + count) of a line to black; count > 0.
void SetBlack(uint8_t* line, int from, int count) {
  const int end = from + count;  // exclusive
  const int first = from >> 3;
  const int last = (end - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xFF >> (from & 7));
  const auto tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (first == last) {
    line[first] |= head & tail;
    return;
  }
  line[first] |= head;
  std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  line[last] |= tail;
}

}  // namespace

TT4Decoder::TT4Decoder(TRowSink& sink) : sink_(sink) { Reset(); }

void TT4Decoder::Reset() {
  stats_ = {};
  in_ = nullptr;
  inLeft_ = 0;
  bits_ = 0;
  count_ = 0;
  SetColour(TFaxColour::White);
  node_ = TT4CodeTree::kRoot;
  skippingOnes_ = false;
  seenEol_ = false;
  eolCount_ = 0;
  ended_ = false;
  pos_ = 0;
  std::memset(line_, 0, sizeof line_);
}

void TT4Decoder::SetColour(TFaxColour colour) {
  colour_ = colour;
  tree_ = &TT4CodeTree::For(colour);
  table_ = LookupFor(colour);
}

bool TT4Decoder::Feed(std::span<const uint8_t> bytes) {
  if (ended_) return true;
  in_ = bytes.data();
  inLeft_ = bytes.size();
  DecodeFast();
  // Fewer bits than the longest code are left: walk them one at a time so
  // that a code split between two Feed calls decodes as if it were not.
  while (count_ > 0 && !ended_) {
    const int bit = static_cast<int>(bits_ & 1);
    Skip(1);
    StepBit(bit);
  }
  bits_ = 0;
  count_ = 0;
  return ended_;
}

void TT4Decoder::Skip(int count) {
  bits_ >>= count;
  count_ -= count;
}

void TT4Decoder::DecodeFast() {
  while (!ended_) {
    if (count_ < kT4MaxCodeLength) {
      if (inLeft_ >= 8) {
        const int take = (63 - count_) >> 3;
        bits_ |= LoadLittleEndian64(in_) << count_;
        count_ += take * 8;
        bits_ &= (uint64_t{1} << count_) - 1;
        in_ += take;
        inLeft_ -= static_cast<size_t>(take);
      } else {
        while (count_ <= 55 && inLeft_ > 0) {
          bits_ |= uint64_t{*in_++} << count_;
          count_ += 8;
          --inLeft_;
        }
        if (count_ < kT4MaxCodeLength) return;
      }
    }
    if (skippingOnes_) {
      const int ones = std::countr_zero(~bits_);  // at most count_: bit count_ is 0
      if (ones >= count_) {
        Skip(count_);
        continue;
      }
      Skip(ones);
      skippingOnes_ = false;
      continue;
    }
    if (node_ != TT4CodeTree::kRoot) {
      if (node_ == tree_->ZeroLoop()) {
        if (bits_ == 0) {  // all fill so far
          Skip(count_);
          continue;
        }
        Skip(std::countr_zero(bits_) + 1);
        node_ = TT4CodeTree::kRoot;
        OnEol();
        continue;
      }
      const int bit = static_cast<int>(bits_ & 1);
      Skip(1);
      StepBit(bit);
      continue;
    }
    TLookupEntry e = table_[bits_ & kFirstLevelMask];
    if (e.kind == lkSubTable) e = table_[e.value + ((bits_ >> kFirstLevelBits) & kSecondLevelMask)];
    Skip(e.length);
    switch (e.kind) {
      case lkTerminating: OnRun(TT4CodeKind::Terminating, e.value); break;
      case lkMakeUp: OnRun(TT4CodeKind::MakeUp, e.value); break;
      case lkEol: OnEol(); break;
      case lkInvalid:
        ++stats_.codingErrors;
        skippingOnes_ = true;
        break;
      default: node_ = e.value; break;  // inside the fill zeros of an EOL
    }
  }
}

void TT4Decoder::StepBit(int bit) {
  if (skippingOnes_) {
    if (bit == 1) return;
    skippingOnes_ = false;
  }
  const int next = tree_->Node(node_).next[bit];
  if (next < 0) {
    ++stats_.codingErrors;
    node_ = TT4CodeTree::kRoot;
    skippingOnes_ = true;
    return;
  }
  const TT4TreeNode& n = tree_->Node(next);
  if (n.kind == TT4CodeKind::Inner) {
    node_ = next;
    return;
  }
  node_ = TT4CodeTree::kRoot;
  if (n.kind == TT4CodeKind::Eol)
    OnEol();
  else
    OnRun(n.kind, n.run);
}

void TT4Decoder::OnRun(TT4CodeKind kind, int run) {
  eolCount_ = 0;
  if (!seenEol_ || pos_ + run > kMaxLinePixels) return;
  if (colour_ == TFaxColour::Black && run > 0) SetBlack(line_, pos_, run);
  pos_ += run;
  if (kind == TT4CodeKind::Terminating)
    SetColour(colour_ == TFaxColour::White ? TFaxColour::Black : TFaxColour::White);
}

void TT4Decoder::OnEol() {
  seenEol_ = true;
  bool keepGoing = true;
  if (pos_ > 0) {
    const int bytes = pos_ >> 3;
    if (IsDeliveredLineBytes(bytes)) {
      ++stats_.linesDecoded;
      keepGoing = sink_.PutRow({line_, static_cast<size_t>(bytes)});
    } else {
      ++stats_.badLines;
    }
    std::memset(line_, 0, static_cast<size_t>((pos_ + 7) >> 3));
    pos_ = 0;
  }
  if (colour_ != TFaxColour::White) SetColour(TFaxColour::White);
  if (++eolCount_ >= 3 || !keepGoing) ended_ = true;
}

}  // namespace orv
