/*
 * Keeps copies of attached files under the program folder and records their stored names inside a
 * fax's RTF memo. KeepAttachmentCopy copies a file to ATTACH/<content hash>/<name> and gives its
 * stored name. RtfWithAttachments writes those names, hex-encoded, into an ignorable RTF group,
 * and AttachmentsOfRtf reads them back. AttachmentsOfLog gathers the names from every log row, and
 * RemoveUnusedAttachments needs that list to decide which kept copies to delete.
 */
#include "compose/fax_attachments.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/program_folder.h"
#include "tables/table.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The trailing space belongs to the marker: the hex body starts right after it, and FindGroup and
// AttachmentsOfRtf both measure this exact string.
constexpr const char* kGroupStart = "{\\*\\orvattachments ";

// Each byte becomes two lower-case digits, high nibble first: "a/" gives "612f". The body then
// holds only hex digits and ';', so the first '}' after the marker always closes the group.
std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Accepts only what Hex writes: an odd length or any digit outside 0-9a-f, upper case included,
// rejects the whole entry.
bool Unhex(const std::string& hex, std::string& text) {
  if (hex.size() % 2) return false;
  text.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    text += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The group's position and length in the text; npos when there is none.
size_t FindGroup(const std::string& rtf, size_t& length) {
  const size_t start = rtf.find(kGroupStart);
  if (start == std::string::npos) return start;
  const size_t end = rtf.find('}', start + 1);
  if (end == std::string::npos) return std::string::npos;
  length = end + 1 - start;
  return start;
}

// FNV-1a, 64 bits, of the file's bytes.
uint64_t ContentHash(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::vector<std::string> AttachmentsOfRtf(const std::string& rtf) {
  std::vector<std::string> list;
  size_t length = 0;
  const size_t start = FindGroup(rtf, length);
  if (start == std::string::npos) return list;
  // The body lies between the marker and the closing brace: for {\*\orvattachments 61;} it is
  // "61;", which yields the one name "a".
  const std::string body = rtf.substr(start + std::char_traits<char>::length(kGroupStart),
                                      length - std::char_traits<char>::length(kGroupStart) - 1);
  size_t from = 0;
  while (from < body.size()) {
    size_t semi = body.find(';', from);
    if (semi == std::string::npos) semi = body.size();
    std::string name;
    // Empty entries (the part after the trailing ';', or ";;") and entries that fail to decode are
    // skipped without a report.
    if (semi > from && Unhex(body.substr(from, semi - from), name)) list.push_back(name);
    from = semi + 1;
  }
  return list;
}

std::string RtfWithAttachments(const std::string& rtf, const std::vector<std::string>& stored) {
  std::string out = rtf;
  size_t length = 0;
  const size_t start = FindGroup(out, length);
  if (start != std::string::npos) {
    out.erase(start, length);
    // Also drops the newline written after the group, so rewriting the list again and again does
    // not pile up blank lines.
    if (start < out.size() && out[start] == '\n') out.erase(start, 1);
  }
  if (stored.empty()) return out;
  std::string group = kGroupStart;
  for (const std::string& name : stored) {
    group += Hex(name);
    group += ';';
  }
  group += "}\n";
  // The group goes before the last '}' in the text, the document's closing brace; a text with no
  // brace gets it appended.
  const size_t close = out.rfind('}');
  if (close == std::string::npos) {
    out += group;
  } else {
    out.insert(close, group);
  }
  return out;
}

bool IsKeptAttachment(const std::string& stored) {
  const std::string prefix = std::string(kAttachmentFolder) + "/";
  return stored.compare(0, prefix.size(), prefix) == 0;
}

std::string AttachmentPath(const std::string& stored) {
  return IsKeptAttachment(stored) ? ProgramFolder() + stored : stored;
}

std::string AttachmentDisplayName(const std::string& stored) { return fs::path(stored).filename().string(); }

int KeepAttachmentCopy(const std::string& file, std::string& stored) {
  if (IsKeptAttachment(file)) {
    stored = file;
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return errno ? -errno : -ENOENT;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return -EIO;
  char hash[17];
  // 16 hex digits plus the terminating zero; identical bytes give the same folder, so the same
  // file attached twice is kept once.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(ContentHash(bytes)));
  std::string name = kAttachmentFolder;
  name += '/';
  name += hash;
  name += '/';
  name += fs::path(file).filename().string();
  const std::string target = ProgramFolder() + name;
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  if (ec) return -ec.value();
  // Written under a scratch name and renamed, so a kept copy is always whole.
  const std::string scratch = target + ".part";
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    if (!out) return -EACCES;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(scratch, ec);
      return -EIO;
    }
  }
  // An earlier copy already at the target is replaced; if the rename fails, the scratch file is
  // removed.
  fs::rename(scratch, target, ec);
  if (ec) {
    fs::remove(scratch, ec);
    return -EIO;
  }
  stored = name;
  return 0;
}

std::vector<std::string> AttachmentsOfLog(tables::Table& faxLog) {
  std::vector<std::string> listed;
  // The walk moves the cursor, so the record that was current is remembered and restored
  // afterwards.
  const uint32_t current = faxLog.RecNo();
  for (uint32_t record = 1; record <= faxLog.RecCount(); ++record) {
    if (!faxLog.Go(record)) continue;
    for (std::string& name : AttachmentsOfRtf(faxLog.GetMemo("RTFDOC"))) listed.push_back(std::move(name));
  }
  if (current >= 1 && current <= faxLog.RecCount()) {
    faxLog.Go(current);
  } else {
    faxLog.GoBottom();
    faxLog.Skip(1);
  }
  return listed;
}

int RemoveUnusedAttachments(const std::vector<std::string>& stillListed) {
  const fs::path folder = fs::path(ProgramFolder()) / kAttachmentFolder;
  std::set<fs::path> keep;
  for (const std::string& name : stillListed)
    if (IsKeptAttachment(name)) keep.insert((fs::path(ProgramFolder()) / name).lexically_normal());
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  // The kept copies sit one folder deep: ATTACH/<hash>/<name>.
  int removed = 0;
  for (const auto& sub : fs::directory_iterator(folder, ec)) {
    // Only real sub-folders are entered; symbolic links are skipped, so the walk stays inside the
    // ATTACH folder.
    if (!sub.is_directory(ec) || sub.is_symlink(ec)) continue;
    for (const auto& file : fs::directory_iterator(sub.path(), ec)) {
      if (keep.count(file.path().lexically_normal())) continue;
      if (fs::remove(file.path(), ec)) ++removed;
    }
    // Removing a folder that still holds a kept copy fails and only sets ec, so that folder stays.
    fs::remove(sub.path(), ec);  // only when it is empty now
  }
  return removed;
}

}  // namespace orv
