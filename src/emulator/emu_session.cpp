/*
 * Builds and drives one emulation. The constructor makes the clock and the line from the options.
 * Wire puts a modem and its pseudo-terminal device on a side, and StartPair or StartRemote chooses
 * what sits on side 1. RunOnce is one round of the loop that Run repeats. Log lines from the line,
 * the modems and the remote machine all pass through Log, which stamps each with line time.
 */
#include "emulator/emu_session.h"

#include <poll.h>

#include <cstdio>
#include <iostream>

namespace orv::emu {

TEmuSession::TEmuSession(TSessionOptions options)
    : options_(std::move(options)), clock_(options_.timeScale), line_(clock_, options_.faults) {
  if (!options_.logFile.empty()) logFile_.open(options_.logFile, std::ios::app);
  line_.log = [this](const std::string& text) { Log(text); };
}

TEmuSession::~TEmuSession() = default;

void TEmuSession::Log(const std::string& text) {
  char stamp[32];
  // The stamp is line time in seconds with three decimals: 12345 ms prints as "    12.345 ".
  std::snprintf(stamp, sizeof stamp, "%10.3f ", clock_.NowMs() / 1000.0);
  if (logFile_.is_open()) logFile_ << stamp << text << '\n' << std::flush;
  if (options_.logToStderr) std::cerr << stamp << text << '\n';
}

void TEmuSession::Wire(int side) {
  modems_[side] = std::make_unique<TFaxModem>(clock_, line_, side);
  modems_[side]->SetClass2ReversedReceive(options_.class2ReversedRx);
  line_.Attach(side, modems_[side].get());
  // Log lines from the modem on side 0 start with "A ", those from side 1 with "B ".
  const std::string tag = side == 0 ? "A " : "B ";
  modems_[side]->log = [this, tag](const std::string& text) { Log(tag + text); };
  devices_[side] = std::make_unique<TPtyDevice>(*modems_[side]);
}

std::string TEmuSession::StartPair(const std::string& linkA, const std::string& linkB) {
  Wire(0);
  Wire(1);
  std::string error = devices_[0]->Open(linkA);
  // B is opened only when A opened, so the first error is the one returned.
  if (error.empty()) error = devices_[1]->Open(linkB);
  // The vanish fault only ever removes device A, whichever side the page hook reports.
  line_.onPageStart = [this](int, int page) {
    if (options_.faults.vanishPage == page) {
      Log("device A vanishes");
      devices_[0]->Vanish();
      modems_[0]->DteGone();  // an unplugged modem drops its call
    }
  };
  return error;
}

std::string TEmuSession::StartRemote(const std::string& link, const TRemoteConfig& remote) {
  Wire(0);
  remote_ = std::make_unique<TRemoteFax>(clock_, line_, 1, remote);
  remote_->log = [this](const std::string& text) { Log(text); };
  line_.Attach(1, remote_.get());
  line_.onPageStart = [this](int, int page) {
    if (options_.faults.vanishPage == page) {
      Log("device vanishes");
      devices_[0]->Vanish();
      modems_[0]->DteGone();
    }
  };
  return devices_[0]->Open(link);
}

const std::string& TEmuSession::SlavePath(int side) const {
  // side & 1 folds any int onto 0 or 1; a side without a device gives the empty none_.
  return devices_[side & 1] ? devices_[side & 1]->SlavePath() : none_;
}

void TEmuSession::RunOnce(int waitMs) {
  pollfd fds[2];
  int n = 0;
  for (auto& device : devices_)
    if (device && device->Attached() && device->Fd() >= 0) fds[n++] = {device->Fd(), POLLIN, 0};
  // poll only waits for DTE input, and Service does the reading. With no device to watch, the loop
  // still sleeps waitMs so it does not spin. Devices are serviced before the line and the ends
  // tick, so bytes that came in act in the same round.
  if (n > 0) poll(fds, static_cast<nfds_t>(n), waitMs);
  else if (waitMs > 0) poll(nullptr, 0, waitMs);
  for (auto& device : devices_)
    if (device) device->Service();
  line_.Tick();
  for (auto& modem : modems_)
    if (modem) modem->Tick();
  if (remote_) remote_->Tick();
}

void TEmuSession::Run(const std::atomic<bool>& stop) {
  while (!stop.load()) RunOnce(5);
}

}  // namespace orv::emu
