/*
 * Builds print-log text and appends it to the log file. UpdateLog stamps an entry through
 * PrintLogEntry and PrintLogDateTime, then opens, writes and closes the file for each entry.
 */
#include "faximage/print/print_log.h"

#include <cstdio>

namespace orv {

std::string PrintLogDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[32];
  const size_t n = std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &local);
  return std::string(buffer, n);
}

std::string PrintLogEntry(TFaxPLCode code, const std::string& fileName, std::time_t when) {
  const char* what = "";
  switch (code) {
    case lcStart: what = " started at "; break;
    case lcFinish: what = " finished at "; break;
    case lcAborted: what = " aborted at "; break;
    case lcFailed: what = " failed at "; break;
  }
  std::string text = "Printing " + fileName + what + PrintLogDateTime(when) + "\r\n";
  // Every entry except a start entry gets a trailing blank line.
  if (code != lcStart) text += "\r\n";
  return text;
}

bool TFxFaxPrinterLog::UpdateLog(TFaxPLCode code, const std::string& fileName) const {
  if (LogFileName.empty()) return false;
  // An empty Now falls back to the system clock.
  const std::string text = PrintLogEntry(code, fileName, Now ? Now() : std::time(nullptr));
  std::FILE* f = std::fopen(LogFileName.c_str(), "ab");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Fails when either the write or the close fails.
  return std::fclose(f) == 0 && ok;
}

}  // namespace orv
