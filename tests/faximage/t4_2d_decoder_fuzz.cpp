// The MR (or, built with ORV_FUZZ_MMR, the MMR) page decoder on arbitrary
// bytes: it must not crash, every row has the page's width, and the fast
// decoder fed in pieces gives the rows and result of the bit-by-bit,
// pixel-by-pixel reference decoder fed the whole page.
#include <cstdint>
#include <cstring>
#include <span>

#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_2d_reference_decoder.h"

namespace {

#ifdef ORV_FUZZ_MMR
constexpr orv::TT4Coding kCoding = orv::TT4Coding::Mmr;
#else
constexpr orv::TT4Coding kCoding = orv::TT4Coding::Mr;
#endif

struct TRowHash : orv::TRowSink {
  size_t bytes = 0;
  uint64_t hash = 1469598103934665603ull;
  int rows = 0;
  bool PutRow(std::span<const uint8_t> row) override {
    if (row.size() != bytes) __builtin_trap();
    for (uint8_t b : row) hash = (hash ^ b) * 1099511628211ull;
    ++rows;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the piece size the fast decoder is fed, the second
  // the width: the fax widths or a small one, so short inputs reach many lines.
  const size_t piece = 1 + data[0] % 64;
  const int widths[4] = {1728, 2048, 1 + data[1] / 4 % 40, 4096};
  const int width = widths[data[1] & 3];
  const std::span<const uint8_t> stream(data + 2, size - 2);

  TRowHash fastRows, referenceRows;
  fastRows.bytes = referenceRows.bytes = static_cast<size_t>(orv::LineBytes(width));
  orv::TT4TwoDimDecoder fast(fastRows);
  fast.Reset(kCoding, width);
  for (size_t at = 0; at < stream.size(); at += piece)
    fast.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
  const int fastResult = fast.Finish();
  orv::TT4TwoDimReferenceDecoder reference(referenceRows, kCoding, width);
  const int referenceResult = reference.Decode(stream);

  if (fastResult != referenceResult || fastRows.hash != referenceRows.hash || fastRows.rows != referenceRows.rows ||
      fastRows.rows != fast.RowsDecoded() || fast.SawEndCode() != reference.SawEndCode())
    __builtin_trap();
  return 0;
}
