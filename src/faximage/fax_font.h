// File: faximage/fax_font.h
//
// The built-in bitmap fax fonts and the drawing of one glyph row of a text
// into a raster line. Characters are bytes of code page Windows-1252; they
// are packed at the font's advance from the first bit of the line, with no
// gap. At fine resolution each glyph row is used twice.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

enum class TFaxFont { ffStandard, ffSmall };

struct TBitmapFont {
  const uint8_t* Glyphs = nullptr;  // 256 glyphs of Rows x BytesPerRow bytes
  int Rows = 0;                     // glyph rows stored
  int BytesPerRow = 0;
  int Advance = 0;                  // pixels a character
  bool Fine = false;                // each stored row is drawn twice

  // Raster lines a text line takes: Rows, doubled at fine resolution.
  int LinesPerTextLine() const { return Fine ? Rows * 2 : Rows; }
};

// The built-in font of the given type, for normal or fine resolution.
TBitmapFont LoadBuiltInFont(TFaxFont type, bool fine);

// Draws raster line `row` (1-based, up to LinesPerTextLine()) of `text` into
// `line`, which must hold `lineBytes` bytes; characters that do not fit are
// cut. Returns the bytes used: ceil(characters x advance / 8).
int DrawTextRow(const TBitmapFont& font, std::string_view text, int row, uint8_t* line,
                int lineBytes);

}  // namespace orv
