/*
 * Line time is the wall time since construction times the scale, and a scale of zero or less
 * becomes 1; a manual clock reports only the sum of its Advance calls.
 */
#include "emulator/emu_clock.h"

namespace orv::emu {

TEmuClock::TEmuClock(double scale)
    : scale_(scale > 0 ? scale : 1.0), start_(std::chrono::steady_clock::now()) {}

TEmuClock TEmuClock::Manual() {
  TEmuClock clock(1.0);
  clock.manual_ = true;
  return clock;
}

double TEmuClock::NowMs() const {
  if (manual_) return manualNow_;
  const auto wall = std::chrono::steady_clock::now() - start_;
  return std::chrono::duration<double, std::milli>(wall).count() * scale_;
}

}  // namespace orv::emu
