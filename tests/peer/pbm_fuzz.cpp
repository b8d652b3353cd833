// The PBM reader of the page helpers on hostile input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fax_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sizes are bounded by the reader; keep allocations small for the fuzzer.
  if (size > 4096) return 0;
  orv::peer::FaxBitmap page;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (orv::peer::ParsePbm(text, false, page, error) &&
      page.bits.size() != static_cast<size_t>(page.RowBytes()) * page.height)
    __builtin_trap();
  return 0;
}
