/*
 * Builds the two built-in bitmap fonts as views into one glyph resource, and draws one raster line
 * of a text by copying each character's glyph bits side by side into a packed line buffer.
 */
#include "faximage/fax_font.h"

#include <algorithm>

#include "fax_font_resource.h"

namespace orv {

TBitmapFont LoadBuiltInFont(TFaxFont type, bool fine) {
  TBitmapFont font;
  if (type == TFaxFont::ffSmall) {
    // Fields in order are glyphs, rows, bytes per row, advance and fine: the small font has 8 rows
    // of 2 bytes and a 12-pixel advance.
    font = {kFaxFontResource, 8, 2, 12, fine};
  } else {
    // The standard font's glyphs start 4096 bytes into the resource, the size of 256 small glyphs
    // of 8 rows by 2 bytes.
    font = {kFaxFontResource + 4096, 16, 3, 20, fine};
  }
  return font;
}

int DrawTextRow(const TBitmapFont& font, std::string_view text, int row, uint8_t* line,
                int lineBytes) {
  if (row < 1 || row > font.LinesPerTextLine()) return 0;
  // At fine resolution raster rows 3 and 4 both map to glyph row 1, so each stored row appears
  // twice.
  const int glyphRow = font.Fine ? (row - 1) / 2 : row - 1;
  // Characters that would run past the line are dropped whole: 216 bytes at a 20-pixel advance
  // hold 86 characters.
  const int maxChars = lineBytes * 8 / font.Advance;
  const int chars = std::min<int>(static_cast<int>(text.size()), maxChars);
  int bit = 0;
  for (int c = 0; c < chars; ++c) {
    const uint8_t ch = static_cast<uint8_t>(text[static_cast<size_t>(c)]);
    const uint8_t* glyph = font.Glyphs + (ch * font.Rows + glyphRow) * font.BytesPerRow;
    // Bits are only ORed in, so any bits already set in `line` stay.
    for (int x = 0; x < font.Advance; ++x, ++bit)
      if (glyph[x / 8] & (0x80 >> (x % 8))) line[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  }
  // Rounded up to whole bytes: 5 characters at 12 pixels are 60 bits, returned as 8 bytes.
  return (chars * font.Advance + 7) / 8;
}

}  // namespace orv
