// File: faximage/readers/tiff_fax_reader.h
//
// TIFF input through libtiff: every page of the file, whatever compression
// libtiff decodes (CCITT Group 3 1-D and 2-D, Group 4, LZW, Deflate, ...),
// either fill order, strips or tiles. Bilevel pages (1 bit a sample) are
// taken as they are; grey and colour pages are read as RGBA and dithered.
//
// A TIFF file of one uncompressed or PackBits page keeps going through the
// converter's own TIFF decoder (DecodeTiff), so such files convert exactly
// as before. Files with several pages or another compression come here.
//
// Fitting to the fax page: pages wider than the fax line are scaled down to
// it (a black pixel wins); a page whose vertical resolution is standard
// (below 150 lines an inch) gets every row twice in a fine conversion, and a
// fine page has every pair of rows joined (a black pixel wins) in a standard
// one. A page at least as wide as the fax line minus 64 pixels counts as a
// fax page: it is coded without left margin or centring, line for line.
//
// The file is hostile input: libtiff reads it from memory with a cap on every
// allocation, its messages go nowhere, and a page larger than the pixel
// limits, more pages than kMaxTiffPages, an unknown compression or damaged
// data give -8002 and no page.
#pragma once

#include <memory>
#include <vector>

#include "faximage/readers/bitmap_readers.h"

namespace orv {

inline constexpr int kMaxTiffPages = 1000;
// Pixels of one grey or colour page (decoded 4 bytes a pixel).
inline constexpr uint64_t kMaxTiffColourPixels = 40'000'000;

struct TTiffPage {
  TMonoPage page;
  float yDpi = 0;  // vertical resolution in lines an inch; 0 when the file does not say
};

// Decodes every page of a TIFF file: 0 or -8002.
int DecodeTiffPages(const std::vector<uint8_t>& file, std::vector<TTiffPage>& pages);

// Fits a decoded page to the fax page: its width cut down to at most
// pageWidth pixels by scaling, its rows doubled or joined for the resolution.
TMonoPage FitTiffPage(const TTiffPage& page, int pageWidth, bool fine);

// The converter's TIFF reader (see above for which files go where).
std::unique_ptr<TInputReader> MakeTiffReader(int pageWidth, bool fine);

}  // namespace orv
