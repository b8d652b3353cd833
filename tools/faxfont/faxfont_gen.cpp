// faxfont-gen: rasterises a monospaced TrueType font into the built-in fax
// font resource and writes it as a C++ source file.
//
// Resource layout (16384 bytes), glyphs indexed by Windows-1252 byte value:
//   offset    size   font        rows  bytes/row  advance
//   0         4096   ffSmall       8       2         12
//   4096     12288   ffStandard   16       3         20
// Each glyph row is stored left pixel first, most significant bit first,
// 1 = black; only the first `advance` bits of a row are used.
//
// Fax pixels are not square: a standard-resolution fax has 204 pixels per
// inch across and 98 lines per inch down, so glyphs are rendered with those
// two resolutions and come out with the right shape on paper. Anti-aliased
// coverage is thresholded, slightly below half, which keeps thin strokes.
//
// Usage: faxfont-gen REGULAR.ttf BOLD.ttf OUTPUT.cpp [OUTPUT.pbm]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kResourceSize = 16384;

struct FontCell {
  int offset, rows, bytesPerRow, advance;
};
constexpr FontCell kSmall{0, 8, 2, 12};
constexpr FontCell kStandard{4096, 16, 3, 20};

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 where undefined.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t CodePointOf(int byte) {
  if (byte < 0x20 || byte == 0x7F) return 0;  // control characters stay blank
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return static_cast<char32_t>(byte);  // ASCII and Latin-1 coincide
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "faxfont-gen: %s\n", what.c_str());
  return false;
}

// Picks the largest size (in 1/64 points) whose line height fits the rows
// and whose advance fits the cell.
FT_F26Dot6 FitSize(FT_Face face, const FontCell& cell) {
  FT_F26Dot6 best = 64;
  for (FT_F26Dot6 size = 64; size < 64 * 40; size += 8) {
    if (FT_Set_Char_Size(face, 0, size, 204, 98)) break;
    const long height = (face->size->metrics.ascender - face->size->metrics.descender) >> 6;
    FT_Load_Char(face, 'M', FT_LOAD_DEFAULT);
    const long advance = face->glyph->advance.x >> 6;
    if (height > cell.rows || advance > cell.advance - 1) break;
    best = size;
  }
  return best;
}

bool RenderFont(FT_Face face, const FontCell& cell, std::vector<unsigned char>& resource) {
  FT_Set_Char_Size(face, 0, FitSize(face, cell), 204, 98);
  const long ascender = face->size->metrics.ascender >> 6;
  const long height = (face->size->metrics.ascender - face->size->metrics.descender) >> 6;
  const long topPad = (cell.rows - height) / 2;
  FT_Load_Char(face, 'M', FT_LOAD_DEFAULT);
  const long leftPad = (cell.advance - (face->glyph->advance.x >> 6)) / 2;
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t cp = CodePointOf(ch);
    if (cp == 0 || FT_Get_Char_Index(face, cp) == 0) continue;
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
      return Fail("cannot render character " + std::to_string(ch));
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int glyphBase = cell.offset + ch * cell.rows * cell.bytesPerRow;
    for (unsigned y = 0; y < bm.rows; ++y) {
      const long row = topPad + ascender - face->glyph->bitmap_top + static_cast<long>(y);
      if (row < 0 || row >= cell.rows) continue;
      for (unsigned x = 0; x < bm.width; ++x) {
        const long col = leftPad + face->glyph->bitmap_left + static_cast<long>(x);
        if (col < 0 || col >= cell.advance) continue;
        if (bm.buffer[y * static_cast<unsigned>(bm.pitch) + x] < 110) continue;
        resource[static_cast<size_t>(glyphBase + row * cell.bytesPerRow + col / 8)] |=
            static_cast<unsigned char>(0x80 >> (col % 8));
      }
    }
  }
  return true;
}

// A preview of both fonts (16 characters a row) as a PBM picture, with each
// row doubled so it looks as it will on paper.
void WritePreview(const std::vector<unsigned char>& resource, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const int width = 16 * kStandard.advance;
  const int height = 16 * (kSmall.rows + kStandard.rows) * 2;
  out << "P1\n" << width << " " << height << "\n";
  for (const FontCell& cell : {kSmall, kStandard}) {
    for (int line = 0; line < 16; ++line)
      for (int r = 0; r < cell.rows * 2; ++r) {
        for (int x = 0; x < width; ++x) {
          const int ch = line * 16 + x / kStandard.advance, col = x % kStandard.advance;
          bool black = false;
          if (col < cell.advance) {
            const size_t at = static_cast<size_t>(cell.offset + ch * cell.rows * cell.bytesPerRow +
                                                  (r / 2) * cell.bytesPerRow + col / 8);
            black = resource[at] & (0x80 >> (col % 8));
          }
          out << (black ? '1' : '0');
        }
        out << "\n";
      }
  }
}

bool WriteSource(const std::vector<unsigned char>& resource, const std::string& path) {
  std::ofstream out(path);
  out << "// Generated by tools/faxfont/faxfont_gen.cpp from DejaVu Sans Mono. Do not edit.\n"
         "#include \"fax_font_resource.h\"\n\n"
         "namespace orv {\n\nconst unsigned char kFaxFontResource[kFaxFontResourceSize] = {\n";
  for (size_t i = 0; i < resource.size(); ++i)
    out << static_cast<int>(resource[i]) << (i % 24 == 23 ? ",\n" : ",");
  out << "};\n\n}  // namespace orv\n";
  return static_cast<bool>(out) || Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: faxfont-gen REGULAR.ttf BOLD.ttf OUTPUT.cpp [PREVIEW.pbm]\n");
    return 2;
  }
  FT_Library library;
  FT_Face regular, bold;
  if (FT_Init_FreeType(&library)) return Fail("cannot start FreeType"), 1;
  if (FT_New_Face(library, argv[1], 0, &regular)) return Fail(std::string("cannot load ") + argv[1]), 1;
  if (FT_New_Face(library, argv[2], 0, &bold)) return Fail(std::string("cannot load ") + argv[2]), 1;
  std::vector<unsigned char> resource(kResourceSize, 0);
  // The small font has only 8 rows: the bold face keeps its strokes visible.
  if (!RenderFont(bold, kSmall, resource) || !RenderFont(regular, kStandard, resource)) return 1;
  if (argc > 4) WritePreview(resource, argv[4]);
  if (!WriteSource(resource, argv[3])) return 1;
  FT_Done_Face(regular);
  FT_Done_Face(bold);
  FT_Done_FreeType(library);
  return 0;
}
