// The OFA reader on arbitrary files: every page the header claims is looked
// up, decoded and read as coded data; errors are fine, crashes and reads
// beyond the data are not. The PBM parser takes the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "../fuzz/fuzz_scratch_file.h"

#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"

namespace {

struct TCountRows : orv::TRowSink {
  int rows = 0;
  bool PutRow(std::span<const uint8_t>) override { return ++rows < 5000; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFuzzScratchFile file("orv-ofa-fuzz.ofa");
  if (!file.Write(data, size)) return 0;
  const std::string& path = file.Path();

  orv::TOfaReader reader;
  if (reader.Open(path) == 0) {
    const int pages = std::min<int>(reader.Header().pageCount, 4);
    for (int n = 0; n <= pages + 1; ++n) {
      TCountRows rows;
      orv::TOfaPageInfo info;
      if (reader.DecodePage(n, rows, &info) == 0 && info.stats.linesDecoded != rows.rows) __builtin_trap();
      std::vector<uint8_t> coded;
      if (reader.ReadPageCodedData(n, coded) == 0 && coded.size() > size) __builtin_trap();
    }
  }
  orv::TRasterBitmap bitmap;
  if (orv::ParsePbm({data, size}, bitmap) == 0 && bitmap.bits.size() > size) __builtin_trap();
  return 0;
}
