// The scripted fake fax modem on the master side of a pseudo-terminal, so
// that a TFxComPort with its own threads drives it like a real modem.
#pragma once

#include <string>

#include "../../support/pty_modem.h"
#include "fake_fax_modem.h"

namespace orv::test {

class TPtyFakeModem {
 public:
  TPtyFakeModem() : pty_(testing::TPtyModem::Silent) {
    pty_.SetByteHandler([this](const std::string& bytes) { return modem_.Process(bytes); });
  }
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  // Runs `f` on the modem while its thread is held.
  template <class F>
  auto With(F f) {
    return pty_.Locked([&] { return f(modem_); });
  }

 private:
  TFakeFaxModem modem_;
  testing::TPtyModem pty_;  // declared last: its thread stops before the modem goes
};

}  // namespace orv::test
