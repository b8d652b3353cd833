// File: faximage/unpack/image_writers.h
//
// Writers of decoded fax pages (bitmaps with 1 = black, rows rounded to an
// even number of bytes) as image files other programs open.
//
// PCX, one page:
//   offset size  value
//   0      1     10 (manufacturer)
//   1      1     2 (version)
//   2      1     1 (run-length encoding)
//   3      1     1 (bits a pixel)
//   4      2     xmin = 0
//   6      2     ymin = 0
//   8      2     xmax = row bytes x 8 - 1
//   10     2     ymax = lines - 1
//   16     48    palette: entry 0 black, entry 1 white, the rest 0
//   65     1     1 (planes)
//   66     2     row bytes
//   (all other bytes of the 128-byte header are 0)
// Rows follow run-length coded and inverted (in PCX 1 is white): a run of 2
// to 63 equal bytes is 0xC0 + count then the byte; a single byte with both
// top bits set is preceded by 0xC1.
//
// DCX: a 4100-byte header (the number 987654321, then 1024 offsets; the
// first is the page's PCX image at 4100, the rest 0), then the PCX image.
//
// BMP: a 14-byte file header ("BM", file size, 0, 0, bits offset 62), a
// 40-byte information header (width = row bytes x 8, height = lines, 1 plane,
// 1 bit a pixel), colour table black then white, rows bottom first, padded
// to 4 bytes and inverted so that 1 is white. At most 32767 lines (-8054).
//
// Each returns 0 or a negative code: the negated system error for I/O, with
// a partly written file removed.
#pragma once

#include <string>

#include "faximage/raster.h"

namespace orv {

inline constexpr int kMaxBmpLines = 32767;

int WritePcxFile(const TRasterBitmap& page, const std::string& fileName);
int WriteDcxFile(const TRasterBitmap& page, const std::string& fileName);
int WriteBmpFile(const TRasterBitmap& page, const std::string& fileName);

}  // namespace orv
