// Pseudo-terminals for the modem probing tests: one whose other end never
// answers (a device that is not a modem), and one held by "another program"
// (an exclusive advisory lock on it, as a running program holds its port).
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace orv::testing {

class SilentPty {
 public:
  explicit SilentPty(bool held = false) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    path_ = ::ptsname(master_);
    // Kept open so the master never sees the line hang up between opens.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (held) ::flock(slave_, LOCK_EX | LOCK_NB);
  }
  ~SilentPty() {
    ::close(slave_);
    ::close(master_);
  }
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

}  // namespace orv::testing
