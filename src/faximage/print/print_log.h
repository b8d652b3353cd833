// File: faximage/print/print_log.h
//
// The print log: one line for each event of a print job, appended to a text
// file (CR LF lines, created when missing):
//
//   Printing <file> started at <date> <time>
//   Printing <file> finished at <date> <time>     (then an empty line)
//
// with " aborted at " and " failed at " for the other two codes, each also
// followed by an empty line.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "faximage/print/print_layout.h"

namespace orv {

// "MM/DD/YYYY HH:MM:SS" in local time.
std::string PrintLogDateTime(std::time_t when);

// The text one log code adds for a file.
std::string PrintLogEntry(TFaxPLCode code, const std::string& fileName, std::time_t when);

class TFxFaxPrinterLog {
 public:
  std::string LogFileName = "FAXPRINT.LOG";
  // Clock of the entries (tests fix it).
  std::function<std::time_t()> Now = [] { return std::time(nullptr); };

  // Appends the entry; false when the file cannot be written.
  bool UpdateLog(TFaxPLCode code, const std::string& fileName) const;
};

}  // namespace orv
