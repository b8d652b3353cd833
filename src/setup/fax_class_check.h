// File: setup/fax_class_check.h
//
// The fax class check: opens the given COM slot, makes sure a modem answers
// and takes the reset string AT&F, asks the fax sender which classes the
// modem supports and recommends one (Class 1 before Class 2 before 2.0).
// The port is always closed at the end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "faxmodem/port/com_port.h"
#include "faxmodem/session/abstract_fax.h"

namespace orv {

struct TFaxClassCheckHooks {
  std::function<void(const std::string& status)> SetStatus;
  std::function<void()> ProcessMessages;
  std::function<bool(const std::string& text, const std::string& caption)> AskYesNo;
  std::function<void(const std::string& text)> ShowInformation;
};

// The three class lines, in the order Class 1, Class 2, Class 2.0.
inline constexpr int kClassLineCount = 3;

struct TFaxClassCheckResult {
  int Recommended = -1;  // 0 Class 1, 1 Class 2, 2 Class 2.0, -1 none
  std::string Name;      // "Class 1", "Class 2", "Class 2.0" or ""
  std::array<std::string, kClassLineCount> Lines = {"Class 1 :", "Class 2 :", "Class 2.0 :"};
  int BoldLine = -1;     // the line shown in bold (Class 2.0 recommended), or -1
  std::string Status;
};

// The lines, recommendation and status for a set of supported classes (bits
// 1 << fcClass1 ...); an empty set is "Unable to determine ..." for `comNumber`.
TFaxClassCheckResult FaxClassOutcome(TFaxClassSet classes, int comNumber);
// The three lines reading "unknown".
void SetClassLinesUnknown(TFaxClassCheckResult& result);

// Runs the whole check on COM `comNumber` with `port` and `sender` (the
// sender is bound to the port for the query).
TFaxClassCheckResult CheckFaxClass(TFxComPort& port, TFxAbstractFax& sender, int comNumber,
                                   const TFaxClassCheckHooks& hooks);

// "Set fax class as " + name + " ?"
std::string SetFaxClassQuestion(const std::string& name);

}  // namespace orv
