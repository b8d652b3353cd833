// File: faximage/readers/page_list_reader.h
//
// One reader for every input that comes as a list of pages decoded one at a
// time (rendered PDF and PostScript pages, a photo, rich-text pages): the
// source says how many pages there are and decodes page i when the converter
// reaches it, so a long document never sits in memory as a whole.
#pragma once

#include <memory>
#include <string>

#include "faximage/readers/bitmap_readers.h"

namespace orv {

class TPageSource {
 public:
  virtual ~TPageSource() = default;
  // Opens the document and sets the number of pages (at least 1): 0 or a
  // negative code.
  virtual int Open(const std::string& fileName, int& pageCount) = 0;
  // Decodes page `index` (0-based, asked for in order): 0 or a negative code.
  virtual int LoadPage(int index, TMonoPage& page) = 0;
  virtual void Close() {}
  // True when every page is a whole fax line wide and coded as it is.
  virtual bool FaxWidthPages() const { return false; }
  // True when the pixels are square (photos): see TInputReader.
  virtual bool SquarePixels() const { return false; }
};

std::unique_ptr<TInputReader> MakePageListReader(std::unique_ptr<TPageSource> source);

}  // namespace orv
