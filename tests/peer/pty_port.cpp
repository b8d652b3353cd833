/*
 * Owns the master side of a pseudo-terminal pair. Open makes it nonblocking and raw, and can point
 * a symlink at the slave, which the destructor removes. Bytes to the DTE go through an output
 * queue that Flush drains as far as the pty accepts. HoldInput puts XON or XOFF at the front of
 * that queue, and Read returns nothing while input is held. Read also tracks whether any process
 * has the slave open.
 */
#include "pty_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orv::peer {
namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PtyPort::~PtyPort() {
  if (!linkPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
  }
  if (master_ >= 0) close(master_);
}

std::string PtyPort::Open(const std::string& linkPath) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) return SystemError("posix_openpt");
  // Both grantpt and unlockpt must succeed before the DTE can open the slave.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return SystemError("grantpt/unlockpt");
  const char* name = ptsname(master_);
  if (name == nullptr) return SystemError("ptsname");
  slavePath_ = name;
  termios settings{};
  if (tcgetattr(master_, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetspeed(&settings, B19200);
    tcsetattr(master_, TCSANOW, &settings);
  }
  if (!linkPath.empty()) {
    std::error_code error;
    // Only an existing symlink is replaced. A regular file at linkPath makes create_symlink fail,
    // and Open returns that error.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(linkPath, error)))
      std::filesystem::remove(linkPath, error);
    std::filesystem::create_symlink(slavePath_, linkPath, error);
    if (error) return "symlink " + linkPath + ": " + error.message();
    linkPath_ = linkPath;
  }
  return {};
}

int PtyPort::Read(char* buffer, int maxBytes) {
  if (held_ || maxBytes <= 0) return 0;
  const ssize_t got = read(master_, buffer, static_cast<size_t>(maxBytes));
  if (got > 0) {
    attached_ = seen_ = true;
    return static_cast<int>(got);
  }
  // EIO: no process has the slave open; EAGAIN: open but quiet.
  if (got < 0 && errno == EIO) attached_ = false;
  else if (got < 0 && errno == EAGAIN) attached_ = true;
  return 0;
}

void PtyPort::Write(const char* data, int length) {
  outQueue_.append(data, static_cast<size_t>(length));
  Flush();
}

void PtyPort::Flush() {
  while (!outQueue_.empty()) {
    const ssize_t written = write(master_, outQueue_.data(), outQueue_.size());
    if (written < 0 && errno == EINTR) continue;
    // On EAGAIN the rest stays queued for the next Flush.
    if (written < 0 && errno == EAGAIN) return;
    if (written < 0) {  // nobody reads the slave: what a modem sends then is lost
      outQueue_.clear();
      return;
    }
    outQueue_.erase(0, static_cast<size_t>(written));
  }
}

void PtyPort::HoldInput(bool hold) {
  // Repeated calls with the same state queue no extra XON or XOFF.
  if (hold == held_) return;
  held_ = hold;
  // The flow-control character goes ahead of anything still queued.
  outQueue_.insert(outQueue_.begin(), hold ? kXoff : kXon);
  Flush();
}

bool PtyPort::DtrDropped() const {
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) return false;
  // If the settings cannot be read, DTR counts as still up.
  return cfgetospeed(&settings) == B0;
}

}  // namespace orv::peer
