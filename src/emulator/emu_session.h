// A running emulation: the clock, the line, one or two emulated modems on
// pseudo-terminals and optionally the remote fax machine, driven by one
// loop. `pair` puts a modem on each end; `remote` a modem on one end and the
// remote fax machine on the other.
#pragma once

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "emulator/fax_modem.h"
#include "emulator/pty_device.h"
#include "emulator/remote_fax.h"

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

// A session whose Run loop goes on a thread of its own, for callers that
// drive the DTE side themselves: set the session up, Start(), and Stop() (or
// destroy) to end the loop.
class TEmuSessionThread {
 public:
  explicit TEmuSessionThread(TSessionOptions options) : session_(std::make_unique<TEmuSession>(std::move(options))) {}
  TEmuSessionThread(const TEmuSessionThread&) = delete;
  TEmuSessionThread& operator=(const TEmuSessionThread&) = delete;
  ~TEmuSessionThread() { Stop(); }

  TEmuSession& Session() { return *session_; }
  void Start() {
    thread_ = std::thread([this] { session_->Run(stop_); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::unique_ptr<TEmuSession> session_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orv::emu
