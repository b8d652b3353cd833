// A pseudo-terminal whose far side plays the modem: the port under test
// opens SlavePath(); a thread reads what the port sends, keeps it, and hands
// each completed command line (ended by CR) to the Responder, whose answer
// (if any) is written back. A byte handler (SetByteHandler) takes every
// chunk as it comes instead, for modems that parse frames and page data
// themselves. Close() pulls the plug.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orv::testing {

class TPtyModem {
 public:
  using TResponder = std::function<std::string(const std::string& line)>;
  using TByteHandler = std::function<std::string(const std::string& bytes)>;

  // Answers every line that starts with "AT" (any case) with "OK\r\n".
  static std::string AnswerOk(const std::string& line) {
    return line.size() >= 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'A' &&
                   std::toupper(static_cast<unsigned char>(line[1])) == 'T'
               ? "OK\r\n"
               : "";
  }
  static std::string Silent(const std::string&) { return ""; }

  explicit TPtyModem(TResponder responder = AnswerOk) : responder_(std::move(responder)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slavePath_ = ::ptsname(master_);
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~TPtyModem() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    Close();
  }

  bool Ok() const { return !slavePath_.empty(); }
  const std::string& SlavePath() const { return slavePath_; }

  void SetResponder(TResponder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  void SetByteHandler(TByteHandler handler) {
    std::lock_guard lock(mutex_);
    byteHandler_ = std::move(handler);
  }
  // Runs `f` while the reading thread is held (the handlers run under the
  // same lock).
  template <class F>
  auto Locked(F f) {
    std::lock_guard lock(mutex_);
    return f();
  }
  // Writes `bytes` to the port as the modem.
  void Send(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (master_ >= 0) WriteAll(bytes);
  }
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Waits until the port has sent `text` (a failing test ends the wait).
  bool WaitReceived(const std::string& text, int seconds = 10) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds),
                             [&] { return received_.find(text) != std::string::npos; });
  }
  // Pulls the plug: the port's side sees a hang-up.
  void Close() {
    std::lock_guard lock(mutex_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  void WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void ReadLoop() {
    while (!stop_) {
      int fd;
      {
        std::lock_guard lock(mutex_);
        fd = master_;
      }
      if (fd < 0) return;
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 10);
      char buffer[4096];
      ssize_t n = (p.revents & POLLIN) ? ::read(fd, buffer, sizeof buffer) : -1;
      if (n <= 0) {
        // No slave open yet (or any more): the master reports a hang-up.
        if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::lock_guard lock(mutex_);
      received_.reserve(received_.size() + static_cast<size_t>(n));
      if (byteHandler_) {
        received_.append(buffer, static_cast<size_t>(n));
        const std::string answer = byteHandler_(std::string(buffer, static_cast<size_t>(n)));
        if (!answer.empty() && master_ >= 0) WriteAll(answer);
        changed_.notify_all();
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        received_ += buffer[i];
        if (buffer[i] == '\r') {
          std::string answer = responder_ ? responder_(line_) : "";
          line_.clear();
          if (!answer.empty() && master_ >= 0) WriteAll(answer);
        } else {
          line_ += buffer[i];
        }
      }
      changed_.notify_all();
    }
  }

  int master_ = -1;
  std::string slavePath_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_, line_;
  TResponder responder_;
  TByteHandler byteHandler_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace orv::testing
