/*
 * Writes a received fax to disk as a file header followed by pages, each a page header and its
 * data. Create writes the file header. BeginPage, WriteData and EndPage then build each page
 * through one write buffer that is flushed at position_. EndPage rewrites the page header with its
 * length, then the file header with the new count. DiscardPage truncates the file back to
 * pageStart_, and any write failure goes through Fail.
 */
#include "faxmodem/protocol/receive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orv {

namespace {
constexpr size_t kWriteBufferSize = 8192;
}

// Leaves the object closed, so later page calls return -EBADF; the given code is returned
// unchanged.
int TReceiveFile::Fail(int code) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  inPage_ = false;
  buffer_.clear();
  return code;
}

// pwrite at an explicit offset never moves position_; a short write resumes where it stopped and
// EINTR retries.
int TReceiveFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int TReceiveFile::Flush() {
  if (buffer_.empty()) return 0;
  // On failure position_ is not advanced and the file is closed.
  if (int rc = WriteAt(position_, buffer_); rc < 0) return Fail(rc);
  position_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return 0;
}

int TReceiveFile::Create(const std::string& path, std::string_view remoteId, std::time_t now) {
  Close();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  fd_ = fd;
  path_ = path;
  header_ = {};
  std::tm local{};
  header_.dateTime = localtime_r(&now, &local) ? DosDateTime(local) : 0;
  header_.stationId = std::string(remoteId.substr(0, kOfaMaxStationId));
  header_.pageCount = 0;
  header_.firstPageOffset = kOfaFileHeaderSize;
  buffer_.clear();
  position_ = 0;
  if (int rc = WriteAt(0, header_.Encode()); rc < 0) return Fail(rc);
  position_ = kOfaFileHeaderSize;
  return 0;
}

int TReceiveFile::BeginPage(bool fine, bool wide) {
  if (fd_ < 0) return -EBADF;
  if (inPage_) DiscardPage();
  if (int rc = Flush(); rc < 0) return rc;
  page_ = {};
  page_.flags = static_cast<uint16_t>((fine ? pfFine : 0) | (wide ? pfWide : 0));
  // Flush just emptied the buffer, so this equals position_; the zeroed page header is only
  // buffered here.
  pageStart_ = position_ + static_cast<int64_t>(buffer_.size());
  const auto bytes = page_.Encode();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  dataStart_ = pageStart_ + kOfaPageHeaderSize;
  inPage_ = true;
  return 0;
}

int TReceiveFile::WriteData(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || !inPage_) return -EBADF;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return buffer_.size() >= kWriteBufferSize ? Flush() : 0;
}

int TReceiveFile::EndPage() {
  if (fd_ < 0 || !inPage_) return -EBADF;
  if (int rc = Flush(); rc < 0) return rc;
  const int64_t length = position_ - dataStart_;
  // The length must fit the header's 32-bit field, and the page count must stay below
  // kOfaMaxPages.
  if (length > 0xFFFFFFFFll || header_.pageCount == kOfaMaxPages) return Fail(-EFBIG);
  page_.imageLength = static_cast<uint32_t>(length);
  // The page header is written before the file header, so the count never includes a page whose
  // length is still zero.
  if (int rc = WriteAt(pageStart_, page_.Encode()); rc < 0) return Fail(rc);
  ++header_.pageCount;
  if (int rc = WriteAt(0, header_.Encode()); rc < 0) return Fail(rc);
  inPage_ = false;
  return 0;
}

int TReceiveFile::DiscardPage() {
  if (fd_ < 0 || !inPage_) return 0;
  buffer_.clear();
  inPage_ = false;
  if (::ftruncate(fd_, pageStart_) != 0) return Fail(-errno);
  position_ = pageStart_;
  return 0;
}

int TReceiveFile::Close() {
  if (fd_ < 0) return 0;
  // An open page is truncated away, so the closed file keeps only the pages its header counts.
  int rc = DiscardPage();
  if (rc == 0) rc = Flush();
  if (fd_ >= 0 && ::close(fd_) != 0 && rc == 0) rc = -errno;
  fd_ = -1;
  buffer_.clear();
  return rc;
}

}  // namespace orv
