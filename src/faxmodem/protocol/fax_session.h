// File: faxmodem/protocol/fax_session.h
//
// What the send and receive engines share: the session record's common
// fields, the notifications to the owning component (TFaxNotifier), and the
// operations on the modem: commands, reply lines, Class 1 HDLC frames in
// both directions, the synchronous start-up dialogue, class detection, port
// speed switching, hang-up, and the engine's timers and triggers.
//
// An engine reaches the port and the clock only through TPortOps, so the
// same code runs on a TDispatcher with its threads, and in tests on a
// TDispatcher over a TMemoryDevice pumped one pass at a time with a
// TManualClock. The synchronous start-up dialogue waits through an idle hook
// (default: let the program's messages run, then sleep 10 ms on the port's
// clock); tests set a hook that pumps the dispatcher and the fake modem.
//
// Reply lines: printable characters are collected up to CR (at most 128);
// empty lines are dropped; the line is trimmed. In frame mode (after CONNECT
// to "AT+FRH=3") bytes are collected DLE-unstuffed until DLE ETX; the frame
// is then decoded (DecodeReceivedFrame), handed to the engine's OnFrame and
// line mode resumes. A reply line is classified (ClassifyModemReply) before
// a state sees it; the checks every line passes first, and cancelling and
// failing a session, are the same in both engines and live here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "faxmodem/port/port_ops.h"
#include "faxmodem/protocol/modem_reply.h"
#include "faxmodem/protocol/modem_tables.h"

namespace orv {

enum TFaxLogCode : uint8_t {
  LogNone,
  LogTransmitStart,
  LogTransmitOk,
  LogTransmitFail,
  LogReceiveStart,
  LogReceiveOk,
  LogReceiveSkip,
  LogReceiveFail
};

// The session's page coding as SessionTwoDim keeps it: 0 MH, 1 MR, 2 MMR.
constexpr uint8_t LineCoding(bool twoDim, bool mmr) { return mmr ? 2 : twoDim ? 1 : 0; }

// Message values of the notification path.
inline constexpr uint16_t kFaxCancelMsg = 32416;
inline constexpr uint16_t kFaxNextMsg = 32417;
inline constexpr uint16_t kFaxStatusMsg = 32418;
inline constexpr uint16_t kFaxLogMsg = 32419;
inline constexpr uint16_t kFaxNameMsg = 32420;
inline constexpr uint16_t kFaxAcceptMsg = 32421;
inline constexpr uint16_t kFaxErrorMsg = 32422;
inline constexpr uint16_t kFaxFinishMsg = 32423;

// Progress codes.
inline constexpr int pcInitializing = 1, pcDialing = 2, pcBusyWait = 3, pcSendingPage = 4,
                     pcSendingEop = 5, pcPageError = 6, pcPageOk = 7, pcConnecting = 8,
                     pcGotParams = 40, pcGotRemoteId = 41, pcUserAbort = 42, pcFinished = 43;

// Session flag bits.
inline constexpr uint16_t sfAbortNoConnect = 0x02, sfExitOnError = 0x04, sfSoftwareFlow = 0x08;

// Fixed timers (ticks of 55 ms).
inline constexpr int32_t kReplyTicks = 182;        // 10 s for a modem reply
inline constexpr int32_t kPageTransferTicks = 1092; // 60 s for buffer room while page data flows
inline constexpr int32_t kFdtTicks = 546;          // 30 s after "AT+FDT"
inline constexpr int32_t kMcfTicks = 54;           // 3 s for the post-page answer
inline constexpr int32_t kXonTicks = 18;           // 1 s for the modem's XON
inline constexpr int32_t kHangupTicks = 26;        // answer to "ATH"
inline constexpr uint32_t kCommandPauseMs = 100;
inline constexpr uint32_t kFramePauseMs = 20;
inline constexpr uint32_t kTurnaroundPauseMs = 200;
inline constexpr uint32_t kPostPagePauseMs = 500;
inline constexpr uint32_t kEscapePauseMs = 1000;
inline constexpr int kMaxReplyLine = 128;
// A waiting state asks again this many times in a row for a frame it did not
// get (none came, or not one it can go on with) before the session fails.
inline constexpr int kMaxFrameRetries = 3;
inline constexpr int kMaxFrameBytes = 256;
inline constexpr int kOutBufferNeeded = 8192;
inline constexpr int kBlockSize = 4096;
// XON/XOFF marks of the input buffer while page data flows (SoftwareFlow).
inline constexpr int kPageFlowHighMark = 6144, kPageFlowLowMark = 2048;

// The owning component's side of the engine. Every call may block for at
// most the component's give-up time; Finish is posted.
class TFaxNotifier {
 public:
  virtual ~TFaxNotifier() = default;
  // The next fax to send: false (or an empty number) when there is none.
  virtual bool NextFax(std::string& phone, std::string& faxFile, std::string& coverFile) = 0;
  virtual void Status(bool first, bool last) = 0;
  virtual void Log(TFaxLogCode code) = 0;
  virtual void Error(int code) = 0;
  virtual void Finish(int code) = 0;
  // Receiver only.
  virtual bool Accept() { return true; }
  virtual std::string FileName() { return {}; }
};

// The synchronous start-up dialogue: sends `command` + CR after 100 ms and
// reads lines until `ticks` pass: the echo is skipped, "ERROR" fails, "OK"
// succeeds, any other line succeeds when one more line follows (`reply` gets
// it). `idle` runs while nothing waits (see the file comment). 0 or -8061.
int SyncModemCommand(TPortOps& port, const std::string& command, std::string* reply, int32_t ticks,
                     const std::function<void()>& idle);
// "AT+FCLASS=?" on `port`: a set of class bits (1 << kClass1 ...), 0 without reply.
uint8_t QueryModemClasses(TPortOps& port, const std::function<void()>& idle);

// The common session record and operations.
class TFaxSession {
 public:
  TFaxSession(TPortOps& port, TFaxNotifier& notifier);
  virtual ~TFaxSession() = default;

  // Common settings (the component copies its properties here).
  uint8_t FaxClass = kClassDetect;
  std::string ModemInit;           // user init command, already "AT..."
  std::string DefaultInit = "ATE0Q0V1X4S0=0S2=43";
  std::string StationId;
  uint16_t Flags = 0;
  uint16_t StatusInterval = 1;     // seconds
  int DesiredBps = 9600;
  bool DesiredEcm = false;
  // Class 1: two-dimensional (MR) coding offered in the DIS and chosen in
  // the DCS when the remote offers it.
  bool DesiredTwoDim = true;
  int InitBaud = 0, NormalBaud = 0;
  std::function<void()> Idle;      // synchronous waits (see the file comment)

  // Status values.
  std::string RemoteStationId;
  int SessionSpeed = 0;
  uint8_t SessionResolution = 0, SessionPageWidth = 0, SessionErrorCorrection = 0;
  uint8_t SessionTwoDim = 0;  // the pages' coding on the line: 0 MH, 1 MR, 2 MMR
  int ProgressCode = 0;
  int HangupResult = 0;
  int LastError = 0;
  bool ModemInitialized = false;   // this component has initialized the modem
  bool PortSwitched = false;       // the port runs at InitBaud

  TPortOps& Port() { return port_; }
  // Runs the machine for one trigger message (dispatch thread or Pump) or the
  // cancel message (calling thread). Serialised by a mutex.
  void HandleMessage(uint16_t msg, uint16_t handle, uint32_t data);
  bool Active() const { return active_; }
  uint8_t LastClasses() const { return lastClasses_; }

  // ---- synchronous start-up dialogue ----
  // Sends `command` + CR and reads lines until `ticks`: the echo is skipped,
  // "ERROR" fails, "OK" succeeds, any other line succeeds when one more line
  // follows (`reply` gets it). 0 or -8061.
  int SyncCommand(const std::string& command, std::string* reply = nullptr, int32_t ticks = kReplyTicks);
  // "AT+FCLASS=?": a set of class bits (1 << kClass1 ...); 0 without reply.
  uint8_t QueryClasses();
  static uint8_t ClassesFromReply(const std::string& reply);
  // Class detection, ModemInit and the default init command: 0 or -8061.
  int StartModem();
  // Allocates the triggers and registers the handler: 0 or -5001.
  int AllocateTriggers();
  void ReleaseTriggers();

 protected:
  virtual void RunMachine() = 0;
  // The engine's states as the shared operations need them: whether the
  // session can still be cancelled (not idle, done or aborting), entering
  // the abort state, and whether the current state handles an error line or
  // a Class 2/2.0 hang-up report itself.
  virtual bool CanCancel() const = 0;
  virtual void EnterAbort() = 0;
  virtual bool StateHandlesError() const = 0;
  virtual bool StateHandlesHangup() const = 0;

  // The user's cancel: page data still queued is dropped and the session
  // fails with -3008 (cancelled_ is set).
  void Cancel();
  // The session fails with `code`: LastError, the Error notification and the
  // abort state. True (the machine goes on to the abort state).
  bool Fail(int code);
  // The checks every reply line passes first: a hang-up report sets
  // HangupResult; it and an error line fail the session (-8061) unless the
  // state handles them. False when the session failed.
  bool CommonReplyChecks(const TModemReply& reply);
  // One more try after a missing or unexpected frame, the same in both
  // engines: true while tries are left; after kMaxFrameRetries in a row the
  // session fails (ecTimeout) and this is false. A frame the state can go on
  // with resets the count (ResetFrameRetries).
  bool FrameRetryLeft();
  void ResetFrameRetries() { frameRetries_ = 0; }
  // A Class 2/2.0 hang-up report: HangupResult takes its code. True when
  // `reply` was one.
  bool TakeHangupReport(const TModemReply& reply);

  // Commands and replies.
  // Sends a command after its pause (the usual 100 ms, or the longer pause a
  // line turnaround asks for, which replaces it).
  void SendCommand(const std::string& command, int32_t ticks = kReplyTicks, uint32_t pauseMs = kCommandPauseMs);
  void SendRaw(std::string_view bytes);
  void StartTimer(int32_t ticks);
  bool TimerExpiredNow();
  // Collects reply bytes; true when a line is complete in `Line`.
  bool ReadReplyLine();
  // A frame has ended (in LastFrame, decoded): what the engine does on it
  // whatever state it is in. Runs inside ReadReplyLine.
  virtual void OnFrame(const TReceivedFrame&) {}
  // Frame mode from now on: the next bytes up to DLE ETX are one frame.
  void BeginFrame() { frameMode_ = true; frame_.clear(); frameDle_ = false; }
  bool FrameMode() const { return frameMode_; }
  // Sends an HDLC frame after a 20 ms pause.
  void SendFrame(uint8_t fcf, std::span<const uint8_t> info, bool final);
  // Hang-up: +++ and ATH0 with carrier, ATH0 without; DTR drop when carrier
  // stays. `inCommandMode`: the modem has said it left data mode (a result
  // line), so ATH0 goes at once without the escape.
  void HangUp(bool inCommandMode = false);
  // Port speed switch points.
  void SwitchAfterInit();
  void SwitchAtEnd();
  // A change of progress is announced with a status notification.
  void SetProgress(int code);
  // The negotiated speed, resolution, width and error correction; a change
  // is announced with a status notification, since they become known after
  // the progress that says the parameters are being got.
  // `coding`: 0 MH, 1 MR, 2 MMR.
  void SetSessionParams(int bps, bool fine, uint8_t width, bool ecm, uint8_t coding = 0);
  void StatusTick();
  void WaitForOutputFree(int bytes);
  void WaitForOutputEmpty();

  std::string Line;                 // the reply line just completed
  std::vector<uint8_t> Frame;       // the frame just completed (FF, control, FCF, info)
  bool FrameFinal = false;          // the last frame had the final bit
  bool FrameReady = false;          // a frame ended since the flag was cleared
  TReceivedFrame LastFrame;         // Frame decoded
  bool cancelled_ = false;          // the session was cancelled by the user
  int frameRetries_ = 0;            // see FrameRetryLeft

  TPortOps& port_;
  TFaxNotifier& notifier_;
  int handlerId_ = -1;
  int timerHandle_ = 0, statusTimerHandle_ = 0;
  int outFreeHandle_ = 0, outUsedHandle_ = 0, modemHandle_ = 0;
  TEventTimer replyTimer_, statusTimer_;
  bool active_ = false;
  uint8_t lastClasses_ = 0;
  std::recursive_mutex mutex_;
  std::atomic<bool> cancelPending_{false};
  // Runs a cancel left by HandleMessage; true when there was one.
  bool TakePendingCancel();

 private:
  std::string lineBuffer_;
  bool frameMode_ = false, frameDle_ = false;
  std::vector<uint8_t> frame_;
};

}  // namespace orv
