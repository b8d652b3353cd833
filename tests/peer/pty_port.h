// The master side of a pseudo-terminal pair, seen by the emulated modem as
// its serial line to the DTE. A pseudo-terminal has no modem-status lines, so
// flow control towards the DTE is XON/XOFF, a DTE that sets speed B0 counts
// as dropping DTR and a DTE that closes the slave counts as hanging up.
#pragma once

#include <string>

namespace orv::peer {

class PtyPort {
 public:
  PtyPort() = default;
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;
  ~PtyPort();

  // Opens the pair in raw mode; with a non-empty linkPath also makes that a
  // symlink to the slave. Returns an error text, empty on success.
  std::string Open(const std::string& linkPath);
  const std::string& SlavePath() const { return slavePath_; }

  // Reads whatever the DTE has written, at most maxBytes (none while held).
  // Returns the number of bytes; sets dteAttached from the result.
  int Read(char* buffer, int maxBytes);
  // Queues bytes for the DTE and writes as much as the pseudo-terminal takes.
  void Write(const char* data, int length);
  void Flush();

  // Stops (XOFF) or restarts (XON) the DTE's output.
  void HoldInput(bool hold);
  bool InputHeld() const { return held_; }

  // True while some process has the slave open (known after Read()).
  bool DteAttached() const { return attached_; }
  // True once any byte has come from the DTE.
  bool DteSeen() const { return seen_; }
  // True while the DTE's line speed is B0 (its way of dropping DTR).
  bool DtrDropped() const;

 private:
  int master_ = -1;
  std::string slavePath_;
  std::string linkPath_;
  std::string outQueue_;
  bool held_ = false;
  bool attached_ = false;
  bool seen_ = false;
};

}  // namespace orv::peer
