/*
 * Runs spandsp-faxline as a child process and reads its stdout protocol: Start launches it and
 * waits for the device= line naming the pseudo-terminal, and Finish waits for the exit and parses
 * the code= result line into a map. Device() is empty until Start succeeds.
 */
#include "faxline_run.h"

#include <cctype>

namespace orv::peer {

std::string SpandspFaxlinePath() { return ORV_SPANDSP_FAXLINE; }

// Whitespace separates key=value tokens; a quoted value runs to the next unescaped quote, a
// backslash taking the following character literally. A repeated key keeps its last value, and
// text with no '=' left ends the scan.
std::map<std::string, std::string> ParseResultLine(std::string_view line) {
  std::map<std::string, std::string> pairs;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    const size_t equals = line.find('=', pos);
    if (equals == std::string_view::npos) break;
    const std::string key(line.substr(pos, equals - pos));
    pos = equals + 1;
    std::string value;
    if (pos < line.size() && line[pos] == '"') {
      for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
        if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
        value += line[pos];
      }
      // For an unclosed quote this steps one past the end, which the outer loop condition then
      // stops.
      ++pos;  // the closing quote
    } else {
      while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
        value += line[pos++];
    }
    pairs[key] = value;
  }
  return pairs;
}

bool FaxlineRun::Start(const std::vector<std::string>& modeAndArgs, const std::string& logFile,
                       std::string& error) {
  std::vector<std::string> argv = {SpandspFaxlinePath()};
  argv.insert(argv.end(), modeAndArgs.begin(), modeAndArgs.end());
  if (!process_.Start(argv, logFile, true, error)) return false;
  const auto line = process_.WaitForLine("device=", 10);
  if (!line) {
    error = "spandsp-faxline printed no device line; see " + logFile;
    return false;
  }
  // 7 is the length of "device=", so the rest is the pseudo-terminal path.
  device_ = line->substr(7);
  return true;
}

bool FaxlineRun::Finish(double seconds, std::map<std::string, std::string>& result,
                        int& exitStatus, std::string& error) {
  const auto status = process_.Wait(seconds);
  if (!status) {
    process_.Stop();
    error = "spandsp-faxline still running after " + std::to_string(seconds) + " s";
    return false;
  }
  exitStatus = *status;
  const auto line = process_.WaitForLine("code=", 0);
  if (!line) {
    error = "spandsp-faxline printed no result line: " + process_.Output();
    return false;
  }
  result = ParseResultLine(*line);
  return true;
}

}  // namespace orv::peer
