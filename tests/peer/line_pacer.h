// Line time and its pacing against the monotonic clock. Every timer of T.30
// and T.31 counts audio samples, so line time is the number of 20 ms blocks
// exchanged; the pacer makes it run at `scale` times wall-clock speed
// (scale 0: as fast as the processor allows).
#pragma once

#include <time.h>

#include <cstdint>

namespace orv::peer {

constexpr int kSampleRate = 8000;
constexpr int kBlockSamples = 160;  // 20 ms

class LinePacer {
 public:
  explicit LinePacer(double scale);
  // Sleeps until the next block is due.
  void WaitForNextBlock();
  // Wall-clock seconds since construction.
  double WallSeconds() const;

 private:
  double scale_;
  int64_t periodNs_ = 0;
  timespec start_{};
  timespec next_{};
};

inline double LineSeconds(int64_t samples) { return static_cast<double>(samples) / kSampleRate; }

}  // namespace orv::peer
