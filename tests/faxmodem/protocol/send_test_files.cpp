/*
 * Writes OFA test files into a scratch folder made with mkdtemp, which is removed with all its
 * contents when the folder object is destroyed. Each page is either raw data written as it is, or
 * a synthetic raster coded row by row into line records. The black run length depends on the page
 * number and the row, so pages differ. The coded bytes of each page can be handed back in `coded`
 * so tests can compare them with what was read or sent.
 */
#include "send_test_files.h"

#include <stdlib.h>

#include "faximage/raster.h"
#include "faximage/t4_coder.h"

namespace orv::test {

TScratchFolder::TScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orv-send-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty, so Path then yields the bare name.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TScratchFolder::~TScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteTestOfa(const std::string& path, const std::vector<TTestPage>& pages, std::vector<std::string>* coded) {
  TOfaWriter writer;
  writer.Create(path);
  int pageNo = 0;
  for (const auto& page : pages) {
    ++pageNo;
    std::string data;
    if (!page.RawData.empty()) {
      writer.StartPage(page.Fine ? pfFine : 0);
      writer.WriteData(page.RawData);
      data.assign(page.RawData.begin(), page.RawData.end());
    } else {
      writer.StartPage(static_cast<uint16_t>((page.Fine ? pfFine : 0) | pfLineRecords));
      std::vector<uint8_t> raster(LineBytes(kFaxWidthNormal));
      uint8_t out[kMaxCodedLineBytes];
      for (int y = 0; y < page.Rows; ++y) {
        std::fill(raster.begin(), raster.end(), 0);
        // The row is filled with pageNo * 3 + y % 7 bytes of 0xF0. For example, page 2 gets 6 to
        // 12 such bytes, cycling every 7 rows.
        for (int x = 0; x < pageNo * 3 + y % 7; ++x) raster[static_cast<size_t>(x)] = 0xF0;
        const size_t n = CodeRasterLine(raster, TCodeLineOptions{}, out);
        writer.WriteLineRecord(std::span<const uint8_t>(out, n));
        data.append(reinterpret_cast<const char*>(out), n);
      }
      // The end-of-page code is appended only to the returned copy; it is not written through
      // WriteLineRecord.
      data.append(reinterpret_cast<const char*>(kT4EndOfPage), sizeof kT4EndOfPage);
    }
    writer.EndPage();
    if (coded) coded->push_back(data);
  }
  writer.Finish("TEST");
}

}  // namespace orv::test
