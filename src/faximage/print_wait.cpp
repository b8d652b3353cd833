/*
 * Keeps the switch in one atomic flag with relaxed loads and stores, so the flag orders no other
 * memory.
 */
#include "faximage/print_wait.h"

#include <atomic>

namespace orv {
namespace {
std::atomic<bool> imposeWait{false};
}

bool ImposeWaitBeforePrinting() { return imposeWait.load(std::memory_order_relaxed); }
void SetImposeWaitBeforePrinting(bool on) { imposeWait.store(on, std::memory_order_relaxed); }

}  // namespace orv
