#include "faxmodem/protocol/header_line.h"

#include <cctype>

#include "faximage/fax_font.h"
#include "faximage/raster.h"
#include "faximage/t4_coder.h"

namespace orv {

std::string ExpandHeaderLine(std::string_view line, const THeaderMacroValues& v) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c != '$' || i + 1 >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i + 1]))) {
      out.push_back(c);
      continue;
    }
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
  return sendingCover ? 1 : currentPage + 1;
}

namespace {
std::string FormatLocal(std::time_t now, const char* format) {
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}
}  // namespace

std::string LocaleShortDate(std::time_t now) { return FormatLocal(now, "%x"); }
std::string LocaleTime(std::time_t now) { return FormatLocal(now, "%X"); }

std::vector<std::vector<uint8_t>> RenderTextLine(std::string_view text, bool fine, bool wide) {
  const TBitmapFont font = LoadBuiltInFont(TFaxFont::ffStandard, fine);
  const int width = wide ? kFaxWidthWide : kFaxWidthNormal;
  const int lineBytes = LineBytes(width);
  std::vector<std::vector<uint8_t>> lines;
  std::vector<uint8_t> raster(static_cast<size_t>(lineBytes));
  uint8_t coded[kMaxCodedLineBytes];
  TCodeLineOptions options;
  options.width = width;
  for (int row = 1; row <= font.LinesPerTextLine(); ++row) {
    std::fill(raster.begin(), raster.end(), 0);
    DrawTextRow(font, text, row, raster.data(), lineBytes);
    const size_t n = CodeRasterLine(raster, options, coded);
    lines.emplace_back(coded, coded + n);
  }
  return lines;
}

}  // namespace orv
