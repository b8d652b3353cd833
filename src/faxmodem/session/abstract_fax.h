// File: faxmodem/session/abstract_fax.h
//
// The common base of the fax session components: TFxBaseComponent (the
// library version), TFxCustomAbstractFax (the protocol engine's session, the
// event marshaller, the event slots) and TFxAbstractFax (the common
// properties with their defaults). The sender (send_fax.h) and the receiver
// derive from TFxAbstractFax.
//
// Property writes go into the component; BeginTransmit/BeginReceive copy
// them into the engine's session record and start the engine. The engine's
// notifications become events in the thread that created the component,
// through the TEventMarshaller given to the constructor (PLATFORM: the Qt
// program's queued calls, or a TEventLoop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faxmodem/port/com_port.h"
#include "faxmodem/protocol/fax_session.h"
#include "faxmodem/session/event_marshaller.h"

namespace orv {

enum TFaxClass : uint8_t { fcUnknown, fcDetect, fcClass1, fcClass2, fcClass2_0 };
// A set of fax classes: bit n is TFaxClass n.
using TFaxClassSet = uint8_t;

inline constexpr size_t kModemStringMax = 40;
inline constexpr size_t kStationIdMax = 20;

class TFxAbstractFaxStatus;
class TFxFaxLog;

class TFxBaseComponent;

// The components of one window (or any other owner). A fax component with an
// owner finds its status display and history log among them when none is
// set, and forgets a linked component that leaves.
class TFxComponentOwner {
 public:
  TFxComponentOwner() = default;
  TFxComponentOwner(const TFxComponentOwner&) = delete;
  TFxComponentOwner& operator=(const TFxComponentOwner&) = delete;
  ~TFxComponentOwner();

  // The first component of type T, in the order they were created.
  template <class T>
  T* FindFirst() const {
    for (TFxBaseComponent* c : components_)
      if (auto* found = dynamic_cast<T*>(c)) return found;
    return nullptr;
  }
  size_t ComponentCount() const { return components_.size(); }

 private:
  friend class TFxBaseComponent;
  void Insert(TFxBaseComponent* component) { components_.push_back(component); }
  void Remove(TFxBaseComponent* component);

  std::vector<TFxBaseComponent*> components_;
};

class TFxBaseComponent {
 public:
  explicit TFxBaseComponent(TFxComponentOwner* owner = nullptr) : owner_(owner) {
    if (owner_) owner_->Insert(this);
  }
  TFxBaseComponent(const TFxBaseComponent&) = delete;
  TFxBaseComponent& operator=(const TFxBaseComponent&) = delete;
  virtual ~TFxBaseComponent() {
    if (owner_) owner_->Remove(this);
  }
  TFxComponentOwner* Owner() const { return owner_; }
  std::string LibVersion() const { return "v1.00"; }

 protected:
  friend class TFxComponentOwner;
  // Another component of the same owner is being destroyed.
  virtual void ComponentRemoved(TFxBaseComponent* /*component*/) {}

 private:
  TFxComponentOwner* owner_;
};

class TFxCustomAbstractFax : public TFxBaseComponent, protected TFaxNotifier {
 public:
  explicit TFxCustomAbstractFax(TEventMarshaller* marshaller, TFxComponentOwner* owner = nullptr);
  ~TFxCustomAbstractFax() override;

  // Events: the component is the first argument.
  std::function<void(TFxCustomAbstractFax&, bool first, bool last)> OnFaxStatus;
  std::function<void(TFxCustomAbstractFax&, TFaxLogCode code)> OnFaxLog;
  std::function<void(TFxCustomAbstractFax&, int errorCode)> OnFaxError;
  std::function<void(TFxCustomAbstractFax&, int errorCode)> OnFaxFinish;

  // Cancels a running session (error -6005, progress 42); nothing otherwise.
  void AbortFax();
  // The modem's fax classes (bits 1 << fcClass1 ...); while a session runs,
  // those of the last query.
  TFaxClassSet QueryFaxClasses();
  static std::string ProgressText(int code);
  static std::string ErrorText(int code);

  // Session status values.
  bool SessionActive() const;
  std::string RemoteStationId() const;
  int SessionSpeed() const;
  uint8_t SessionResolution() const;
  uint8_t SessionPageWidth() const;
  uint8_t SessionErrorCorrection() const;
  // The pages' coding on the line: 0 MH, 1 MR, 2 MMR.
  uint8_t SessionTwoDim() const;
  virtual int PageNumber() const { return 0; }
  virtual int PageCount() const { return 0; }
  virtual int64_t BytesDone() const { return 0; }
  virtual int64_t PageSize() const { return 0; }
  int ProgressCode() const;
  int HangupResult() const;
  int LastError() const;

  // For the history log: the files an entry names and the number dialled.
  virtual std::vector<std::string> LogFiles() const = 0;
  virtual std::string LogPhoneNumber() const { return {}; }

  // Tests that pump the dispatcher themselves give the synchronous
  // start-up dialogue a hook that pumps it.
  std::function<void()> IdleHook;

 protected:
  // Start checks shared by BeginTransmit, BeginReceive and QueryFaxClasses.
  void CheckPort();
  void CopyCommonSettings(TFaxSession& session);
  TFaxSession* session_ = nullptr;  // the engine of the running or last session

  // TFaxNotifier: hands each notification to the component's thread.
  void Status(bool first, bool last) override;
  void Log(TFaxLogCode code) override;
  void Error(int code) override;
  void Finish(int code) override;
  virtual void BeforeFinish() {}

  TEventMarshaller* marshaller_;

  // The status display and history log in use: the ones set, or else the
  // first of their kind among the owner's components.
  TFxAbstractFaxStatus* StatusDisplayInUse() const;
  TFxFaxLog* FaxLogInUse() const;
  void ComponentRemoved(TFxBaseComponent* component) override;

  // Common properties (published by TFxAbstractFax).
  int initBaud_ = 0, normalBaud_ = 0;
  TFaxClass faxClass_ = fcDetect;
  std::string modemInit_, stationId_;
  TFxComPort* comPort_ = nullptr;
  TFxAbstractFaxStatus* statusDisplay_ = nullptr;
  TFxFaxLog* faxLog_ = nullptr;
  bool abortNoConnect_ = false, exitOnError_ = false, softwareFlow_ = false;
  uint16_t statusInterval_ = 1;
  int desiredBps_ = 9600;
  bool desiredEcm_ = false;
  bool desiredTwoDim_ = true;
  std::string faxFileExt_ = "OFA";
  std::string defaultInit_ = "ATE0Q0V1X4S0=0S2=43";
  bool modemInitialized_ = false, portSwitched_ = false;
  uint8_t lastClasses_ = 0;
};

class TFxAbstractFax : public TFxCustomAbstractFax {
 public:
  using TFxCustomAbstractFax::TFxCustomAbstractFax;

  int InitBaud() const { return initBaud_; }
  void SetInitBaud(int v) { initBaud_ = v; }
  int NormalBaud() const { return normalBaud_; }
  void SetNormalBaud(int v) { normalBaud_ = v; }
  TFaxClass FaxClass() const { return faxClass_; }
  void SetFaxClass(TFaxClass v) { faxClass_ = v; }
  const std::string& ModemInit() const { return modemInit_; }
  // Upper-cased; "AT" put in front when it does not begin with "AT".
  void SetModemInit(const std::string& v);
  const std::string& StationID() const { return stationId_; }
  void SetStationID(const std::string& v) { stationId_ = v.substr(0, kStationIdMax); }
  TFxComPort* ComPort() const { return comPort_; }
  // Forces the port's settings for fax sessions.
  void SetComPort(TFxComPort* port);
  TFxAbstractFaxStatus* StatusDisplay() const { return StatusDisplayInUse(); }
  void SetStatusDisplay(TFxAbstractFaxStatus* v);
  TFxFaxLog* FaxLog() const { return FaxLogInUse(); }
  void SetFaxLog(TFxFaxLog* v);
  virtual std::string FaxFile() const = 0;
  virtual void SetFaxFile(const std::string& v) = 0;
  bool AbortNoConnect() const { return abortNoConnect_; }
  void SetAbortNoConnect(bool v) { abortNoConnect_ = v; }
  bool ExitOnError() const { return exitOnError_; }
  void SetExitOnError(bool v) { exitOnError_ = v; }
  bool SoftwareFlow() const { return softwareFlow_; }
  void SetSoftwareFlow(bool v) { softwareFlow_ = v; }
  uint16_t StatusInterval() const { return statusInterval_; }
  void SetStatusInterval(uint16_t v) { statusInterval_ = v; }
  int DesiredBPS() const { return desiredBps_; }
  void SetDesiredBPS(int v) { desiredBps_ = v; }
  bool DesiredECM() const { return desiredEcm_; }
  void SetDesiredECM(bool v) { desiredEcm_ = v; }
  // Class 1 two-dimensional coding offered and chosen (on by default).
  bool DesiredTwoDim() const { return desiredTwoDim_; }
  void SetDesiredTwoDim(bool v) { desiredTwoDim_ = v; }
  const std::string& FaxFileExt() const { return faxFileExt_; }
  void SetFaxFileExt(const std::string& v) { faxFileExt_ = v; }
  // The default init command sent after ModemInit.
  const std::string& DefaultInitCommand() const { return defaultInit_; }
};

}  // namespace orv
