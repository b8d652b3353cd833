// File: faxmodem/session/fax_log.h
//
// TFxFaxLog: the fax history file. For each log code it opens FaxHistoryName
// for appending (creating it), writes the entry's CR LF lines and closes it;
// errors in its own file handling are swallowed. Date-times are the locale's
// short date and time ("%x %X").
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "faxmodem/session/abstract_fax.h"

namespace orv {

class TFxFaxLog : public TFxBaseComponent {
 public:
  explicit TFxFaxLog(TFxComponentOwner* owner = nullptr) : TFxBaseComponent(owner) {}
  const std::string& FaxHistoryName() const { return faxHistoryName_; }
  void SetFaxHistoryName(const std::string& v) { faxHistoryName_ = v; }
  TFxCustomAbstractFax* Fax() const { return fax_; }
  void SetFax(TFxCustomAbstractFax* v) { fax_ = v; }

  // Writes the entry of `code` for Fax().
  virtual void UpdateLog(TFaxLogCode code);
  // The entry's text (CR LF lines), empty for LogNone.
  std::string EntryText(TFaxLogCode code, std::time_t now) const;
  // The clock the entries are stamped with (tests fix it).
  std::function<std::time_t()> Now = [] { return std::time(nullptr); };

 protected:
  void ComponentRemoved(TFxBaseComponent* component) override {
    if (fax_ && static_cast<TFxBaseComponent*>(fax_) == component) fax_ = nullptr;
  }

 private:
  std::string faxHistoryName_ = "FAXHIST.HIS";
  TFxCustomAbstractFax* fax_ = nullptr;
};

}  // namespace orv
