// Test pages for the emulator tests: deterministic bitmaps, their T.4 coded
// form as a DTE sends it, OFA files of them, and decoding what arrived.
#pragma once

#include <string>
#include <vector>

#include "faximage/raster.h"
#include "emulator/hdlc.h"

namespace orv::emu::test {

// A 1728-pixel page with bars, a checkerboard and marks that depend on n.
TRasterBitmap MakePage(int n, int rows);
// The page as coded lines (EOL first on each) followed by RTC.
Bytes CodePage(const TRasterBitmap& page);
// Decodes coded page data; rows of 216 bytes.
TRasterBitmap DecodePage(const Bytes& coded);
// Writes an OFA file of line-record pages; false on error.
bool WriteOfa(const std::string& path, const std::vector<TRasterBitmap>& pages, bool fine);
// Reads every page of an OFA file.
std::vector<TRasterBitmap> ReadOfaPages(const std::string& path);
// Empty when equal, else what differs.
std::string ComparePages(const std::vector<TRasterBitmap>& got, const std::vector<TRasterBitmap>& want);

}  // namespace orv::emu::test
