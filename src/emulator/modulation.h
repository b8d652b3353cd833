// The fax modulations as T.31 numbers them (+FTM/+FRM/+FTH/+FRH values):
// 3 is V.21 channel 2 (the HDLC control channel), the others carry training
// and page data. Training lengths are the ones the recommendations give.
#pragma once

namespace orv::emu {

enum class TModFamily { None, V21, V27ter, V29, V17 };

struct TModulation {
  int code = 0;  // T.31 value
  int bps = 0;
  TModFamily family = TModFamily::None;
  bool longTraining = false;
};

// The modulation of a T.31 value, or nullptr for one the modem does not know.
const TModulation* FindModulation(int code);
// The data modulations in the order a +FTM=? answer lists them.
const char* DataModulationList();
// The line time a transmitter spends before its first data bit: V.21 flags
// (the 1 s preamble) or the modem's training sequence.
double PreambleMs(const TModulation& mod);
// The line time a high-speed carrier goes on after its last data bit: the
// modulation's turn-off, binary ones until the carrier stops (none for V.21,
// whose frames end with flags).
double TurnOffMs(const TModulation& mod);
// The modulation that carries a T.30 rate: for V.17 the long (TCF) or short
// (page) training variant.
int ModulationForRate(int bps, bool v17, bool longTraining);

inline constexpr int kV21 = 3;

}  // namespace orv::emu
