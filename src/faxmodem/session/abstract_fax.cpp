/*
 * Holds the shared machinery of the fax components: owner bookkeeping, the checks and settings
 * copy that start a session, and the hand-off of engine notifications. TFxComponentOwner keeps a
 * list of raw component pointers and tells the remaining components when one leaves, so fax
 * components, status displays and logs can drop links to it. TFxCustomAbstractFax copies its
 * properties into the engine's TFaxSession, and reads the session record back through the status
 * getters. The engine's Status, Log and Error callbacks reach the component's thread through the
 * marshaller with Send, and Finish with Post.
 */
#include "faxmodem/session/abstract_fax.h"

#include <cctype>

#include "base/error_codes.h"
#include "base/error_text.h"
#include "base/fx_exception.h"
#include "faxmodem/session/abstract_fax_status.h"
#include "faxmodem/session/fax_log.h"

namespace orv {

TFxComponentOwner::~TFxComponentOwner() {
  // Components can outlive their owner; clearing their back pointer keeps their destructors from
  // calling Remove on a destroyed owner.
  for (TFxBaseComponent* c : components_) c->owner_ = nullptr;
}

// Erases first so the component being removed is not told about its own removal.
void TFxComponentOwner::Remove(TFxBaseComponent* component) {
  std::erase(components_, component);
  for (TFxBaseComponent* c : components_) c->ComponentRemoved(component);
}

TFxCustomAbstractFax::TFxCustomAbstractFax(TEventMarshaller* marshaller, TFxComponentOwner* owner)
    : TFxBaseComponent(owner), marshaller_(marshaller) {}

TFxAbstractFaxStatus* TFxCustomAbstractFax::StatusDisplayInUse() const {
  // An explicitly set display wins; otherwise the owner is searched on every call, so a
  // later-created display is picked up without relinking.
  if (statusDisplay_ || !Owner()) return statusDisplay_;
  return Owner()->FindFirst<TFxAbstractFaxStatus>();
}

TFxFaxLog* TFxCustomAbstractFax::FaxLogInUse() const {
  if (faxLog_ || !Owner()) return faxLog_;
  return Owner()->FindFirst<TFxFaxLog>();
}

void TFxCustomAbstractFax::ComponentRemoved(TFxBaseComponent* component) {
  // Clears the links to a departing component so StatusDisplayInUse and FaxLogInUse never return a
  // destroyed object.
  if (statusDisplay_ && static_cast<TFxBaseComponent*>(statusDisplay_) == component) statusDisplay_ = nullptr;
  if (faxLog_ && static_cast<TFxBaseComponent*>(faxLog_) == component) faxLog_ = nullptr;
}

TFxCustomAbstractFax::~TFxCustomAbstractFax() = default;

void TFxCustomAbstractFax::CheckPort() {
  // Each failed check calls CheckFx with its own error code, in this order: no port, a Winsock
  // port, an output buffer below kOutBufferNeeded, no marshaller.
  if (!comPort_) CheckFx(ecPortNotAssigned);
  if (comPort_->DeviceLayer() == dlWinsock) CheckFx(ecNotWinsock);
  if (comPort_->OutSize() < kOutBufferNeeded) CheckFx(ecOutputBufferTooSmall);
  if (!marshaller_) CheckFx(ecInternalError);
}

void TFxCustomAbstractFax::CopyCommonSettings(TFaxSession& s) {
  s.FaxClass = faxClass_;
  s.ModemInit = modemInit_;
  s.DefaultInit = defaultInit_;
  s.StationId = stationId_;
  // Each enabled option ORs in its flag; for example abortNoConnect_ and softwareFlow_ set give
  // sfAbortNoConnect | sfSoftwareFlow.
  s.Flags = static_cast<uint16_t>((abortNoConnect_ ? sfAbortNoConnect : 0) | (exitOnError_ ? sfExitOnError : 0) |
                                  (softwareFlow_ ? sfSoftwareFlow : 0));
  // A zero interval is sent as 1.
  s.StatusInterval = statusInterval_ ? statusInterval_ : 1;
  s.DesiredBps = desiredBps_;
  s.DesiredEcm = desiredEcm_;
  s.DesiredTwoDim = desiredTwoDim_;
  s.InitBaud = initBaud_;
  s.NormalBaud = normalBaud_;
  // These two come back from the session in Finish, so the next session starts from the state the
  // last one left.
  s.ModemInitialized = modemInitialized_;
  s.PortSwitched = portSwitched_;
  s.Idle = IdleHook;
}

void TFxCustomAbstractFax::AbortFax() {
  // Does nothing unless an active session runs on an open port.
  if (!session_ || !session_->Active() || !comPort_ || !comPort_->Open()) return;
  // The port's dispatcher index goes in the upper 16 bits; index 3 gives 0x00030000.
  const uint32_t data = static_cast<uint32_t>(comPort_->Dispatcher().PortIndex()) << 16;
  session_->HandleMessage(kFaxCancelMsg, 0, data);
}

TFaxClassSet TFxCustomAbstractFax::QueryFaxClasses() {
  CheckPort();
  // The port belongs to the running engine, so the classes it found are reported instead of
  // querying again.
  if (session_ && session_->Active()) return session_->LastClasses();
  // The result is cached in lastClasses_ as well as returned.
  lastClasses_ = QueryModemClasses(comPort_->Dispatcher(), IdleHook);
  return lastClasses_;
}

std::string TFxCustomAbstractFax::ProgressText(int code) { return orv::ProgressText(code); }
std::string TFxCustomAbstractFax::ErrorText(int code) { return orv::ErrorText(code); }

bool TFxCustomAbstractFax::SessionActive() const { return session_ && session_->Active(); }
std::string TFxCustomAbstractFax::RemoteStationId() const { return session_ ? session_->RemoteStationId : ""; }
int TFxCustomAbstractFax::SessionSpeed() const { return session_ ? session_->SessionSpeed : 0; }
uint8_t TFxCustomAbstractFax::SessionResolution() const { return session_ ? session_->SessionResolution : 0; }
uint8_t TFxCustomAbstractFax::SessionPageWidth() const { return session_ ? session_->SessionPageWidth : 0; }
uint8_t TFxCustomAbstractFax::SessionErrorCorrection() const {
  return session_ ? session_->SessionErrorCorrection : 0;
}
uint8_t TFxCustomAbstractFax::SessionTwoDim() const { return session_ ? session_->SessionTwoDim : 0; }
int TFxCustomAbstractFax::ProgressCode() const { return session_ ? session_->ProgressCode : 0; }
int TFxCustomAbstractFax::HangupResult() const { return session_ ? session_->HangupResult : 0; }
int TFxCustomAbstractFax::LastError() const { return session_ ? session_->LastError : 0; }

void TFxCustomAbstractFax::Status(bool first, bool last) {
  // Send waits up to kNotifyGiveUpMs for the handler and then lets the engine go on without it.
  marshaller_->Send(
      [this, first, last] {
        if (TFxAbstractFaxStatus* display = StatusDisplayInUse()) {
          // A display that serves no fax yet is bound to this one; one already bound to another
          // fax keeps that fax.
          if (!display->Fax()) display->SetFax(this);
          display->UpdateDisplay(first, last);
        }
        if (OnFaxStatus) OnFaxStatus(*this, first, last);
      },
      kNotifyGiveUpMs);
}

void TFxCustomAbstractFax::Log(TFaxLogCode code) {
  marshaller_->Send(
      [this, code] {
        if (TFxFaxLog* log = FaxLogInUse()) {
          // A log already tied to another fax keeps that fax, so its entries name that fax's data.
          if (!log->Fax()) log->SetFax(this);
          log->UpdateLog(code);
        }
        if (OnFaxLog) OnFaxLog(*this, code);
      },
      kNotifyGiveUpMs);
}

void TFxCustomAbstractFax::Error(int code) {
  marshaller_->Send(
      [this, code] {
        if (OnFaxError) OnFaxError(*this, code);
      },
      kNotifyGiveUpMs);
}

void TFxCustomAbstractFax::Finish(int code) {
  if (session_) {
    // Copied on the engine's side before posting, while session_ still holds this session's
    // values.
    modemInitialized_ = session_->ModemInitialized;
    portSwitched_ = session_->PortSwitched;
  }
  // Posted, not sent: the engine does not wait, and BeforeFinish runs ahead of OnFaxFinish in the
  // component's thread.
  marshaller_->Post([this, code] {
    BeforeFinish();
    if (OnFaxFinish) OnFaxFinish(*this, code);
  });
}

void TFxAbstractFax::SetModemInit(const std::string& v) {
  std::string text = v;
  // Upper-cases first, then prefixes; "atz" becomes "ATZ" and "z" becomes "ATZ", an empty string
  // stays empty.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!text.empty() && text.compare(0, 2, "AT") != 0) text = "AT" + text;
  // Cut to kModemStringMax (40) characters after the prefix is added.
  modemInit_ = text.substr(0, kModemStringMax);
}

void TFxAbstractFax::SetComPort(TFxComPort* port) {
  comPort_ = port;
  if (!port) return;
  // Overwrites whatever the port had: 8 data bits, 1 stop bit, no parity, 19200 baud, 8192-byte
  // buffers and RTS/CTS hardware flow.
  port->SetDataBits(8);
  port->SetStopBits(1);
  port->SetParity(pNone);
  port->SetBaud(19200);
  port->SetInSize(8192);
  port->SetOutSize(8192);
  port->SetHWFlowOptions(hwfUseRTS | hwfRequireCTS);
}

void TFxAbstractFax::SetStatusDisplay(TFxAbstractFaxStatus* v) {
  statusDisplay_ = v;
  // Links back to this fax only when the display serves no fax yet.
  if (v && !v->Fax()) v->SetFax(this);
}

void TFxAbstractFax::SetFaxLog(TFxFaxLog* v) {
  faxLog_ = v;
  if (v && !v->Fax()) v->SetFax(this);
}

}  // namespace orv
