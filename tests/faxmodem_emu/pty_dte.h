// A scripted DTE on the slave side of an emulated modem's pseudo-terminal:
// writes commands and data, reads replies with a wall-clock time limit.
// Flow-control characters from the modem are dropped from replies.
#pragma once

#include <string>

#include "emulator/hdlc.h"

namespace orv::emu::test {

class TPtyDte {
 public:
  ~TPtyDte();
  bool Open(const std::string& path);
  void Close();
  void Write(const std::string& bytes);
  void Write(const Bytes& bytes) { Write(std::string(bytes.begin(), bytes.end())); }
  // Reads until `token` is in the text read since the last call (or the time
  // runs out); returns that text. Found() tells which.
  std::string ReadUntil(const std::string& token, double seconds);
  // Reads until one of the final result codes.
  std::string ReadResult(double seconds);
  // Sends "cmd\r" and reads the final result.
  std::string Command(const std::string& cmd, double seconds = 10);
  // Reads DLE-stuffed data up to DLE ETX and returns it unstuffed; the rest
  // read stays for the next call. False when DLE ETX did not come.
  bool ReadData(Bytes& data, double seconds);
  bool Found() const { return found_; }
  // Sets the line speed to B0 (drops DTR) or back.
  void DropDtr(bool drop);
  int Fd() const { return fd_; }

 private:
  bool Fill(double deadline);
  int fd_ = -1;
  std::string pending_;
  bool found_ = false;
};

}  // namespace orv::emu::test
