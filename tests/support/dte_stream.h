// What a DTE writes to a fax modem, split the way the modem reads it, for
// the tests' scripted modems: in command mode, command lines ended by CR
// (printable characters kept); in data mode (an HDLC frame or page data),
// DLE-stuffed bytes up to DLE and a terminator (DLE DLE is one DLE byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

class TDteStream {
 public:
  enum class TEvent { None, Line, DataEnd };

  bool DataMode = false;
  std::string Line;           // after Line: the command
  std::vector<uint8_t> Data;  // data mode: the bytes so far, DLE-unstuffed
  char Terminator = 0;        // after DataEnd: the byte that followed DLE

  // Takes one byte; tells what it completed. Data is not cleared at its
  // end: the reader takes it (or goes on collecting after a terminator it
  // does not act on).
  TEvent Put(char ch) {
    if (!DataMode) {
      if (ch == '\r') {
        if (line_.empty()) return TEvent::None;
        Line.swap(line_);
        line_.clear();
        return TEvent::Line;
      }
      if (static_cast<unsigned char>(ch) >= 0x20) line_.push_back(ch);
      return TEvent::None;
    }
    constexpr char kDle = 0x10;
    if (dle_) {
      dle_ = false;
      if (ch == kDle) {
        Data.push_back(static_cast<uint8_t>(ch));
        return TEvent::None;
      }
      Terminator = ch;
      return TEvent::DataEnd;
    }
    if (ch == kDle) {
      dle_ = true;
      return TEvent::None;
    }
    Data.push_back(static_cast<uint8_t>(ch));
    return TEvent::None;
  }

  // Data mode from now on, with nothing collected.
  void StartData() {
    DataMode = true;
    Data.clear();
    dle_ = false;
  }

 private:
  std::string line_;
  bool dle_ = false;
};

}  // namespace orv::test
