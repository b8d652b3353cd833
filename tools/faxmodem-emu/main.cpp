// faxmodem-emu: emulated fax modems on pseudo-terminals.
//
//   faxmodem-emu pair --a LINK --b LINK [--class-a C] [--class-b C]
//   faxmodem-emu remote --dev LINK --store DIR [--call FILE.ofa] ...
//
// See README.md beside this file.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "emulator/emu_session.h"

namespace {

// Set by the signal handler and by --once; the main loop checks it once per round.
std::atomic<bool> gStop{false};

// Only stores to the atomic flag, so the loop notices on its next round.
void OnSignal(int) { gStop = true; }

const char* const kUsage =
    "usage:\n"
    "  faxmodem-emu pair --a LINK --b LINK [--class-a C] [--class-b C] [options]\n"
    "  faxmodem-emu remote --dev LINK --store DIR [--call FILE.ofa] [--id TEXT] [--max-bps N]\n"
    "                      [--no-fine] [--rings N] [--refuse] [--once] [--two-dim] [--ecm] [options]\n"
    "options: --time-scale X  --faults LIST  --log FILE  --verbose  --timeout SEC  --class2-reversed-rx\n"
    "         --class2-mr\n"
    "--two-dim: the remote machine codes and decodes MR; --ecm: it uses error correction (Class 1,\n"
    "with T.6 when --two-dim is given too); --class2-mr: Class 2/2.0 modems offer MR.\n"
    "  C: 0, 1, 2 or 2.0 (the class the modem starts in; the DTE's +FCLASS changes it)\n"
    "  LIST: busy, nodialtone, noanswer, voice, data, ftt=BPS, rtn=N, rtp=N, badpage=N,\n"
    "        hangup=CODE[@N], carrierlost=N, drop=BYTES[@N], silent=N, corrupt=RATE, vanish=N,\n"
    "        seed=N (comma-separated)\n";

// mode holds the first argument; values maps each option to its value, or to "1" for a value-less
// flag.
struct TArgs {
  std::string mode;
  std::map<std::string, std::string> values;
  bool Has(const std::string& k) const { return values.count(k) > 0; }
  std::string Get(const std::string& k, const std::string& d = "") const {
    const auto it = values.find(k);
    return it == values.end() ? d : it->second;
  }
};

// Fails with fewer than two arguments, on a token not starting with "--", or on a value option
// with nothing after it. A repeated option keeps its last value, and unknown options are kept but
// never read. Example: "pair --a x --verbose" gives mode "pair", values {--a: "x", --verbose:
// "1"}.
bool ParseArgs(int argc, char** argv, TArgs& args) {
  if (argc < 2) return false;
  args.mode = argv[1];
  static const char* const kFlags[] = {"--no-fine", "--refuse", "--once", "--verbose", "--class2-reversed-rx",
                                       "--two-dim", "--ecm", "--class2-mr"};
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    // rfind at position 0 acts as a prefix test.
    if (key.rfind("--", 0) != 0) return false;
    bool flag = false;
    // Only the names in kFlags take no value; any other option consumes the next argument.
    for (const char* f : kFlags) flag |= key == f;
    if (flag) {
      args.values[key].assign(1, '1');
    } else {
      if (i + 1 >= argc) return false;
      args.values[key] = argv[++i];
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv::emu;
  TArgs args;
  // Exit code 2 means bad usage or arguments, 1 a failed start or call, and 3 a timeout.
  if (!ParseArgs(argc, argv, args) || (args.mode != "pair" && args.mode != "remote")) {
    std::cerr << kUsage;
    return 2;
  }
  TSessionOptions options;
  try {
    // std::stod throws on text with no leading number, which is caught and reported.
    options.timeScale = std::stod(args.Get("--time-scale", "1"));
  } catch (...) {
    std::cerr << "faxmodem-emu: bad --time-scale\n";
    return 2;
  }
  std::string error;
  if (!ParseFaults(args.Get("--faults"), options.faults, error)) {
    std::cerr << "faxmodem-emu: " << error << '\n';
    return 2;
  }
  options.logFile = args.Get("--log");
  options.logToStderr = args.Has("--verbose");
  options.class2ReversedRx = args.Has("--class2-reversed-rx");
  TEmuSession session(options);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  // With --class2-mr, SetMaxDataFormat(1) runs on the modem before its start class is set. An
  // empty class text leaves the modem's default and counts as success.
  auto applyClass = [&](int side, const std::string& text) {
    if (args.Has("--class2-mr")) session.Modem(side)->SetMaxDataFormat(1);
    return text.empty() || session.Modem(side)->SetStartClass(text);
  };

  if (args.mode == "pair") {
    error = session.StartPair(args.Get("--a"), args.Get("--b"));
    // Short-circuit evaluation means side b's class is applied only if side a's succeeded.
    if (error.empty() && (!applyClass(0, args.Get("--class-a")) || !applyClass(1, args.Get("--class-b"))))
      error = "bad class (0, 1, 2 or 2.0)";
    if (!error.empty()) {
      std::cerr << "faxmodem-emu: " << error << '\n';
      return 1;
    }
    // Prints the slave pseudo-terminal paths so a DTE can open them.
    std::cout << "a=" << session.SlavePath(0) << "\nb=" << session.SlavePath(1) << std::endl;
  } else {
    TRemoteConfig remote;
    remote.storeDir = args.Get("--store", ".");
    remote.stationId = args.Get("--id", remote.stationId);
    // atoi yields 0 for non-numeric text, and such a value goes to the CodeFromBps check below.
    remote.maxBps = std::atoi(args.Get("--max-bps", "14400").c_str());
    remote.fine = !args.Has("--no-fine");
    // Clamped to at least 1, so "0" or non-numeric text answers on the first ring.
    remote.answerOnRing = std::max(1, std::atoi(args.Get("--rings", "2").c_str()));
    remote.refuse = args.Has("--refuse");
    remote.sendFile = args.Get("--call");
    remote.twoDim = args.Has("--two-dim");
    remote.ecm = args.Has("--ecm");
    if (CodeFromBps(remote.maxBps) < 0) {
      std::cerr << "faxmodem-emu: bad --max-bps\n";
      return 2;
    }
    error = session.StartRemote(args.Get("--dev"), remote);
    // Remote mode has one modem, on side 0, and reads its class from --class.
    if (error.empty() && !applyClass(0, args.Get("--class"))) error = "bad class";
    if (!error.empty()) {
      std::cerr << "faxmodem-emu: " << error << '\n';
      return 1;
    }
    std::cout << "device=" << session.SlavePath(0) << std::endl;
  }

  // Wall-clock seconds; 0 or non-numeric text means no timeout.
  const double timeout = std::atof(args.Get("--timeout", "0").c_str());
  const auto start = std::chrono::steady_clock::now();
  const bool once = args.Has("--once");
  bool callPlaced = false;
  double quietSince = -1;
  size_t reported = 0;
  int exitCode = 0;
  while (!gStop.load()) {
    session.RunOnce(5);
    if (timeout > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout) {
      std::cout << "end=\"timed out\"" << std::endl;
      exitCode = 3;
      break;
    }
    TRemoteFax* remote = session.Remote();
    // Pair mode has no remote, so only a signal or the timeout ends the loop.
    if (remote == nullptr) continue;
    // --call: ring the DTE once it has been quiet for 2 s of line time (and
    // a second of real time, for a DTE whose pauses do not scale).
    if (!args.Get("--call").empty() && !callPlaced) {
      const double now = session.Clock().NowMs();
      // The threshold is line-time milliseconds: at scale 4 it is max(2000, 4000) = 4000, and at
      // scale 0.5 it is 2000.
      const double quiet = std::max(2000.0, 1000.0 * session.Clock().Scale());
      // Clamping at 0 lets a DTE that has sent nothing count as quiet since time 0.
      quietSince = std::max(0.0, session.Modem(0)->LastDteByteAt());
      if (now - quietSince > quiet) {
        // A failed call attempt ends the program with exit code 1.
        error = remote->Call();
        if (!error.empty()) {
          std::cerr << "faxmodem-emu: " << error << '\n';
          return 1;
        }
        callPlaced = true;
      }
    }
    // reported counts the calls already printed, so each finished call is printed exactly once.
    while (reported < remote->Calls().size()) {
      const TRemoteCall& call = remote->Calls()[reported++];
      std::cout << "code=" << call.code << " pages=" << call.pages << " bps=" << call.bps
                << " resolution=" << (call.fine ? "fine" : "standard") << " remote_id=\"" << call.remoteId
                << "\" file=\"" << call.file << "\"" << std::endl;
      // Any nonzero call code makes the exit code 1, and a later successful call does not reset
      // it.
      if (call.code != 0) exitCode = 1;
      // With --once the loop stops after this round's reports.
      if (once) gStop = true;
    }
  }
  // Let a last report reach the DTE.
  for (int i = 0; i < 200; ++i) session.RunOnce(5);
  return exitCode;
}
