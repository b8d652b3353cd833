// File: fax_font_resource.h
//
// The built-in fax font: two bitmap fonts of 256 glyphs (Windows-1252),
// generated at build time from DejaVu Sans Mono.
//   offset    size   font        rows  bytes/row  advance (pixels)
//   0         4096   ffSmall       8       2         12
//   4096     12288   ffStandard   16       3         20
// Glyph rows are stored left pixel first, most significant bit first,
// 1 = black; only the first `advance` bits of a row are used.
#pragma once

namespace orv {

inline constexpr int kFaxFontResourceSize = 16384;
extern const unsigned char kFaxFontResource[kFaxFontResourceSize];

}  // namespace orv
