// File: faxmodem/port/ticks.h
//
// Time in the fax library is counted in ticks of 55 ms (about 1/18.2 s): the
// millisecond clock divided by 55. The millisecond clock is 32 bits wide and
// wraps, so tick counts wrap too; timers allow for it.
//
// Every time reading goes through a TTickClock so that tests and the fax
// state machines can run on a clock they advance themselves.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

inline constexpr uint32_t kMsPerTick = 55;
// Ticks run from 0 to kTickWrap - 1 and then start again at 0.
inline constexpr uint32_t kTickWrap = uint32_t((uint64_t(1) << 32) / kMsPerTick + 1);
// The longest timer: half the tick range, so that expiry stays unambiguous.
inline constexpr uint32_t kMaxTimerTicks = 39045157;

class TTickClock {
 public:
  virtual ~TTickClock() = default;
  // The wrapping 32-bit millisecond clock.
  virtual uint32_t Milliseconds() const = 0;
  uint32_t Ticks() const { return Milliseconds() / kMsPerTick; }
  // Lets `ms` milliseconds pass: the system clock sleeps, a manual clock
  // moves on by that much at once.
  virtual void Sleep(uint32_t ms) const = 0;
};

// The system's monotonic clock.
TTickClock& SystemClock();

// A clock that moves only when told to (tests, simulations).
class TManualClock : public TTickClock {
 public:
  explicit TManualClock(uint32_t ms = 0) : ms_(ms) {}
  uint32_t Milliseconds() const override { return ms_.load(); }
  void Sleep(uint32_t ms) const override { ms_.fetch_add(ms); }
  void SetMilliseconds(uint32_t ms) { ms_.store(ms); }
  void AdvanceMs(uint32_t ms) { ms_.fetch_add(ms); }
  void AdvanceTicks(uint32_t ticks) { ms_.fetch_add(ticks * kMsPerTick); }

 private:
  mutable std::atomic<uint32_t> ms_;
};

// seconds x 1675 / 92 (60 s = 1092 ticks, 10 s = 182).
constexpr int32_t SecsToTicks(int32_t seconds) {
  return static_cast<int32_t>(int64_t(seconds) * 1675 / 92);
}
// (ticks + 9) x 92 / 1675.
constexpr int32_t TicksToSecs(int32_t ticks) {
  return static_cast<int32_t>((int64_t(ticks) + 9) * 92 / 1675);
}
constexpr uint32_t MsToTicks(uint32_t ms) { return ms / kMsPerTick; }

// Ticks from `from` to `to` on the wrapping tick clock.
constexpr uint32_t TickDistance(uint32_t from, uint32_t to) {
  return to >= from ? to - from : kTickWrap - from + to;
}

// A tick timer: its start tick and its expiry tick (start + count).
struct TEventTimer {
  uint32_t StartTicks = 0;
  uint32_t ExpireTicks = 0;
};

// Starts `timer` now for `ticks` (capped at kMaxTimerTicks; below 0 counts 0).
void NewTimer(TEventTimer& timer, int32_t ticks, const TTickClock& clock = SystemClock());
// True when the current tick is past the expiry tick.
bool TimerExpired(const TEventTimer& timer, const TTickClock& clock = SystemClock());
// Ticks since the timer started.
uint32_t ElapsedTime(const TEventTimer& timer, const TTickClock& clock = SystemClock());
// Ticks left until expiry, 0 once expired.
uint32_t RemainingTime(const TEventTimer& timer, const TTickClock& clock = SystemClock());

// Waits `ms` milliseconds on `clock` (see TTickClock::Sleep).
inline void DelayMs(uint32_t ms, const TTickClock& clock = SystemClock()) { clock.Sleep(ms); }

}  // namespace orv
