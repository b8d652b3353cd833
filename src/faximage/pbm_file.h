// File: faximage/pbm_file.h
//
// Portable bitmap files (netpbm's PBM, raw "P4" and plain "P1"), the format
// the tests, benchmarks and other fax tools exchange pages in. In PBM, as in
// the fax engine, 1 is black and rows are packed most significant bit first.
#pragma once

#include <string>

#include "faximage/raster.h"

namespace orv {

// The largest image the reader accepts, in either direction.
inline constexpr int kPbmMaxDimension = 65535;

// Reads a PBM file: 0, ecBadFormat for a file that is not a PBM image (or
// one too large or cut short), or -errno.
int ReadPbmFile(const std::string& path, TRasterBitmap& bitmap);
int ParsePbm(std::span<const uint8_t> bytes, TRasterBitmap& bitmap);
// Writes a raw (P4) PBM file: 0 or -errno.
int WritePbmFile(const std::string& path, const TRasterBitmap& bitmap);

}  // namespace orv
