// The OFA reader on arbitrary files: every page the header claims is looked
// up, decoded and read as coded data; errors are fine, crashes and reads
// beyond the data are not. The PBM parser takes the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"

namespace {

struct TCountRows : orv::TRowSink {
  int rows = 0;
  bool PutRow(std::span<const uint8_t>) override { return ++rows < 5000; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/orv-ofa-fuzz-" + std::to_string(::getpid()) + ".ofa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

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
