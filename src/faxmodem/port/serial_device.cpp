/*
 * Puts a port's dispatcher over one of two devices: a termios terminal opened for exclusive,
 * non-blocking use, or an in-memory device that a test fills and drains. A dispatch thread calls
 * WaitEvent and then Read or Write, while another thread can end that wait through Wake. For a
 * terminal, Wake writes an eventfd that poll watches beside the terminal; for a memory device, it
 * sets a flag and signals a condition variable. Every member of a memory device takes its mutex,
 * so test and dispatch threads may call it at the same time.
 */
#include "faxmodem/port/serial_device.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

#include "base/error_codes.h"
#include "faxmodem/port/trace_log.h"

namespace orv {
namespace {

// Maps a baud rate to its termios constant; B0 marks a rate not in the list, which SetLine
// refuses.
speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

// Any count other than 5, 6 or 7, including 0 or 9, gives 8 data bits.
tcflag_t DataBitsFlag(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// These errors mean the terminal has vanished, as when a USB modem is unplugged; they become
// ecDeviceGone rather than a negated errno.
bool IsLostDevice(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

class TTtyDevice : public TSerialDevice {
 public:
  // Seeds the last modem status so that the first WaitEvent reports only a real change.
  TTtyDevice(int fd, int wakeFd, std::string path) : fd_(fd), wakeFd_(wakeFd), path_(std::move(path)) {
    lastStatus_ = ModemStatus();
  }
  // Releases the exclusive mode and advisory lock set by OpenTtyDevice, then closes both the
  // terminal and the eventfd.
  ~TTtyDevice() override {
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    ::close(wakeFd_);
  }

  int Read(char* buffer, size_t size) override {
    ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return 0;
    // With O_NONBLOCK and VMIN and VTIME at 0, an empty queue gives 0 or EAGAIN; both count as
    // nothing waiting, as does an interrupted call.
    if (errno == EAGAIN || errno == EINTR) return 0;
    return IsLostDevice(errno) ? ecDeviceGone : -errno;
  }

  int Write(const char* data, size_t size) override {
    ssize_t n = ::write(fd_, data, size);
    if (n >= 0) return static_cast<int>(n);
    // A full driver queue reports EAGAIN, which counts as 0 bytes taken so that the caller retries
    // later.
    if (errno == EAGAIN || errno == EINTR) return 0;
    return IsLostDevice(errno) ? ecDeviceGone : -errno;
  }

  uint32_t WaitEvent(uint32_t timeoutMs, bool watchInput, bool watchDevice) override {
    // The wake descriptor always comes first. With watchInput false the terminal asks for no
    // events, yet poll still reports hang-up and errors on it; with watchDevice false the terminal
    // is left out of the poll.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, static_cast<short>(watchInput ? POLLIN : 0), 0}};
    int n = ::poll(fds, watchDevice ? 2 : 1, static_cast<int>(timeoutMs));
    uint32_t events = 0;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count;
      // Reading the eventfd resets its counter, so several Wake calls made before this wait yield
      // a single kEvWake.
      if (::read(wakeFd_, &count, sizeof count) < 0) {
        // Nothing to do: the counter was already drained.
      }
      events |= kEvWake;
    }
    if (watchDevice) {
      if (n > 0 && (fds[1].revents & POLLIN)) events |= kEvRxChar;
      if (n > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) events |= kEvLineError;
      // poll cannot see modem-line changes, so the status is compared with the one seen at the
      // previous wait; a change is noticed only when a wait returns, at most timeoutMs late.
      uint8_t status = ModemStatus();
      if (status != lastStatus_) events |= kEvModem;
      lastStatus_ = status;
    }
    return events;
  }

  // Returns alike on writability, a wake-up or a time-out; the caller retries its write to learn
  // which.
  void WaitWritable(uint32_t timeoutMs) override {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLOUT, 0}};
    ::poll(fds, 2, static_cast<int>(timeoutMs));
  }

  void Wake() override {
    uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
      // The counter is saturated, so a wake-up is pending anyway.
    }
  }

  int SetLine(const TLineSettings& s) override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return IsLostDevice(errno) ? ecDeviceGone : -errno;
    ::cfmakeraw(&tio);
    speed_t speed = SpeedConstant(s.Baud);
    // Refused before tcsetattr, so the line keeps its old settings.
    if (speed == B0) return ecBadArgument;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Clears every framing and flow bit first, so that nothing left by an earlier call or another
    // program lingers.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL keeps reads and writes going whatever DCD says; CREAD turns the receiver on.
    tio.c_cflag |= DataBitsFlag(s.DataBits) | CLOCAL | CREAD;
    if (s.StopBits == 2) tio.c_cflag |= CSTOPB;
    switch (s.Parity) {
      case pNone: break;
      case pOdd: tio.c_cflag |= PARENB | PARODD; break;
      case pEven: tio.c_cflag |= PARENB; break;
      // CMSPAR fixes the parity bit: with PARODD it is always 1 (mark), and without it always 0
      // (space).
      case pMark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case pSpace: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.RtsCts) tio.c_cflag |= CRTSCTS;
    // IXOFF stays off, so the driver never sends XON or XOFF itself; only pausing output on the
    // device's XOFF is left to it.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.XonXoffOut) tio.c_iflag |= IXON;
    tio.c_cc[VSTART] = s.XOnChar;
    tio.c_cc[VSTOP] = s.XOffChar;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return IsLostDevice(errno) ? ecDeviceGone : -errno;
    return 0;
  }

  int SetDTR(bool on) override { return SetModemLine(TIOCM_DTR, on); }
  int SetRTS(bool on) override { return SetModemLine(TIOCM_RTS, on); }

  uint8_t ModemStatus() override {
    int bits = 0;
    // Pseudo-terminals have no modem lines: they count as a modem that is
    // ready and connected.
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return kMsrCTS | kMsrDSR | kMsrDCD;
    uint8_t status = 0;
    if (bits & TIOCM_CTS) status |= kMsrCTS;
    if (bits & TIOCM_DSR) status |= kMsrDSR;
    if (bits & TIOCM_RNG) status |= kMsrRI;
    if (bits & TIOCM_CAR) status |= kMsrDCD;
    return status;
  }

  void FlushInput() override { ::tcflush(fd_, TCIFLUSH); }
  void FlushOutput() override { ::tcflush(fd_, TCOFLUSH); }
  void DrainOutput() override {
    // tcdrain would block without limit on a stalled line; poll the queue.
    for (int i = 0; i < 100; ++i) {
      // Up to 100 checks 10 ms apart, so the wait ends after about one second even if bytes remain
      // queued; a failed TIOCOUTQ ends it at once.
      int pending = 0;
      if (::ioctl(fd_, TIOCOUTQ, &pending) != 0 || pending == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const std::string& Path() const override { return path_; }

 private:
  int SetModemLine(int bit, bool on) {
    // Pseudo-terminals refuse modem-line calls; there is no line to set.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && IsLostDevice(errno)) return ecDeviceGone;
    return 0;
  }

  int fd_;
  int wakeFd_;
  std::string path_;
  // The status seen at the last WaitEvent that watched the device.
  uint8_t lastStatus_ = 0;
};

}  // namespace

// Example: ENOENT gives ecBadId, EBUSY gives ecAlreadyOpen, and EACCES gives -EACCES.
int OpenErrorCode(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EIO:  // a serial line without hardware behind it
      return ecBadId;
    case EBUSY:
    case EWOULDBLOCK:
      return ecAlreadyOpen;
    default:
      return -error;
  }
}

// Example: a device owned by group uucp yields a message naming uucp and the command sudo usermod
// -aG uucp $USER. A root-owned device, one that cannot be stat-ed, or a group id with no name
// falls back to generic wording and dialout.
std::string PermissionDeniedMessage(const std::string& path) {
  // The device's own group when it has a named one other than root's.
  std::string group;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0) {
    if (const struct group* g = ::getgrgid(st.st_gid)) group = g->gr_name;
  }
  const std::string owner = group.empty() ? "the group that owns the device" : "the group \"" + group + "\" that owns the device";
  return "Permission denied for " + path + ". To use this port, become a member of " + owner +
         " (usually dialout): sudo usermod -aG " + (group.empty() ? "dialout" : group) +
         " $USER, then log out and in again.";
}

int OpenTtyDevice(const std::string& path, std::unique_ptr<TSerialDevice>& device,
                  std::string& message) {
  // Cleared first, so a message is left only when permission was refused.
  message.clear();
  if (path.empty()) return ecBadId;
  // O_NOCTTY keeps the modem from becoming the controlling terminal; O_NONBLOCK keeps open from
  // waiting for carrier and makes later reads and writes return at once.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EACCES || error == EPERM) message = PermissionDeniedMessage(path);
    return OpenErrorCode(error);
  }
  // A path that opens but is not a terminal, such as a regular file, is reported as no such
  // device.
  if (!::isatty(fd)) {
    ::close(fd);
    return ecBadId;
  }
  // The advisory lock holds against every other open, root's included;
  // TIOCEXCL keeps out other programs that do not lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    int error = errno;
    ::close(fd);
    // A lock held elsewhere gives EWOULDBLOCK, and TIOCEXCL on a terminal already held exclusively
    // gives EBUSY; both end as ecAlreadyOpen.
    return error == EWOULDBLOCK ? ecAlreadyOpen : OpenErrorCode(error);
  }
  // The eventfd lets Wake end a WaitEvent or WaitWritable poll from another thread.
  int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  // The device owns both descriptors from here on; on every earlier failure `device` is left
  // untouched.
  device = std::make_unique<TTtyDevice>(fd, wakeFd, path);
  return 0;
}

// ---- TMemoryDevice ----

namespace {
// A single condition variable is shared by all memory devices: a notify wakes every waiter, and
// each waiter rechecks its own device's state under that device's mutex.
std::condition_variable& MemoryDeviceSignal() {
  static std::condition_variable cv;
  return cv;
}
}  // namespace

void TMemoryDevice::Feed(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  MemoryDeviceSignal().notify_all();
}

std::string TMemoryDevice::TakeOutput() {
  std::lock_guard lock(mutex_);
  return std::exchange(output_, {});
}

void TMemoryDevice::SetModemStatus(uint8_t status) {
  std::lock_guard lock(mutex_);
  // Keeps only the upper four bits, which are the modem-line bits that ModemStatus reports.
  status_ = status & 0xF0;
  MemoryDeviceSignal().notify_all();
}

bool TMemoryDevice::DTR() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool TMemoryDevice::RTS() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

int TMemoryDevice::RtsRises() const {
  std::lock_guard lock(mutex_);
  return rtsRises_;
}

int TMemoryDevice::Baud() const {
  std::lock_guard lock(mutex_);
  return line_.Baud;
}

void TMemoryDevice::Unplug() {
  std::lock_guard lock(mutex_);
  // From here on, Read, Write and SetLine fail with ecDeviceGone and ModemStatus reads 0. The next
  // WaitEvent that watches the device reports kEvLineError once.
  gone_ = true;
  MemoryDeviceSignal().notify_all();
}

int TMemoryDevice::Read(char* buffer, size_t size) {
  std::lock_guard lock(mutex_);
  if (gone_) return ecDeviceGone;
  // Takes as many bytes as fit from the front of the queue; gives 0 when the queue is empty.
  size_t n = std::min(size, input_.size());
  std::copy(input_.begin(), input_.begin() + static_cast<long>(n), buffer);
  input_.erase(input_.begin(), input_.begin() + static_cast<long>(n));
  return static_cast<int>(n);
}

int TMemoryDevice::Write(const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (gone_) return ecDeviceGone;
  // Takes only the room left under the limit. Example: with a limit of 10 and 7 bytes not yet
  // taken, a 5-byte write takes 3. Once the output is full, or over a limit that LimitOutput
  // lowered, a write takes 0.
  if (outputLimit_ > 0) size = std::min(size, outputLimit_ - std::min(outputLimit_, output_.size()));
  output_.append(data, size);
  return static_cast<int>(size);
}

void TMemoryDevice::LimitOutput(size_t bytes) {
  std::lock_guard lock(mutex_);
  outputLimit_ = bytes;
}

void TMemoryDevice::FlushOutput() {
  std::lock_guard lock(mutex_);
  if (outputLimit_ > 0) output_.clear();
}

uint32_t TMemoryDevice::WaitEvent(uint32_t timeoutMs, bool watchInput, bool watchDevice) {
  std::unique_lock lock(mutex_);
  // A wake-up always ends the wait, but device conditions end it only when watchDevice is set. A
  // status change or unplugging counts until it is reported; waiting input counts for as long as
  // it is there.
  auto pending = [&] {
    return woken_ || (watchDevice && ((watchInput && !input_.empty()) || status_ != reportedStatus_ ||
                                      (gone_ && !goneReported_)));
  };
  // Returns early when the predicate holds and otherwise after timeoutMs; the bits below are read
  // in both cases.
  MemoryDeviceSignal().wait_for(lock, std::chrono::milliseconds(timeoutMs), pending);
  uint32_t events = 0;
  if (woken_) events |= kEvWake;
  // Cleared even when the device is not watched, so one Wake is reported once.
  woken_ = false;
  if (!watchDevice) return events;
  if (watchInput && !input_.empty()) events |= kEvRxChar;
  if (status_ != reportedStatus_) events |= kEvModem;
  // Marks this status as reported, so the same change gives kEvModem only once.
  reportedStatus_ = status_;
  if (gone_ && !goneReported_) events |= kEvLineError;
  goneReported_ = goneReported_ || gone_;
  return events;
}

void TMemoryDevice::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  MemoryDeviceSignal().notify_all();
}

int TMemoryDevice::SetLine(const TLineSettings& settings) {
  std::lock_guard lock(mutex_);
  if (gone_) return ecDeviceGone;
  line_ = settings;
  return 0;
}

int TMemoryDevice::SetDTR(bool on) {
  std::lock_guard lock(mutex_);
  dtr_ = on;
  // The line level is recorded even after unplugging, but the call then reports the device gone.
  return gone_ ? ecDeviceGone : 0;
}

int TMemoryDevice::SetRTS(bool on) {
  std::lock_guard lock(mutex_);
  // Counts only off-to-on transitions; setting RTS on while it is already on adds nothing.
  if (on && !rts_) ++rtsRises_;
  rts_ = on;
  return gone_ ? ecDeviceGone : 0;
}

uint8_t TMemoryDevice::ModemStatus() {
  std::lock_guard lock(mutex_);
  // An unplugged device shows every modem line down.
  return gone_ ? 0 : status_;
}

void TMemoryDevice::FlushInput() {
  std::lock_guard lock(mutex_);
  input_.clear();
}

}  // namespace orv
