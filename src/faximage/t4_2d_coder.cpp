#include "faximage/t4_2d_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "faximage/t4_coder.h"
#include "faximage/t4_tables.h"

namespace orv {

namespace {

uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Sets pixels [from, to) of a row to black; from < to.
void SetBlackRange(uint8_t* row, int from, int to) {
  const int first = from >> 3;
  const int last = (to - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xFF >> (from & 7));
  const auto tail = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] |= head & tail;
    return;
  }
  row[first] |= head;
  if (last > first + 1) std::memset(row + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
  row[last] |= tail;
}

}  // namespace

// The codes of the modes in packed order, with their lengths.
struct TT4TwoDimCoder::TModeCodes {
  uint32_t pass = ReverseCode(kT4ModePass);
  uint32_t horizontal = ReverseCode(kT4ModeHorizontal);
  uint32_t vertical[7];
  int verticalLength[7];
  TModeCodes() {
    for (int i = 0; i < 7; ++i) {
      vertical[i] = ReverseCode(kT4ModeVertical[i]);
      verticalLength[i] = kT4ModeVertical[i].length;
    }
  }
};

namespace {

using TModeCodes = TT4TwoDimCoder::TModeCodes;

const TModeCodes& ModeCodes() {
  static const TModeCodes codes;
  return codes;
}

// A run of one colour; runs past the longest table entry (lines wider than
// 2560 pixels) take extra make-up codes first.
inline void PutRun(TT4BitWriter& w, const uint32_t* table, int run) {
  while (run > kT4MaxMakeUp) {
    const TT4Code makeUp = T4MakeUpCode(TFaxColour::White, kT4MaxMakeUp);  // shared by both colours
    w.Put(ReverseCode(makeUp), makeUp.length);
    run -= kT4MaxMakeUp;
  }
  w.PutRunCode(table[run]);
}

// One line coded against the reference line (T.4 figure 7). a0 starts on
// the imaginary white pixel before the line; b1 is the first changing
// element of the reference line right of a0 whose colour is not a0's (even
// entries are changes to black), b2 the one after it. Both lists end in
// three copies of the width, the imaginary changing element past the line.
void CodeTwoDim(TT4BitWriter& w, const TModeCodes& modes, const uint32_t* const* runs, const int* ref, const int* cur,
                int width) {
  int a0 = -1;
  int black = 0;  // colour of a0
  int i = 0;      // cur[i]: the first changing element right of a0 (a1)
  int j = 0;
  while (a0 < width) {
    while (j > 0 && ref[j - 1] > a0) --j;  // a vertical-left step may put a0 before the last b1
    while (ref[j] <= a0) ++j;
    j += (j & 1) ^ black;
    const int b1 = ref[j];
    const int b2 = ref[j + 1];
    const int a1 = cur[i];
    if (b2 < a1) {
      w.Put(modes.pass, kT4ModePass.length);
      a0 = b2;
      continue;
    }
    const int d = a1 - b1;
    if (d >= -3 && d <= 3) {
      w.Put(modes.vertical[d + 3], modes.verticalLength[d + 3]);
      a0 = a1;
      black ^= 1;
      ++i;
      continue;
    }
    const int a2 = cur[i + 1];
    w.Put(modes.horizontal, kT4ModeHorizontal.length);
    PutRun(w, runs[black], a1 - std::max(a0, 0));
    PutRun(w, runs[black ^ 1], a2 - a1);
    a0 = a2;
    i += 2;
  }
}

void CodeOneDim(TT4BitWriter& w, const uint32_t* const* runs, const int* cur, int count, int width) {
  int prev = 0;
  for (int i = 0; i < count; ++i) {
    PutRun(w, runs[i & 1], cur[i] - prev);
    prev = cur[i];
  }
  PutRun(w, runs[count & 1], width - prev);
}

}  // namespace

int FindChanges(std::span<const uint8_t> line, int width, int* changes) {
  const size_t bytes = std::min(line.size(), static_cast<size_t>(LineBytes(width)));
  // A blank line (the most common kind) is found eight bytes at a time.
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, line.data() + i, 8);
    any |= v;
  }
  for (; i < bytes; ++i) any |= line[i];
  int n = 0;
  if (any != 0) {
    const int words = (width + 63) / 64;
    uint64_t carry = 0;  // the previous pixel, in bit 63
    for (int w = 0; w < words; ++w) {
      const size_t at = static_cast<size_t>(w) * 8;
      uint64_t word;
      uint64_t keep = ~uint64_t{0};
      if (at + 8 <= bytes && w + 1 < words) {
        word = LoadBigEndian64(line.data() + at);
      } else {
        uint8_t tail[8] = {};
        if (bytes > at) std::memcpy(tail, line.data() + at, std::min<size_t>(bytes - at, 8));
        word = LoadBigEndian64(tail);
        if (w + 1 == words && (width & 63)) keep <<= 64 - (width & 63);  // pixels past the width are white
        word &= keep;
      }
      // Pixel i of the word is bit 63 - i.
      if ((word | carry) == 0) continue;
      uint64_t edges = (word ^ ((word >> 1) | carry)) & keep;
      carry = word << 63;
      const int base = w * 64;
      while (edges) {
        const int b = std::countl_zero(edges);
        changes[n++] = base + b;
        edges ^= (uint64_t{1} << 63) >> b;
      }
    }
  }
  changes[n] = changes[n + 1] = changes[n + 2] = width;
  return n;
}

void FillFromChanges(const int* changes, int count, int width, uint8_t* row) {
  std::memset(row, 0, static_cast<size_t>(LineBytes(width)));
  for (int i = 0; i < count; i += 2) {
    const int from = changes[i];
    const int to = i + 1 < count ? changes[i + 1] : width;
    if (from < to) SetBlackRange(row, from, to);
  }
}

void TT4TwoDimCoder::Reset(TT4Coding coding, int width, int k, int minRowBits) {
  modes_ = &ModeCodes();
  runs_[0] = T4RunCodeTable(false);
  runs_[1] = T4RunCodeTable(true);
  coding_ = coding == TT4Coding::Mmr ? TT4Coding::Mmr : TT4Coding::Mr;
  width_ = std::clamp(width, 1, kMaxLinePixels);
  k_ = std::max(k, 1);
  minRowBits_ = coding_ == TT4Coding::Mr ? std::clamp(minRowBits, 0, 1 << 16) : 0;
  rowInBlock_ = 0;
  pending_ = 0;
  pendingCount_ = 0;
  ref_ = 0;
  int* ref = changes_[ref_];
  ref[0] = ref[1] = ref[2] = width_;  // the white line above the page
}

namespace {

// Writes out the writer's bits and returns the whole bytes among them; the
// bits of a last partial byte go back to the coder.
size_t FlushWriter(TT4BitWriter& w, uint8_t* out, uint32_t& pending, int& pendingCount) {
  const size_t bits = w.BitCount();
  w.FinishCodedLine();  // the pending bits, then zeros
  const size_t whole = bits / 8;
  pendingCount = static_cast<int>(bits % 8);
  pending = out[whole] & ((1u << pendingCount) - 1);
  return whole;
}

}  // namespace

size_t TT4TwoDimCoder::PutRow(std::span<const uint8_t> row, uint8_t* out) {
  TT4BitWriter w(out);
  w.Put(pending_, pendingCount_);
  const int* ref = changes_[ref_];
  int* cur = changes_[ref_ ^ 1];
  const int count = FindChanges(row, width_, cur);
  if (coding_ == TT4Coding::Mr) {
    const bool oneDim = rowInBlock_ == 0;
    rowInBlock_ = rowInBlock_ + 1 == k_ ? 0 : rowInBlock_ + 1;
    w.PutEol();
    w.Put(oneDim ? 1 : 0, 1);
    if (oneDim)
      CodeOneDim(w, runs_, cur, count, width_);
    else
      CodeTwoDim(w, *modes_, runs_, ref, cur, width_);
    for (int fill = minRowBits_ - static_cast<int>(w.BitCount() - static_cast<size_t>(pendingCount_)); fill > 0;
         fill -= 32)
      w.Put(0, std::min(fill, 32));
  } else {
    CodeTwoDim(w, *modes_, runs_, ref, cur, width_);
  }
  ref_ ^= 1;
  return FlushWriter(w, out, pending_, pendingCount_);
}

size_t TT4TwoDimCoder::Finish(uint8_t* out) {
  TT4BitWriter w(out);
  w.Put(pending_, pendingCount_);
  if (coding_ == TT4Coding::Mr) {
    for (int i = 0; i < 6; ++i) {  // RTC
      w.PutEol();
      w.Put(1, 1);
    }
  } else {
    w.PutEol();  // EOFB
    w.PutEol();
  }
  const size_t bits = w.BitCount();
  w.FinishCodedLine();
  pending_ = 0;
  pendingCount_ = 0;
  return (bits + 7) / 8;
}

void TT4TwoDimCoder::PutRow(std::span<const uint8_t> row, std::string& out) {
  const size_t at = out.size();
  out.resize(at + MaxRowBytes());
  out.resize(at + PutRow(row, reinterpret_cast<uint8_t*>(out.data() + at)));
}

void TT4TwoDimCoder::Finish(std::string& out) {
  const size_t at = out.size();
  out.resize(at + MaxRowBytes());
  out.resize(at + Finish(reinterpret_cast<uint8_t*>(out.data() + at)));
}

void TT4TwoDimCoder::PadToByte(std::string& out) {
  if (coding_ != TT4Coding::Mr || pendingCount_ == 0) return;
  out.push_back(static_cast<char>(pending_ & 0xFF));
  pending_ = 0;
  pendingCount_ = 0;
}

}  // namespace orv
