/*
 * Runs the master end of a pseudo-terminal for an emulated modem. Open creates the pair in raw,
 * non-blocking mode, can point a symlink at the slave, and sends the modem's output through Write.
 * Service is meant to be called repeatedly: it feeds what the DTE writes into the modem, judges
 * from read results whether a DTE holds the slave, and maps the slave's output speed to DTR. Write
 * keeps unsent bytes in out_ for Service to retry. Vanish and the destructor close the master and
 * remove the link.
 */
#include "emulator/pty_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orv::emu {

TPtyDevice::~TPtyDevice() {
  // Only a link that Open created is removed; the error_code overload keeps a failed removal from
  // throwing here.
  if (!linkPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
  }
  if (master_ >= 0) close(master_);
}

std::string TPtyDevice::Open(const std::string& linkPath) {
  // O_NONBLOCK makes reads and writes on the master return EAGAIN instead of stalling Service or
  // Write.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) return std::string("posix_openpt: ") + std::strerror(errno);
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return std::string("grantpt: ") + std::strerror(errno);
  const char* name = ptsname(master_);
  if (name == nullptr) return "ptsname failed";
  slavePath_ = name;
  termios settings{};
  // If tcgetattr fails, the pair keeps its default line settings and Open still succeeds.
  if (tcgetattr(master_, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetspeed(&settings, B19200);
    tcsetattr(master_, TCSANOW, &settings);
  }
  if (!linkPath.empty()) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(linkPath, error);
    // Only an existing symlink is replaced; any other file at the path makes create_symlink fail,
    // and Open returns that error.
    if (std::filesystem::is_symlink(status)) std::filesystem::remove(linkPath, error);
    std::filesystem::create_symlink(slavePath_, linkPath, error);
    if (error) return "symlink " + linkPath + ": " + error.message();
    linkPath_ = linkPath;
  }
  // The callback captures this, so the modem must not call toDte after this device is destroyed.
  modem_.toDte = [this](const Bytes& bytes) { Write(bytes); };
  return {};
}

void TPtyDevice::Write(const Bytes& bytes) {
  if (vanished_ || master_ < 0) return;
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  while (!out_.empty()) {
    const ssize_t n = write(master_, out_.data(), out_.size());
    if (n < 0 && errno == EINTR) continue;
    // The master is full: the rest stays in out_ until Service calls Write again.
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0) {  // nobody has the slave open: what the modem says is lost
      out_.clear();
      return;
    }
    // Partial writes shrink the queue from the front, e.g. 100 queued and 60 written leaves 40 for
    // the next pass.
    out_.erase(out_.begin(), out_.begin() + n);
  }
}

void TPtyDevice::Service() {
  if (vanished_ || master_ < 0) return;
  termios settings{};
  // A DTE that sets speed B0 lowers DTR; this is checked only while a DTE is attached.
  if (attached_ && tcgetattr(master_, &settings) == 0) modem_.SetDtr(cfgetospeed(&settings) != B0);
  uint8_t buffer[4096];
  // At most 16 reads of 4096 bytes (64 KiB) per call, so a DTE that keeps writing cannot hold
  // Service forever.
  for (int rounds = 0; rounds < 16; ++rounds) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      attached_ = true;
      modem_.FromDte(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
      continue;
    }
    // EAGAIN means the slave is open with nothing to read; EIO is treated as no DTE having the
    // slave open, and DteGone fires only on that change.
    if (n < 0 && errno == EAGAIN) {
      attached_ = true;
    } else if (n < 0 && errno == EIO) {
      if (attached_) modem_.DteGone();
      attached_ = false;
    }
    break;
  }
  // Checked again because this call may have just found a DTE, or the DTE may have changed speed
  // while writing.
  if (attached_ && tcgetattr(master_, &settings) == 0) modem_.SetDtr(cfgetospeed(&settings) != B0);
  // An empty Write only flushes what earlier writes left queued.
  if (!out_.empty()) Write({});
}

void TPtyDevice::Vanish() {
  // A second Vanish does nothing; master_ set to -1 makes Service and Write return early from then
  // on.
  if (vanished_) return;
  vanished_ = true;
  if (master_ >= 0) close(master_);
  master_ = -1;
  if (!linkPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
    linkPath_.clear();
  }
}

}  // namespace orv::emu
