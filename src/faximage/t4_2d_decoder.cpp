#include "faximage/t4_2d_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/error_codes.h"
#include "faximage/t4_tables.h"

namespace orv {

using namespace t4_internal;

namespace {

// Outcomes of one unit besides the error codes.
constexpr int kUnitRow = 1;       // a line was decoded
constexpr int kUnitEnd = 2;       // the page ended
constexpr int kUnitNeedMore = 3;  // the unit needs bits past the data
constexpr int kUnitRepeat = 4;    // a line equal to the one above

enum TModeKind : uint8_t { mkPass, mkHorizontal, mkVertical, mkExtension, mkInvalid };

struct TModeEntry {
  uint8_t kind;
  uint8_t length;
  int8_t delta;  // a1 - b1 of a vertical mode
};

// The mode code at the front of 7 bits (first bit in bit 0).
struct TModeTable {
  TModeEntry entry[128];
  TModeTable() {
    for (unsigned v = 0; v < 128; ++v) {
      TModeEntry e{mkInvalid, kT4MaxModeLength, 0};
      auto matches = [v](TT4Code code) { return (v & ((1u << code.length) - 1)) == ReverseCode(code); };
      if (matches(kT4ModePass)) e = {mkPass, kT4ModePass.length, 0};
      if (matches(kT4ModeHorizontal)) e = {mkHorizontal, kT4ModeHorizontal.length, 0};
      for (int d = -3; d <= 3; ++d)
        if (matches(kT4ModeVertical[d + 3]))
          e = {mkVertical, kT4ModeVertical[d + 3].length, static_cast<int8_t>(d)};
      if (matches(kT4ModeExtension)) e = {mkExtension, kT4ModeExtension.length, 0};
      entry[v] = e;
    }
  }
};

const TModeEntry* ModeTable() {
  static const TModeTable table;
  return table.entry;
}

}  // namespace

// The lookup tables a decoder uses, fetched once.
struct TT4TwoDimDecoder::TTables {
  const TLookupEntry* runs[2] = {RunLookup(TFaxColour::White), RunLookup(TFaxColour::Black)};
  const TModeEntry* modes = ModeTable();
};

namespace {

using TTables = TT4TwoDimDecoder::TTables;

const TTables* Tables() {
  static const TTables tables;
  return &tables;
}

}  // namespace

// Bits from a byte buffer, first bit in bit 0; bits past the end read as 0.
// After Fill at least 32 bits are buffered.
struct TT4TwoDimDecoder::TBitSource {
  const uint8_t* data;
  size_t size;
  size_t next;  // the next byte to load
  uint64_t bits = 0;
  int count = 0;

  TBitSource(const uint8_t* d, size_t s, size_t bitPos) : data(d), size(s), next(bitPos >> 3) {
    Fill();
    Skip(static_cast<int>(bitPos & 7));
  }
  size_t Pos() const { return next * 8 - static_cast<size_t>(count); }
  void Fill() {
    if (count >= 32) return;
    if (next + 8 <= size) {
      uint64_t v;
      std::memcpy(&v, data + next, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      const int take = (63 - count) >> 3;
      bits |= v << count;  // bits above the new count are the next bytes: a later load ORs the same values
      count += take * 8;
      next += static_cast<size_t>(take);
      return;
    }
    while (count <= 56) {
      const uint64_t byte = next < size ? data[next] : 0;
      bits |= byte << count;
      count += 8;
      ++next;
    }
  }
  void Skip(int n) {
    bits >>= n;
    count -= n;
  }
};

namespace {

using TBitSource = TT4TwoDimDecoder::TBitSource;

// A change of colour at x (x < width) in a line's changing elements; a
// change where the last one was undoes it (a run of length 0).
inline void PushChange(int* changes, int& n, int x) {
  if (n > 0 && changes[n - 1] == x)
    --n;
  else
    changes[n++] = x;
}

// Decodes one run (make-up codes, then a terminating code) of a colour that
// starts at pixel `start`; returns the pixel after it, or an error code with
// errorEnd set to the end of the bits it examined.
inline int DecodeRun(TBitSource& s, const TLookupEntry* table, int start, int width, size_t& errorEnd) {
  int at = start;
  for (;;) {
    s.Fill();
    TLookupEntry e = table[s.bits & ((1u << kLookupFirstBits) - 1)];
    if (e.kind == lkSubTable) e = table[e.value + ((s.bits >> kLookupFirstBits) & ((1u << kLookupSecondBits) - 1))];
    if (e.kind == lkTerminating || e.kind == lkMakeUp) {
      s.Skip(e.length);
      at += e.value;
      if (at > width) {
        errorEnd = s.Pos();
        return ecT4BadRow;
      }
      if (e.kind == lkTerminating) return at;
      continue;
    }
    if (e.kind == lkInvalid) {
      errorEnd = s.Pos() + e.length;
      return ecT4BadCode;
    }
    errorEnd = s.Pos() + 11;  // eleven zeros: an EOL inside the line
    return ecT4BadRow;
  }
}

int DecodeOneDimRow(const TTables& t, TBitSource& s, int* cur, int& n, int width, size_t& errorEnd) {
  const TLookupEntry* const* tables = t.runs;
  n = 0;
  int at = 0;
  const size_t rowStart = s.Pos();
  for (int colour = 0;; colour ^= 1) {
    const int r = DecodeRun(s, tables[colour], at, width, errorEnd);
    if (r < 0) return r;
    if (r == at && s.Pos() - rowStart > T4MaxLineBits(width)) {  // a run of 0 past the line's bit limit
      errorEnd = s.Pos();
      return ecT4BadRow;
    }
    at = r;
    if (at == width) return 0;
    PushChange(cur, n, at);
  }
}

// sameAsRef: every code was V0, so the line repeats the one above.
int DecodeTwoDimRow(const TTables& t, TBitSource& s, const int* ref, int* cur, int& n, int width, size_t& errorEnd,
                    bool& sameAsRef) {
  const TModeEntry* modes = t.modes;
  const TLookupEntry* const* tables = t.runs;
  n = 0;
  int a0 = -1;
  int black = 0;
  int j = 0;
  bool onlyV0 = true;
  const size_t rowStart = s.Pos();
  while (a0 < width) {
    s.Fill();
    const TModeEntry m = modes[s.bits & 0x7F];
    if (m.kind <= mkVertical) {
      s.Skip(m.length);
      onlyV0 = onlyV0 && m.kind == mkVertical && m.delta == 0;
      if (m.kind == mkHorizontal) {
        const int a1 = DecodeRun(s, tables[black], std::max(a0, 0), width, errorEnd);
        if (a1 < 0) return a1;
        const int a2 = DecodeRun(s, tables[black ^ 1], a1, width, errorEnd);
        if (a2 < 0) return a2;
        if (a1 < width) PushChange(cur, n, a1);
        if (a2 < width) PushChange(cur, n, a2);
        if (a2 == a0 && s.Pos() - rowStart > T4MaxLineBits(width)) {  // a0 kept, past the bit limit
          errorEnd = s.Pos();
          return ecT4BadRow;
        }
        a0 = a2;
        continue;
      }
      while (j > 0 && ref[j - 1] > a0) --j;
      while (ref[j] <= a0) ++j;
      j += (j & 1) ^ black;
      if (m.kind == mkPass) {
        a0 = ref[j + 1];
        continue;
      }
      const int a1 = ref[j] + m.delta;
      if (a1 < std::max(a0, 0) || a1 > width) {
        errorEnd = s.Pos();
        return ecT4BadRow;
      }
      if (a1 < width) PushChange(cur, n, a1);
      if (a1 == a0 && s.Pos() - rowStart > T4MaxLineBits(width)) {  // a0 kept, past the bit limit
        errorEnd = s.Pos();
        return ecT4BadRow;
      }
      a0 = a1;
      black ^= 1;
      continue;
    }
    if (m.kind == mkExtension) {
      errorEnd = s.Pos() + 10;
      return ((s.bits >> 7) & 7) == 7 ? ecT4Uncompressed : ecT4BadCode;
    }
    errorEnd = s.Pos() + kT4MaxModeLength;
    return ecT4BadCode;
  }
  sameAsRef = onlyV0;
  return 0;
}

// Skips the 0 bits up to the next 1 bit and counts them; returns false when
// no 1 bit comes before the end of the data.
bool SkipZeros(TBitSource& s, size_t end, size_t& zeros) {
  zeros = 0;
  for (;;) {
    s.Fill();
    const uint64_t low = s.bits & 0xFFFFFFFFu;
    if (low) {
      const int z = std::countr_zero(low);
      s.Skip(z);
      zeros += static_cast<size_t>(z);
      return s.Pos() < end;
    }
    s.Skip(32);
    zeros += 32;
    if (s.Pos() >= end) return false;
  }
}

}  // namespace

TT4TwoDimDecoder::TT4TwoDimDecoder(TRowSink& sink) : sink_(sink), tables_(Tables()) {}

int TT4TwoDimDecoder::Reset(TT4Coding coding, int width) {
  result_ = 0;
  rows_ = 0;
  ended_ = false;
  endCode_ = false;
  held_.clear();
  heldBit_ = 0;
  ref_ = 0;
  coding_ = coding;
  width_ = std::clamp(width, 1, kMaxLinePixels);
  int* ref = changes_[0];
  ref[0] = ref[1] = ref[2] = width_;
  counts_[0] = 0;
  std::memset(row_, 0, sizeof row_);
  if ((coding != TT4Coding::Mr && coding != TT4Coding::Mmr) || width < 1 || width > kMaxLinePixels) {
    ended_ = true;
    result_ = ecBadArgument;
  }
  return result_;
}

// One unit from the source's position: returns kUnitRow (the line is in
// changes_[ref_ ^ 1]), kUnitEnd, kUnitNeedMore or an error.
int TT4TwoDimDecoder::DecodeUnit(TBitSource& s, size_t end, bool final) {
  bool oneDim = false;
  if (coding_ == TT4Coding::Mr) {
    size_t zeros;
    if (!SkipZeros(s, end, zeros)) return final ? kUnitEnd : kUnitNeedMore;
    if (zeros < 11) return ecT4BadCode;
    s.Skip(1);
    if (s.Pos() >= end) return final ? kUnitEnd : kUnitNeedMore;
    oneDim = s.bits & 1;
    s.Skip(1);
    s.Fill();
    if ((s.bits & 0x7FF) == 0) {  // an EOL follows: RTC
      if (s.Pos() + 11 > end) return final ? kUnitEnd : kUnitNeedMore;
      endCode_ = true;
      return kUnitEnd;
    }
  } else {
    s.Fill();
    if ((s.bits & 0x7F) == 0) {  // no mode code starts with seven zeros: EOFB or the end
      size_t zeros;
      if (!SkipZeros(s, end, zeros)) return final ? kUnitEnd : kUnitNeedMore;
      if (zeros != 11) return ecT4BadCode;
      s.Skip(1);
      if (!SkipZeros(s, end, zeros)) return final ? ecT4Truncated : kUnitNeedMore;
      if (zeros != 11) return ecT4BadCode;
      endCode_ = true;
      return kUnitEnd;
    }
  }
  // A line of V0 codes only (one per changing element above, one for the
  // imaginary one at the width) repeats the line above: all those 1 bits at once.
  if (!oneDim && counts_[ref_] < 32) {
    s.Fill();
    const uint64_t ones = (uint64_t{2} << counts_[ref_]) - 1;
    if ((s.bits & ones) == ones) {
      s.Skip(counts_[ref_] + 1);
      return kUnitRepeat;
    }
  }
  int* cur = changes_[ref_ ^ 1];
  int& n = counts_[ref_ ^ 1];
  size_t errorEnd = 0;
  sameAsRef_ = false;
  const int r = oneDim ? DecodeOneDimRow(*tables_, s, cur, n, width_, errorEnd)
                       : DecodeTwoDimRow(*tables_, s, changes_[ref_], cur, n, width_, errorEnd, sameAsRef_);
  if (r < 0) {
    if (errorEnd > end) return final ? ecT4Truncated : kUnitNeedMore;
    return r;
  }
  if (s.Pos() > end) return final ? ecT4Truncated : kUnitNeedMore;
  cur[n] = cur[n + 1] = cur[n + 2] = width_;
  return kUnitRow;
}

// Decodes units from bitPos until the page ends or the data runs out;
// stopPos is where an unfinished unit starts.
int TT4TwoDimDecoder::Decode(const uint8_t* data, size_t size, size_t bitPos, bool final, size_t& stopPos) {
  TBitSource s(data, size, bitPos);
  const size_t end = size * 8;
  for (;;) {
    const size_t unitStart = s.Pos();
    const int r = DecodeUnit(s, end, final);
    if (r == kUnitRow || r == kUnitRepeat) {
      if (r == kUnitRow) {
        ref_ ^= 1;
        // row_ still holds the line above; it is repainted only when this one
        // differs (a short list of changes is compared, e.g. one-dimensional
        // blank lines of MR).
        const int n = counts_[ref_];
        const bool same = sameAsRef_ || (n == counts_[ref_ ^ 1] && n <= 64 &&
                                         std::memcmp(changes_[ref_], changes_[ref_ ^ 1], sizeof(int) * n) == 0);
        if (!same) FillFromChanges(changes_[ref_], n, width_, row_);
      }
      ++rows_;
      if (!sink_.PutRow({row_, static_cast<size_t>(LineBytes(width_))})) {
        ended_ = true;
        return 0;
      }
      continue;
    }
    stopPos = unitStart;
    if (r == kUnitNeedMore) return 0;
    ended_ = true;
    if (r == kUnitEnd) return 0;
    result_ = r;
    return r;
  }
}

int TT4TwoDimDecoder::Feed(std::span<const uint8_t> bytes) {
  if (ended_) return result_;
  size_t stop = 0;
  if (held_.empty()) {
    Decode(bytes.data(), bytes.size(), 0, false, stop);
    if (!ended_) held_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(stop >> 3), bytes.end());
  } else {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    Decode(held_.data(), held_.size(), heldBit_, false, stop);
    if (!ended_) held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(stop >> 3));
  }
  heldBit_ = stop & 7;
  if (ended_) held_.clear();
  return result_;
}

int TT4TwoDimDecoder::Finish() {
  if (ended_) return result_;
  size_t stop = 0;
  Decode(held_.data(), held_.size(), heldBit_, true, stop);
  ended_ = true;
  held_.clear();
  return result_;
}

}  // namespace orv
