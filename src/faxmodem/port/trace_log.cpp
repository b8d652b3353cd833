/*
 * Turns the port's trace and dispatch log rings into the CR LF text their files hold, and writes
 * that text to disk. FormatTrace groups bytes into runs of one type, each under a heading, and
 * wraps lines with a running column count. FormatDispatchLog writes a fixed header, then one
 * fixed-width row per entry, with times measured from the first entry. TRecorder's dump calls
 * these formatters through its template argument, then WriteTextFile, which reports failures as
 * negated errno values.
 */
#include "faxmodem/port/trace_log.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "base/error_codes.h"
#include "base/error_text.h"

namespace orv {
namespace {

constexpr size_t kTraceWidth = 78;
constexpr const char* kCrLf = "\r\n";

std::string TraceHeading(char type) {
  if (type == 'T') return "Transmit: ";
  if (type == 'R') return "Receive: ";
  return std::string("Special-") + type + ": ";
}

// Appends `token` to `out`, breaking the line first when it would pass the
// trace width.
void AppendWrapped(std::string& out, size_t& width, const std::string& token) {
  // The break comes before the token, so a token is never split. With width 76 and the token
  // "[0D]", 80 > 78 starts a new line, and width becomes 4.
  if (width + token.size() > kTraceWidth) {
    out += kCrLf;
    width = 0;
  }
  out += token;
  width += token.size();
}


std::string OperatingSystemLine() {
  struct utsname name {};
  std::string version = ::uname(&name) == 0
                            ? std::string(name.sysname) + " " + name.release
                            : std::string("version unknown");
  return "Operating System : Unknown (" + version + ")";
}

std::string CompilerName() {
#if defined(__clang__)
  return "Clang " __clang_version__;
#elif defined(__GNUC__)
  return "GNU C++ " __VERSION__;
#else
  return "C++";
#endif
}

// Milliseconds since the first entry, shown as seconds with three decimals: ms 12345 with firstMs
// 10000 gives "2.345".
std::string TimeText(uint32_t ms, uint32_t firstMs) {
  uint32_t elapsed = ms - firstMs;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%u.%03u", elapsed / 1000, elapsed % 1000);
  return buffer;
}

std::string LogTableName(int row) { return ErrorStringTable().Find(row).value_or(""); }

// Fills the last column according to OtherKind. Bytes use the same printable-or-bracketed form as
// the trace, while triggers and modem status use their name helpers. None and any unlisted kind
// give empty text.
std::string OtherText(const TDispatchLogEntry& e, bool hex) {
  switch (e.OtherKind) {
    case TLogOther::None:
      return {};
    case TLogOther::Bytes: {
      std::string out;
      for (char c : e.Bytes) out += TraceByteText(static_cast<uint8_t>(c), hex);
      return out;
    }
    case TLogOther::TriggerKind:
      return TriggerKindName(e.OtherValue);
    case TLogOther::ModemStatus:
      return ModemStatusNames(static_cast<uint8_t>(e.OtherValue));
  }
  return {};
}

}  // namespace

int WriteTextFile(const std::string& path, const std::string& text, bool append) {
  // errno is cleared first, so a failed open that sets no errno reports -EIO rather than an older
  // code. The flush before the last check catches write errors while they can still be returned.
  errno = 0;
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) return errno ? -errno : -EIO;
  out << text;
  out.flush();
  return out ? 0 : -EIO;
}

std::string TraceLogPath(const std::string& folder, const std::string& name) {
  // A leading '/' marks an absolute name, and the folder is then ignored. Nothing is put between
  // folder and name, so the folder must carry its own trailing slash.
  if (!name.empty() && name.front() == '/') return name;
  return folder + name;
}

std::string TraceByteText(uint8_t byte, bool hex) {
  // With hex the space is bracketed too ("[20]"), so no blank is invisible in the dump. Without
  // hex, bytes print in decimal, e.g. 13 as "[13]".
  const uint8_t first = hex ? '!' : ' ';
  if (byte >= first && byte <= '~') return std::string(1, static_cast<char>(byte));
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, hex ? "[%02X]" : "[%u]", byte);
  return buffer;
}

std::string FormatTrace(const std::vector<TTraceEntry>& entries, bool hex) {
  std::string out;
  size_t width = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // A heading starts the first entry and every change of type, and later runs are preceded by an
    // empty line. Width restarts at the heading's length so wrapping counts it.
    if (i == 0 || entries[i].Type != entries[i - 1].Type) {
      if (i > 0) out += std::string(kCrLf) + kCrLf;
      out += TraceHeading(entries[i].Type);
      width = TraceHeading(entries[i].Type).size();
    }
    AppendWrapped(out, width, TraceByteText(entries[i].Byte, hex));
  }
  if (!entries.empty()) out += kCrLf;
  return out;
}







// Bit n of status maps to names[n], low bit first: 0x81 gives "(DCTS DCD)", and 0 gives "()".
std::string ModemStatusNames(uint8_t status) {
  static const char* const names[8] = {"DCTS", "DDSR", "TERI", "DDCD", "CTS", "DSR", "RI", "DCD"};
  std::string out = "(";
  for (int bit = 0; bit < 8; ++bit) {
    if (!(status & (1u << bit))) continue;
    if (out.size() > 1) out += ' ';
    out += names[bit];
  }
  return out + ")";
}

std::string TriggerKindName(uint32_t kind) {
  static const char* const names[6] = {"(Not active)",          "(Modem status)",
                                       "(Line status)",         "(Output buffer free)",
                                       "(Output buffer used)", "(Output sent)"};
  return kind < 6 ? names[kind] : "";
}

std::string FormatDispatchLog(const std::vector<TDispatchLogEntry>& entries, bool hex) {
  std::string out = std::string("FAXCOM ") + "v1.00" + kCrLf;
  out += "Compiler : " + CompilerName() + kCrLf;
  out += OperatingSystemLine() + kCrLf + kCrLf;
  out += std::string("Time      Type      SubType       Data      OtherData") + kCrLf;
  out += std::string("--------  --------  ------------  --------  ---------") + kCrLf;
  const uint32_t firstMs = entries.empty() ? 0 : entries.front().TimeMs;
  for (const auto& e : entries) {
    char row[256];
    std::snprintf(row, sizeof row, "%8s  %-8s  %-12s  %08x  ", TimeText(e.TimeMs, firstMs).c_str(),
                  LogTableName(kLogTypeNameBase + e.Type).c_str(),
                  LogTableName(kLogSubTypeNameBase + e.SubType).c_str(), e.Data);
    out += row + OtherText(e, hex) + kCrLf;
  }
  return out;
}






}  // namespace orv
