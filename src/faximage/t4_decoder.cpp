#include "faximage/t4_decoder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace orv {

using namespace t4_internal;

namespace {

constexpr int kFirstLevelBits = kLookupFirstBits;
constexpr int kSecondLevelBits = kLookupSecondBits;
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

const TLookupEntry* LookupFor(TFaxColour colour) { return RunLookup(colour); }

uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Sets pixels [from, from + count) of a line to black; count > 0. The line
// has 8 bytes of room past its last pixel. A run that fits in the 64 pixels
// from its first byte is one 64-bit read-modify-write.
inline void SetBlack(uint8_t* line, int from, int count) {
  const int offset = from & 7;
  if (offset + count <= 64) {
    uint64_t mask = (~uint64_t{0} >> offset) & ~((~uint64_t{0} >> 1) >> (offset + count - 1));
    if constexpr (std::endian::native == std::endian::little) mask = __builtin_bswap64(mask);
    uint64_t v;
    std::memcpy(&v, line + (from >> 3), 8);
    v |= mask;
    std::memcpy(line + (from >> 3), &v, 8);
    return;
  }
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

const TLookupEntry* t4_internal::RunLookup(TFaxColour colour) {
  static const std::vector<TLookupEntry> white = BuildLookup(TFaxColour::White);
  static const std::vector<TLookupEntry> black = BuildLookup(TFaxColour::Black);
  return colour == TFaxColour::White ? white.data() : black.data();
}

TT4Decoder::TT4Decoder(TRowSink& sink)
    : sink_(sink),
      trees_{&TT4CodeTree::For(TFaxColour::White), &TT4CodeTree::For(TFaxColour::Black)},
      lookups_{LookupFor(TFaxColour::White), LookupFor(TFaxColour::Black)} {
  Reset();
}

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
  dirty_ = 0;
  std::memset(line_, 0, sizeof line_);
}

void TT4Decoder::SetColour(TFaxColour colour) {
  colour_ = colour;
  tree_ = trees_[colour == TFaxColour::Black];
  table_ = lookups_[colour == TFaxColour::Black];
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

// Takes bits off the front of the bit buffer, refilling it from the input.
void TT4Decoder::Refill() {
  if (inLeft_ >= 8) {
    const int take = (63 - count_) >> 3;
    bits_ |= LoadLittleEndian64(in_) << count_;
    count_ += take * 8;
    bits_ &= (uint64_t{1} << count_) - 1;
    in_ += take;
    inLeft_ -= static_cast<size_t>(take);
    return;
  }
  while (count_ <= 55 && inLeft_ > 0) {
    bits_ |= uint64_t{*in_++} << count_;
    count_ += 8;
    --inLeft_;
  }
}

// One step where the fast loop does not apply: inside a code, while skipping
// the ones after a coding error, inside the fill zeros of an EOL, before the
// first EOL, and at every code that is not a run (EOL, error).
void TT4Decoder::SlowStep() {
  if (skippingOnes_) {
    const int ones = std::countr_zero(~bits_);  // at most count_: bit count_ is 0
    if (ones >= count_) {
      Skip(count_);
      return;
    }
    Skip(ones);
    skippingOnes_ = false;
    return;
  }
  if (node_ != TT4CodeTree::kRoot) {
    if (node_ == tree_->ZeroLoop()) {
      if (bits_ == 0) {  // all fill so far
        Skip(count_);
        return;
      }
      Skip(std::countr_zero(bits_) + 1);
      node_ = TT4CodeTree::kRoot;
      OnEol();
      return;
    }
    const int bit = static_cast<int>(bits_ & 1);
    Skip(1);
    StepBit(bit);
    return;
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

// The hot loop: run codes at the root of the tree after the first EOL. It
// keeps the bit buffer, line position and colour in locals (stores into the
// line may alias any member), has one loop per colour so the colour is where
// the code is rather than a variable to test, takes EOLs itself and hands
// every other case to SlowStep.
void TT4Decoder::DecodeFast() {
  const TLookupEntry* const white = lookups_[0];
  const TLookupEntry* const black = lookups_[1];
  const TT4CodeTree* const treeWhite = trees_[0];
  const TT4CodeTree* const treeBlack = trees_[1];
  while (!ended_) {
    if (count_ < kT4MaxCodeLength) {
      Refill();
      if (count_ < kT4MaxCodeLength) return;  // the caller walks the last bits
    }
    if (node_ != TT4CodeTree::kRoot || skippingOnes_ || !seenEol_) {
      SlowStep();
      continue;
    }
    uint64_t bits = bits_;
    int count = count_;
    int pos = pos_;
    int dirty = dirty_;
    const uint8_t* in = in_;
    size_t left = inLeft_;
    bool runSeen = false;
    unsigned colour = colour_ == TFaxColour::Black;
    TLookupEntry e;

// Makes sure 13 bits are buffered, or leaves the loop when the input is
// nearly used up (the slow path takes the rest).
#define ORV_T4_NEED_BITS(colourHere)                              \
  if (count < kT4MaxCodeLength) {                                 \
    if (left < 8) {                                               \
      colour = colourHere;                                        \
      goto leave;                                                 \
    }                                                             \
    const int take = (63 - count) >> 3;                           \
    bits |= LoadLittleEndian64(in) << count;                      \
    count += take * 8;                                            \
    bits &= (uint64_t{1} << count) - 1;                           \
    in += take;                                                   \
    left -= static_cast<size_t>(take);                            \
  }
#define ORV_T4_LOOK_UP(table)                                                  \
  e = table[bits & kFirstLevelMask];                                           \
  if (e.kind == lkSubTable) e = table[e.value + ((bits >> kFirstLevelBits) & kSecondLevelMask)];

    if (colour) goto blackRuns;
  whiteRuns:
    for (;;) {
      ORV_T4_NEED_BITS(0)
      ORV_T4_LOOK_UP(white)
      if (e.kind > lkMakeUp) {
        colour = 0;
        goto special;
      }
      bits >>= e.length;
      count -= e.length;
      runSeen = true;
      if (pos + e.value > kMaxLinePixels) continue;  // ignored, colour kept
      pos += e.value;
      if (e.kind == lkTerminating) break;
    }
  blackRuns:
    for (;;) {
      ORV_T4_NEED_BITS(1)
      ORV_T4_LOOK_UP(black)
      if (e.kind > lkMakeUp) {
        colour = 1;
        goto special;
      }
      bits >>= e.length;
      count -= e.length;
      runSeen = true;
      if (pos + e.value > kMaxLinePixels) continue;  // ignored, colour kept
      if (e.value > 0) {
        SetBlack(line_, pos, e.value);
        pos += e.value;
        dirty = pos;
      }
      if (e.kind == lkTerminating) goto whiteRuns;
    }
#undef ORV_T4_NEED_BITS
#undef ORV_T4_LOOK_UP

  special:
    // Eleven or more zeros and a one from the root are one EOL; fill that
    // runs past the buffered bits and coding errors go the slow way.
    if (e.kind == lkEol || e.kind == lkPending) {
      while (bits == 0) {  // every buffered bit is fill: stay in the zero loop
        count = 0;
        if (left < 8) {
          node_ = (colour ? treeBlack : treeWhite)->ZeroLoop();
          goto leave;
        }
        bits = LoadLittleEndian64(in) & ((uint64_t{1} << 56) - 1);
        count = 56;
        in += 7;
        left -= 7;
      }
      const int eolLength = std::countr_zero(bits) + 1;
      bits >>= eolLength;
      count -= eolLength;
      bits_ = bits;
      count_ = count;
      in_ = in;
      inLeft_ = left;
      pos_ = pos;
      dirty_ = dirty;
      if (runSeen) eolCount_ = 0;
      runSeen = false;
      OnEol();
      if (ended_) return;
      pos = 0;
      dirty = 0;
      goto whiteRuns;
    }
  leave:
    bits_ = bits;
    count_ = count;
    in_ = in;
    inLeft_ = left;
    pos_ = pos;
    dirty_ = dirty;
    if (runSeen) eolCount_ = 0;
    SetColour(colour ? TFaxColour::Black : TFaxColour::White);
    if (count_ >= kT4MaxCodeLength) SlowStep();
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
  if (colour_ == TFaxColour::Black && run > 0) {
    SetBlack(line_, pos_, run);
    dirty_ = pos_ + run;
  }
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
    if (dirty_ > 0) std::memset(line_, 0, static_cast<size_t>((dirty_ + 7) >> 3));
    pos_ = 0;
    dirty_ = 0;
  }
  SetColour(TFaxColour::White);
  if (++eolCount_ >= 3 || !keepGoing) ended_ = true;
}

}  // namespace orv
