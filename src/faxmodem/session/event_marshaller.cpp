/*
 * Implements the marshaller with a mutex-guarded queue drained by the owning thread. Send queues a
 * call with a shared flag and waits on the condition variable until ProcessEvents has run it and
 * set the flag, or the give-up time passes; Post queues without a flag. RunUntil alternates
 * ProcessEvents with short waits until its condition holds.
 */
#include "faxmodem/session/event_marshaller.h"

namespace orv {

bool TEventLoop::Send(std::function<void()> call, uint32_t giveUpMs) {
  // On the owning thread the call runs at once, since waiting for that thread's own ProcessEvents
  // would only time out.
  if (std::this_thread::get_id() == owner_) {
    call();
    return true;
  }
  // Shared so the queued item can still set it after this sender has timed out and returned; the
  // call stays queued and runs later.
  auto ran = std::make_shared<bool>(false);
  std::unique_lock lock(mutex_);
  queue_.push_back({std::move(call), ran});
  changed_.notify_all();
  return changed_.wait_for(lock, std::chrono::milliseconds(giveUpMs), [&] { return *ran; });
}

void TEventLoop::Post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  queue_.push_back({std::move(call), nullptr});
  changed_.notify_all();
}

int TEventLoop::ProcessEvents() {
  int count = 0;
  for (;;) {
    TItem item;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return count;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock so other threads can queue calls while it runs.
    item.Call();
    ++count;
    if (item.Ran) {
      std::lock_guard lock(mutex_);
      *item.Ran = true;
      changed_.notify_all();
    }
  }
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ProcessEvents();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (std::chrono::steady_clock::now() >= end) return false;
    // Wakes when something is queued or after at most 50 ms, so `done` is rechecked even when
    // nothing arrives.
    changed_.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
                        [&] { return !queue_.empty(); });
  }
}

}  // namespace orv
