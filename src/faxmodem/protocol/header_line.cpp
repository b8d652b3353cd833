/*
 * Expands "$" macros in a page header line, picks the page number the header shows, formats the
 * local date and time, and turns a text line into coded scan lines. Rendering first prepares the
 * drawer with the whole text. It then draws one raster row at a time, each cleared to the page
 * width, and codes every row into its own byte vector.
 */
#include "faxmodem/protocol/header_line.h"

#include <cctype>

#include "faximage/fax_font.h"
#include "faximage/raster.h"
#include "faximage/readers/text_reader.h"
#include "faximage/t4_coder.h"

namespace orv {

std::string ExpandHeaderLine(std::string_view line, const THeaderMacroValues& v) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A '$' at the end of the line, or one followed by anything but a letter, is copied as it is,
    // so "$5" and a trailing "$" stay in the output.
    if (c != '$' || i + 1 >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i + 1]))) {
      out.push_back(c);
      continue;
    }
    // The ++i consumes the letter so it is not copied as well; an unknown letter such as "$x" adds
    // nothing at all.
    switch (std::toupper(static_cast<unsigned char>(line[++i]))) {
      case 'D': out += v.Date; break;
      case 'T': out += v.Time; break;
      case 'I': out += v.StationId; break;
      case 'F': out += v.Sender; break;
      case 'R': out += v.Recipient; break;
      case 'S': out += v.Title; break;
      case 'N': out += std::to_string(v.TotalPages); break;
      case 'P': out += std::to_string(v.PageNumber); break;
      default: break;
    }
  }
  return out;
}

int HeaderPageNumber(bool coverSent, bool sendingCover, int currentPage) {
  if (!coverSent) return currentPage;
  // Example: with a cover sent, the document's page 2 shows as 3, since the cover counted as page
  // 1.
  return sendingCover ? 1 : currentPage + 1;
}

namespace {
std::string FormatLocal(std::time_t now, const char* format) {
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  // strftime returns 0 when the text would not fit in 64 bytes, so the result is then empty.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}
}  // namespace

std::string LocaleShortDate(std::time_t now) { return FormatLocal(now, "%x"); }
std::string LocaleTime(std::time_t now) { return FormatLocal(now, "%X"); }

std::vector<std::vector<uint8_t>> RenderTextLine(std::string_view text, bool fine, bool wide) {
  // The font is loaded for fine or normal resolution, and the drawer is made for the same width
  // the rows are coded at.
  TBitmapFontDrawer drawer(LoadBuiltInFont(TFaxFont::ffStandard, fine), wide ? kFaxWidthWide : kFaxWidthNormal, 0);
  std::vector<std::vector<uint8_t>> lines;
  RenderTextLine(drawer, text, wide, lines);
  return lines;
}

int RenderTextLine(TTextDrawer& drawer, std::string_view text, bool wide, std::vector<std::vector<uint8_t>>& lines) {
  lines.clear();
  // On a Prepare error `lines` stays empty, because it was cleared first.
  const int rc = drawer.Prepare(std::string(text));
  if (rc != 0) return rc;
  TCodeLineOptions options;
  options.width = wide ? kFaxWidthWide : kFaxWidthNormal;
  TRasterLine raster;
  uint8_t coded[kMaxCodedLineBytes];
  // Rows run from 1 through Rows() inclusive.
  for (int row = 1; row <= drawer.Rows(); ++row) {
    // Clearing before each row keeps bits of the previous row from showing in the next.
    raster.Clear(LineBytes(options.width));
    drawer.DrawRow(row, raster);
    const size_t n = CodeRasterLine(std::span<const uint8_t>(raster.Data, static_cast<size_t>(raster.Length)),
                                    options, coded);
    lines.emplace_back(coded, coded + n);
  }
  return 0;
}

}  // namespace orv
