// File: faximage/readers/bitmap_readers.h
//
// Readers for the bitmap inputs of the converter: TIFF (one page,
// uncompressed or PackBits, 1 bit a sample), PCX (1 bit a pixel, run-length
// coded), DCX (up to 1024 PCX pages) and BMP (1, 4, 8, 24 and 32 bits a
// pixel, bottom-up or top-down; anything but monochrome is dithered).
//
// Each reader decodes its whole file at Open into rows of the fax convention
// (1 = black), checking every offset and length against the file's size, so
// a damaged file gives -8002 and never a read past the data.
#pragma once

#include <memory>

#include "faximage/readers/input_reader.h"

namespace orv {

// A decoded page: rows of ceil(width / 8) bytes, 1 = black.
struct TMonoPage {
  int Width = 0;
  int Height = 0;
  int BytesPerRow = 0;
  std::vector<uint8_t> Bits;
  const uint8_t* Row(int y) const { return Bits.data() + static_cast<size_t>(y) * BytesPerRow; }
};

// Decoders over a file's bytes; 0 or -8002.
int DecodeTiff(const std::vector<uint8_t>& file, TMonoPage& page);
int DecodePcx(const uint8_t* data, size_t size, TMonoPage& page);
int DecodeDcx(const std::vector<uint8_t>& file, std::vector<TMonoPage>& pages);
int DecodeBmp(const std::vector<uint8_t>& file, TMonoPage& page);

// The dither threshold for pixel column a, row b (both taken mod 32):
// 10 x the 32 x 32 ordered-dither matrix value.
int DitherThreshold(int a, int b);

enum class TBitmapKind { Tiff, Pcx, Dcx, Bmp };

// A reader that serves the decoded pages line by line.
std::unique_ptr<TInputReader> MakeBitmapReader(TBitmapKind kind);

}  // namespace orv
