// A running emulation: the clock, the line, one or two emulated modems on
// pseudo-terminals and optionally the remote fax machine, driven by one
// loop. `pair` puts a modem on each end; `remote` a modem on one end and the
// remote fax machine on the other.
#pragma once

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "fax_modem.h"
#include "pty_device.h"
#include "remote_fax.h"

namespace orv::emu {

struct TSessionOptions {
  double timeScale = 1.0;
  TFaults faults;
  std::string logFile;  // empty: no log
  bool logToStderr = false;
  bool class2ReversedRx = false;  // see TFaxModem::SetClass2ReversedReceive
};

class TEmuSession {
 public:
  explicit TEmuSession(TSessionOptions options);
  ~TEmuSession();

  // Each returns an error text, empty on success.
  std::string StartPair(const std::string& linkA, const std::string& linkB);
  std::string StartRemote(const std::string& link, const TRemoteConfig& remote);

  const std::string& SlavePath(int side) const;
  TFaxModem* Modem(int side) { return modems_[side & 1].get(); }
  TRemoteFax* Remote() { return remote_.get(); }
  TPhoneLine& Line() { return line_; }
  TEmuClock& Clock() { return clock_; }

  // One round: devices serviced, line and ends ticked. Waits at most
  // waitMs (wall) for DTE input.
  void RunOnce(int waitMs = 5);
  // Runs until `stop` is set.
  void Run(const std::atomic<bool>& stop);
  void Log(const std::string& text);

 private:
  void Wire(int side);

  TSessionOptions options_;
  TEmuClock clock_;
  TPhoneLine line_;
  std::unique_ptr<TFaxModem> modems_[2];
  std::unique_ptr<TPtyDevice> devices_[2];
  std::unique_ptr<TRemoteFax> remote_;
  std::ofstream logFile_;
  std::string none_;
};

}  // namespace orv::emu
