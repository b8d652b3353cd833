// Scripted misbehaviour of a call, chosen per run: what the line, the far
// end or an emulated modem does wrong. Given as a comma-separated list, e.g.
// "busy", "ftt=9600,rtn=2", "corrupt=0.2", "hangup=52@1", "vanish=2",
// "drop=5000@2", "silent=1", "ecmbad=3:17", "ecmdead=4".
#pragma once

#include <string>
#include <vector>

namespace orv::emu {

enum class TDialFault { None, Busy, NoDialTone, NoAnswer, Voice, Data };

struct TFaults {
  TDialFault dial = TDialFault::None;  // busy | nodialtone | noanswer | voice | data
  int fttAtBps = 0;        // ftt=BPS: training at or above this rate arrives garbled
  int rtnPage = 0;         // rtn=N: the emulated receiver answers page N with RTN
  int rtpPage = 0;         // rtp=N: ... with RTP
  int badPage = 0;         // badpage=N: Class 2 page result 2 for page N (RTN on the line)
  int hangupCode = -1;     // hangup=CODE[@N]: an emulated Class 2 modem ends the call
  int hangupPage = 1;      //   after page N with this +FHNG/+FHS code
  int carrierLostPage = 0; // carrierlost=N: the carrier drops in the middle of page N
  int dropBytes = -1;      // drop=BYTES[@N]: the far end hangs up this many bytes
  int dropPage = 1;        //   into the data of page N
  int silentPage = 0;      // silent=N: after page N the line carries nothing more (the call stays up)
  double corruptRate = 0;  // corrupt=R: share (0..1) of control frames whose FCS fails
  int vanishPage = 0;      // vanish=N: the emulated modem's device disappears in page N
  unsigned seed = 1;       // seed=N for the corruption choice
  // ecmbad=N[:N...]: these frames (numbered in their block) of every error
  // correction block arrive damaged the first time they are sent.
  std::vector<int> ecmBadFrames;
  // ecmdead=N[:N...]: these frames of every block arrive damaged every time.
  std::vector<int> ecmDeadFrames;

  bool EcmFrameBad(int n) const;
  bool EcmFrameDead(int n) const;

  bool Any() const;
  std::string Describe() const;
};

// Parses a fault list; false with an error text naming the bad item.
bool ParseFaults(const std::string& text, TFaults& faults, std::string& error);

}  // namespace orv::emu
