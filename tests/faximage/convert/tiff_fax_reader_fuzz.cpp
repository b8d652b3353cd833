// The libtiff-based TIFF reader takes files from users: any bytes must decode
// or be refused, never crash, and decoded pages must have the size they say.
#include <cstdint>
#include <vector>

#include "faximage/readers/tiff_fax_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  std::vector<orv::TTiffPage> pages;
  if (orv::DecodeTiffPages(file, pages) == 0) {
    for (const orv::TTiffPage& p : pages) {
      if (p.page.Bits.size() != size_t(p.page.BytesPerRow) * size_t(p.page.Height)) __builtin_trap();
      const orv::TMonoPage fitted = orv::FitTiffPage(p, 1728, true);
      if (fitted.Width > 1728 || fitted.Bits.size() != size_t(fitted.BytesPerRow) * size_t(fitted.Height))
        __builtin_trap();
    }
  }
  return 0;
}
