// File: diagnostics/system_facts.h
//
// Reading and parsing the system files the configuration report draws on:
// /etc/os-release, /proc/cpuinfo, /proc/meminfo, /proc/<pid>/status and
// cmdline, and the session logs. Everything read is outside data: files are
// read up to a fixed size, only regular files are read (a FIFO or device
// planted in their place is refused instead of blocking), lines are cut to a
// fixed length and control characters are replaced, so a hostile or damaged
// file changes only the text of the report, never its shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::diagnostics {

// Upper bounds on what is read.
inline constexpr size_t kMaxFileBytes = 1 << 20;   // any one file
inline constexpr size_t kMaxLineLength = 1024;     // any one report line's value
inline constexpr size_t kMaxLines = 20000;         // lines taken from one file

// Reads at most `maxBytes` of the regular file `path`; nullopt when it is
// missing, unreadable or not a regular file.
std::optional<std::string> ReadBoundedFile(const std::string& path, size_t maxBytes = kMaxFileBytes);

// `text` with every control character (tab included) replaced by a blank and
// cut to `maxLength` bytes, so one value stays on one report line.
std::string CleanText(std::string_view text, size_t maxLength = kMaxLineLength);

// Splits a file into lines at LF, dropping a CR before it; at most
// kMaxLines lines, each cleaned (tabs kept: log lines use them as columns).
std::vector<std::string> SplitLogLines(std::string_view text);

// os-release: PRETTY_NAME, else NAME and VERSION; quotes and the escapes of
// double-quoted values undone. Empty when neither is there.
std::string ParseOsRelease(std::string_view text);

struct TCpuFacts {
  std::string Model;   // the first processor's model name
  int Processors = 0;  // "processor" entries (logical processors)
};
TCpuFacts ParseCpuInfo(std::string_view text);

// /proc/meminfo in bytes; a field is nullopt when its key is missing.
struct TMemoryFacts {
  std::optional<uint64_t> Total, Available, SwapTotal, SwapFree, CommitLimit, Committed;
};
TMemoryFacts ParseMemInfo(std::string_view text);
// Percentage of physical memory in use (0..100); nullopt without a total.
std::optional<int> MemoryLoad(const TMemoryFacts& memory);

// The real user id of a process from its status file; nullopt when absent.
std::optional<long> ParseStatusUid(std::string_view text);
// A process's command line (NUL-separated arguments) as one line.
std::string CommandLineText(std::string_view cmdline);

// `value` in decimal with `separator` between groups of three digits.
std::string FormatThousands(uint64_t value, const std::string& separator);

// Colours shown for a colour depth of `bitsPerPixel`: 1 -> 2, 4 -> 16,
// 8 -> 256, 15 -> 32768, 16 -> 65535, 24 and 32 -> 16777216, else the value.
uint64_t ColorCount(int bitsPerPixel);

// "Small Fonts in use" (96 dpi), "Large Fonts in use" (120) or
// "Custom font size in use".
std::string FontSizeText(int logicalDpi);

}  // namespace orv::diagnostics
