// The emulator's clock: line time in milliseconds, running at a chosen
// multiple of real time (the time scale), or stepped by hand in tests.
#pragma once

#include <chrono>

namespace orv::emu {

class TEmuClock {
 public:
  // scale: line seconds per wall second (1 = real time).
  explicit TEmuClock(double scale = 1.0);

  double NowMs() const;
  double Scale() const { return scale_; }
  // Wall milliseconds that a span of line time takes.
  double WallMs(double lineMs) const { return lineMs / scale_; }

  // A manual clock only moves when told (unit tests).
  static TEmuClock Manual();
  bool IsManual() const { return manual_; }
  void Advance(double lineMs) { manualNow_ += lineMs; }

 private:
  double scale_;
  bool manual_ = false;
  double manualNow_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace orv::emu
