// Command line of spandsp-faxline: the mode, the files and the far end's
// fax terminal settings.
#pragma once

#include <string>

namespace orv::peer {

enum class LineMode { Answer, Call, Baseline };

struct FaxlineOptions {
  LineMode mode = LineMode::Answer;
  std::string rxFile;          // answer: where the far end stores the fax
  std::string txFile;          // call, baseline: the TIFF-F file the far end sends
  std::string linkPath;        // optional symlink to the pseudo-terminal's slave
  std::string stationId = "+1 555 0100";
  int maxBps = 14400;
  bool fineAllowed = true;
  bool ecm = true;
  bool oneDimensionalOnly = false;  // far end offers and uses only 1-D MH coding
  std::string logFile;         // verbose T.30/T.31 log, empty for none
  double timeScale = 1.0;      // line seconds per wall second; 0 = unpaced (baseline only)
  double timeoutSeconds = 300; // wall-clock limit of the whole run
  int maxRings = 10;           // call: RINGs before the far end gives up
  double quietSeconds = 2.0;   // call: DTE silence before the first RING
  double hangupAfter = 0;      // answer: the far end hangs up this many line seconds into
                               // the first page's data (0: it does not)
  int corruptBytes = 0;         // bytes damaged in the first page carrier each way (--corrupt)
};

// Parses argv; on error or --help prints the usage and returns false with
// exitCode set (2 for errors, 0 for --help).
bool ParseFaxlineOptions(int argc, char** argv, FaxlineOptions& options, int& exitCode);

}  // namespace orv::peer
