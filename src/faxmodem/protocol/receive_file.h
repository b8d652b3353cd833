// File: faxmodem/protocol/receive_file.h
//
// TReceiveFile: the OFA file a fax is received into. Unlike a file written
// in one go, a received file must stay consistent while the call runs and
// after it fails: both headers are rewritten at every page end, a page that
// turns out bad is cut off again (the file is truncated back to where that
// page began), and closing a file with a page still open drops that page.
// So whatever ends a call, the file on disk holds exactly the pages its
// header counts.
//
// Page data is raw coded data without line records: MH as it came from the
// line, or MH the receive engine re-coded from two-dimensional data; bytes
// go through a write buffer. Errors are negated system error numbers.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "faximage/ofa_file.h"

namespace orv {

class TReceiveFile {
 public:
  TReceiveFile() = default;
  TReceiveFile(const TReceiveFile&) = delete;
  TReceiveFile& operator=(const TReceiveFile&) = delete;
  ~TReceiveFile() { Close(); }

  // Creates `path` with a file header holding the creation stamp of `now`,
  // `remoteId` (padded to 20 characters), page count 0 and first page 64.
  int Create(const std::string& path, std::string_view remoteId, std::time_t now = std::time(nullptr));
  // Writes a page header of zeros with the resolution and width flags.
  int BeginPage(bool fine, bool wide);
  // Page data (already DLE-decoded), through the write buffer.
  int WriteData(std::span<const uint8_t> bytes);
  // Page count +1; the page's length into its header, the count into the
  // file header.
  int EndPage();
  // Drops the page in progress: the file is cut back to its start.
  int DiscardPage();
  // Drops an unfinished page and closes. Harmless when nothing is open.
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool InPage() const { return inPage_; }
  int PageCount() const { return header_.pageCount; }
  int64_t PageBytes() const { return inPage_ ? position_ + static_cast<int64_t>(buffer_.size()) - dataStart_ : 0; }
  const std::string& Path() const { return path_; }

 private:
  int Flush();
  int WriteAt(int64_t offset, std::span<const uint8_t> bytes);
  int Fail(int code);

  int fd_ = -1;
  std::string path_;
  TOfaFileHeader header_;
  TOfaPageHeader page_;
  std::vector<uint8_t> buffer_;
  int64_t position_ = 0;   // file offset where the buffer's bytes go
  int64_t pageStart_ = 0;  // offset of the open page's header
  int64_t dataStart_ = 0;  // offset of the open page's data
  bool inPage_ = false;
};

}  // namespace orv
