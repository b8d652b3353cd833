// File: faximage/readers/grey_page.h
//
// Grey pages on their way to black and white: what the document readers
// (photos, PDF and PostScript pages) produce before a page becomes fax
// pixels. A grey page is 8 bits a pixel, 0 = black, 255 = white.
//
// Making a page black and white decides per block of kToneBlock x kToneBlock
// pixels between two methods, so that text and pictures on one page both
// stay legible:
//  - text and line art by a threshold (kTextThreshold: anti-aliased glyph
//    edges count as black a little early, which keeps small type whole);
//  - pictures by Floyd-Steinberg error diffusion, which keeps their tones.
// A block is a picture when at least a quarter of its pixels are smooth
// mid-tones: a mid-grey pixel whose four neighbours are mid-grey too. The
// grey edge pixels of anti-aliased text and lines always touch black or white
// on one side, so type does not count; photographs and shaded areas do. The
// diffusion carries its error only between picture pixels, so it never
// speckles the text beside a picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "faximage/readers/bitmap_readers.h"

namespace orv {

struct TGreyPage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // row after row, Width bytes each

  void Resize(int width, int height, uint8_t fill = 255);
  uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
  const uint8_t* Row(int y) const {
    return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width);
  }
};

inline constexpr int kToneBlock = 16;
inline constexpr int kTextThreshold = 160;  // grey levels below are black in text blocks

// How each block of a page was made black and white (row after row of
// blocks, ceil(Width / kToneBlock) a row).
enum class TToneMethod : uint8_t { Threshold, Dither };
struct TToneMap {
  int Columns = 0;
  int Rows = 0;
  std::vector<TToneMethod> Blocks;
  TToneMethod At(int column, int row) const {
    return Blocks[static_cast<size_t>(row) * static_cast<size_t>(Columns) + static_cast<size_t>(column)];
  }
};

// Black and white by the per-block choice above; the map, when asked for,
// says which blocks were dithered.
TMonoPage GreyToMono(const TGreyPage& page, TToneMap* map = nullptr);

// The page scaled to width x height, each result pixel the average of the
// source pixels it covers (for scaling down; scaling up repeats pixels).
TGreyPage ScaleGreyPage(const TGreyPage& page, int width, int height);

// Fits a page to the fax line: a page wider than pageWidth is scaled down
// to it, its height by the same factor times rowScale; otherwise only the
// rows are scaled by rowScale (1 when the page's rows already match the fax
// resolution).
TGreyPage FitGreyPage(TGreyPage page, int pageWidth, double rowScale = 1.0);

// The page centred on a white page pageWidth pixels wide (a page as wide or
// wider is returned as it is).
TGreyPage CentreGreyPage(TGreyPage page, int pageWidth);

// The largest grey page the readers accept, in pixels.
inline constexpr uint64_t kMaxGreyPixels = 100'000'000;

// Reads one raw grey portable graymap ("P5", maxval 1..255) from bytes;
// netpbm's and Ghostscript's pgmraw output. 0, or -8002 for anything else
// (other formats, 16-bit samples, a page above kMaxGreyPixels, cut short).
int ParsePgm(std::span<const uint8_t> bytes, TGreyPage& page);

}  // namespace orv
