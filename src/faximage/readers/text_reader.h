// File: faximage/readers/text_reader.h
//
// Text input for the converter: a text file becomes pages of raster lines.
//
//  - A form feed ends the page: text before it goes on the current page, text
//    after it starts the next one. Empty pieces around a form feed add no
//    line, so a line holding only a form feed adds nothing to either page.
//  - Tabs become spaces up to the next multiple of the tab stop.
//  - With the bitmap fonts a line is cut to the characters that fit between
//    the left margin and the page width (84 for the standard font).
//  - After LinesPerPage text lines (0: no limit) the page ends and the line
//    that did not fit starts the next page.
//  - Every page has at least one line: an empty file is one page with one
//    blank raster line.
//  - Files in UTF-8 are read as such; other files as Windows-1252. Characters
//    outside Windows-1252 are drawn as '?'.
//
// How a text line becomes raster lines is a TTextDrawer: the built-in bitmap
// fonts, or (for enhanced text) a rasteriser of a real font that the user
// interface layer supplies.
#pragma once

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "faximage/fax_font.h"
#include "faximage/readers/input_reader.h"

namespace orv {

class TTextDrawer {
 public:
  virtual ~TTextDrawer() = default;
  // Prepares a text line; 0 or a negative code.
  virtual int Prepare(const std::string& text) = 0;
  // Raster lines the prepared text line takes.
  virtual int Rows() const = 0;
  // Draws raster line `row` (1-based) of the prepared text line.
  virtual void DrawRow(int row, TRasterLine& line) = 0;
  // Characters a text line keeps (0: not cut, the drawing clips).
  virtual int MaxChars() const { return 0; }
};

// Draws with a built-in bitmap font.
class TBitmapFontDrawer : public TTextDrawer {
 public:
  TBitmapFontDrawer(TBitmapFont font, int width, int leftMargin);
  int Prepare(const std::string& text) override;
  int Rows() const override { return font_.LinesPerTextLine(); }
  void DrawRow(int row, TRasterLine& line) override;
  int MaxChars() const override { return maxChars_; }

 private:
  TBitmapFont font_;
  int maxChars_;
  std::string text_;
};

// Renders one line of text with a real font into a monochrome bitmap
// (1 = black, rows of ceil(width / 8) bytes). Supplied by the user interface.
class TTextLineRasteriser {
 public:
  virtual ~TTextLineRasteriser() = default;
  // Height in pixels of a text line ("Wy") at the current font.
  virtual int LineHeight() const = 0;
  virtual void Render(const std::string& utf8Text, int width, std::vector<uint8_t>& bits) = 0;
};

// Draws with a real font: each text line is rendered on a bitmap as wide as
// the page less the left margin. At normal resolution the rendering is done
// at half width and each pixel doubled, since a normal-resolution fax pixel
// is twice as tall as it is wide.
class TEnhancedFontDrawer : public TTextDrawer {
 public:
  static constexpr int kMaxBitmapBytes = 65536;
  TEnhancedFontDrawer(TTextLineRasteriser& rasteriser, int width, int leftMargin, bool fine);
  int Prepare(const std::string& text) override;
  int Rows() const override { return rows_; }
  void DrawRow(int row, TRasterLine& line) override;

 private:
  TTextLineRasteriser& rasteriser_;
  int width_, bitmapWidth_;
  bool fine_;
  int rows_ = 0;
  std::vector<uint8_t> bits_;
};

// A TEnhancedFontDrawer that owns its rasteriser.
std::unique_ptr<TTextDrawer> MakeEnhancedFontDrawer(std::unique_ptr<TTextLineRasteriser> rasteriser, int width,
                                                   int leftMargin, bool fine);

class TTextReader : public TInputReader {
 public:
  TTextReader(std::unique_ptr<TTextDrawer> drawer, int linesPerPage, int tabStop);
  int Open(const std::string& fileName) override;
  int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) override;
  void Close() override;
  int64_t BytesToConvert() const override { return fileSize_; }
  int64_t BytesConverted() const override { return bytesRead_; }

 private:
  struct Token {
    bool pageBreak = false;
    std::string text;
  };
  bool FillTokens();
  bool MoreToCome();
  std::string ExpandTabs(const std::string& text) const;

  std::unique_ptr<TTextDrawer> drawer_;
  int linesPerPage_, tabStop_;
  std::ifstream file_;
  int64_t fileSize_ = 0, bytesRead_ = 0;
  std::deque<Token> tokens_;
  int linesOnPage_ = 0;
  int row_ = 0, rows_ = 0;  // raster line within the text line being drawn
};

// Converts a line to Windows-1252 bytes: valid UTF-8 is decoded (characters
// outside the code page become '?'); anything else is taken as it is.
std::string ToWindows1252(const std::string& line);

}  // namespace orv
