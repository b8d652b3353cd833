// spandsp-faxline: a fax line for testing Class 1 fax programs against an
// independent fax implementation. See README.md in this folder.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "far_end.h"
#include "faxline_options.h"
#include "line_pacer.h"
#include "line_log.h"
#include "modem_line.h"
#include "pty_port.h"

namespace orv::peer {
namespace {

// Only the signal handler sets this, and both run loops poll it once per block; they then end with
// the status interrupted.
volatile bool stopRequested = false;

void OnStopSignal(int) { stopRequested = true; }

void CatchStopSignals() {
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // With SIGPIPE ignored, a write to a closed pipe returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

// Only the caller sends txFile and only the answerer writes rxFile; both sides share the same line
// options.
FarEndSettings BaselineEnd(const FaxlineOptions& o, bool calling, const std::string& rxFile) {
  FarEndSettings s;
  s.callingParty = calling;
  s.stationId = o.stationId;
  s.maxBps = o.maxBps;
  s.fineAllowed = o.fineAllowed;
  s.ecm = o.ecm;
  s.oneDimensionalOnly = o.oneDimensionalOnly;
  if (calling) s.txFile = o.txFile;
  else s.rxFile = rxFile;
  s.logTag = calling ? "CALLER" : "ANSWERER";
  return s;
}

// Two far ends wired together by audio: the time a fax takes on the line
// between two spandsp terminals, for comparison with a DTE's sessions.
int RunBaseline(const FaxlineOptions& o) {
  std::string rxFile = o.rxFile;
  // Without an rx file, the received pages go to a temp file named by the process id, which is
  // removed after the run.
  if (rxFile.empty())
    rxFile = (std::filesystem::temp_directory_path() /
              ("spandsp-faxline-" + std::to_string(getpid()) + ".tif"))
                 .string();
  FarEnd caller(BaselineEnd(o, true, rxFile));
  FarEnd answerer(BaselineEnd(o, false, rxFile));
  LinePacer pacer(o.timeScale);
  int64_t samples = 0, answererDone = -1;
  std::string ending = "done";
  while (!caller.Result().finished || !answerer.Result().finished) {
    // This records when the answerer finished, which is the session end for session_time. The loop
    // keeps going until the caller finishes too.
    if (answererDone < 0 && answerer.Result().finished) answererDone = samples;
    if (stopRequested || pacer.WallSeconds() > o.timeoutSeconds) {
      ending = stopRequested ? "interrupted" : "timed out";
      break;
    }
    int16_t fromCaller[kBlockSamples];
    int16_t fromAnswerer[kBlockSamples];
    // Both sides transmit before either receives, so each one hears the other's block from the
    // same 20 ms step.
    caller.Transmit(fromCaller, kBlockSamples);
    answerer.Transmit(fromAnswerer, kBlockSamples);
    caller.Receive(fromAnswerer, kBlockSamples);
    answerer.Receive(fromCaller, kBlockSamples);
    samples += kBlockSamples;
    LineLog::SetLineSamples(samples);
    pacer.WaitForNextBlock();
  }
  caller.Terminate();
  answerer.Terminate();
  caller.Release();
  answerer.Release();
  if (o.rxFile.empty()) std::filesystem::remove(rxFile);
  const FarEndResult& sent = caller.Result();
  const FarEndResult& got = answerer.Result();
  // If the answerer never finished, session_time falls back to the whole line time.
  PrintResultLine(sent, ending, LineSeconds(samples), pacer.WallSeconds(),
                  " rx_code=" + std::to_string(got.finished ? got.code : -1) +
                      " rx_pages=" + std::to_string(got.pages) +
                      SessionTimeField(answererDone < 0 ? samples : answererDone, 0));
  // Exit status 0 needs a clean ending and code 0 from both terminals.
  return ending == "done" && sent.code == 0 && got.code == 0 ? 0 : 1;
}

int RunModemLine(const FaxlineOptions& o) {
  PtyPort port;
  const std::string error = port.Open(o.linkPath);
  if (!error.empty()) {
    std::fprintf(stderr, "spandsp-faxline: %s\n", error.c_str());
    // Status 2 sets a setup failure apart from a failed call, which Run reports as 1.
    return 2;
  }
  // The slave path is printed before the run starts, so a DTE can open it.
  std::printf("device=%s\n", port.SlavePath().c_str());
  std::fflush(stdout);
  ModemLine line(o, port);
  return line.Run(stopRequested);
}

}  // namespace
}  // namespace orv::peer

// libspandsp 0.0.6 does not free one of the T.31 modem's queues; under
// LeakSanitizer that would turn every run's exit status into a leak report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libspandsp.so\n"; }

int main(int argc, char** argv) {
  using namespace orv::peer;
  FaxlineOptions options;
  int exitCode = 0;
  // When parsing stops the run, main returns the status the parser chose.
  if (!ParseFaxlineOptions(argc, argv, options, exitCode)) return exitCode;
  if (!LineLog::Open(options.logFile)) {
    std::fprintf(stderr, "spandsp-faxline: cannot write %s\n", options.logFile.c_str());
    return 2;
  }
  CatchStopSignals();
  // Baseline mode needs no pseudo-terminal; every other mode drives the T.31 modem on one.
  const int status =
      options.mode == LineMode::Baseline ? RunBaseline(options) : RunModemLine(options);
  LineLog::Close();
  return status;
}
