/*
 * Holds the process-wide poll-on-idle switch in one atomic flag, read and set with relaxed
 * ordering.
 */
#include "faxmodem/port/poll_on_idle.h"

#include <atomic>

namespace orv {
namespace {
std::atomic<bool> pollOnIdle{false};
}

bool PollOnIdle() { return pollOnIdle.load(std::memory_order_relaxed); }
void SetPollOnIdle(bool on) { pollOnIdle.store(on, std::memory_order_relaxed); }

}  // namespace orv
