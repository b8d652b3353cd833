#include "faximage/unpack/image_writers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "base/byte_order.h"
#include "base/error_codes.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;


// Writes the bytes to a new file; on failure removes it and returns -errno.
int WriteFile(const std::string& fileName, const Bytes& bytes) {
  FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return errno ? -errno : -EIO;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !ok) {
    std::remove(fileName.c_str());
    return err ? -err : -EIO;
  }
  return 0;
}

// Rows are written rounded up to an even number of bytes; the added byte is
// white. Row(y) gives row y so padded.
struct EvenRows {
  const TRasterBitmap& page;
  size_t rowBytes = (page.Stride() + 1) / 2 * 2;
  Bytes buffer = Bytes(rowBytes, 0);
  const Bytes& Row(int y) {
    auto row = page.Row(y);
    std::copy(row.begin(), row.end(), buffer.begin());
    return buffer;
  }
};

Bytes PcxImage(const TRasterBitmap& page) {
  EvenRows rows{page};
  const size_t rowBytes = rows.rowBytes;
  Bytes out(128, 0);
  out[0] = 10;
  out[1] = 2;
  out[2] = 1;
  out[3] = 1;
  StoreLe16(&out[8], uint16_t(rowBytes * 8 - 1));
  StoreLe16(&out[10], uint16_t(page.height > 0 ? page.height - 1 : 0));
  // The 16-colour palette at 16: entry 0 black, entry 1 white. Readers that
  // honour the palette (ImageMagick) show an all-zero palette inverted.
  out[19] = out[20] = out[21] = 0xFF;
  out[65] = 1;
  StoreLe16(&out[66], uint16_t(rowBytes));
  for (int y = 0; y < page.height; ++y) {
    const Bytes& row = rows.Row(y);
    for (size_t i = 0; i < rowBytes;) {
      const uint8_t value = uint8_t(~row[i]);
      size_t run = 1;
      while (i + run < rowBytes && run < 63 && uint8_t(~row[i + run]) == value) ++run;
      if (run > 1 || (value & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 + run));
      out.push_back(value);
      i += run;
    }
  }
  return out;
}

}  // namespace

int WritePcxFile(const TRasterBitmap& page, const std::string& fileName) {
  return WriteFile(fileName, PcxImage(page));
}

int WriteDcxFile(const TRasterBitmap& page, const std::string& fileName) {
  constexpr size_t kHeaderBytes = 4 + 1024 * 4;
  Bytes out(kHeaderBytes, 0);
  StoreLe32(&out[0], 987654321u);
  StoreLe32(&out[4], uint32_t(kHeaderBytes));
  const Bytes pcx = PcxImage(page);
  out.insert(out.end(), pcx.begin(), pcx.end());
  return WriteFile(fileName, out);
}

int WriteBmpFile(const TRasterBitmap& page, const std::string& fileName) {
  if (page.height > kMaxBmpLines) return ecBMPTooBig;
  constexpr uint32_t kBitsOffset = 62;
  EvenRows rows{page};
  const size_t rowBytes = rows.rowBytes;
  const size_t padded = (rowBytes + 3) / 4 * 4;
  Bytes out(kBitsOffset, 0);
  out[0] = 'B';
  out[1] = 'M';
  StoreLe32(&out[2], uint32_t(padded * size_t(page.height) + kBitsOffset));
  StoreLe32(&out[10], kBitsOffset);
  StoreLe32(&out[14], 40);
  StoreLe32(&out[18], uint32_t(rowBytes * 8));
  StoreLe32(&out[22], uint32_t(page.height));
  StoreLe16(&out[26], 1);
  StoreLe16(&out[28], 1);
  // Colour table: entry 0 black, entry 1 white.
  out[58] = out[59] = out[60] = 0xFF;
  out.reserve(out.size() + padded * size_t(page.height));
  for (int y = page.height - 1; y >= 0; --y) {
    const Bytes& row = rows.Row(y);
    for (size_t i = 0; i < rowBytes; ++i) out.push_back(uint8_t(~row[i]));
    out.insert(out.end(), padded - rowBytes, 0xFF);
  }
  return WriteFile(fileName, out);
}

}  // namespace orv
