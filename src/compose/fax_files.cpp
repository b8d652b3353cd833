/*
 * Names the per-page OFA files of a rendered fax and joins them into one. AppendFaxFile reads both
 * headers, walks the destination's pages to find where they end, copies the source's page data
 * there, cuts off anything after it, and last rewrites only the page count in the destination
 * header. JoinFaxFiles runs it for each later page, then deletes those files.
 */
#include "compose/fax_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/program_folder.h"
#include "faximage/ofa_file.h"
#include "base/error_codes.h"

namespace orv {

std::string NewFaxFileName() {
  std::error_code ec;
  // Probes ORV_1 to ORV_1000 in order; an error from exists counts as absent.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = ProgramFolder() + "ORV_" + std::to_string(n) + ".OFA";
    if (!std::filesystem::exists(name, ec)) return name;
  }
  return ProgramFolder() + "ORV1.OFA";
}

std::string FaxPageFileName(int k) { return ProgramFolder() + "ORVAX" + std::to_string(k) + ".OFA"; }

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// errno can be 0 after a failed stdio call, so -EIO is used then.
int SystemError() { return errno ? -errno : -EIO; }

// Keeps the raw header bytes besides the decoded fields, so AppendFaxFile can write the header
// back changing only the page count.
int ReadHeader(std::FILE* f, TOfaFileHeader& header,
               std::array<uint8_t, kOfaFileHeaderSize>& raw) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return SystemError();
  if (std::fread(raw.data(), 1, raw.size(), f) != raw.size() || !HasOfaSignature(raw))
    return ecFaxBadFormat;
  header = TOfaFileHeader::Decode(raw);
  return 0;
}

// Walks a file's pages from its first page offset; leaves the position at the
// end of the last page.
int SkipPages(std::FILE* f, const TOfaFileHeader& header, int64_t fileSize) {
  // Each page is a page header followed by imageLength bytes: from firstPageOffset F, pages of
  // 1000 and 500 bytes end at F + 2*kOfaPageHeaderSize + 1500. A page reaching past the file size
  // is a bad format.
  int64_t at = header.firstPageOffset;
  for (int page = 0; page < header.pageCount; ++page) {
    std::array<uint8_t, kOfaPageHeaderSize> raw;
    if (at + int64_t(kOfaPageHeaderSize) > fileSize || std::fseek(f, at, SEEK_SET) != 0 ||
        std::fread(raw.data(), 1, raw.size(), f) != raw.size())
      return ecFaxBadFormat;
    at += int64_t(kOfaPageHeaderSize) + TOfaPageHeader::Decode(raw).imageLength;
    if (at > fileSize) return ecFaxBadFormat;
  }
  // This final fseek also meets the C rule that an update stream needs a positioning call between
  // reading and writing, which the append loop relies on.
  return std::fseek(f, at, SEEK_SET) == 0 ? 0 : SystemError();
}

}  // namespace

int AppendFaxFile(const std::string& destination, const std::string& source) {
  std::error_code ec;
  if (!std::filesystem::exists(destination, ec) || !std::filesystem::exists(source, ec))
    return ecFileNotFound;
  File dst(std::fopen(destination.c_str(), "r+b"));
  File src(std::fopen(source.c_str(), "rb"));
  if (!dst || !src) return SystemError();
  TOfaFileHeader dstHeader, srcHeader;
  std::array<uint8_t, kOfaFileHeaderSize> dstRaw, srcRaw;
  if (int rc = ReadHeader(dst.get(), dstHeader, dstRaw); rc < 0) return rc;
  if (int rc = ReadHeader(src.get(), srcHeader, srcRaw); rc < 0) return rc;
  // A sum above kOfaMaxPages is refused before anything is written, so the destination stays as it
  // was.
  if (int64_t(dstHeader.pageCount) + srcHeader.pageCount > kOfaMaxPages) return ecFaxBadFormat;
  const int64_t dstSize = static_cast<int64_t>(std::filesystem::file_size(destination, ec));
  if (int rc = SkipPages(dst.get(), dstHeader, dstSize); rc < 0) return rc;
  // Everything from the source's first page offset to its end is copied unchanged.
  if (std::fseek(src.get(), srcHeader.firstPageOffset, SEEK_SET) != 0) return SystemError();
  std::vector<uint8_t> buffer(4096);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), src.get());
    if (n == 0) break;
    if (std::fwrite(buffer.data(), 1, n, dst.get()) != n) return SystemError();
  }
  if (std::ferror(src.get())) return SystemError();
  // Anything after the destination's last page (there should be nothing)
  // would be read as part of the appended pages: cut it off.
  if (std::fflush(dst.get()) != 0) return SystemError();
  // After the flush, ftell gives the end of the appended data, and resize_file cuts the file
  // there.
  const long end = std::ftell(dst.get());
  std::filesystem::resize_file(destination, static_cast<uintmax_t>(end), ec);
  if (ec) return -ec.value();
  dstHeader.pageCount = static_cast<uint16_t>(dstHeader.pageCount + srcHeader.pageCount);
  const auto bytes = dstHeader.Encode();
  // Keep every header byte as it was except the page count.
  std::copy(bytes.begin() + kOfaPageCountOffset, bytes.begin() + kOfaPageCountOffset + 2,
            dstRaw.begin() + kOfaPageCountOffset);
  if (std::fseek(dst.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(dstRaw.data(), 1, dstRaw.size(), dst.get()) != dstRaw.size() ||
      std::fflush(dst.get()) != 0)
    return SystemError();
  return 0;
}

int JoinFaxFiles(const std::vector<std::string>& pages, std::string& joined) {
  joined = pages.empty() ? std::string() : pages.front();
  for (size_t i = 1; i < pages.size(); ++i)
    if (int rc = AppendFaxFile(pages.front(), pages[i]); rc < 0) return rc;
  std::error_code ec;
  // The page files are deleted only after every append succeeded; a failed delete is ignored.
  for (size_t i = 1; i < pages.size(); ++i) std::filesystem::remove(pages[i], ec);
  return 0;
}

}  // namespace orv
