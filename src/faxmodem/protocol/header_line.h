// File: faxmodem/protocol/header_line.h
//
// The page header line: macro expansion ("$" + a letter, case-insensitive:
// D date, T time, I station id, F sender, R recipient, S title, N total
// pages, P page number; any other letter gives nothing) and rendering of a
// text line into coded scan lines, with the built-in fax font or a drawer.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TTextDrawer;

struct THeaderMacroValues {
  std::string Date, Time, StationId, Sender, Recipient, Title;
  int TotalPages = 0;
  int PageNumber = 0;
};

std::string ExpandHeaderLine(std::string_view line, const THeaderMacroValues& values);
// The $P value: without a cover the current page; while the cover is sent 1;
// after it the current page + 1.
int HeaderPageNumber(bool coverSent, bool sendingCover, int currentPage);
// Locale short date ("%x") and time ("%X") of `now`.
std::string LocaleShortDate(std::time_t now);
std::string LocaleTime(std::time_t now);

// Each coded scan line of `text` drawn with the built-in standard font.
std::vector<std::vector<uint8_t>> RenderTextLine(std::string_view text, bool fine, bool wide);
// Each coded scan line of `text` drawn by `drawer` (made for the page's
// width) into `lines`; 0 or the drawer's error.
int RenderTextLine(TTextDrawer& drawer, std::string_view text, bool wide, std::vector<std::vector<uint8_t>>& lines);

}  // namespace orv
