/*
 * Parses spandsp-faxline's command line into FaxlineOptions with getopt_long, long options only.
 * Each numeric option goes through ParseNumber with its own range, and every refusal goes through
 * Fail, which prints the reason and the usage to stderr and sets exit code 2. Under glibc's
 * default argument permutation the mode word may stand before or after the options and ends up at
 * argv[optind]. CheckFiles then applies the rules that tie the mode to other options, since those
 * can only be judged once every option has been read.
 */
#include "faxline_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv::peer {
namespace {

// Printed after every error and alone for --help; its last lines describe the stdout protocol of
// device= and code= lines that FaxlineRun reads.
constexpr const char* kUsage =
    "usage: spandsp-faxline answer --rx FILE.tif [options]\n"
    "       spandsp-faxline call --tx FILE.tif [options]\n"
    "       spandsp-faxline baseline --tx FILE.tif [--rx FILE.tif] [options]\n"
    "\n"
    "answer    the far end answers when the DTE dials and receives into --rx\n"
    "call      the far end rings the DTE until ATA and sends --tx\n"
    "baseline  two far-end terminals send --tx to each other directly (timing reference)\n"
    "\n"
    "options:\n"
    "  --link PATH        also make PATH a symlink to the pseudo-terminal's slave\n"
    "  --ident TEXT       far-end station id (default \"+1 555 0100\")\n"
    "  --max-bps N        highest speed: 2400 4800 7200 9600 12000 14400 (default 14400)\n"
    "  --no-fine          far end neither offers nor accepts fine resolution\n"
    "  --no-ecm           far end without error correction mode\n"
    "  --1d-only          far end offers and sends only 1-D Modified Huffman coding\n"
    "  --log FILE         verbose T.30 / T.31 / DTE traffic log\n"
    "  --time-scale X     line seconds per wall second, 1..20 (baseline: 0 = unpaced)\n"
    "  --timeout SEC      give up after SEC wall seconds (default 300)\n"
    "  --rings N          call: RINGs before the far end gives up (default 10)\n"
    "  --quiet SEC        call: DTE silence before the first RING (default 2)\n"
    "  --hangup-after SEC answer: the far end hangs up SEC line seconds into the\n"
    "                     first page's data (after it sent CFR)\n"
    "  --corrupt N        damage N bytes (one bit each) of the first page carrier's\n"
    "                     data in each direction between DTE and modem\n"
    "\n"
    "stdout: \"device=/dev/pts/N\" once the line is up, and at the end one line\n"
    "\"code=C status=\"TEXT\" pages=P resolution=R bit_rate=B ecm=E coding=1d|2d|t6\n"
    "bad_rows=N remote_id=\"ID\" ...\"\n";

// Accepts only a string that strtod consumes completely and whose value lies in low..high; value
// is left unchanged on failure. E.g. "12x" fails on the trailing x, "" fails because end equals
// text, and "1e2" reads as 100.
bool ParseNumber(const char* text, double low, double high, double& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// ParseNumber has already bounded the value to 2400..14400; this demands one of the six rates, so
// e.g. 10000 passes the range but fails here.
bool IsFaxSpeed(int bps) {
  for (int speed : {2400, 4800, 7200, 9600, 12000, 14400})
    if (bps == speed) return true;
  return false;
}

// mode is written only on a match, so on false it keeps its previous value.
bool ParseMode(const char* word, LineMode& mode) {
  if (std::strcmp(word, "answer") == 0) mode = LineMode::Answer;
  else if (std::strcmp(word, "call") == 0) mode = LineMode::Call;
  else if (std::strcmp(word, "baseline") == 0) mode = LineMode::Baseline;
  else return false;
  return true;
}

// Returns false so that callers can write return Fail(...); exit code 2 marks a usage error,
// against 0 for --help.
bool Fail(const char* what, int& exitCode) {
  std::fprintf(stderr, "spandsp-faxline: %s\n%s", what, kUsage);
  exitCode = 2;
  return false;
}

// hangupAfter > 0 means the option was given, because its parser accepts only 0.1 and up; a
// timeScale of 0 is refused unless the mode is baseline.
bool CheckFiles(const FaxlineOptions& o, int& exitCode) {
  if (o.mode == LineMode::Answer && o.rxFile.empty()) return Fail("answer needs --rx", exitCode);
  if (o.mode != LineMode::Answer && o.txFile.empty()) return Fail("this mode needs --tx", exitCode);
  if (o.hangupAfter > 0 && o.mode != LineMode::Answer) return Fail("--hangup-after works in answer mode", exitCode);
  if (o.timeScale == 0 && o.mode != LineMode::Baseline)
    return Fail("--time-scale 0 only works without a DTE (baseline)", exitCode);
  return true;
}

}  // namespace

bool ParseFaxlineOptions(int argc, char** argv, FaxlineOptions& o, int& exitCode) {
  // Codes start at 1 and stay below '?', which getopt_long returns for an unknown option or a
  // missing argument, so that value reaches the default case.
  enum { kRx = 1, kTx, kLink, kIdent, kMaxBps, kNoFine, kNoEcm, kOneD, kLog, kScale, kTimeout, kRings,
         kQuiet, kHangupAfter, kCorrupt, kHelp };
  static const option longOptions[] = {
      {"rx", required_argument, nullptr, kRx},        {"tx", required_argument, nullptr, kTx},
      {"link", required_argument, nullptr, kLink},    {"ident", required_argument, nullptr, kIdent},
      {"max-bps", required_argument, nullptr, kMaxBps}, {"no-fine", no_argument, nullptr, kNoFine},
      {"no-ecm", no_argument, nullptr, kNoEcm},
      {"1d-only", no_argument, nullptr, kOneD},       {"log", required_argument, nullptr, kLog},
      {"time-scale", required_argument, nullptr, kScale},
      {"timeout", required_argument, nullptr, kTimeout},
      {"rings", required_argument, nullptr, kRings},  {"quiet", required_argument, nullptr, kQuiet},
      {"hangup-after", required_argument, nullptr, kHangupAfter},
      {"corrupt", required_argument, nullptr, kCorrupt},
      {"help", no_argument, nullptr, kHelp},          {nullptr, 0, nullptr, 0}};
  double number = 0;
  int option;
  while ((option = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
    switch (option) {
      case kRx: o.rxFile = optarg; break;
      case kTx: o.txFile = optarg; break;
      case kLink: o.linkPath = optarg; break;
      case kIdent:
        // The limit counts bytes; a longer id is refused, not shortened.
        if (std::strlen(optarg) > 20) return Fail("--ident: at most 20 characters", exitCode);
        o.stationId = optarg;
        break;
      case kMaxBps:
        if (!ParseNumber(optarg, 2400, 14400, number) || !IsFaxSpeed(static_cast<int>(number)))
          return Fail("--max-bps: not a fax speed", exitCode);
        o.maxBps = static_cast<int>(number);
        break;
      case kNoFine: o.fineAllowed = false; break;
      case kNoEcm: o.ecm = false; break;
      case kOneD: o.oneDimensionalOnly = true; break;
      case kLog: o.logFile = optarg; break;
      case kScale:
        // Accepts exactly 0 or a value from 1 to 20: e.g. 0.5 passes the 0..20 range but is
        // refused here. Whether 0 suits the mode is decided later in CheckFiles.
        if (!ParseNumber(optarg, 0, 20, number) || (number > 0 && number < 1))
          return Fail("--time-scale: 0 or 1..20", exitCode);
        o.timeScale = number;
        break;
      case kTimeout:
        if (!ParseNumber(optarg, 1, 86400, o.timeoutSeconds))
          return Fail("--timeout: 1..86400 seconds", exitCode);
        break;
      case kRings:
        if (!ParseNumber(optarg, 1, 100, number)) return Fail("--rings: 1..100", exitCode);
        o.maxRings = static_cast<int>(number);
        break;
      case kQuiet:
        if (!ParseNumber(optarg, 0, 60, o.quietSeconds)) return Fail("--quiet: 0..60", exitCode);
        break;
      case kHangupAfter:
        if (!ParseNumber(optarg, 0.1, 600, o.hangupAfter)) return Fail("--hangup-after: 0.1..600", exitCode);
        break;
      case kCorrupt:
        if (!ParseNumber(optarg, 1, 100, number)) return Fail("--corrupt: 1..100", exitCode);
        o.corruptBytes = static_cast<int>(number);
        break;
      // --help ends parsing like an error, but prints the usage to stdout instead of stderr and
      // sets exit code 0.
      case kHelp:
        std::fputs(kUsage, stdout);
        exitCode = 0;
        return false;
      default: return Fail("unknown option", exitCode);
    }
  }
  // optind + 1 != argc catches both a missing mode and extra words, and its short-circuit keeps
  // argv[optind] from being read when no word is left.
  if (optind + 1 != argc || !ParseMode(argv[optind], o.mode))
    return Fail("give exactly one mode: answer, call or baseline", exitCode);
  return CheckFiles(o, exitCode);
}

}  // namespace orv::peer
