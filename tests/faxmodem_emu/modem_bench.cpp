/*
 * Drives one or two emulated fax modems on a phone line with a manually stepped clock. The
 * constructor puts a modem on side 0 and either a second modem or a remote fax on side 1, and each
 * modem's output to its DTE is appended to that side's buffer. Run advances time in 10 ms steps,
 * ticking the line, then the modems, then the remote. RunUntil and Command step until text
 * appears, and Take hands a buffer over and empties it.
 */
#include "modem_bench.h"

namespace orv::emu::test {

// True when any of these result lines, framed by CR LF on both sides, appears anywhere in the
// text.
bool HasFinalResult(const std::string& text) {
  for (const char* code : {"\r\nOK\r\n", "\r\nERROR\r\n", "\r\nCONNECT\r\n", "\r\nNO CARRIER\r\n", "\r\nBUSY\r\n",
                           "\r\nNO DIALTONE\r\n", "\r\nNO ANSWER\r\n", "\r\nVOICE\r\n", "\r\n+FCERROR\r\n"}) {
    if (text.find(code) != std::string::npos) return true;
  }
  return false;
}

TModemBench::TModemBench(TFaults faults, bool remoteEnd, TRemoteConfig remote)
    : clock_(TEmuClock::Manual()), line_(clock_, faults) {
  for (int side = 0; side < 2; ++side) {
    // With a remote end, modems_[1] stays null, so Modem(1), Write(..., 1) and Command(..., 1)
    // must not be used on such a bench.
    if (side == 1 && remoteEnd) break;
    modems_[side] = std::make_unique<TFaxModem>(clock_, line_, side);
    modems_[side]->toDte = [this, side](const Bytes& b) { out_[side].append(b.begin(), b.end()); };
    line_.Attach(side, modems_[side].get());
  }
  if (remoteEnd) {
    remote_ = std::make_unique<TRemoteFax>(clock_, line_, 1, remote);
    line_.Attach(1, remote_.get());
  }
}

void TModemBench::Write(const std::string& bytes, int side) {
  modems_[side]->FromDte(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void TModemBench::Run(double ms) {
  for (double t = 0; t < ms; t += 10) {
    clock_.Advance(10);
    line_.Tick();
    for (auto& m : modems_)
      if (m) m->Tick();
    if (remote_) remote_->Tick();
  }
}

bool TModemBench::RunUntil(const std::string& text, double maxMs, int side) {
  for (double t = 0; t <= maxMs; t += 10) {
    // The text is checked before each step, so text already waiting returns true without advancing
    // the clock.
    if (out_[side].find(text) != std::string::npos) return true;
    Run(10);
  }
  return out_[side].find(text) != std::string::npos;
}

std::string TModemBench::Command(const std::string& cmd, double maxMs, int side) {
  // Earlier output is discarded first, so the returned text holds only this command's reply.
  Take(side);
  Write(cmd + "\r", side);
  // Stops at maxMs even without a result; the partial reply is still returned.
  for (double t = 0; t <= maxMs && !HasFinalResult(out_[side]); t += 10) Run(10);
  return Take(side);
}

std::string TModemBench::Take(int side) {
  std::string text;
  text.swap(out_[side]);
  return text;
}

}  // namespace orv::emu::test
