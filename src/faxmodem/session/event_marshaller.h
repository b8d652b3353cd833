// File: faxmodem/session/event_marshaller.h
//
// How fax events reach the thread that created a fax component. The engine
// runs in the port's dispatch thread; each notification is handed to the
// component's thread with Send, which waits at most a give-up time (1000 ms)
// for it to run and then goes on without it; the finish event is Posted.
//
// TEventLoop is the plain implementation for the command-line tool and
// tests: the owning thread runs what was handed over in ProcessEvents or
// RunUntil. A call made on the owning thread itself runs at once. The Qt
// program provides its own implementation with queued calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orv {

inline constexpr uint32_t kNotifyGiveUpMs = 1000;

class TEventMarshaller {
 public:
  virtual ~TEventMarshaller() = default;
  // Runs `call` in the owning thread; false when it did not run within `giveUpMs`.
  virtual bool Send(std::function<void()> call, uint32_t giveUpMs) = 0;
  // Queues `call` for the owning thread and returns at once.
  virtual void Post(std::function<void()> call) = 0;
};

class TEventLoop : public TEventMarshaller {
 public:
  TEventLoop() : owner_(std::this_thread::get_id()) {}
  bool Send(std::function<void()> call, uint32_t giveUpMs) override;
  void Post(std::function<void()> call) override;
  // Runs everything queued so far; the number of calls run.
  int ProcessEvents();
  // Processes events until `done` holds or `timeoutMs` pass; true when done.
  bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs);

 private:
  struct TItem {
    std::function<void()> Call;
    std::shared_ptr<bool> Ran;  // Send: set when the call has run
  };
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TItem> queue_;
};

}  // namespace orv
