/*
 * Adapts a TPageSource, which decodes whole pages, to the one-raster-line-per-call TInputReader
 * interface. Open gets the page count from the source and loads page 0 at once. ReadLine copies
 * one row of the current page per call. The read after the last row reports the end of the page
 * and, when another page follows, loads that page before returning. Only one decoded page is held
 * at a time, since Load replaces page_. Progress counts each page as 1000 units.
 */
#include "faximage/readers/page_list_reader.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

class TPageListReader : public TInputReader {
 public:
  explicit TPageListReader(std::unique_ptr<TPageSource> source) : source_(std::move(source)) {}

  int Open(const std::string& fileName) override {
    pageCount_ = 0;
    if (int rc = source_->Open(fileName, pageCount_); rc < 0) return rc;
    if (pageCount_ < 1) return ecBadGraphicsFormat;
    index_ = 0;
    row_ = 0;
    // The first page now, so its width is known for the converter's geometry.
    return Load();
  }

  // The end-of-page read returns an empty line (Length 0), and the next page's first row comes on
  // the following call. For example, on a 3-row page reads 1 to 3 return rows 0 to 2, and read 4
  // reports endOfPage.
  int ReadLine(TRasterLine& line, bool& endOfPage, bool& morePages) override {
    endOfPage = row_ >= page_.Height;
    morePages = false;
    line.Length = 0;
    if (endOfPage) {
      morePages = index_ + 1 < pageCount_;
      if (morePages) {
        ++index_;
        row_ = 0;
        return Load();
      }
      return 0;
    }
    // A row longer than kRasterLineBytes (4096 bytes, 32768 pixels) is cut to that length.
    const int bytes = std::min(page_.BytesPerRow, kRasterLineBytes);
    std::memcpy(line.Data, page_.Row(row_), static_cast<size_t>(bytes));
    line.Length = bytes;
    ++row_;
    return 0;
  }

  void Close() override { source_->Close(); }
  int ImageWidth() const override { return page_.Width; }
  bool FaxWidthPages() const override { return source_->FaxWidthPages(); }
  bool SquarePixels() const override { return source_->SquarePixels(); }
  // Progress in thousandths of a page: the size of the pages to come is not
  // known before they are decoded.
  int64_t BytesToConvert() const override { return int64_t(pageCount_) * 1000; }
  int64_t BytesConverted() const override {
    // Example: on page index 1 of 4, at row 50 of 200, this gives 1000 + 250 = 1250 of 4000.
    return int64_t(index_) * 1000 + (page_.Height > 0 ? int64_t(row_) * 1000 / page_.Height : 0);
  }

 private:
  int Load() {
    page_ = TMonoPage();
    if (int rc = source_->LoadPage(index_, page_); rc < 0) return rc;
    // ReadLine copies rows without further checks, so this check makes sure Bits holds BytesPerRow
    // bytes for every row before any copy.
    if (page_.Width <= 0 || page_.Height <= 0 || page_.Bits.size() < size_t(page_.BytesPerRow) * size_t(page_.Height))
      return ecBadGraphicsFormat;
    return 0;
  }

  std::unique_ptr<TPageSource> source_;
  TMonoPage page_;
  int pageCount_ = 0;
  int index_ = 0;
  int row_ = 0;
};

}  // namespace

std::unique_ptr<TInputReader> MakePageListReader(std::unique_ptr<TPageSource> source) {
  return std::make_unique<TPageListReader>(std::move(source));
}

}  // namespace orv
