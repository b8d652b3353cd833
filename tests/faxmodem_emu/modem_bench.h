// A fax modem on the emulated line without a pseudo-terminal, on a manual
// clock: the test plays the DTE by writing text and stepping time, and reads
// everything the modem said. The far end is a second emulated modem or the
// remote fax machine.
#pragma once

#include <memory>
#include <string>

#include "emulator/fax_modem.h"
#include "emulator/remote_fax.h"

namespace orv::emu::test {

class TModemBench {
 public:
  explicit TModemBench(TFaults faults = {}, bool remoteEnd = false, TRemoteConfig remote = {});

  TFaxModem& Modem(int side = 0) { return *modems_[side]; }
  TRemoteFax& Remote() { return *remote_; }
  TPhoneLine& Line() { return line_; }
  TEmuClock& Clock() { return clock_; }

  // Writes bytes from the DTE of `side`.
  void Write(const std::string& bytes, int side = 0);
  // Steps the clock by `ms` in 10 ms steps.
  void Run(double ms);
  // Steps until the modem's output (since the last Take) holds `text`, at
  // most `maxMs`; true when it appeared.
  bool RunUntil(const std::string& text, double maxMs, int side = 0);
  // Sends "AT..." + CR and runs until a final result code line.
  std::string Command(const std::string& cmd, double maxMs = 2000, int side = 0);
  // Everything the modem said since the last Take, and forgets it.
  std::string Take(int side = 0);
  const std::string& Output(int side = 0) const { return out_[side]; }

 private:
  TEmuClock clock_;
  TPhoneLine line_;
  std::unique_ptr<TFaxModem> modems_[2];
  std::unique_ptr<TRemoteFax> remote_;
  std::string out_[2];
};

// True when `text` ends with a final result code line.
bool HasFinalResult(const std::string& text);

}  // namespace orv::emu::test
