// File: faxmodem/port/port_ops.h
//
// What the fax state machines ask of a port's dispatcher: buffered character
// I/O, modem lines, flow control, triggers and time. TDispatcher implements
// it over a device and its threads; a state machine written against this
// interface runs the same under a TDispatcher on a TMemoryDevice with a
// TManualClock, pumped by a test one pass at a time.
//
// Results are 0 (or a count, a handle) on success and negative error codes
// otherwise. Trigger handlers run in the dispatch thread (or in Pump()) and
// get (message, trigger handle, data); the data's high word is the port's
// index in the process-wide port list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "faxmodem/port/ticks.h"

namespace orv {

// Trigger messages.
inline constexpr uint16_t kTriggerAvail = 32257;   // received data waits (handle 0)
inline constexpr uint16_t kTriggerData = 32258;    // a data string arrived
inline constexpr uint16_t kTriggerTimer = 32259;   // a timer trigger expired
inline constexpr uint16_t kTriggerStatus = 32260;  // a status trigger fired

// Status trigger kinds.
inline constexpr int stModem = 1;          // modem status bits changed (level: mask of delta bits)
inline constexpr int stLine = 2;           // line error or hang-up (level: mask, 0 = any)
inline constexpr int stOutBuffFree = 3;    // output buffer free >= level
inline constexpr int stOutBuffUsed = 4;    // output buffer used <= level
inline constexpr int stOutSent = 5;        // the output buffer has been sent out

using TTriggerHandler = std::function<void(uint16_t msg, uint16_t triggerHandle, uint32_t data)>;

class TPortOps {
 public:
  virtual ~TPortOps() = default;

  // Received data.
  virtual bool CharReady() = 0;
  virtual int InBuffUsed() = 0;
  // 0 and the next byte; -3001 when none waits (-3010 when the device is gone).
  virtual int GetChar(char& c) = 0;
  virtual int PeekChar(char& c) = 0;
  // Data sent out.
  virtual int PutChar(char c) = 0;
  virtual int PutString(std::string_view text) = 0;
  virtual int PutBlock(const void* data, size_t size) = 0;
  virtual int OutBuffUsed() = 0;
  virtual int OutBuffFree() = 0;
  virtual int FlushInBuffer() = 0;
  virtual int FlushOutBuffer() = 0;

  // Line.
  virtual int SetBaud(int baud) = 0;
  virtual int SetDTR(bool on) = 0;
  virtual int SetRTS(bool on) = 0;
  virtual bool CheckDCD() = 0;
  virtual uint8_t ModemStatus() = 0;
  // XON/XOFF both ways: XOFF goes out when `highMark` bytes wait unread, XON
  // when they drop to `lowMark`; the device's XOFF pauses output.
  virtual int SWFlowEnable(int highMark, int lowMark) = 0;
  virtual int SWFlowDisable() = 0;
  virtual bool DeviceGone() = 0;

  // Triggers. Handlers: 0 or above is a handler id.
  virtual int RegisterTriggerHandler(TTriggerHandler handler) = 0;
  virtual int DeregisterTriggerHandler(int handlerId) = 0;
  virtual int AddTimerTrigger() = 0;
  virtual int SetTimerTrigger(int handle, int32_t ticks, bool active) = 0;
  virtual int AddStatusTrigger(int kind) = 0;
  virtual int SetStatusTrigger(int handle, uint32_t level, bool active) = 0;
  virtual int AddDataTrigger(std::string_view text, bool ignoreCase) = 0;
  virtual int RemoveTrigger(int handle) = 0;
  virtual void SuspendDispatch() = 0;
  virtual void RestoreDispatch() = 0;

  // Time.
  virtual const TTickClock& Clock() const = 0;
  void DelayMs(uint32_t ms) { orv::DelayMs(ms, Clock()); }
  void NewTimer(TEventTimer& timer, int32_t ticks) { orv::NewTimer(timer, ticks, Clock()); }
  bool TimerExpired(const TEventTimer& timer) { return orv::TimerExpired(timer, Clock()); }
};

}  // namespace orv
