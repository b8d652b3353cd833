// The virtual fax line for users without a modem: an emulated Class 1/2/2.0
// fax modem on a pseudo-terminal, with a remote fax machine behind it that
// stores what it receives in a folder (the program folder's "virtual-line/")
// and can be told to call in with a fax.
#pragma once

#include <memory>
#include <string>

namespace orv::emu {

class TVirtualFaxLine {
 public:
  ~TVirtualFaxLine();
  // Starts the line on its own thread; returns the slave device path, or ""
  // with `error` set.
  static std::unique_ptr<TVirtualFaxLine> Start(const std::string& storeFolder, std::string& error,
                                                double timeScale = 1.0);
  const std::string& DevicePath() const;
  // Makes the remote machine call the modem and send an OFA file; "" or an
  // error. `faults` is a fault list (fault_script.h) for this call only, as
  // soak runs and tests use it; "" is a clean call.
  std::string CallIn(const std::string& ofaFile, const std::string& faults = "");
  // Received faxes so far.
  int FaxesStored() const;
  void Stop();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The simple form: starts a line that runs until the program ends and returns
// its device path ("" on failure).
std::string StartVirtualFaxLine(const std::string& storeFolder);

}  // namespace orv::emu
