// The repacker on arbitrary bytes: it must not crash, its output must stay
// within the bound the minimum line length allows, and the re-packed stream
// must decode to the same rows with the same coding errors.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "faximage/t4_decoder.h"
#include "faximage/t4_repacker.h"

namespace {

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "t4 repacker: %s\n", why);
  __builtin_trap();
}

struct TRows : orv::TRowSink {
  std::vector<std::vector<uint8_t>> rows;
  bool PutRow(std::span<const uint8_t> row) override {
    rows.emplace_back(row.begin(), row.end());
    return true;
  }
};

TRows Decode(std::span<const uint8_t> stream, orv::TT4DecodeStats& stats) {
  TRows rows;
  orv::TT4Decoder decoder(rows);
  decoder.Feed(stream);
  decoder.Finish();
  stats = decoder.Stats();
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int minimumBits = data[0] * 4;
  const size_t piece = 1 + data[1] % 32;
  const std::span<const uint8_t> stream(data + 2, size - 2);

  orv::TT4LineRepacker repacker(minimumBits);
  std::string packed;
  for (size_t at = 0; at < stream.size(); at += piece)
    repacker.Put(stream.subspan(at, std::min(piece, stream.size() - at)), packed);
  repacker.Finish(packed);
  // Each EOL (at least 12 input bits) may gain the minimum line as fill.
  const size_t bound = stream.size() + 1 + (stream.size() * 8 / 12 + 1) * (static_cast<size_t>(minimumBits) / 8 + 1);
  if (packed.size() > bound) Fail("output beyond the bound");

  orv::TT4DecodeStats before, after;
  const TRows original = Decode(stream, before);
  const TRows again =
      Decode({reinterpret_cast<const uint8_t*>(packed.data()), packed.size()}, after);
  if (original.rows != again.rows) Fail("rows changed");
  if (before.codingErrors != after.codingErrors) Fail("coding errors changed");
  return 0;
}
