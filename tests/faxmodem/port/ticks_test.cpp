/*
 * Checks conversions between seconds, milliseconds and 55 ms timer ticks, and event timers
 * measured against a manual clock that moves only when the test moves it, including across the
 * 32-bit wrap of the millisecond count.
 */
#include "faxmodem/port/ticks.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Ticks, SecondsToTicks) {
  const struct {
    int seconds, ticks;
  } cases[] = {{0, 0}, {1, 18}, {2, 36}, {3, 54}, {10, 182}, {30, 546}, {60, 1092}, {3600, 65543}};
  for (const auto& c : cases) EXPECT_EQ(SecsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST(Ticks, TicksToSecondsRoundsWithPlusNine) {
  const struct {
    int ticks, seconds;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {18, 1}, {36, 2}, {182, 10}, {1092, 60}, {1083, 59}, {1084, 60}};
  for (const auto& c : cases) EXPECT_EQ(TicksToSecs(c.ticks), c.seconds) << c.ticks;
}

TEST(Ticks, TickIsFiftyFiveMilliseconds) {
  TManualClock clock(0);
  EXPECT_EQ(clock.Ticks(), 0u);
  clock.SetMilliseconds(54);
  EXPECT_EQ(clock.Ticks(), 0u);
  clock.SetMilliseconds(55);
  EXPECT_EQ(clock.Ticks(), 1u);
  clock.SetMilliseconds(660);
  EXPECT_EQ(clock.Ticks(), 12u);
  EXPECT_EQ(MsToTicks(1980), 36u);
}

TEST(Ticks, TimerExpiresOnlyPastItsExpiryTick) {
  TManualClock clock(1000 * kMsPerTick);
  TEventTimer timer;
  NewTimer(timer, 36, clock);
  // A 36-tick timer still reads as unexpired, with 0 remaining, at tick 36; it expires at tick 37.
  for (uint32_t t = 0; t <= 36; ++t) {
    EXPECT_FALSE(TimerExpired(timer, clock)) << t;
    EXPECT_EQ(RemainingTime(timer, clock), 36 - t);
    clock.AdvanceTicks(1);
  }
  EXPECT_TRUE(TimerExpired(timer, clock));
  EXPECT_EQ(ElapsedTime(timer, clock), 37u);
}

TEST(Ticks, TimerAcrossTheClockWrap) {
  // The 32-bit millisecond clock wraps a few ticks after the timer starts.
  TManualClock clock(0xFFFFFFFFu - 3 * kMsPerTick);
  TEventTimer timer;
  NewTimer(timer, 10, clock);
  clock.AdvanceTicks(8);  // past the wrap
  // Timer arithmetic must cope with the current tick being smaller than the start tick.
  EXPECT_LT(clock.Ticks(), timer.StartTicks);
  EXPECT_FALSE(TimerExpired(timer, clock));
  clock.AdvanceTicks(4);
  EXPECT_TRUE(TimerExpired(timer, clock));
}

TEST(Ticks, TimerCountIsCapped) {
  TManualClock clock(5000);
  TEventTimer timer;
  // A huge count is cut to kMaxTimerTicks, and a negative one gives a zero-length timer that
  // expires one tick later.
  NewTimer(timer, 2000000000, clock);
  EXPECT_EQ(TickDistance(timer.StartTicks, timer.ExpireTicks), kMaxTimerTicks);
  NewTimer(timer, -5, clock);
  EXPECT_EQ(timer.ExpireTicks, timer.StartTicks);
  clock.AdvanceTicks(1);
  EXPECT_TRUE(TimerExpired(timer, clock));
}

TEST(Ticks, ManualClockSleepMovesTime) {
  TManualClock clock(0);
  DelayMs(660, clock);
  EXPECT_EQ(clock.Milliseconds(), 660u);
}

}  // namespace
}  // namespace orv
