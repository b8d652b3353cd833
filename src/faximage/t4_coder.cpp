#include "faximage/t4_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "faximage/t4_tables.h"

namespace orv {

namespace {

// A run of 0..2560 pixels as one bit string: the make-up code (for runs of
// 64 or more) followed by the terminating code, in packed order, with the
// bit count in the top 5 bits (codes are at most 13 + 12 = 25 bits).
using TRunTable = std::array<uint32_t, kT4MaxMakeUp + 1>;
constexpr int kRunLengthShift = kT4RunCodeLengthShift;
constexpr uint32_t kRunBitsMask = (1u << kRunLengthShift) - 1;

TRunTable BuildRunTable(TFaxColour colour) {
  TRunTable table{};
  for (int run = 0; run <= kT4MaxMakeUp; ++run) {
    const TT4Code term = T4TerminatingCode(colour, run % 64);
    uint32_t bits = ReverseCode(term);
    int length = term.length;
    if (run >= 64) {
      const TT4Code makeUp = T4MakeUpCode(colour, run - run % 64);
      bits = ReverseCode(makeUp) | (bits << makeUp.length);
      length += makeUp.length;
    }
    table[static_cast<size_t>(run)] = bits | static_cast<uint32_t>(length) << kRunLengthShift;
  }
  return table;
}

struct TRunTables {
  TRunTable colour[2] = {BuildRunTable(TFaxColour::White), BuildRunTable(TFaxColour::Black)};
};

const TRunTables& RunTables() {
  static const TRunTables tables;
  return tables;
}

constexpr int kMaxCoderWidth = kFaxWidthWide;
constexpr int kWords = kMaxCoderWidth / 64 + 1;

// True when no pixel of the bytes is black; eight bytes at a time, and the
// bytes past the last whole eight one by one.
bool AllWhite(const uint8_t* bytes, size_t size) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes + i, 8);
    any |= v;
  }
  for (; i < size; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

const uint32_t* T4RunCodeTable(bool black) { return RunTables().colour[black].data(); }

void TT4BitWriter::PutRun(bool black, int run) {
  while (run > kT4MaxMakeUp) {  // only for lines wider than any fax page
    const TT4Code makeUp = T4MakeUpCode(TFaxColour::White, kT4MaxMakeUp);  // shared by both colours
    Put(ReverseCode(makeUp), makeUp.length);
    run -= kT4MaxMakeUp;
  }
  const uint32_t code = RunTables().colour[black][static_cast<size_t>(run)];
  Put(code & kRunBitsMask, static_cast<int>(code >> kRunLengthShift));
}

void TT4BitWriter::PutEol() { Put(ReverseCode(kT4Eol), kT4Eol.length); }

size_t TT4BitWriter::FinishCodedLine() {
  const size_t bits = BitCount();
  Store32(static_cast<uint32_t>(acc_));  // pending bits, then zeros
  Store32(static_cast<uint32_t>(acc_ >> 32));
  return bits / 8 + 2;
}

namespace {

// The hot loop keeps its bit buffer in locals: stores through the output
// pointer may alias any member, so a writer object would be reloaded after
// every store. Codes go into a 64-bit buffer; 32 bits are stored whenever
// that many are waiting (a branch that is mostly not taken, which keeps the
// dependency chain from one code to the next short).
struct TLocalBits {
  uint64_t acc;
  int count;
  uint8_t* out;

  void Put(uint32_t code) {
    acc |= uint64_t{code & kRunBitsMask} << count;
    count += static_cast<int>(code >> kRunLengthShift);
    if (count >= 32) {
      uint32_t v = static_cast<uint32_t>(acc);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
      std::memcpy(out, &v, 4);
      out += 4;
      acc >>= 32;
      count -= 32;
    }
  }
};

// Reverses the bits of each byte: with a little-endian load, pixel 0 (the
// most significant bit of byte 0) becomes bit 0 of the word.
inline uint64_t ReverseBitsInBytes(uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Codes the runs of the source words (pixel i in bit i % 64 of word i / 64);
// kFactor 2 doubles every source pixel. Run ends are the set bits of
// w ^ (w << 1 | carry), taken lowest first with count-trailing-zeros and
// cleared with edges & (edges - 1), so one run's end does not wait on the
// last one's.
template <int kFactor>
size_t CodeRuns(const uint64_t* words, int sourcePixels, int width, int margin, uint8_t* out) {
  const TRunTables& tables = RunTables();
  const uint32_t* table = tables.colour[0].data();
  // Flipping between the white and the black table is one XOR.
  const uintptr_t flip = reinterpret_cast<uintptr_t>(tables.colour[0].data()) ^
                         reinterpret_cast<uintptr_t>(tables.colour[1].data());
  TLocalBits bits{0x8000, 16, out};  // the byte-aligned EOL, 00 80
  int runStart = 0;    // source pixel where the current run began
  int extra = margin;  // the margin goes to the first (white) run
  uint64_t carry = 0;  // the last pixel of the previous word, in bit 0
  const int wordCount = (sourcePixels + 63) / 64;
  for (int w = 0; w < wordCount; ++w) {
    const uint64_t word = words[w];
    if ((word | carry) == 0) continue;  // white after white: no edge
    uint64_t edges = word ^ ((word << 1) | carry);
    carry = word >> 63;
    if (w == wordCount - 1 && (sourcePixels & 63))
      edges &= (uint64_t{1} << (sourcePixels & 63)) - 1;  // no edge at or past the end
    const int base = w << 6;
    while (edges) {
      const int edge = base + std::countr_zero(edges);
      edges &= edges - 1;
      const int run = (edge - runStart) * kFactor + extra;
      bits.Put(table[run]);
      table = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(table) ^ flip);
      extra = 0;
      runStart = edge;
    }
  }
  const int coded = margin - extra + runStart * kFactor;  // page pixels before the last run
  bits.Put(table[width - coded]);                          // the last run ends at the page width
  const size_t bitCount = static_cast<size_t>(bits.out - out) * 8 + static_cast<size_t>(bits.count);
  uint64_t v = bits.acc;  // the pending bits, then zeros
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(bits.out, &v, 8);
  std::memset(bits.out + 8, 0, 8);
  return bitCount / 8 + 2;
}

}  // namespace

// Runs end where a pixel differs from the one before it (the pixel before
// the line counts as white); the runs alternate white, black, white... from
// the first.
size_t CodeRasterLine(std::span<const uint8_t> line, const TCodeLineOptions& options, uint8_t* out) {
  const int width = std::clamp(options.width, 1, kMaxCoderWidth);
  const int margin = std::clamp(options.leftMargin, 0, width);
  const int factor = options.doubleWidth ? 2 : 1;
  const int sourcePixels = (width - margin + factor - 1) / factor;
  const int wordCount = (sourcePixels + 63) / 64;

  // A blank line (the common case on most pages) is one white run. Pixels
  // past the source pixels in the last byte are cut off below, so a line
  // black only there is coded as blank too, by the run loop.
  const size_t sourceBytes = std::min(line.size(), static_cast<size_t>(LineBytes(sourcePixels)));
  if (AllWhite(line.data(), sourceBytes)) {
    TLocalBits bits{0x8000, 16, out};  // the byte-aligned EOL, 00 80
    bits.Put(RunTables().colour[0][static_cast<size_t>(width)]);
    const size_t bitCount = static_cast<size_t>(bits.out - out) * 8 + static_cast<size_t>(bits.count);
    uint64_t v = bits.acc;
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(bits.out, &v, 8);
    return bitCount / 8 + 2;
  }

  // The source pixels as 64-bit words, pixel i in bit i % 64 of word i / 64,
  // bits past the end white.
  uint64_t words[kWords];
  std::memcpy(words, line.data(), sourceBytes);
  std::memset(reinterpret_cast<uint8_t*>(words) + sourceBytes, 0, static_cast<size_t>(wordCount) * 8 - sourceBytes);
  for (int w = 0; w < wordCount; ++w) {
    uint64_t word = words[w];
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    if (word != 0) words[w] = ReverseBitsInBytes(word);
  }
  if (sourcePixels & 63) words[wordCount - 1] &= (uint64_t{1} << (sourcePixels & 63)) - 1;
  return options.doubleWidth ? CodeRuns<2>(words, sourcePixels, width, margin, out)
                             : CodeRuns<1>(words, sourcePixels, width, margin, out);
}

}  // namespace orv
