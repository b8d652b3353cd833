// Fuzz target: the grey map parser that reads Ghostscript's rendered pages,
// and the black-and-white step on what it accepts.
#include <cstddef>
#include <cstdint>

#include "faximage/readers/grey_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::TGreyPage page;
  if (orv::ParsePgm({data, size}, page) == 0 && uint64_t(page.Width) * uint64_t(page.Height) <= 1'000'000) {
    orv::TToneMap map;
    const orv::TMonoPage mono = orv::GreyToMono(orv::FitGreyPage(page, 64), &map);
    if (mono.Width > 64) __builtin_trap();
  }
  return 0;
}
