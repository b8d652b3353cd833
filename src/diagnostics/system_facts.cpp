/*
 * Holds the readers and parsers behind the report. ReadBoundedFile fetches a regular file up to a
 * byte limit, and CleanText flattens a value into one bounded line. The parsers walk text through
 * ForEachLine and keep only the keys they know. The remaining functions format numbers and screen
 * facts as report text, and none keeps state between calls.
 */
#include "diagnostics/system_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace orv::diagnostics {
namespace {

// Strips tabs, CR and LF as well as spaces from both ends.
std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t b = text.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

// Calls `each(line)` for every LF-separated line, at most kMaxLines.
template <typename F>
void ForEachLine(std::string_view text, F each) {
  size_t count = 0;
  // Empty text yields no lines, and a final LF adds no empty line: "a\nb\n" gives "a" and "b".
  while (!text.empty() && count++ < kMaxLines) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<uint64_t> ParseUnsigned(std::string_view text) {
  text = Trim(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A sign or an overflow fails; trailing text after the digits is ignored, so "42 kB" gives 42.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// os-release value: unquoted, or in single quotes, or in double quotes with
// backslash escapes.
std::string Unquote(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
  // Single-quoted values are taken literally; in double quotes each backslash is dropped and the
  // next character kept, so "A \"B\"" gives A "B".
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::string(value);
}

}  // namespace

std::optional<std::string> ReadBoundedFile(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // O_NONBLOCK keeps open from waiting on a FIFO, and fstat then refuses anything but a regular
  // file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  char buffer[8192];
  // Reading stops at maxBytes, at end of file or on a non-EINTR error and returns what was read,
  // so an empty or truncated file still gives a string.
  while (data.size() < maxBytes) {
    const size_t want = std::min(sizeof buffer, maxBytes - data.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return data;
}

std::string CleanText(std::string_view text, size_t maxLength) {
  std::string out(text.substr(0, std::min(text.size(), maxLength)));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

std::vector<std::string> SplitLogLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) {
    std::string clean = CleanText(line);
    // CleanText only cuts and never shifts characters, so the tabs it blanked are restored from
    // the same positions of the raw line.
    for (size_t i = 0; i < clean.size() && i < line.size(); ++i)
      if (line[i] == '\t') clean[i] = '\t';
    lines.push_back(std::move(clean));
  });
  return lines;
}

std::string ParseOsRelease(std::string_view text) {
  std::string pretty, name, version;
  ForEachLine(text, [&](std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key == "PRETTY_NAME") pretty = Unquote(line.substr(eq + 1));
    else if (key == "NAME") name = Unquote(line.substr(eq + 1));
    else if (key == "VERSION") version = Unquote(line.substr(eq + 1));
  });
  if (!pretty.empty()) return CleanText(pretty);
  // Without PRETTY_NAME, NAME and VERSION are joined with a blank, so NAME=Foo and VERSION=2 give
  // "Foo 2"; either one alone is returned as is. A repeated key keeps its last value.
  if (!version.empty()) {
    if (!name.empty()) name += ' ';
    name += version;
  }
  return CleanText(name);
}

TCpuFacts ParseCpuInfo(std::string_view text) {
  // The model's key differs by architecture; earlier keys in this list win.
  static constexpr std::string_view kModelKeys[] = {"model name", "Model", "cpu model", "cpu", "Processor",
                                                    "uarch", "Hardware"};
  TCpuFacts facts;
  // The rank starts past the end of the list, and only keys ranked above the current best are
  // tried. A repeat of the same key therefore never replaces it, and the first processor's model
  // stays.
  size_t bestRank = std::size(kModelKeys);
  ForEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    // A line is counted only when its value is a number. Keys are case-sensitive, so "Processor"
    // is a model key, not a count.
    if (key == "processor" && ParseUnsigned(value)) ++facts.Processors;
    for (size_t rank = 0; rank < bestRank; ++rank) {
      if (key == kModelKeys[rank] && !value.empty()) {
        facts.Model = CleanText(value);
        bestRank = rank;
        break;
      }
    }
  });
  return facts;
}

TMemoryFacts ParseMemInfo(std::string_view text) {
  TMemoryFacts memory;
  ForEachLine(text, [&](std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, colon));
    std::string_view value = Trim(line.substr(colon + 1));
    uint64_t unit = 1;
    if (value.size() > 2 && value.substr(value.size() - 2) == "kB") {
      unit = 1024;
      value = Trim(value.substr(0, value.size() - 2));
    }
    const std::optional<uint64_t> number = ParseUnsigned(value);
    // A "kB" suffix means 1024-byte units, and a product past 64 bits is refused.
    if (!number || *number > UINT64_MAX / unit) return;
    const uint64_t bytes = *number * unit;
    if (key == "MemTotal") memory.Total = bytes;
    else if (key == "MemAvailable") memory.Available = bytes;
    else if (key == "MemFree" && !memory.Available) memory.Available = bytes;
    else if (key == "SwapTotal") memory.SwapTotal = bytes;
    else if (key == "SwapFree") memory.SwapFree = bytes;
    else if (key == "CommitLimit") memory.CommitLimit = bytes;
    else if (key == "Committed_AS") memory.Committed = bytes;
  });
  return memory;
}

std::optional<int> MemoryLoad(const TMemoryFacts& memory) {
  if (!memory.Total || *memory.Total == 0) return std::nullopt;
  // A missing Available counts as zero, giving 100. With a total of 8 GiB and 2 GiB available, 6/8
  // × 100 + 0.5 truncates to 75.
  const uint64_t available = std::min(memory.Available.value_or(0), *memory.Total);
  const long double used = static_cast<long double>(*memory.Total - available);
  return static_cast<int>(used * 100 / static_cast<long double>(*memory.Total) + 0.5L);
}

std::optional<long> ParseStatusUid(std::string_view text) {
  std::optional<long> uid;
  ForEachLine(text, [&](std::string_view line) {
    // Only the first Uid: line counts, and its first field is the real id: "Uid:\t1000\t0\t0\t0"
    // gives 1000. Values above 0x7fffffff are refused.
    if (uid || line.substr(0, 4) != "Uid:") return;
    std::string_view rest = Trim(line.substr(4));
    rest = rest.substr(0, rest.find_first_of(" \t"));
    if (const std::optional<uint64_t> value = ParseUnsigned(rest); value && *value <= 0x7fffffffULL)
      uid = static_cast<long>(*value);
  });
  return uid;
}

std::string CommandLineText(std::string_view cmdline) {
  while (!cmdline.empty() && cmdline.back() == '\0') cmdline.remove_suffix(1);
  return std::string(Trim(CleanText(cmdline)));
}

std::string FormatThousands(uint64_t value, const std::string& separator) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that is followed by a multiple of three digits: 1234567
    // with "," gives "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

uint64_t ColorCount(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 15: return 32768;
    case 16: return 65535;
    case 24:
    case 32: return 16777216;
    // Other depths return the bit count itself, and a negative depth gives 0.
    default: return bitsPerPixel < 0 ? 0 : static_cast<uint64_t>(bitsPerPixel);
  }
}

std::string FontSizeText(int logicalDpi) {
  if (logicalDpi == 96) return "Small Fonts in use";
  if (logicalDpi == 120) return "Large Fonts in use";
  return "Custom font size in use";
}

}  // namespace orv::diagnostics
