/*
 * Turns a text file into raster lines for the converter. TTextReader splits each file line into
 * tokens (text pieces, plus page breaks from form feeds), expands tabs and gives each piece to a
 * TTextDrawer. It then hands out that drawer's raster rows one per ReadLine call, counting text
 * lines per page to break pages and to give an empty page one blank line. TBitmapFontDrawer cuts
 * text to what fits and draws it with a built-in font. TEnhancedFontDrawer renders through a
 * supplied rasteriser into a bitmap, then copies or widens its rows. On a drawer, Prepare must
 * come before DrawRow, and rows run from 1 to Rows().
 */
#include "faximage/readers/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/text_encoding.h"

namespace orv {

// ---------------------------------------------------------------- encoding

std::string ToWindows1252(const std::string& line) {
  // A line that is not valid UTF-8 is returned byte for byte, taken as Windows-1252 already.
  const auto codePoints = DecodeUtf8(line);
  if (!codePoints) return line;
  std::string out;
  out.reserve(codePoints->size());
  for (char32_t cp : *codePoints) out += static_cast<char>(Cp1252FromCodePoint(cp).value_or('?'));
  return out;
}

// ---------------------------------------------------------------- drawers

TBitmapFontDrawer::TBitmapFontDrawer(TBitmapFont font, int width, int leftMargin)
    : font_(font), maxChars_(std::max(0, width / font.Advance - leftMargin / font.Advance)) {}

int TBitmapFontDrawer::Prepare(const std::string& text) {
  // A count past the end of the text keeps the whole text.
  text_ = text.substr(0, static_cast<size_t>(maxChars_));
  return 0;
}

void TBitmapFontDrawer::DrawRow(int row, TRasterLine& line) {
  line.Length = DrawTextRow(font_, text_, row, line.Data, kRasterLineBytes);
}

TEnhancedFontDrawer::TEnhancedFontDrawer(TTextLineRasteriser& rasteriser, int width,
                                         int leftMargin, bool fine)
    : rasteriser_(rasteriser),
      width_(width),
      bitmapWidth_(std::max(8, width - leftMargin)),
      fine_(fine) {}

int TEnhancedFontDrawer::Prepare(const std::string& text) {
  // std::max gives a rasteriser that reports height 0 one row, so DrawRow(1) still has a row to
  // read.
  rows_ = std::max(1, rasteriser_.LineHeight());
  const size_t stride = static_cast<size_t>((bitmapWidth_ + 7) / 8);
  // For example, a 1728-pixel bitmap has a stride of 216 bytes, so lines up to 303 rows tall fit:
  // 216 x 303 = 65448.
  if (stride * static_cast<size_t>(rows_) > kMaxBitmapBytes) return ecEnhFontTooBig;
  bits_.assign(stride * static_cast<size_t>(rows_), 0);
  // The text is Windows-1252 at this point (see ToWindows1252), so it is turned back into UTF-8
  // for the rasteriser.
  rasteriser_.Render(Cp1252ToUtf8(text, U'?'), bitmapWidth_, bits_);
  // Render gets the buffer by reference. Resizing it afterwards restores rows_ full rows whatever
  // length Render left, so DrawRow's reads stay in bounds.
  bits_.resize(stride * static_cast<size_t>(rows_), 0);
  return 0;
}

void TEnhancedFontDrawer::DrawRow(int row, TRasterLine& line) {
  const size_t stride = static_cast<size_t>((bitmapWidth_ + 7) / 8);
  // row is 1-based, so bitmap row row - 1 is read.
  const uint8_t* src = bits_.data() + stride * static_cast<size_t>(row - 1);
  // The line is cleared first, so bytes past the bitmap's stride stay white.
  line.Length = width_ / 8;
  std::memset(line.Data, 0, static_cast<size_t>(line.Length));
  if (fine_) {
    std::memcpy(line.Data, src, std::min<size_t>(stride, static_cast<size_t>(line.Length)));
    return;
  }
  // Normal resolution: the first half of the row, each pixel doubled.
  const int pixels = std::min(bitmapWidth_ / 2, line.Length * 4);
  for (int x = 0; x < pixels; ++x)
    if (src[x / 8] & (0x80 >> (x % 8))) {
      line.Data[(2 * x) / 8] |= uint8_t(0x80 >> ((2 * x) % 8));
      line.Data[(2 * x + 1) / 8] |= uint8_t(0x80 >> ((2 * x + 1) % 8));
    }
}

namespace {
// The drawer keeps a reference to its rasteriser; this one owns it too.
struct TOwningEnhancedFontDrawer : TEnhancedFontDrawer {
  TOwningEnhancedFontDrawer(std::unique_ptr<TTextLineRasteriser> r, int width, int leftMargin, bool fine)
      : TEnhancedFontDrawer(*r, width, leftMargin, fine), owned(std::move(r)) {}
  std::unique_ptr<TTextLineRasteriser> owned;
};
}  // namespace

std::unique_ptr<TTextDrawer> MakeEnhancedFontDrawer(std::unique_ptr<TTextLineRasteriser> rasteriser, int width,
                                                   int leftMargin, bool fine) {
  // A null rasteriser gives a null drawer.
  if (!rasteriser) return nullptr;
  return std::make_unique<TOwningEnhancedFontDrawer>(std::move(rasteriser), width, leftMargin, fine);
}

// ---------------------------------------------------------------- reader

TTextReader::TTextReader(std::unique_ptr<TTextDrawer> drawer, int linesPerPage, int tabStop)
    : drawer_(std::move(drawer)), linesPerPage_(linesPerPage), tabStop_(tabStop > 0 ? tabStop : 4) {}

int TTextReader::Open(const std::string& fileName) {
  file_.open(fileName, std::ios::binary);
  // errno is used when opening the file set it; otherwise -ENOENT is returned.
  if (!file_) return errno ? -errno : -ENOENT;
  std::error_code ec;
  // On failure file_size returns uintmax_t(-1), which this cast turns into -1.
  fileSize_ = static_cast<int64_t>(std::filesystem::file_size(fileName, ec));
  bytesRead_ = 0;
  tokens_.clear();
  linesOnPage_ = row_ = rows_ = 0;
  return 0;
}

void TTextReader::Close() { file_.close(); }

std::string TTextReader::ExpandTabs(const std::string& text) const {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      // Fills to the next multiple of the stop. With a stop of 4, a tab at column 5 adds 3 spaces
      // and one at column 8 adds 4.
      out.append(static_cast<size_t>(tabStop_ - static_cast<int>(out.size()) % tabStop_), ' ');
    } else {
      out += c;
    }
  }
  return out;
}

// Reads the next line of the file into tokens; false at the end of the file.
bool TTextReader::FillTokens() {
  std::string line;
  if (!std::getline(file_, line)) return false;
  // The + 1 counts the newline that getline consumed.
  bytesRead_ += static_cast<int64_t>(line.size()) + 1;
  // Drops the carriage return of a CRLF line ending.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line = ToWindows1252(line);
  size_t ff = line.find('\f');
  if (ff == std::string::npos) {
    // A line without a form feed, even an empty one, becomes one text token, so blank lines still
    // take space on the page.
    tokens_.push_back({false, line});
    return true;
  }
  size_t start = 0;
  // Example: "a\f\fb" gives a, break, break, b. The empty piece between the two form feeds adds no
  // text token.
  for (; ff != std::string::npos; start = ff + 1, ff = line.find('\f', start)) {
    if (ff > start) tokens_.push_back({false, line.substr(start, ff - start)});
    tokens_.push_back({true, {}});
  }
  if (start < line.size()) tokens_.push_back({false, line.substr(start)});
  return true;
}

bool TTextReader::MoreToCome() {
  // Used after a page break: a form feed at the very end of the file ends the page without
  // announcing another.
  return !tokens_.empty() || file_.peek() != std::char_traits<char>::eof();
}

int TTextReader::ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) {
  endOfPage = morePages = false;
  line.Length = 0;
  // The rows of the prepared text line go out one per call before the next token is looked at.
  if (row_ < rows_) {
    drawer_->DrawRow(++row_, line);
    return 0;
  }
  if (tokens_.empty() && !FillTokens()) {
    // End of the file: a page without lines gets one blank line first.
    if (linesOnPage_ == 0) {
      linesOnPage_ = 1;
      return 0;
    }
    endOfPage = true;
    return 0;
  }
  Token& token = tokens_.front();
  if (token.pageBreak) {
    // The token stays queued, so the page first gets a blank line and the following call ends the
    // page. "\f" alone in a file thus gives one page with one blank line.
    if (linesOnPage_ == 0) {  // every page has at least one line
      linesOnPage_ = 1;
      return 0;
    }
    tokens_.pop_front();
    linesOnPage_ = 0;
    endOfPage = true;
    morePages = MoreToCome();
    return 0;
  }
  // The token is not popped, so the line that did not fit is drawn first on the next page. For
  // example, with linesPerPage 3, the fourth line's read ends the page and the next read draws
  // that line.
  if (linesPerPage_ > 0 && linesOnPage_ >= linesPerPage_) {
    linesOnPage_ = 0;  // this line starts the next page
    endOfPage = morePages = true;
    return 0;
  }
  std::string text = ExpandTabs(token.text);
  tokens_.pop_front();
  // A failing Prepare, such as ecEnhFontTooBig, is passed up unchanged.
  if (int rc = drawer_->Prepare(text); rc < 0) return rc;
  ++linesOnPage_;
  rows_ = drawer_->Rows();
  row_ = 0;
  // Row 1 is drawn in this call; rows 2 to Rows() come from the branch at the top.
  drawer_->DrawRow(++row_, line);
  return 0;
}

}  // namespace orv
