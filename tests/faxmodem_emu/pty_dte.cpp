/*
 * Plays a DTE on the slave end of an emulated modem's pseudo-terminal. Open puts the port in raw,
 * non-blocking mode at 19200 baud, and Write retries until every byte is taken or 30 s pass. The
 * readers pull bytes through Fill into pending_, which ReadUntil, ReadResult and ReadData share,
 * so bytes read beyond what one call wanted are kept for the next call. Each reader sets a
 * wall-clock deadline and returns what it has when Fill reports that the time is up or the device
 * is gone.
 */
#include "pty_dte.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace orv::emu::test {
namespace {

// Seconds on the steady clock, so deadlines do not move if the wall clock is changed.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TPtyDte::~TPtyDte() { Close(); }

bool TPtyDte::Open(const std::string& path) {
  // O_NOCTTY keeps the pty from becoming the controlling terminal; with O_NONBLOCK, waiting is
  // done by poll in Write and Fill.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return false;
  termios t{};
  tcgetattr(fd_, &t);
  // Raw mode disables echo and line editing, so bytes such as DLE pass through unchanged.
  cfmakeraw(&t);
  cfsetspeed(&t, B19200);
  tcsetattr(fd_, TCSANOW, &t);
  return true;
}

void TPtyDte::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TPtyDte::Write(const std::string& bytes) {
  size_t done = 0;
  const double deadline = Now() + 30;
  while (done < bytes.size() && Now() < deadline) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      // On a short or failed write, waits up to 10 ms for room, then retries until the 30 s
      // deadline.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
}

bool TPtyDte::Fill(double deadline) {
  const double left = deadline - Now();
  if (left <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // Waits at most 50 ms per call, plus 1 ms so a remainder under 1 ms does not become a zero
  // timeout. A timeout or poll error returns true, and the caller's loop checks the deadline
  // again.
  if (poll(&p, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) pending_.append(buf, static_cast<size_t>(n));
  // End of file, or any read error other than EAGAIN, means the device is gone.
  if (n == 0 || (n < 0 && errno != EAGAIN)) return false;  // the device is gone
  return true;
}

std::string TPtyDte::ReadUntil(const std::string& token, double seconds) {
  const double deadline = Now() + seconds;
  found_ = false;
  for (;;) {
    const size_t at = pending_.find(token);
    if (at != std::string::npos) {
      found_ = true;
      // The returned text ends with the token; whatever follows it stays pending.
      std::string text = pending_.substr(0, at + token.size());
      pending_.erase(0, at + token.size());
      return text;
    }
    if (!Fill(deadline)) break;
  }
  // On timeout or loss of the device, everything pending is returned and found_ stays false.
  std::string text;
  text.swap(pending_);
  return text;
}

std::string TPtyDte::ReadResult(double seconds) {
  static const char* const kFinal[] = {"\r\nOK\r\n", "\r\nERROR\r\n", "\r\nCONNECT\r\n", "\r\nNO CARRIER\r\n",
                                       "\r\nBUSY\r\n", "\r\nNO DIALTONE\r\n", "\r\nNO ANSWER\r\n", "\r\nVOICE\r\n",
                                       "\r\n+FCERROR\r\n"};
  const double deadline = Now() + seconds;
  found_ = false;
  for (;;) {
    // The earliest match wins: with "\r\nOK\r\n...\r\nCONNECT\r\n" pending, only the text through
    // OK is returned, and CONNECT is left for the next call.
    size_t best = std::string::npos, len = 0;
    for (const char* f : kFinal) {
      const size_t at = pending_.find(f);
      if (at != std::string::npos && at < best) {
        best = at;
        len = std::char_traits<char>::length(f);
      }
    }
    if (best != std::string::npos) {
      found_ = true;
      std::string text = pending_.substr(0, best + len);
      pending_.erase(0, best + len);
      std::string clean;
      for (const char c : text)
        if (c != 0x11 && c != 0x13) clean += c;
      return clean;
    }
    if (!Fill(deadline)) break;
  }
  std::string text;
  text.swap(pending_);
  return text;
}

std::string TPtyDte::Command(const std::string& cmd, double seconds) {
  Write(cmd + "\r");
  return ReadResult(seconds);
}

bool TPtyDte::ReadData(Bytes& data, double seconds) {
  const double deadline = Now() + seconds;
  size_t pos = 0;
  data.clear();
  for (;;) {
    // A DLE is examined only once the byte after it has arrived; a lone last byte waits for the
    // next Fill. pos and data carry over across Fills, and pending_ is trimmed only at DLE ETX, so
    // a timed-out call leaves pending_ untouched.
    while (pos + 1 < pending_.size()) {
      const auto c = static_cast<uint8_t>(pending_[pos]);
      if (c == kDle) {
        const auto next = static_cast<uint8_t>(pending_[pos + 1]);
        if (next == kEtx) {
          pending_.erase(0, pos + 2);
          return true;
        }
        // DLE DLE yields one DLE; a DLE followed by any other byte is dropped together with that
        // byte.
        if (next == kDle) data.push_back(kDle);
        pos += 2;
      } else {
        data.push_back(c);
        ++pos;
      }
    }
    if (!Fill(deadline)) return false;
  }
}

void TPtyDte::DropDtr(bool drop) {
  termios t{};
  tcgetattr(fd_, &t);
  // Setting the speed to B0 is the termios way to drop DTR; the other speed restores it.
  cfsetspeed(&t, drop ? B0 : B19200);
  tcsetattr(fd_, TCSANOW, &t);
}

}  // namespace orv::emu::test
