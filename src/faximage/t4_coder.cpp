#include "faximage/t4_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "faximage/t4_tables.h"

namespace orv {

namespace {

// A run of 0..2560 pixels as one bit string: the make-up code (for runs of
// 64 or more) followed by the terminating code, in packed order.
struct TRunCode {
  uint32_t bits;
  uint8_t length;
};

using TRunTable = std::array<TRunCode, kT4MaxMakeUp + 1>;

TRunTable BuildRunTable(TFaxColour colour) {
  TRunTable table{};
  for (int run = 0; run <= kT4MaxMakeUp; ++run) {
    const TT4Code term = T4TerminatingCode(colour, run % 64);
    if (run < 64) {
      table[static_cast<size_t>(run)] = {ReverseCode(term), term.length};
      continue;
    }
    const TT4Code makeUp = T4MakeUpCode(colour, run - run % 64);
    table[static_cast<size_t>(run)] = {ReverseCode(makeUp) | (ReverseCode(term) << makeUp.length),
                                       static_cast<uint8_t>(makeUp.length + term.length)};
  }
  return table;
}

const TRunTable& RunTable(bool black) {
  static const TRunTable white = BuildRunTable(TFaxColour::White);
  static const TRunTable blackTable = BuildRunTable(TFaxColour::Black);
  return black ? blackTable : white;
}

constexpr int kMaxCoderWidth = kFaxWidthWide;
constexpr int kWords = kMaxCoderWidth / 64 + 1;

// The first pixel at or after pos whose colour differs from the run's
// (flip = all ones for a black run), or end.
inline int NextChange(const uint64_t* words, int pos, int end, uint64_t flip) {
  int w = pos >> 6;
  uint64_t x = (words[w] ^ flip) & (~uint64_t{0} >> (pos & 63));
  while (x == 0) {
    if ((++w << 6) >= end) return end;
    x = words[w] ^ flip;
  }
  return std::min((w << 6) + std::countl_zero(x), end);
}

bool AllWhite(std::span<const uint8_t> bytes) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    any |= v;
  }
  for (; i < bytes.size(); ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

void TT4BitWriter::Store32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(out_, &v, 4);
  out_ += 4;
}

void TT4BitWriter::PutRun(bool black, int run) {
  const TRunTable& table = RunTable(black);
  while (run > kT4MaxMakeUp) {  // only for lines wider than any fax page
    const TT4Code makeUp = T4MakeUpCode(TFaxColour::White, kT4MaxMakeUp);  // shared by both colours
    Put(ReverseCode(makeUp), makeUp.length);
    run -= kT4MaxMakeUp;
  }
  const TRunCode& c = table[static_cast<size_t>(run)];
  Put(c.bits, c.length);
}

void TT4BitWriter::PutEol() { Put(ReverseCode(kT4Eol), kT4Eol.length); }

size_t TT4BitWriter::FinishCodedLine() {
  const size_t bits = BitCount();
  Store32(static_cast<uint32_t>(acc_));  // pending bits, then zeros
  Store32(static_cast<uint32_t>(acc_ >> 32));
  return bits / 8 + 2;
}

size_t CodeRasterLine(std::span<const uint8_t> line, const TCodeLineOptions& options, uint8_t* out) {
  const int width = std::clamp(options.width, 1, kMaxCoderWidth);
  const int margin = std::clamp(options.leftMargin, 0, width);
  const int factor = options.doubleWidth ? 2 : 1;
  const int sourcePixels = (width - margin + factor - 1) / factor;

  TT4BitWriter writer(out);
  writer.Put(0x8000, 16);  // the byte-aligned EOL, 00 80
  // A blank line (the common case on most pages) is one white run.
  const size_t sourceBytes = std::min(line.size(), static_cast<size_t>(LineBytes(sourcePixels)));
  if (AllWhite(line.first(sourceBytes))) {
    writer.PutRun(false, width);
    return writer.FinishCodedLine();
  }

  // The source pixels as big-endian 64-bit words, bits past the end white.
  uint64_t words[kWords] = {};
  std::memcpy(words, line.data(), sourceBytes);
  for (int w = 0; w < kWords; ++w) {
    if constexpr (std::endian::native == std::endian::little) words[w] = __builtin_bswap64(words[w]);
  }
  if (sourcePixels & 63) words[sourcePixels >> 6] &= ~(~uint64_t{0} >> (sourcePixels & 63));

  int pos = 0;     // in source pixels
  int outPos = 0;  // in page pixels
  bool black = false;
  bool first = true;  // the first run is white and carries the margin
  while (pos < sourcePixels) {
    const int next = NextChange(words, pos, sourcePixels, black ? ~uint64_t{0} : 0);
    int run = (next - pos) * factor + (first ? margin : 0);
    if (next == sourcePixels) run = width - outPos;
    writer.PutRun(black, run);
    outPos += run;
    pos = next;
    black = !black;
    first = false;
  }
  return writer.FinishCodedLine();
}

}  // namespace orv
