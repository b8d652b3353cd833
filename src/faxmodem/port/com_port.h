// File: faxmodem/port/com_port.h
//
// TFxComPort, the serial port component: published properties with their
// defaults (getter Foo(), setter SetFoo()), opening and closing through
// SetOpen(), buffered output (QueueText), waiting for a reply (AwaitText),
// and the trigger events of its dispatcher. The fax engines work on
// Dispatcher(); the program's simple modem dialogues use QueueText and
// AwaitText.
//
// Ports are chosen as COM n: the device behind n comes from the process-wide
// resolver (the program installs one over its [Ports] settings). A device
// path set with SetDevicePath() is used as is instead. With ComNumber 0 and
// no path, PromptForPort asks the process-wide port prompt to choose.
//
// Operations that fail raise the EFxException family (fx_exception.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faxmodem/port/dispatcher.h"
#include "faxmodem/port/serial_device.h"
#include "faxmodem/port/serial_port_list.h"
#include "faxmodem/port/trace_log.h"

namespace orv {

enum TDeviceLayer { dlWin16, dlFossil, dlWin32, dlWinsock };
enum TTapiMode { tmNone, tmAuto, tmOn, tmOff };
enum TSWFlowOptions { swfNone, swfReceive, swfTransmit, swfBoth };
// HWFlowOptions bits.
inline constexpr uint8_t hwfUseDTR = 0x01, hwfUseRTS = 0x02, hwfRequireDSR = 0x04,
                         hwfRequireCTS = 0x08;

// The device path of COM `comNumber` (1-based); empty when there is none.
using TComDeviceResolver = std::function<std::string(int comNumber)>;
void SetComDeviceResolver(TComDeviceResolver resolver);
std::string ResolveComDevice(int comNumber);

// Device paths that start with "virtual:" name devices the program makes on
// demand (the built-in virtual fax line); the hook starts one and gives its
// real path, or "" with `error` set.
inline constexpr const char* kVirtualDevicePrefix = kVirtualLinePath;
using TVirtualDeviceHook = std::function<std::string(const std::string& path, std::string& error)>;
void SetVirtualDeviceHook(TVirtualDeviceHook hook);

// Asks the user for a port; true with `chosen` set, false when cancelled.
using TPortPrompt = std::function<bool(const std::vector<TSerialPortInfo>& ports, TSerialPortInfo& chosen)>;
void SetPortPrompt(TPortPrompt prompt);

// Lets the program's pending window messages run (AwaitText with its yield
// flag, closing a port). The Qt program installs processEvents here.
void SetYieldHandler(std::function<void()> handler);
void YieldToApplication();
// Set when the program is shutting down: a yielding AwaitText then ends.
void SetApplicationTerminating(bool terminating);
bool ApplicationTerminating();

class TFxComPort {
 public:
  TFxComPort();
  ~TFxComPort();
  TFxComPort(const TFxComPort&) = delete;
  TFxComPort& operator=(const TFxComPort&) = delete;

  // Published properties.
  TDeviceLayer DeviceLayer() const { return deviceLayer_; }
  void SetDeviceLayer(TDeviceLayer v) { deviceLayer_ = v; }
  uint16_t ComNumber() const { return comNumber_; }
  void SetComNumber(uint16_t v);
  int Baud() const { return baud_; }
  void SetBaud(int v);
  bool PromptForPort() const { return promptForPort_; }
  void SetPromptForPort(bool v) { promptForPort_ = v; }
  TParity Parity() const { return parity_; }
  void SetParity(TParity v) { parity_ = v; }
  uint16_t DataBits() const { return dataBits_; }
  void SetDataBits(uint16_t v) { dataBits_ = v; }
  uint16_t StopBits() const { return stopBits_; }
  void SetStopBits(uint16_t v) { stopBits_ = v; }
  uint16_t InSize() const { return inSize_; }
  void SetInSize(uint16_t v) { inSize_ = v; }
  uint16_t OutSize() const { return outSize_; }
  void SetOutSize(uint16_t v) { outSize_ = v; }
  bool AutoOpen() const { return autoOpen_; }
  void SetAutoOpen(bool v) { autoOpen_ = v; }
  bool Open() const { return dispatcher_ != nullptr; }
  void SetOpen(bool v);
  bool DTR() const { return dtr_; }
  void SetDTR(bool v);
  bool RTS() const { return rts_; }
  void SetRTS(bool v);
  uint8_t HWFlowOptions() const { return hwFlowOptions_; }
  void SetHWFlowOptions(uint8_t v) { hwFlowOptions_ = v; }
  TSWFlowOptions SWFlowOptions() const { return swFlowOptions_; }
  void SetSWFlowOptions(TSWFlowOptions v) { swFlowOptions_ = v; }
  char XOnChar() const { return xOnChar_; }
  void SetXOnChar(char v) { xOnChar_ = v; }
  char XOffChar() const { return xOffChar_; }
  void SetXOffChar(char v) { xOffChar_ = v; }
  uint16_t BufferFull() const { return bufferFull_; }
  void SetBufferFull(uint16_t v) { bufferFull_ = v; }
  uint16_t BufferResume() const { return bufferResume_; }
  void SetBufferResume(uint16_t v) { bufferResume_ = v; }
  TTraceLogState Tracing() const { return trace_->State(); }
  void SetTracing(TTraceLogState v);
  TTraceLogState Logging() const { return log_->State(); }
  void SetLogging(TTraceLogState v);
  uint32_t TraceSize() const { return trace_->Size(); }
  void SetTraceSize(uint32_t v);
  uint32_t LogSize() const { return log_->Size(); }
  void SetLogSize(uint32_t v);
  const std::string& TraceName() const { return traceName_; }
  void SetTraceName(const std::string& v) { traceName_ = v; }
  const std::string& LogName() const { return logName_; }
  void SetLogName(const std::string& v) { logName_ = v; }
  bool TraceHex() const { return traceHex_; }
  void SetTraceHex(bool v) { traceHex_ = v; }
  bool LogHex() const { return logHex_; }
  void SetLogHex(bool v) { logHex_ = v; }
  bool UseMSRShadow() const { return useMSRShadow_; }
  void SetUseMSRShadow(bool v) { useMSRShadow_ = v; }
  bool UseEventWord() const { return useEventWord_; }
  void SetUseEventWord(bool v) { useEventWord_ = v; }
  uint16_t CommNotificationLevel() const { return commNotificationLevel_; }
  void SetCommNotificationLevel(uint16_t v) { commNotificationLevel_ = v; }
  TTapiMode TapiMode() const { return tapiMode_; }
  void SetTapiMode(TTapiMode v) { tapiMode_ = v; }
  bool RS485Mode() const { return rs485Mode_; }
  void SetRS485Mode(bool v) { rs485Mode_ = v; }

  // Events (the first argument is the port).
  std::function<void(TFxComPort&, uint16_t msg, uint16_t handle, uint32_t data)> OnTrigger;
  std::function<void(TFxComPort&, uint16_t count)> OnTriggerAvail;
  std::function<void(TFxComPort&, uint16_t handle)> OnTriggerData;
  std::function<void(TFxComPort&, uint16_t handle)> OnTriggerStatus;
  std::function<void(TFxComPort&, uint16_t handle)> OnTriggerTimer;
  std::function<void(TFxComPort&, uint16_t error, bool lineBreak)> OnTriggerLineError;
  std::function<void(TFxComPort&)> OnTriggerModemStatus;
  std::function<void(TFxComPort&)> OnTriggerOutbuffFree;
  std::function<void(TFxComPort&)> OnTriggerOutbuffUsed;
  std::function<void(TFxComPort&)> OnTriggerOutSent;
  std::function<void(TFxComPort&, char c)> OnWaitChar;

  // Linux additions: a device path used in place of the COM mapping, the
  // folder that relative TraceName/LogName live in (the program folder),
  // and the clock (tests use a TManualClock).
  const std::string& DevicePath() const { return devicePath_; }
  void SetDevicePath(const std::string& path) { devicePath_ = path; }
  const std::string& FileFolder() const { return fileFolder_; }
  void SetFileFolder(const std::string& folder) { fileFolder_ = folder; }
  void SetClock(const TTickClock& clock) { clock_ = &clock; }
  const TTickClock& Clock() const { return *clock_; }
  // The device opened (or about to be): the path, or the COM mapping's.
  std::string DeviceName() const;

  // Queues the bytes of `text` for output.
  void QueueText(const std::string& text);
  // Reads received characters until `text` has been seen (comparing without
  // regard to case when `ignoreCase`), calling OnWaitChar for each; false
  // when `ticks` pass first. With `yield` the program's messages run
  // meanwhile and the wait ends (true) when the program is terminating.
  // Trigger dispatching to other handlers is suspended meanwhile.
  bool AwaitText(const std::string& text, int32_t ticks, bool yield, bool ignoreCase);

  // The open port's dispatcher (opens the port first when AutoOpen).
  TDispatcher& Dispatcher();
  TTraceRecorder& Trace() { return *trace_; }
  TDispatchLogger& Log() { return *log_; }

 private:
  void DoOpen();
  void DoClose();
  void ChoosePort();
  void EnsureOpen();
  void HandleTrigger(uint16_t msg, uint16_t handle, uint32_t data);
  TLineSettings LineSettingsFromProperties() const;

  TDeviceLayer deviceLayer_ = dlWin32;
  uint16_t comNumber_ = 0;
  int baud_ = 19200;
  bool promptForPort_ = true;
  TParity parity_ = pNone;
  uint16_t dataBits_ = 8, stopBits_ = 1;
  uint16_t inSize_ = 4096, outSize_ = 4096;
  bool autoOpen_ = true;
  bool dtr_ = true, rts_ = true;
  uint8_t hwFlowOptions_ = 0;
  TSWFlowOptions swFlowOptions_ = swfNone;
  char xOnChar_ = 0x11, xOffChar_ = 0x13;
  uint16_t bufferFull_ = 0, bufferResume_ = 0;
  std::string traceName_ = "FAXCOM.TRC", logName_ = "FAXCOM.LOG";
  bool traceHex_ = true, logHex_ = true;
  bool useMSRShadow_ = true, useEventWord_ = true;
  uint16_t commNotificationLevel_ = 10;
  TTapiMode tapiMode_ = tmAuto;
  bool rs485Mode_ = false;

  std::string devicePath_;
  std::string fileFolder_;
  const TTickClock* clock_;
  std::shared_ptr<TTraceRecorder> trace_;
  std::shared_ptr<TDispatchLogger> log_;
  std::unique_ptr<TDispatcher> dispatcher_;
  int handlerId_ = 0;
};

}  // namespace orv
