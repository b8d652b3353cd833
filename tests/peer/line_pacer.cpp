#include "line_pacer.h"

#include <cerrno>

namespace orv::peer {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;

void Advance(timespec& t, int64_t ns) {
  t.tv_nsec += static_cast<long>(ns % kNsPerSecond);
  t.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
  if (t.tv_nsec >= kNsPerSecond) {
    t.tv_nsec -= kNsPerSecond;
    ++t.tv_sec;
  }
}

}  // namespace

LinePacer::LinePacer(double scale) : scale_(scale) {
  if (scale_ > 0)
    periodNs_ = static_cast<int64_t>(static_cast<double>(kNsPerSecond) * kBlockSamples /
                                     kSampleRate / scale_);
  clock_gettime(CLOCK_MONOTONIC, &start_);
  next_ = start_;
}

void LinePacer::WaitForNextBlock() {
  if (periodNs_ == 0) return;
  Advance(next_, periodNs_);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // After a long stall (a stopped process) catch up by at most a few blocks,
  // not by a burst of line time the DTE never saw.
  const double lagNs = static_cast<double>(now.tv_sec - next_.tv_sec) * kNsPerSecond +
                       static_cast<double>(now.tv_nsec - next_.tv_nsec);
  if (lagNs > 10.0 * static_cast<double>(periodNs_)) next_ = now;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) == EINTR) {
  }
}

double LinePacer::WallSeconds() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start_.tv_sec) +
         static_cast<double>(now.tv_nsec - start_.tv_nsec) / kNsPerSecond;
}

}  // namespace orv::peer
