/*
 * Simulates a two-ended call as a queue of timed events. A signal from one end is posted with a
 * small propagation delay and handed to the other end's listener once Tick finds it due. Call
 * setup runs a state machine (Idle, Dialing, Ringing, Connected, Dead) driven by Dial, Answer,
 * Hangup and the ring timer in Tick. Scripted faults decide busy or unanswered calls, corrupted
 * frames, noisy TCF, cut pages and silent lines. TLineTransmitter sits on one end and feeds
 * CarrierOn, Frame, Data and CarrierOff at the modulation's byte rate, so delivery times follow
 * what was actually aired.
 */
#include "emulator/phone_line.h"

#include <algorithm>
#include <utility>

namespace orv::emu {
namespace {

constexpr double kDialMs = 2000;       // dialling until the first ring
constexpr double kRingCycleMs = 6000;  // ring cadence
constexpr int kRingsBeforeNoAnswer = 8;
constexpr size_t kPageBytesBeforeCut = 1000;  // carrier-lost fault: where the page breaks
constexpr double kTurnaroundMs = 5;           // propagation across the line

}  // namespace

TPhoneLine::TPhoneLine(TEmuClock& clock, TFaults faults) : clock_(clock), faults_(faults), random_(faults.seed) {}

void TPhoneLine::Log(const std::string& text) {
  if (log) log(text);
}

void TPhoneLine::Post(TEvent event) {
  // Events posted with `at` 0 get the propagation delay; timed ones keep their time. Tick pops
  // only from the front, so an event timed earlier than one already queued waits behind it.
  if (event.at == 0) event.at = clock_.NowMs() + kTurnaroundMs;
  events_.push_back(std::move(event));
}

void TPhoneLine::Dial(int side) {
  // A new call needs no call on the line and both ends on hook; otherwise the dial does nothing.
  if (!Idle()) return;
  caller_ = side & 1;
  offHook_[caller_] = true;
  called_ = 1 - caller_;
  state_ = TState::Dialing;
  nextRingAt_ = clock_.NowMs() + kDialMs;
  ringsLeft_ = kRingsBeforeNoAnswer;
  // Page counts and silence belong to one call, so each dial starts them afresh.
  pages_[0] = pages_[1] = 0;
  silenced_ = false;
  Log("line: side " + std::to_string(caller_) + " dials");
  if (faults_.dial != TDialFault::None) DeliverDialFault();
}

void TPhoneLine::DeliverDialFault() {
  TEvent event;
  event.to = caller_;
  event.kind = TKind::DialResult;
  const double now = clock_.NowMs();
  // A dial fault answers only the caller, after a scripted delay. For example, NoAnswer comes
  // after 2000 + 5 × 6000 = 32000 ms. Tick turns Dead back to Idle when that result is delivered.
  switch (faults_.dial) {
    case TDialFault::Busy: event.result = TCallResult::Busy; event.at = now + 4000; break;
    case TDialFault::NoDialTone: event.result = TCallResult::NoDialTone; event.at = now + 3000; break;
    case TDialFault::NoAnswer: event.result = TCallResult::NoAnswer; event.at = now + kDialMs + kRingCycleMs * 5; break;
    case TDialFault::Voice: event.result = TCallResult::Voice; event.at = now + kDialMs + kRingCycleMs; break;
    case TDialFault::Data: event.result = TCallResult::Data; event.at = now + kDialMs + kRingCycleMs; break;
    case TDialFault::None: return;
  }
  state_ = TState::Dead;  // nobody on the other end hears anything of this call
  Post(std::move(event));
}

void TPhoneLine::Answer(int side) {
  // Only the called end can answer, and only while it is ringing. The caller hears Answered one
  // propagation delay later.
  if (state_ != TState::Ringing || (side & 1) != called_) return;
  state_ = TState::Connected;
  offHook_[called_] = true;
  Log("line: side " + std::to_string(called_) + " answers");
  TEvent event;
  event.to = caller_;
  event.kind = TKind::DialResult;
  event.result = TCallResult::Answered;
  Post(std::move(event));
}

void TPhoneLine::Hangup(int side) {
  // This end goes on hook first, whatever the line's state.
  const bool wasOffHook = std::exchange(offHook_[side & 1], false);
  if (state_ == TState::Idle) return;
  // The called end while it only rings is on hook too, but may still
  // refuse the call.
  if (!wasOffHook && !(state_ == TState::Ringing && (side & 1) == called_)) return;
  // Dead is not live: after a dial fault or a lost carrier, the other end gets no hang-up event.
  const bool wasLive = state_ == TState::Connected || state_ == TState::Ringing || state_ == TState::Dialing;
  Log("line: side " + std::to_string(side & 1) + " hangs up");
  state_ = TState::Idle;
  for (int s = 0; s < 2; ++s) {
    carrier_[s] = nullptr;
    inPage_[s] = inTcf_[s] = tcfNext_[s] = false;
  }
  // What was already sent still arrives; the hang-up comes after it. A
  // silent line carries not even that: the other end stays off hook.
  if (wasLive && !std::exchange(silenced_, false)) {
    TEvent event;
    event.to = 1 - (side & 1);
    event.kind = TKind::Hangup;
    Post(std::move(event));
  }
}

void TPhoneLine::CarrierOn(int side, const TModulation& mod) {
  side &= 1;
  // Signals count only on a connected line that has not gone silent; otherwise they vanish without
  // an event.
  if (state_ != TState::Connected || silenced_) return;
  carrier_[side] = &mod;
  // A high-speed carrier right after this side sent DCS is TCF. Any other high-speed carrier
  // starts a page, numbered from 1 for each side in each call.
  if (mod.family != TModFamily::V21) {
    if (tcfNext_[side]) {
      inTcf_[side] = true;
      tcfNext_[side] = false;
    } else {
      inPage_[side] = true;
      pageBytes_[side] = 0;
      ++pages_[side];
      Log("line: page " + std::to_string(pages_[side]) + " from side " + std::to_string(side));
      if (onPageStart) onPageStart(side, pages_[side]);
      // The onPageStart callback may leave the line no longer connected; then no carrier event is
      // posted.
      if (state_ != TState::Connected) return;
    }
  }
  TEvent event;
  event.to = 1 - side;
  event.kind = TKind::CarrierOn;
  event.mod = &mod;
  // Detection comes half way through the preamble: about 697 ms into a long V.17 training of 1393
  // ms. The transmitter still waits the full preamble before its first byte.
  event.at = clock_.NowMs() + PreambleMs(mod) * 0.5;  // detected part way through the preamble
  Post(std::move(event));
}

void TPhoneLine::Frame(int side, const TT30Frame& frame) {
  side &= 1;
  if (state_ != TState::Connected || silenced_) return;
  if (frame.Fcf() == fcf::DCS) tcfNext_[side] = true;
  TEvent event;
  event.to = 1 - side;
  event.kind = TKind::Frame;
  event.frame = frame;
  // With corruptRate 0.1, about one frame in ten gets one random bit flipped in one random byte,
  // and the receiver is told its FCS failed. An empty frame is never corrupted.
  if (faults_.corruptRate > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < faults_.corruptRate &&
      !frame.bytes.empty()) {
    const size_t at = random_() % frame.bytes.size();
    event.frame.bytes[at] ^= static_cast<uint8_t>(1u << (random_() % 8));
    event.fcsOk = false;
    Log("line: corrupted " + FcfName(frame.Fcf()) + " from side " + std::to_string(side));
  } else {
    Log("line: " + FcfName(frame.Fcf()) + (frame.Final() ? "" : " (not final)") + " from side " +
        std::to_string(side) + ": " + HexBytes(frame.bytes, 24));
  }
  Post(std::move(event));
}

void TPhoneLine::Data(int side, const Bytes& data) {
  side &= 1;
  // Data sent while this side has no carrier is dropped.
  if (state_ != TState::Connected || carrier_[side] == nullptr) return;
  TEvent event;
  event.to = 1 - side;
  event.kind = TKind::Data;
  event.data = data;
  // Failed training: TCF at or above fttAtBps becomes random bytes with the low bit set, so no
  // byte is zero, as TCF bytes should all be.
  if (inTcf_[side] && faults_.fttAtBps > 0 && carrier_[side]->bps >= faults_.fttAtBps) {
    for (uint8_t& b : event.data) b = static_cast<uint8_t>(random_() | 1);
  }
  if (inPage_[side] && faults_.carrierLostPage == pages_[side]) {
    // `room` is the number of bytes left before the cut. With 900 bytes passed and a 300-byte
    // chunk, room is 100, so 100 bytes arrive, then carrier off, then the line goes Dead. A chunk
    // that exactly fills the room also cuts.
    const size_t room = pageBytes_[side] < kPageBytesBeforeCut ? kPageBytesBeforeCut - pageBytes_[side] : 0;
    if (event.data.size() >= room) {
      event.data.resize(room);
      // Posted as a copy, before the carrier-off, so both arrive in order after the same delay.
      Post(event);
      TEvent off;
      off.to = 1 - side;
      off.kind = TKind::CarrierOff;
      Post(std::move(off));
      Log("line: carrier lost in page " + std::to_string(pages_[side]));
      state_ = TState::Dead;
      return;
    }
  }
  // A dropBytes of 0 or more turns the drop on; 0 drops the call before the page's first byte.
  if (inPage_[side] && faults_.dropBytes >= 0 && faults_.dropPage == pages_[side]) {
    const size_t limit = static_cast<size_t>(faults_.dropBytes);
    const size_t room = pageBytes_[side] < limit ? limit - pageBytes_[side] : 0;
    if (event.data.size() >= room) {
      event.data.resize(room);
      Post(std::move(event));
      Log("line: the call drops " + std::to_string(limit) + " bytes into page " + std::to_string(pages_[side]));
      // Each end hears the other hang up.
      Hangup(1 - side);
      TEvent other;
      other.to = 1 - side;
      other.kind = TKind::Hangup;
      Post(std::move(other));
      return;
    }
  }
  // Only page data counts toward the cut and drop limits; TCF does not.
  if (inPage_[side]) pageBytes_[side] += event.data.size();
  Post(std::move(event));
}

void TPhoneLine::CarrierOff(int side) {
  side &= 1;
  if (state_ != TState::Connected || carrier_[side] == nullptr) return;
  carrier_[side] = nullptr;
  // Read before clearing, so only the end of a page, and not of TCF, can trigger the silent fault.
  const bool pageEnds = inPage_[side];
  inTcf_[side] = inPage_[side] = false;
  // On a silent line the carrier state is still cleared, but the other end hears nothing.
  if (silenced_) return;
  TEvent event;
  event.to = 1 - side;
  event.kind = TKind::CarrierOff;
  Post(std::move(event));
  if (pageEnds && faults_.silentPage == pages_[side]) {
    // Both ends stay off hook, but neither hears the other any more.
    silenced_ = true;
    Log("line: silent after page " + std::to_string(pages_[side]));
  }
}

void TPhoneLine::Tick() {
  const double now = clock_.NowMs();
  // The first ring comes kDialMs after the dial, then one every kRingCycleMs. With 8 rings, the
  // caller gets NoAnswer 2000 + 8 × 6000 = 50000 ms after dialling. If the called end has no
  // listener, it gets NoAnswer at the first ring time.
  if ((state_ == TState::Dialing || state_ == TState::Ringing) && now >= nextRingAt_) {
    if (ends_[called_] == nullptr || ringsLeft_ == 0) {
      TEvent event;
      event.to = caller_;
      event.kind = TKind::DialResult;
      event.result = TCallResult::NoAnswer;
      event.at = now;
      state_ = TState::Dead;
      Post(std::move(event));
    } else {
      state_ = TState::Ringing;
      --ringsLeft_;
      nextRingAt_ = now + kRingCycleMs;
      TEvent event;
      event.to = called_;
      event.kind = TKind::Ring;
      event.at = now;
      Post(std::move(event));
    }
  }
  // Events are delivered in queue order up to now; one for a side with no listener is discarded.
  while (!events_.empty() && events_.front().at <= now) {
    TEvent event = std::move(events_.front());
    events_.pop_front();
    TLineListener* end = ends_[event.to];
    if (end == nullptr) continue;
    switch (event.kind) {
      case TKind::Ring: end->LineRing(); break;
      case TKind::DialResult:
        // Any result but Answered ends the attempt: a Dead line turns Idle and the caller goes on
        // hook before its listener hears the result.
        if (event.result != TCallResult::Answered) {
          if (state_ == TState::Dead) state_ = TState::Idle;
          offHook_[event.to] = false;  // a call that did not connect leaves the caller on hook
        }
        end->LineDialResult(event.result);
        break;
      case TKind::Hangup:
        offHook_[event.to] = false;  // the far end is gone: this end is back on hook
        end->LineHangup();
        break;
      case TKind::CarrierOn: end->LineCarrierOn(*event.mod); break;
      case TKind::Frame: end->LineFrame(event.frame, event.fcsOk); break;
      case TKind::Data: end->LineData(event.data); break;
      case TKind::CarrierOff: end->LineCarrierOff(); break;
    }
  }
}

void TLineTransmitter::Start(const TModulation& mod) {
  // Starting over a running carrier drops it first, so the far end sees the carrier go off, then
  // on again.
  if (mod_ != nullptr) Abort();
  mod_ = &mod;
  finishing_ = false;
  frames_.clear();
  data_.clear();
  dataPos_ = 0;
  turnOffQueued_ = false;
  // The preamble or training takes line time before anything queued can go out.
  airedUntil_ = clock_.NowMs() + PreambleMs(mod);
  line_.CarrierOn(side_, mod);
}

void TLineTransmitter::QueueFrame(const TT30Frame& frame) { frames_.push_back(frame); }

void TLineTransmitter::QueueData(const Bytes& data) {
  // Sent bytes are trimmed from the front only after more than 64 KiB have gone, so a long page is
  // not shifted on every append.
  if (dataPos_ > 65536) {
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(dataPos_));
    dataPos_ = 0;
  }
  data_.insert(data_.end(), data.begin(), data.end());
}

void TLineTransmitter::Finish() { finishing_ = true; }

void TLineTransmitter::Abort() {
  if (mod_ == nullptr) return;
  mod_ = nullptr;
  frames_.clear();
  data_.clear();
  dataPos_ = 0;
  finishing_ = false;
  line_.CarrierOff(side_);
}

void TLineTransmitter::Tick() {
  if (mod_ == nullptr) return;
  const double now = clock_.NowMs();
  if (now < airedUntil_) return;
  // One byte takes 8000 / bps ms. At 9600 bit/s that is about 0.833 ms, so a 1000-byte chunk airs
  // in about 833 ms.
  const double msPerByte = 8000.0 / mod_->bps;
  while (!frames_.empty()) {
    // Flag, frame, two FCS octets.
    const double frameMs = static_cast<double>(frames_.front().bytes.size() + 3) * msPerByte;
    // A frame reaches the line only when its last bit is due, and queued frames go before any
    // queued data.
    if (airedUntil_ + frameMs > now) return;
    airedUntil_ += frameMs;
    const TT30Frame frame = std::move(frames_.front());
    frames_.pop_front();
    line_.Frame(side_, frame);
    if (onFrameSent) onFrameSent(frame);
    // The onFrameSent callback may abort the carrier, which ends this pass.
    if (mod_ == nullptr) return;
  }
  const size_t queued = data_.size() - dataPos_;
  if (queued > 0) {
    // Only whole bytes due since airedUntil_ go out; a fraction waits for a later tick.
    const size_t due = static_cast<size_t>((now - airedUntil_) / msPerByte);
    const size_t n = std::min(due, queued);
    if (n > 0) {
      line_.Data(side_, Bytes(data_.begin() + static_cast<std::ptrdiff_t>(dataPos_),
                              data_.begin() + static_cast<std::ptrdiff_t>(dataPos_ + n)));
      dataPos_ += n;
      airedUntil_ += static_cast<double>(n) * msPerByte;
    }
    if (dataPos_ < data_.size()) return;
  }
  // Nothing queued: the modem sends flags or fill meanwhile.
  airedUntil_ = std::max(airedUntil_, now);
  if (finishing_ && !turnOffQueued_) {
    // The data carrier does not stop at the last data bit: binary ones
    // follow, and the receiving modem demodulates them as data before it
    // notices the carrier is gone.
    turnOffQueued_ = true;
    // At 14400 bit/s, 20 ms of turn-off gives 36 bytes of 0xFF, aired as data before the carrier
    // drops. V.21 gives 0 bytes and drops at once.
    const auto ones = static_cast<size_t>(TurnOffMs(*mod_) * mod_->bps / 8000.0);
    if (ones > 0) {
      QueueData(Bytes(ones, 0xFF));
      // Later ticks air the ones, and turnOffQueued_ keeps them from being queued twice.
      return;
    }
  }
  if (finishing_) {
    // The carrier drops only once everything queued has aired, and onCarrierOff runs after the
    // line has been told.
    mod_ = nullptr;
    finishing_ = false;
    data_.clear();
    dataPos_ = 0;
    line_.CarrierOff(side_);
    if (onCarrierOff) onCarrierOff();
  }
}

}  // namespace orv::emu
