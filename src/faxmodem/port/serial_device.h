// File: faxmodem/port/serial_device.h
//
// The device under a port's dispatcher. TTtyDevice is a serial device on
// POSIX termios (real ports, USB modems on ttyACM/ttyUSB, pseudo-terminals);
// TMemoryDevice is an in-memory stand-in for tests and simulations that
// drive the dispatcher (and the fax state machines over it) without a
// device or threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace orv {

enum TParity { pNone, pOdd, pEven, pMark, pSpace };

struct TLineSettings {
  int Baud = 19200;
  TParity Parity = pNone;
  int DataBits = 8;
  int StopBits = 1;
  bool RtsCts = false;      // hardware flow control by the driver
  bool XonXoffOut = false;  // the driver stops sending on XOFF from the device
  char XOnChar = 0x11;
  char XOffChar = 0x13;
};

// Event bits answered by WaitEvent.
inline constexpr uint32_t kEvRxChar = 0x01;    // bytes to read
inline constexpr uint32_t kEvModem = 0x02;     // CTS, DSR, RI or DCD changed
inline constexpr uint32_t kEvLineError = 0x04; // hang-up or line error
inline constexpr uint32_t kEvWake = 0x08;      // Wake() was called

// Line status bits reported to line-status triggers.
inline constexpr uint16_t kLineOverrun = 0x02, kLineParity = 0x04, kLineFraming = 0x08,
                          kLineBreak = 0x10, kLineDeviceGone = 0x80;

class TSerialDevice {
 public:
  virtual ~TSerialDevice() = default;
  // Reads without blocking: the byte count (0 when nothing waits) or a
  // negative code (-3010 once the device is gone).
  virtual int Read(char* buffer, size_t size) = 0;
  // Writes without blocking: the bytes taken (0 when the driver is full) or
  // a negative code.
  virtual int Write(const char* data, size_t size) = 0;
  // Waits up to `timeoutMs` for input (when `watchInput`), a modem-status
  // change, a hang-up (when `watchDevice`) or Wake(); answers kEv* bits, 0 on
  // time-out.
  virtual uint32_t WaitEvent(uint32_t timeoutMs, bool watchInput, bool watchDevice) = 0;
  // Waits up to `timeoutMs` until a write could take bytes.
  virtual void WaitWritable(uint32_t timeoutMs) = 0;
  virtual void Wake() = 0;
  virtual int SetLine(const TLineSettings& settings) = 0;
  virtual int SetDTR(bool on) = 0;
  virtual int SetRTS(bool on) = 0;
  // CTS, DSR, RI, DCD as the modem status byte's upper bits (kMsrCTS ...).
  virtual uint8_t ModemStatus() = 0;
  virtual void FlushInput() = 0;
  virtual void FlushOutput() = 0;
  virtual void DrainOutput() = 0;
  virtual const std::string& Path() const = 0;
};

// Opens `path` for exclusive use: O_RDWR | O_NOCTTY | O_NONBLOCK, TIOCEXCL
// and an advisory lock, raw mode. Errors: -2001 no such device, -2008 held
// by another open or program, -EACCES (with `message` naming the group to
// join) when permission is denied, other failures their negated errno.
int OpenTtyDevice(const std::string& path, std::unique_ptr<TSerialDevice>& device,
                  std::string& message);

// The result code for an errno of open(): -2001 for a device that is not
// there (ENOENT, ENODEV, ENXIO, ENOTDIR, EIO), -2008 for one held (EBUSY,
// EWOULDBLOCK), the negated errno otherwise.
int OpenErrorCode(int error);

// The message for a device that may not be opened: names the group that
// owns it (usually "dialout") as the fix.
std::string PermissionDeniedMessage(const std::string& path);

// In-memory device: the test feeds input and takes output.
class TMemoryDevice : public TSerialDevice {
 public:
  explicit TMemoryDevice(std::string path = "memory") : path_(std::move(path)) {}
  // Test side.
  void Feed(const std::string& bytes);
  std::string TakeOutput();
  void SetModemStatus(uint8_t status);
  void Unplug();
  bool DTR() const;
  bool RTS() const;
  int RtsRises() const;  // how often RTS went up
  int Baud() const;

  // Device side.
  int Read(char* buffer, size_t size) override;
  int Write(const char* data, size_t size) override;
  uint32_t WaitEvent(uint32_t timeoutMs, bool watchInput, bool watchDevice) override;
  void WaitWritable(uint32_t) override {}
  void Wake() override;
  int SetLine(const TLineSettings& settings) override;
  int SetDTR(bool on) override;
  int SetRTS(bool on) override;
  uint8_t ModemStatus() override;
  void FlushInput() override;
  // With a limit the device holds at most `bytes` not yet taken, as a UART
  // and its driver do: writes beyond it are refused, and FlushOutput drops
  // what waits. 0 (the default): no limit, and FlushOutput keeps it all.
  void LimitOutput(size_t bytes);
  void FlushOutput() override;
  void DrainOutput() override {}
  const std::string& Path() const override { return path_; }

 private:
  mutable std::mutex mutex_;
  std::string path_;
  std::deque<char> input_;
  std::string output_;
  size_t outputLimit_ = 0;
  uint8_t status_ = 0xB0;  // CTS, DSR, DCD
  uint8_t reportedStatus_ = 0xB0;
  bool gone_ = false;
  bool goneReported_ = false;
  bool woken_ = false;
  bool dtr_ = false, rts_ = false;
  int rtsRises_ = 0;
  TLineSettings line_;
};

}  // namespace orv
