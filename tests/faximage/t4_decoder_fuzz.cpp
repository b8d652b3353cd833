// The T.4 page decoder on arbitrary bytes: it must not crash, and the fast
// decoder must agree with the bit-by-bit reference on rows and counts,
// whatever way the data is split into Feed calls.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "faximage/t4_decoder.h"
#include "faximage/t4_reference_decoder.h"

namespace {

struct TRowHash : orv::TRowSink {
  uint64_t hash = 1469598103934665603ull;
  int rows = 0;
  bool PutRow(std::span<const uint8_t> row) override {
    if (row.size() != 216 && row.size() != 256) __builtin_trap();
    for (uint8_t b : row) hash = (hash ^ b) * 1099511628211ull;
    hash = (hash ^ row.size()) * 1099511628211ull;
    ++rows;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;  // how the fast decoder is fed
  const std::span<const uint8_t> stream(data + 1, size - 1);

  TRowHash fastRows, referenceRows;
  orv::TT4Decoder fast(fastRows);
  for (size_t at = 0; at < stream.size(); at += piece)
    fast.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
  fast.Finish();
  orv::TT4ReferenceDecoder reference(referenceRows);
  reference.Feed(stream);

  if (!(fast.Stats() == reference.Stats()) || fastRows.hash != referenceRows.hash ||
      fastRows.rows != reference.Stats().linesDecoded)
    __builtin_trap();
  return 0;
}
