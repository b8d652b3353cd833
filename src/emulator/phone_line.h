// The simulated telephone line between two ends (emulated modems or the
// remote fax machine). It carries call signalling (dialling, ringing,
// answering, hanging up) and the fax signals that matter to T.30: carriers
// with their modulation, HDLC frames on V.21 and the data of high-speed
// carriers. No audio: each transmitter paces itself by the bit rate
// (TLineTransmitter) and the line delivers what it sends, applying the
// scripted faults of the call.
#pragma once

#include <deque>
#include <functional>
#include <random>
#include <string>

#include "emulator/emu_clock.h"
#include "emulator/fault_script.h"
#include "emulator/hdlc.h"
#include "emulator/modulation.h"
#include "emulator/t30_frames.h"

namespace orv::emu {

enum class TCallResult { Answered, Busy, NoDialTone, NoAnswer, Voice, Data };

// One end of the line; every call arrives from TPhoneLine::Tick.
class TLineListener {
 public:
  virtual ~TLineListener() = default;
  virtual void LineRing() {}                    // the called end: one ring
  virtual void LineDialResult(TCallResult) {}   // the calling end: how the call went
  virtual void LineHangup() {}                  // the other end hung up
  virtual void LineCarrierOn(const TModulation&) {}
  virtual void LineFrame(const TT30Frame&, bool /*fcsOk*/) {}
  virtual void LineData(const Bytes&) {}
  virtual void LineCarrierOff() {}
};

class TPhoneLine {
 public:
  TPhoneLine(TEmuClock& clock, TFaults faults = {});

  void Attach(int side, TLineListener* listener) { ends_[side & 1] = listener; }
  TFaults& Faults() { return faults_; }
  const TEmuClock& Clock() const { return clock_; }

  // Call control.
  void Dial(int side);
  void Answer(int side);
  void Hangup(int side);
  bool Connected() const { return state_ == TState::Connected; }
  // No call, and both ends back on hook: a new call can be placed.
  bool Idle() const { return state_ == TState::Idle && !offHook_[0] && !offHook_[1]; }
  bool RingingAt(int side) const { return state_ == TState::Ringing && called_ == side; }

  // Signals from one end; delivered to the other.
  void CarrierOn(int side, const TModulation& mod);
  void Frame(int side, const TT30Frame& frame);
  void Data(int side, const Bytes& data);
  void CarrierOff(int side);

  void Tick();

  // Pages started by each side (high-speed carriers that are not training).
  int PagesSent(int side) const { return pages_[side & 1]; }
  std::function<void(int side, int page)> onPageStart;
  std::function<void(const std::string&)> log;

 private:
  enum class TState { Idle, Dialing, Ringing, Connected, Dead };
  enum class TKind { Ring, DialResult, Hangup, CarrierOn, Frame, Data, CarrierOff };
  struct TEvent {
    double at = 0;
    int to = 0;
    TKind kind = TKind::Ring;
    TCallResult result = TCallResult::Answered;
    const TModulation* mod = nullptr;
    TT30Frame frame;
    bool fcsOk = true;
    Bytes data;
  };

  void Post(TEvent event);
  void Log(const std::string& text);
  void DeliverDialFault();

  TEmuClock& clock_;
  TFaults faults_;
  TLineListener* ends_[2] = {nullptr, nullptr};
  std::deque<TEvent> events_;
  TState state_ = TState::Idle;
  int caller_ = 0, called_ = 1;
  // Each end is off hook from its dial or answer until it hangs up or hears
  // the far end hang up; a hang-up from an end that is on hook (a late ATH
  // from the last call) leaves the line as it is.
  bool offHook_[2] = {false, false};
  double nextRingAt_ = 0;
  int ringsLeft_ = 0;
  std::minstd_rand random_;
  // Per sending side: a DCS was sent, so its next high-speed carrier is TCF.
  bool tcfNext_[2] = {false, false};
  bool inTcf_[2] = {false, false};
  bool inPage_[2] = {false, false};
  // silent=N: page N has ended, and nothing more passes between the ends.
  bool silenced_ = false;
  const TModulation* carrier_[2] = {nullptr, nullptr};
  int pages_[2] = {0, 0};
  size_t pageBytes_[2] = {0, 0};
};

// Paces one end's transmissions: a carrier is raised, its preamble or
// training runs, then queued frames and data go out at the modulation's bit
// rate (frames reach the line when their last bit has been sent); Finish
// drops the carrier once everything queued has gone, a data carrier after
// its turn-off (TurnOffMs of binary ones, delivered as data).
class TLineTransmitter {
 public:
  TLineTransmitter(TEmuClock& clock, TPhoneLine& line, int side) : clock_(clock), line_(line), side_(side) {}

  void Start(const TModulation& mod);
  void QueueFrame(const TT30Frame& frame);
  void QueueData(const Bytes& data);
  void Finish();
  void Abort();
  void Tick();

  bool On() const { return mod_ != nullptr; }
  bool Finishing() const { return finishing_; }
  const TModulation* Modulation() const { return mod_; }
  size_t QueuedFrames() const { return frames_.size(); }
  size_t QueuedBytes() const { return data_.size() - dataPos_; }

  std::function<void(const TT30Frame&)> onFrameSent;
  std::function<void()> onCarrierOff;

 private:
  TEmuClock& clock_;
  TPhoneLine& line_;
  int side_;
  const TModulation* mod_ = nullptr;
  std::deque<TT30Frame> frames_;
  Bytes data_;
  size_t dataPos_ = 0;
  double airedUntil_ = 0;  // line time up to which the carrier has sent everything due
  bool finishing_ = false;
  bool turnOffQueued_ = false;
};

}  // namespace orv::emu
