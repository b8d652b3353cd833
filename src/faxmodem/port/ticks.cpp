/*
 * Implements the system tick clock on the monotonic steady clock, truncated to 32 bits. Tick
 * timers store a start and an expiry tick and measure every span with TickDistance, so results
 * stay right across the tick wrap.
 */
#include "faxmodem/port/ticks.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orv {
namespace {

class TSystemClock : public TTickClock {
 public:
  uint32_t Milliseconds() const override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
  void Sleep(uint32_t ms) const override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

uint32_t Count(const TEventTimer& timer) { return TickDistance(timer.StartTicks, timer.ExpireTicks); }

}  // namespace

TTickClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

void NewTimer(TEventTimer& timer, int32_t ticks, const TTickClock& clock) {
  // Negative ticks count as 0 and long ones are capped. Example: a start of kTickWrap - 5 with 10
  // ticks gives an expiry of 5, and Count recovers 10.
  uint32_t count = static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, kMaxTimerTicks));
  timer.StartTicks = clock.Ticks();
  timer.ExpireTicks = (timer.StartTicks + count) % kTickWrap;
}

bool TimerExpired(const TEventTimer& timer, const TTickClock& clock) {
  // The test is strictly past the count: an 18-tick timer expires once 19 ticks have elapsed, and
  // a 0-tick timer after one.
  return ElapsedTime(timer, clock) > Count(timer);
}

uint32_t ElapsedTime(const TEventTimer& timer, const TTickClock& clock) {
  return TickDistance(timer.StartTicks, clock.Ticks());
}

uint32_t RemainingTime(const TEventTimer& timer, const TTickClock& clock) {
  uint32_t elapsed = ElapsedTime(timer, clock);
  uint32_t count = Count(timer);
  return elapsed >= count ? 0 : count - elapsed;
}


}  // namespace orv
