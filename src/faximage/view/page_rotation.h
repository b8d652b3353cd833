// File: faximage/view/page_rotation.h
//
// Turning a page bitmap by quarter turns clockwise, as the fax viewer does.
//
// A quarter turn clockwise makes the top row the rightmost column; three
// quarter turns make it the leftmost column; a half turn reverses the rows
// and the pixels in each row. For a quarter (or three-quarter) turn the new
// height is the old row length, the old width rounded up to a multiple of
// 16 pixels, and the new width is the old height; the rows that come from
// beyond the old width are white.
#pragma once

#include "faximage/raster.h"

namespace orv {

// Which bit value means white in a bitmap: 1 in the convention windows use
// (the viewer's pages), 0 in the fax convention.
enum class TWhiteBit { Zero, One };

// The old width rounded up to a multiple of 16 pixels.
constexpr int RotatedRowLength(int width) { return (width + 15) / 16 * 16; }

// Turns `page` by `quarters` (taken mod 4) quarter turns clockwise into
// `out`: 0, or -8 when memory ran out (out is then left empty).
int RotatePage(const TRasterBitmap& page, int quarters, TWhiteBit white, TRasterBitmap& out);

}  // namespace orv
