// The TIFF, PCX, DCX and BMP readers take files from users: any bytes must
// decode or be refused, never crash or read outside the data.
#include <cstdint>
#include <vector>

#include "faximage/readers/bitmap_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  orv::TMonoPage page;
  std::vector<orv::TMonoPage> pages;
  orv::DecodeTiff(file, page);
  orv::DecodePcx(data, size, page);
  orv::DecodeDcx(file, pages);
  orv::DecodeBmp(file, page);
  return 0;
}
