/*
 * Helpers the fax commands share: opening and tracing the port from the arguments, the --bps and
 * --class options, the negotiated-parameters line, and running a session. RunFaxSession takes over
 * the fax's finish event and SIGINT and SIGTERM. Their handler only sets a flag, which the event
 * loop's predicate polls so the fax is cancelled once. Port options must be set before
 * OpenComPort, and tracing is switched on only after the open succeeds.
 */
#include "fax_options.h"

#include <algorithm>
#include <utility>

#include "command.h"
#include "core/modem_helpers.h"
#include "base/fx_exception.h"
#include "faxmodem/protocol/modem_tables.h"

namespace orv::cli {

namespace {

// Bytes of line traffic kept for --trace.
constexpr uint32_t kTraceSize = 4000000;

// volatile sig_atomic_t lets the handler write the flag and the loop read it.
volatile std::sig_atomic_t interruptRequested = 0;
void OnInterrupt(int) { interruptRequested = 1; }
}  // namespace

int RunFaxSession(TFxCustomAbstractFax& fax, TEventLoop& loop, const std::function<void()>& begin,
                  int& result, bool& interrupted) {
  bool finished = false;
  // Replaces any finish handler the caller set.
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int code) {
    finished = true;
    result = code;
  };
  interruptRequested = 0;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // Restores the default handlers on every return, including the Fail returns below.
  struct RestoreSignals {
    ~RestoreSignals() {
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
    }
  } restore;
  try {
    begin();
  } catch (const EFxException& e) {
    return Fail(e.what());
  } catch (const EInOutError& e) {
    return Fail(e.what());
  }
  bool cancelSent = false;
  loop.RunUntil(
      [&] {
        // cancelSent stops a second Ctrl-C from calling AbortFax again; the loop keeps running
        // until the finish event arrives.
        if (interruptRequested && !cancelSent) {
          cancelSent = true;
          fax.AbortFax();
        }
        return finished;
      },
      UINT32_MAX);
  interrupted = interruptRequested != 0;
  return 0;
}

bool OpenPortFromArguments(const TArguments& a, TFxComPort& port, std::string& error) {
  port.SetPromptForPort(false);
  // --device takes precedence when both --device and --port are given.
  if (auto device = a.Value("device")) {
    port.SetDevicePath(*device);
  } else if (a.Has("port")) {
    int n = 0;
    if (!a.Int("port", n, error)) return false;
    if (n < 1 || n > 99) {
      error = "--port is a COM number from 1";
      return false;
    }
    // Installed before the number is set so that the COM number can be resolved to a device.
    InstallComPortResolver();
    port.SetComNumber(static_cast<uint16_t>(n));
  } else {
    error = "give --port N or --device PATH";
    return false;
  }
  const auto trace = a.Value("trace");
  if (trace) {
    port.SetTraceName(*trace);
    port.SetTraceSize(kTraceSize);
  }
  if (!OpenComPort(port, error)) return false;
  // Tracing is switched on only after the port opened; a failed open leaves it off.
  if (trace) port.SetTracing(tlOn);
  return true;
}

void WriteTraceFromArguments(const TArguments& a, TFxComPort& port) {
  if (a.Has("trace")) port.SetTracing(tlDump);
}

bool SetSpeedFromArguments(const TArguments& a, TFxAbstractFax& fax, std::string& error) {
  int bps = SpeedRow(kSpeedCount).Bps;
  if (a.Has("bps") && !a.Int("bps", bps, error)) return false;
  fax.SetDesiredBPS(bps);
  return true;
}

bool FaxClassFromName(const std::string& name, TFaxClass& faxClass) {
  const std::pair<const char*, TFaxClass> table[] = {
      {"auto", fcDetect}, {"1", fcClass1}, {"2", fcClass2}, {"2.0", fcClass2_0}};
  // Only exact matches count, so "2.00" and "Auto" fail.
  for (const auto& [n, c] : table)
    if (name == n) {
      faxClass = c;
      return true;
    }
  return false;
}

std::string NegotiatedLine(const TFxCustomAbstractFax& fax) {
  if (fax.SessionSpeed() == 0) return {};
  static constexpr const char* kCodings[] = {"1-D", "2-D", "MMR"};
  std::string line = "Negotiated ";
  line += std::to_string(fax.SessionSpeed());
  line += fax.SessionResolution() ? " bps, fine resolution, " : " bps, standard resolution, ";
  // Values above 2 are clamped to "MMR", and 0 gives "1-D".
  line += kCodings[std::min<int>(fax.SessionTwoDim(), 2)];
  line += " coding";
  if (fax.SessionErrorCorrection()) line += ", ECM";
  return line;
}

}  // namespace orv::cli
