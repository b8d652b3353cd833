// One run of spandsp-faxline as seen from a test: start it, learn the
// pseudo-terminal's path, let the DTE under test use it, collect the result.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace orv::peer {

// The spandsp-faxline program built with the tests.
std::string SpandspFaxlinePath();

// The key=value pairs of a result line; double-quoted values lose their quotes.
std::map<std::string, std::string> ParseResultLine(std::string_view line);

class FaxlineRun {
 public:
  // Starts `spandsp-faxline MODE ARGS...` with its stderr in logFile and
  // waits for its device line. Returns false with an error text.
  bool Start(const std::vector<std::string>& modeAndArgs, const std::string& logFile,
             std::string& error);
  const std::string& Device() const { return device_; }

  // Waits at most `seconds` for the result line and the exit; the parsed
  // line is in result, the exit status in exitStatus.
  bool Finish(double seconds, std::map<std::string, std::string>& result, int& exitStatus,
              std::string& error);

 private:
  ChildProcess process_;
  std::string device_;
};

}  // namespace orv::peer
