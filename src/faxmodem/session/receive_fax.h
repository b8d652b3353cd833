// File: faxmodem/session/receive_fax.h
//
// TFxReceiveFax: waits for calls, answers on the AnswerOnRing-th ring and
// stores each received fax as an OFA file (receive_engine.h). OnFaxAccept
// may refuse a call once it is validated as fax; OnFaxName may replace the
// automatic file name. After LogReceiveOk, LogReceiveSkip and LogReceiveFail
// FaxFile is cleared.
//
// Automatic names, in DestinationDir: naming mode 1 "FAX" + 0001..9999,
// mode 2 month + day + 0001..9999, each + "." + FaxFileExt; the first name
// not yet in the folder is taken (compared without regard to case, as the
// folder may hold names written on a case-insensitive system). When all are
// taken the name is "NONAME.OFA"; another naming mode gives "noname.ofa".
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "faxmodem/protocol/receive_engine.h"
#include "faxmodem/session/abstract_fax.h"

namespace orv {

// The automatic name of a received file in `dir` (already ending in a
// separator, or empty) for naming mode `mode` at local time `now`.
std::string AutomaticFaxName(const std::string& dir, const std::string& ext, int mode, const std::tm& now);

class TFxCustomReceiveFax : public TFxAbstractFax {
 public:
  explicit TFxCustomReceiveFax(TEventMarshaller* marshaller, TFxComponentOwner* owner = nullptr);
  ~TFxCustomReceiveFax() override;

  uint16_t AnswerOnRing() const { return answerOnRing_; }
  void SetAnswerOnRing(uint16_t v) { answerOnRing_ = v; }
  bool FaxAndData() const { return faxAndData_; }
  void SetFaxAndData(bool v) { faxAndData_ = v; }
  bool OneFax() const { return oneFax_; }
  void SetOneFax(bool v) { oneFax_ = v; }
  bool ConstantStatus() const { return constantStatus_; }
  void SetConstantStatus(bool v) { constantStatus_ = v; }
  const std::string& DestinationDir() const { return destinationDir_; }
  // A non-empty folder that does not end in a separator gets one.
  void SetDestinationDir(const std::string& v);
  int NamingMode() const { return namingMode_; }
  void SetNamingMode(int v) { namingMode_ = v; }
  std::string FaxFile() const override;
  void SetFaxFile(const std::string& v) override;

  // Run-time only: the Class 2 modem delivers received page data with each
  // byte's bits reversed (many do); off: the standard's direct order.
  bool Class2ReversedData = false;

  std::function<void(TFxCustomReceiveFax&, bool& accept)> OnFaxAccept;
  std::function<void(TFxCustomReceiveFax&, std::string& name)> OnFaxName;

  void BeginReceive();
  TFaxReceiveEngine* Engine() const { return engine_.get(); }
  std::function<void(const std::string&)> TraceState;

  int PageNumber() const override { return engine_ ? engine_->PageNumber() : 0; }
  int PageCount() const override { return engine_ && engine_->Active() ? engine_->PageCount() : 0; }
  int64_t BytesDone() const override { return engine_ ? engine_->BytesDone() : 0; }
  int64_t PageSize() const override { return engine_ ? engine_->PageSize() : 0; }
  std::vector<std::string> LogFiles() const override { return {FaxFile()}; }

 protected:
  bool NextFax(std::string&, std::string&, std::string&) override { return false; }
  bool Accept() override;
  std::string FileName() override;
  void Log(TFaxLogCode code) override;

 private:
  uint16_t answerOnRing_ = 1;
  bool faxAndData_ = false, oneFax_ = false, constantStatus_ = false;
  std::string destinationDir_;
  int namingMode_ = 1;
  mutable std::mutex fileMutex_;
  std::string faxFile_;
  std::unique_ptr<TFaxReceiveEngine> engine_;
};

class TFxReceiveFax : public TFxCustomReceiveFax {
 public:
  using TFxCustomReceiveFax::TFxCustomReceiveFax;
};

}  // namespace orv
