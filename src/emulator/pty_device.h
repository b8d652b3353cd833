// The master side of a pseudo-terminal pair with an emulated modem behind
// it: the DTE opens the slave (its path is printed, optionally symlinked to
// a given name). A pseudo-terminal has no modem-status lines, so a DTE that
// sets speed B0 drops DTR, and a DTE that closes the slave hangs up.
#pragma once

#include <string>

#include "emulator/fax_modem.h"

namespace orv::emu {

class TPtyDevice {
 public:
  explicit TPtyDevice(TFaxModem& modem) : modem_(modem) {}
  TPtyDevice(const TPtyDevice&) = delete;
  TPtyDevice& operator=(const TPtyDevice&) = delete;
  ~TPtyDevice();

  // Opens the pair; with a link path also makes that a symlink to the slave.
  // Returns an error text, empty on success.
  std::string Open(const std::string& linkPath);
  const std::string& SlavePath() const { return slavePath_; }
  int Fd() const { return master_; }
  // True while a DTE has the slave open (as far as reads tell).
  bool Attached() const { return attached_; }

  // Moves bytes both ways and watches DTR; call often.
  void Service();
  void Write(const Bytes& bytes);
  // The device disappears (as an unplugged USB modem): the master closes
  // and the link goes.
  void Vanish();
  bool Vanished() const { return vanished_; }

 private:
  TFaxModem& modem_;
  int master_ = -1;
  std::string slavePath_;
  std::string linkPath_;
  Bytes out_;
  bool attached_ = false;
  bool vanished_ = false;
};

}  // namespace orv::emu
