/*
 * Runs calls on the thread of the context object. Send runs the call at once when already on that
 * thread; otherwise it queues the call and blocks until the call finishes or the give-up time
 * passes. Post only queues the call.
 */
#include "compose/ui/qt_event_marshaller.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orv {

namespace {
struct THandOver {
  std::mutex mutex;
  std::condition_variable ran;
  bool done = false;
};
}  // namespace

bool TQtEventMarshaller::Send(std::function<void()> call, uint32_t giveUpMs) {
  if (QThread::currentThread() == context_->thread()) {
    call();
    return true;
  }
  // Shared with the queued lambda, so a call that runs after Send gave up and returned false still
  // has a live flag to set.
  auto handOver = std::make_shared<THandOver>();
  QMetaObject::invokeMethod(
      context_,
      [handOver, call = std::move(call)] {
        call();
        std::lock_guard lock(handOver->mutex);
        handOver->done = true;
        handOver->ran.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(handOver->mutex);
  return handOver->ran.wait_for(lock, std::chrono::milliseconds(giveUpMs), [&] { return handOver->done; });
}

void TQtEventMarshaller::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace orv
