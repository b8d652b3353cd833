// orvfax receive: waits for fax calls on a modem and stores each fax as an
// OFA file in a folder, printing one line per call.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "fax_options.h"
#include "core/modem_helpers.h"
#include "base/error_codes.h"
#include "base/fx_exception.h"
#include "faxmodem/session/receive_fax.h"

namespace orv::cli {
namespace {

const char* kReceiveUsage =
    "Usage: orvfax receive (--port N | --device PATH) --dir DIR [--class auto|1|2|2.0]\n"
    "         [--bps N] [--ecm] [--1d] [--station ID] [--rings N] [--once] [--init STR]\n"
    "         [--trace FILE]\n\n"
    "Waits for calls, answers on the --rings-th ring (default 1) and stores each fax\n"
    "received as FAXnnnn.OFA in DIR. Prints one line per call: the file, the remote\n"
    "station id, the pages and the result. A failed call's file is deleted. Runs until\n"
    "Ctrl-C (which cancels the call in progress and hangs up). The fax machines that\n"
    "call are offered the fastest speed the modem reports, or at most --bps, and\n"
    "two-dimensional coding (MR) in Class 1 unless --1d is given.\n\n"
    "--once answers one call and ends when it is over, whether the fax arrived or\n"
    "not: the exit status is 0 only when a fax was received.";

// Builds FILE "REMOTE" N page(s) RESULT with two spaces between fields, using "-" when there is no
// file. The demo command finds the stored file by looking for this layout: the two spaces, the
// quote and a trailing "  OK".
std::string CallLine(const std::string& file, const std::string& remote, int pages, const std::string& result) {
  return (file.empty() ? std::string("-") : file) + "  \"" + remote + "\"  " + std::to_string(pages) +
         (pages == 1 ? " page  " : " pages  ") + result;
}

int Receive(const std::vector<std::string>& args) {
  TArguments a({"ecm", "1d", "once"}, {"port", "device", "dir", "class", "bps", "station", "rings", "init", "trace"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  if (!a.Positionals().empty()) return Fail("receive takes no file names (see --help)");
  if (!a.Has("dir")) return Fail("receive needs --dir");

  TEventLoop loop;
  TFxReceiveFax fax(&loop);
  TFaxClass faxClass = fcDetect;
  // Without --class the name "auto" is parsed, which is expected to give fcDetect.
  if (!FaxClassFromName(a.Value("class").value_or("auto"), faxClass)) return Fail("--class is auto, 1, 2 or 2.0");
  fax.SetFaxClass(faxClass);
  if (!SetSpeedFromArguments(a, fax, error)) return Fail(error);
  int value = 0;
  if (a.Has("rings")) {
    if (!a.Int("rings", value, error)) return Fail(error);
    // Rings are range-checked before the narrowing cast to uint16_t.
    if (value < 1 || value > 255) return Fail("--rings is from 1 to 255");
    fax.SetAnswerOnRing(static_cast<uint16_t>(value));
  }
  fax.SetDesiredECM(a.Has("ecm"));
  // Two-dimensional coding is offered unless --1d is given; ECM only when --ecm is.
  fax.SetDesiredTwoDim(!a.Has("1d"));
  fax.SetOneFax(a.Has("once"));
  if (auto v = a.Value("station")) fax.SetStationID(*v);
  if (auto v = a.Value("init")) fax.SetModemInit(*v);
  const std::string dir = *a.Value("dir");
  std::error_code ec;
  // The error from create_directories is ignored, and is_directory decides instead, so both an
  // existing folder and a newly made one pass.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) return Fail("cannot use " + dir + " as the receive folder");
  fax.SetDestinationDir(dir);

  TFxComPort port;
  fax.SetComPort(&port);
  // The port is attached to the fax before it is opened from --port or --device.
  if (!OpenPortFromArguments(a, port, error)) return Fail(error);

  // One line each time the negotiated speed, resolution and coding become
  // known.
  std::string lastNegotiated;
  // Status callbacks repeat, so the last negotiated line is remembered and an empty or unchanged
  // one is not printed again.
  fax.OnFaxStatus = [&](TFxCustomAbstractFax& f, bool, bool) {
    const std::string negotiated = NegotiatedLine(f);
    if (negotiated.empty() || negotiated == lastNegotiated) return;
    lastNegotiated = negotiated;
    std::cout << negotiated << std::endl;
  };
  // Set at LogReceiveStart and cleared after each OK or failure line; OnFaxError treats an empty
  // name as a call that failed before its file existed.
  std::string file;  // the file of the call in progress
  int received = 0, lastError = 0;
  fax.OnFaxLog = [&](TFxCustomAbstractFax& f, TFaxLogCode code) {
    switch (code) {
      case LogReceiveStart:
        file = fax.FaxFile();
        break;
      case LogReceiveOk:
        ++received;
        std::cout << CallLine(file, f.RemoteStationId(), fax.Engine()->PageCount(), "OK") << std::endl;
        file.clear();
        break;
      case LogReceiveFail: {
        // The file is closed consistent, but a failed fax is not kept.
        std::filesystem::remove(file, ec);
        // The failure text uses lastError, the most recent code OnFaxError recorded.
        std::cout << CallLine(file, f.RemoteStationId(), 0, "failed: " + TFxCustomAbstractFax::ErrorText(lastError))
                  << std::endl;
        file.clear();
        break;
      }
      case LogReceiveSkip:
        std::cout << CallLine({}, f.RemoteStationId(), 0, "skipped") << std::endl;
        break;
      default:
        break;
    }
  };
  fax.OnFaxError = [&](TFxCustomAbstractFax& f, int code) {
    // Besides a file already existing, a rejected file or a cancellation also prints no line here.
    lastError = code;
    // A call that fails before its file exists gets its line here.
    if (file.empty() && code != ecFileRejected && code != ecCancelRequested)
      std::cout << CallLine({}, f.RemoteStationId(), 0, "failed: " + TFxCustomAbstractFax::ErrorText(code))
                << std::endl;
  };
  int result = 0;
  bool interrupted = false;
  // RunFaxSession starts reception inside the loop and reports through result and interrupted; a
  // nonzero return exits 1 before any trace is written.
  if (RunFaxSession(fax, loop, [&fax] { fax.BeginReceive(); }, result, interrupted) != 0) return 1;
  // The trace is written after the session ends and before the port is closed.
  WriteTraceFromArguments(a, port);
  port.SetOpen(false);
  // A Ctrl-C that ends in cancellation is a normal exit (0), and any other error fails. With
  // --once, the status is 0 only if at least one fax was stored.
  if (interrupted && result == ecCancelRequested) return 0;
  if (result != 0) return Fail(TFxCustomAbstractFax::ErrorText(result));
  return a.Has("once") && received == 0 ? 1 : 0;
}

OrvfaxCommandRegistrar receiveRegistrar({"receive", "wait for fax calls and store the faxes as OFA files",
                                         kReceiveUsage, Receive});

}  // namespace
}  // namespace orv::cli
