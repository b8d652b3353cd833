/*
 * Builds the report's sorted "title  (class)" entries from a window list or from the user's own
 * processes. UserProcesses walks <root>/proc and forms a TRunningApp from each matching process's
 * cmdline and comm. RunningApplicationEntries cleans, filters and sorts any such list, so both
 * sources are treated the same way.
 */
#include "diagnostics/running_applications.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "diagnostics/system_facts.h"

namespace orv::diagnostics {
namespace {

namespace fs = std::filesystem;

// Counts every entry visited, numeric or not, so the walk ends after this many entries whatever
// the folder holds.
constexpr size_t kMaxProcesses = 32768;  // /proc entries looked at
constexpr size_t kMaxTitle = 256;        // bytes of a command line shown
constexpr size_t kMaxSmallFile = 16384;  // bytes read of status and cmdline

// Entries that contain one of these are this program's own windows (or the
// system's helper windows inside it) and never listed.
constexpr const char* kExcluded[] = {"TConfigurationInfo", "TInputQueryForm", "TStandardFaxPrinterStatusDisplay",
                                     "TStartingFaxForm",   "OleDdeWndClass",  "OleMainThreadWndClass",
                                     "Orvelle"};

// Only spaces are trimmed: callers pass CleanText output, where control characters are already
// blanks.
std::string TrimBlanks(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Accepts whole positive decimals only, so "self", "12ab" and "0" are refused; a value too big for
// long fails in from_chars.
bool IsPid(const std::string& name, long& pid) {
  if (name.empty() || name.size() > 10) return false;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end == name.data() + name.size() && pid > 0;
}

}  // namespace

std::vector<TRunningApp> UserProcesses(const std::string& root, long uid, long ownPid) {
  std::vector<TRunningApp> apps;
  std::error_code ec;
  const fs::path proc = fs::path(root.empty() ? "/" : root) / "proc";
  size_t seen = 0;
  // Stops quietly on an iteration error and returns what was gathered so far.
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end && seen < kMaxProcesses; it.increment(ec), ++seen) {
    long pid = 0;
    if (!IsPid(it->path().filename().string(), pid) || pid == ownPid) continue;
    const std::optional<std::string> status = ReadBoundedFile((it->path() / "status").string(), kMaxSmallFile);
    // A process is skipped when its status is unreadable or has no Uid line, since nullopt equals
    // no uid.
    if (!status || ParseStatusUid(*status) != uid) continue;
    const std::optional<std::string> cmdline = ReadBoundedFile((it->path() / "cmdline").string(), kMaxSmallFile);
    const std::optional<std::string> comm = ReadBoundedFile((it->path() / "comm").string(), kMaxSmallFile);
    TRunningApp app;
    // Kernel threads give an empty title here, which RunningApplicationEntries drops.
    app.Title = cmdline ? CommandLineText(*cmdline).substr(0, kMaxTitle) : std::string();
    app.ClassName = comm ? CommandLineText(comm->substr(0, comm->find('\n'))) : std::string();
    apps.push_back(std::move(app));
  }
  return apps;
}

std::vector<std::string> RunningApplicationEntries(const std::vector<TRunningApp>& apps) {
  std::vector<std::string> entries;
  for (const TRunningApp& app : apps) {
    const std::string title = TrimBlanks(CleanText(app.Title));
    if (title.empty()) continue;
    std::string entry = title;
    entry += "  (";
    entry += TrimBlanks(CleanText(app.ClassName));
    entry += ")";
    // This is a case-sensitive substring test on the whole entry, so a title that merely contains
    // one of these names is dropped too.
    const bool excluded = std::any_of(std::begin(kExcluded), std::end(kExcluded), [&](const char* name) {
      return entry.find(name) != std::string::npos;
    });
    if (excluded || Upper(entry).find("BRIMWOLD") != std::string::npos) continue;
    entries.push_back(std::move(entry));
  }
  // Sorts without regard to case, with byte order breaking ties: "bash", "awk", "Bash" become
  // "awk", "Bash", "bash".
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = Upper(a), ub = Upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return entries;
}

}  // namespace orv::diagnostics
