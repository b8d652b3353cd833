// The scripted fake fax modem on the master side of a pseudo-terminal, so
// that a TFxComPort with its own threads drives it like a real modem.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "fake_fax_modem.h"

namespace orv::test {

class TPtyFakeModem {
 public:
  TPtyFakeModem() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slavePath_ = ::ptsname(master_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~TPtyFakeModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
  }
  const std::string& SlavePath() const { return slavePath_; }
  // Runs `f` on the modem while its thread is held.
  template <class F>
  auto With(F f) {
    std::lock_guard lock(mutex_);
    return f(modem_);
  }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 5);
      char buffer[4096];
      const ssize_t n = (p.revents & POLLIN) ? ::read(master_, buffer, sizeof buffer) : -1;
      if (n <= 0) {
        if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        reply = modem_.Process(std::string(buffer, static_cast<size_t>(n)));
      }
      size_t done = 0;
      while (done < reply.size() && !stop_) {
        const ssize_t w = ::write(master_, reply.data() + done, reply.size() - done);
        if (w > 0) done += static_cast<size_t>(w);
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  int master_ = -1;
  std::string slavePath_;
  std::mutex mutex_;
  TFakeFaxModem modem_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace orv::test
