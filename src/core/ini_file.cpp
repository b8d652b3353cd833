/*
 * Reads and writes a line-based profile file by reading all of its lines on every call and, for
 * writes, rebuilding the full text and replacing the file in one rename. Parsing rests on a few
 * helpers: Trim, case-blind name matching, and recognizers for section and key lines. Reads scan
 * for the first matching key; writes edit the line list in memory through SetEntry, one entry
 * after another, before a single atomic write.
 */
#include "core/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace orv {

EIniWriteError::EIniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

namespace {

// Strips blanks, tabs, CR and LF from both ends; all-whitespace text gives an empty string.
std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Compares byte by byte with tolower, so only single-byte letters fold.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A missing or unreadable file gives no lines; a trailing CR is dropped so CRLF and LF files read
// alike.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "[Name]" gives true and the trimmed name.
bool IsSectionLine(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // The name ends at the first ']' and text after it is ignored: "[ Ports ] x" gives "Ports".
  name = Trim(t.substr(1, close - 1));
  return true;
}

// "Key=Value" gives true with the trimmed key and value. Comment lines start
// with ';'.
bool IsKeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  // The first '=' splits, so a value may itself hold '='.
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Finds a key's value; false when the section or key is missing.
bool LookUp(const std::vector<std::string>& lines, const std::string& section,
            const std::string& key, std::string& value) {
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string name, k, v;
    if (IsSectionLine(line, name)) {
      // Every section header resets the flag, so a key is found in any section of the matching
      // name, the first occurrence in file order winning.
      inSection = SameName(name, section);
    } else if (inSection && IsKeyLine(line, k, v) && SameName(k, key)) {
      value = v;
      return true;
    }
  }
  return false;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
  // The temporary name carries the process id and sits beside the original, so the rename replaces
  // it within one folder.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EIniWriteError(path);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, as does any error other than EINTR, which is retried.
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      throw EIniWriteError(path);
    }
    done += static_cast<size_t>(n);
  }
  // The rename happens only after fsync and close succeed; on any failure the temporary file is
  // removed and the error raised.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw EIniWriteError(path);
  }
}

}  // namespace

bool ParseIniInteger(const std::string& text, int& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  int base = 10;
  const char* start = t.c_str();
  // "0x" alone is too short for hex and then fails as decimal.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    start += 2;
  }
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(start, &end, base);
  if (end == start || *end != '\0' || errno == ERANGE) return false;
  // Hex values up to 0xFFFFFFFF wrap into 32-bit signed form: "0xFFFFFFFF" gives -1, while larger
  // hex values fail the range check below.
  if (base == 16 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  std::string value;
  if (!LookUp(ReadLines(path_), section, key, value)) value = defaultValue;
  // The default is cut to the same length as a stored value.
  if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
  return value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
  std::string text;
  int value = 0;
  if (!LookUp(ReadLines(path_), section, key, text) || !ParseIniInteger(text, value))
    return defaultValue;
  return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  // "2" reads as true; text that is not a number yields the given default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const {
  std::string name;
  for (const std::string& line : ReadLines(path_))
    if (IsSectionLine(line, name) && SameName(name, section)) return true;
  return false;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  WriteEntries({{section, key, value}});
}

namespace {

// Sets one key in the lines of a profile file, adding the key at the end of
// its section, or the section at the end of the file, when missing.
void SetEntry(std::vector<std::string>& lines, const TIniFile::Entry& e) {
  const std::string entry = e.key + "=" + e.value;
  bool inSection = false;
  size_t lastLineOfSection = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (IsSectionLine(lines[i], name)) {
      // Only the first section of the matching name is searched; a later duplicate is never
      // edited.
      if (inSection) break;
      inSection = SameName(name, e.section);
      if (inSection) lastLineOfSection = i;
    } else if (inSection) {
      if (IsKeyLine(lines[i], k, v) && SameName(k, e.key)) {
        lines[i] = entry;
        return;
      }
      // Tracks the last non-blank line, so a new key lands before the blank lines that separate
      // sections.
      if (!Trim(lines[i]).empty()) lastLineOfSection = i;
    }
  }
  if (lastLineOfSection != std::string::npos) {
    lines.insert(lines.begin() + static_cast<long>(lastLineOfSection) + 1, entry);
    return;
  }
  // A blank line goes before a new section unless the file is empty or already ends blank; a
  // missing file thus becomes a new one holding one section.
  if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
  lines.push_back("[" + e.section + "]");
  lines.push_back(entry);
}

}  // namespace

void TIniFile::WriteEntries(const std::vector<Entry>& entries) {
  std::vector<std::string> lines = ReadLines(path_);
  for (const Entry& e : entries) SetEntry(lines, e);
  std::ostringstream out;
  // Every line is written with CR LF, whatever the file used before.
  for (const std::string& line : lines) out << line << "\r\n";
  WriteFileAtomically(path_, out.str());
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace orv
