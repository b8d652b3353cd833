/*
 * Implements the serial port component and the process-wide hooks it relies on: the COM device
 * resolver, the port prompt, the yield handler, the virtual-device hook and the terminating flag.
 * Every hook is copied under one mutex and called outside it. Opening resolves a device path,
 * opens and configures the device, then hands it to a dispatcher that owns it, registers the
 * trigger handler and starts. Line setters write to the dispatcher when the port is open.
 * AwaitText reads from that dispatcher directly while trigger dispatch is suspended.
 */
#include "faxmodem/port/com_port.h"

#include <atomic>
#include <mutex>

#include "base/error_codes.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

// Guards the four function hooks. Readers copy a hook under the lock and call the copy unlocked,
// so a hook may itself install hooks without deadlocking.
std::mutex hooksMutex;
TComDeviceResolver comDeviceResolver;
TPortPrompt portPrompt;
std::function<void()> yieldHandler;
// Atomic rather than mutex-guarded, so any thread can set or read it cheaply.
std::atomic<bool> applicationTerminating{false};

// How long AwaitText sleeps between looks at its time limit when no byte
// arrives; short enough that a yielding wait keeps the windows lively.
constexpr uint32_t kAwaitSliceMs = 10;

}  // namespace

void SetComDeviceResolver(TComDeviceResolver resolver) {
  std::lock_guard lock(hooksMutex);
  comDeviceResolver = std::move(resolver);
}

std::string ResolveComDevice(int comNumber) {
  TComDeviceResolver resolver;
  {
    std::lock_guard lock(hooksMutex);
    resolver = comDeviceResolver;
  }
  // With no resolver installed the path is empty, just as when the resolver knows no device for
  // the number.
  return resolver ? resolver(comNumber) : std::string();
}

void SetPortPrompt(TPortPrompt prompt) {
  std::lock_guard lock(hooksMutex);
  portPrompt = std::move(prompt);
}

void SetYieldHandler(std::function<void()> handler) {
  std::lock_guard lock(hooksMutex);
  yieldHandler = std::move(handler);
}

void YieldToApplication() {
  std::function<void()> handler;
  {
    std::lock_guard lock(hooksMutex);
    handler = yieldHandler;
  }
  if (handler) handler();
}

void SetApplicationTerminating(bool terminating) { applicationTerminating = terminating; }
bool ApplicationTerminating() { return applicationTerminating; }

TFxComPort::TFxComPort()
    : clock_(&SystemClock()),
      trace_(std::make_shared<TTraceRecorder>()),
      log_(std::make_shared<TDispatchLogger>()) {}

TFxComPort::~TFxComPort() {
  try {
    DoClose();
  } catch (...) {
    // Closing in a destructor must not throw; the device is released anyway.
  }
}

void TFxComPort::SetComNumber(uint16_t v) {
  // Changing the number on an open port closes it and reopens it on the new number. If the reopen
  // throws, the port stays closed with the new number.
  if (v == comNumber_) return;
  const bool wasOpen = Open();
  if (wasOpen) DoClose();
  comNumber_ = v;
  if (wasOpen) DoOpen();
}

void TFxComPort::SetBaud(int v) {
  // The device is changed first; if that throws, baud_ keeps its old value and still matches the
  // line. DTR and RTS follow the same order.
  if (Open()) CheckFx(dispatcher_->SetBaud(v));
  baud_ = v;
}

void TFxComPort::SetDTR(bool v) {
  if (Open()) CheckFx(dispatcher_->SetDTR(v));
  dtr_ = v;
}

void TFxComPort::SetRTS(bool v) {
  if (Open()) CheckFx(dispatcher_->SetRTS(v));
  rts_ = v;
}

void TFxComPort::SetOpen(bool v) {
  if (v == Open()) return;
  if (v)
    DoOpen();
  else
    DoClose();
}

void TFxComPort::SetTracing(TTraceLogState v) {
  // The file path is built from the current folder and name at the moment of this call.
  CheckFx(trace_->SetState(v, TraceLogPath(fileFolder_, traceName_), traceHex_));
}

void TFxComPort::SetLogging(TTraceLogState v) {
  CheckFx(log_->SetState(v, TraceLogPath(fileFolder_, logName_), logHex_));
}

void TFxComPort::SetTraceSize(uint32_t v) { CheckFx(trace_->SetSize(v)); }
void TFxComPort::SetLogSize(uint32_t v) { CheckFx(log_->SetSize(v)); }

std::string TFxComPort::DeviceName() const {
  if (!devicePath_.empty()) return devicePath_;
  return comNumber_ ? ResolveComDevice(comNumber_) : std::string();
}

TLineSettings TFxComPort::LineSettingsFromProperties() const {
  TLineSettings line;
  line.Baud = baud_;
  line.Parity = parity_;
  line.DataBits = dataBits_;
  line.StopBits = stopBits_;
  // Either the RTS or the CTS bit turns on RTS/CTS (0x08 alone gives true); the DTR and DSR bits
  // do not reach the line settings.
  line.RtsCts = (hwFlowOptions_ & (hwfUseRTS | hwfRequireCTS)) != 0;
  // Only outgoing XON/XOFF belongs to the line; receive flow is set on the dispatcher in DoOpen.
  line.XonXoffOut = swFlowOptions_ == swfTransmit || swFlowOptions_ == swfBoth;
  line.XOnChar = xOnChar_;
  line.XOffChar = xOffChar_;
  return line;
}

void TFxComPort::ChoosePort() {
  TPortPrompt prompt;
  {
    std::lock_guard lock(hooksMutex);
    prompt = portPrompt;
  }
  TSerialPortInfo chosen;
  // Raises when prompting is off, no prompt is installed, or the user cancels. A chosen COM number
  // wins over a chosen path.
  if (!promptForPort_ || !prompt || !prompt(ListSerialPorts(ResolveComDevice), chosen))
    RaiseFxError(ecNoPortSelected);
  if (chosen.ComNumber > 0)
    comNumber_ = static_cast<uint16_t>(chosen.ComNumber);
  else if (!chosen.Path.empty())
    devicePath_ = chosen.Path;
  else
    RaiseFxError(ecNoPortSelected);
}

namespace {
TVirtualDeviceHook virtualDeviceHook;  // guarded by hooksMutex

// The real device behind a path: "virtual:" paths through the hook.
std::string RealDevicePath(const std::string& path) {
  // rfind at position 0 tests only for the prefix.
  if (path.rfind(kVirtualDevicePrefix, 0) != 0) return path;
  TVirtualDeviceHook hook;
  {
    std::lock_guard lock(hooksMutex);
    hook = virtualDeviceHook;
  }
  // Message used when no hook is installed; the hook can replace it.
  std::string error = "no virtual devices in this program";
  const std::string real = hook ? hook(path, error) : std::string();
  if (real.empty()) RaiseFxError(ecBadId, error);
  return real;
}
}  // namespace

void SetVirtualDeviceHook(TVirtualDeviceHook hook) {
  std::lock_guard lock(hooksMutex);
  virtualDeviceHook = std::move(hook);
}

void TFxComPort::DoOpen() {
  if (comNumber_ == 0 && devicePath_.empty()) ChoosePort();
  std::unique_ptr<TSerialDevice> device;
  std::string message;
  const int opened = OpenTtyDevice(RealDevicePath(DeviceName()), device, message);
  // A negative result is the error code, raised together with the device's message.
  if (opened < 0) RaiseFxError(opened, message);
  TLineSettings line = LineSettingsFromProperties();
  CheckFx(device->SetLine(line));
  CheckFx(device->SetDTR(dtr_));
  CheckFx(device->SetRTS(rts_));
  // The device moves into the dispatcher. dispatcher_ is assigned only after every step succeeds,
  // so an earlier throw leaves the port closed.
  auto dispatcher = std::make_unique<TDispatcher>(std::move(device), outSize_, *clock_, trace_, log_);
  dispatcher->SetLineSettings(line);
  const bool swReceive = swFlowOptions_ == swfReceive || swFlowOptions_ == swfBoth;
  dispatcher->SetReceiveFlow(swReceive, false, bufferFull_, bufferResume_);
  dispatcher->SetRS485Mode(rs485Mode_);
  handlerId_ = dispatcher->RegisterTriggerHandler(
      [this](uint16_t msg, uint16_t handle, uint32_t data) { HandleTrigger(msg, handle, data); });
  dispatcher_ = std::move(dispatcher);
  dispatcher_->Start();
}

void TFxComPort::DoClose() {
  if (!dispatcher_) return;
  // If Stop fails, CheckFx throws before the reset and the port still reports open.
  CheckFx(dispatcher_->Stop(YieldToApplication));
  dispatcher_.reset();
}

void TFxComPort::EnsureOpen() {
  if (Open()) return;
  if (!autoOpen_) RaiseFxError(ecPortNotOpen);
  DoOpen();
}

TDispatcher& TFxComPort::Dispatcher() {
  EnsureOpen();
  return *dispatcher_;
}

void TFxComPort::QueueText(const std::string& text) {
  EnsureOpen();
  CheckFx(dispatcher_->PutString(text));
}

bool TFxComPort::AwaitText(const std::string& text, int32_t ticks, bool yield, bool ignoreCase) {
  EnsureOpen();
  // An empty text matches at once, without reading input or starting the timer.
  if (text.empty()) return true;
  TDispatcher& d = *dispatcher_;
  TEventTimer timer;
  orv::NewTimer(timer, ticks, *clock_);
  // Stops other handlers from taking the incoming bytes; TRestore undoes this on every return and
  // on a throw.
  d.SuspendDispatch();
  struct TRestore {
    TDispatcher& d;
    ~TRestore() { d.RestoreDispatch(); }
  } restore{d};
  TDataMatcher matcher(text, ignoreCase);
  while (true) {
    char c;
    // A result of 0 means a byte was read, so all buffered bytes are matched before the time limit
    // is checked.
    while (d.GetChar(c) == 0) {
      if (OnWaitChar) OnWaitChar(*this, c);
      if (matcher.Feed(c)) return true;
    }
    if (d.DeviceGone()) RaiseFxError(ecDeviceGone);
    if (yield) {
      YieldToApplication();
      // Termination returns true, the same as a match.
      if (ApplicationTerminating()) return true;
    }
    if (orv::TimerExpired(timer, *clock_)) return false;
    d.WaitForInput(kAwaitSliceMs);
  }
}

void TFxComPort::HandleTrigger(uint16_t msg, uint16_t handle, uint32_t data) {
  // For kTriggerAvail this low word is the byte count; for a line-status trigger it holds the
  // error bits.
  const uint16_t low = static_cast<uint16_t>(data & 0xFFFF);
  if (OnTrigger) OnTrigger(*this, msg, handle, data);
  switch (msg) {
    case kTriggerAvail:
      if (OnTriggerAvail) OnTriggerAvail(*this, low);
      break;
    case kTriggerData:
      if (OnTriggerData) OnTriggerData(*this, handle);
      break;
    case kTriggerTimer:
      if (OnTriggerTimer) OnTriggerTimer(*this, handle);
      break;
    case kTriggerStatus: {
      if (OnTriggerStatus && handle != 0) OnTriggerStatus(*this, handle);
      // Handle 0 marks a line-status trigger, which is why it never reaches OnTriggerStatus.
      const int kind = handle == 0 ? stLine : dispatcher_->StatusTriggerKind(handle);
      if (kind == stModem && OnTriggerModemStatus) OnTriggerModemStatus(*this);
      if (kind == stLine && OnTriggerLineError) OnTriggerLineError(*this, low, (low & kLineBreak) != 0);
      if (kind == stOutBuffFree && OnTriggerOutbuffFree) OnTriggerOutbuffFree(*this);
      if (kind == stOutBuffUsed && OnTriggerOutbuffUsed) OnTriggerOutbuffUsed(*this);
      if (kind == stOutSent && OnTriggerOutSent) OnTriggerOutSent(*this);
      break;
    }
  }
}

}  // namespace orv
