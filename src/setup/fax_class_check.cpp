/*
 * Runs the fax class check on one COM slot and turns the classes a modem reports into display
 * lines, a recommendation and a status. CheckFaxClass opens the port, pauses while pumping window
 * messages, makes sure the modem answers (asking the user whether to go on if not) and takes the
 * reset, then binds the sender to the port and queries its classes; FaxClassOutcome formats
 * whatever comes back. Status changes are passed to hooks.SetStatus as they happen, and the port
 * is closed before returning, with close errors ignored.
 */
#include "setup/fax_class_check.h"

#include <algorithm>

#include "core/modem_helpers.h"

namespace orv {
namespace {

std::string NoResponseStatus(int n) {
  std::string text = "No response from device on COM";
  text += std::to_string(n);
  text += ". May not be a modem.";
  return text;
}

// Lets `ms` pass on the port's clock while window messages run.
void WaitWithMessages(TFxComPort& port, uint32_t ms, const TFaxClassCheckHooks& hooks) {
  const TTickClock& clock = port.Clock();
  const uint32_t start = clock.Milliseconds();
  // The unsigned subtraction stays correct if the millisecond counter wraps. Each sleep is at most
  // 10 ms and never past the end: 25 ms sleeps 10, 10, then 5.
  while (clock.Milliseconds() - start < ms) {
    if (hooks.ProcessMessages) hooks.ProcessMessages();
    clock.Sleep(std::min<uint32_t>(10, ms - (clock.Milliseconds() - start)));
  }
}

}  // namespace

void SetClassLinesUnknown(TFaxClassCheckResult& result) {
  result.Lines = {"Class 1   : unknown", "Class 2   : unknown", "Class 2.0 : unknown"};
}

TFaxClassCheckResult FaxClassOutcome(TFaxClassSet classes, int comNumber) {
  TFaxClassCheckResult result;
  // The set holds one bit per class, at the position of its fc value.
  const bool class1 = classes & (1u << fcClass1);
  const bool class2 = classes & (1u << fcClass2);
  const bool class20 = classes & (1u << fcClass2_0);
  if (!class1 && !class2 && !class20) {
    result.Status = "Unable to determine Fax Class support from modem on Com " + std::to_string(comNumber);
    SetClassLinesUnknown(result);
    return result;
  }
  auto line = [](const char* label, bool supported) {
    std::string text = label;
    text += supported ? "Supported" : "Not Supported";
    return text;
  };
  result.Lines = {line("Class 1   : ", class1), line("Class 2   : ", class2), line("Class 2.0 : ", class20)};
  // Class 1 is preferred over Class 2, and Class 2 over Class 2.0; the Class 2.0 recommendation is
  // marked by BoldLine rather than a suffix.
  if (class1) {
    result.Recommended = 0;
    result.Name = "Class 1";
    result.Lines[0] += " (recommended)";
  } else if (class2) {
    result.Recommended = 1;
    result.Name = "Class 2";
    result.Lines[1] += " (recommended)";
  } else {
    result.Recommended = 2;
    result.Name = "Class 2.0";
    result.BoldLine = 2;
  }
  result.Status = "Try using the recommended Fax Class (";
  result.Status += result.Name;
  result.Status += ") or auto detect. ";
  result.Status += "If you experience problems, try another supported class.";
  // Two carriage returns put a blank line between the advice and the note.
  result.Status += "\r\r";
  result.Status += "(note: US Robotics users should read the help section on troubleshooting)";
  return result;
}

TFaxClassCheckResult CheckFaxClass(TFxComPort& port, TFxAbstractFax& sender, int comNumber,
                                   const TFaxClassCheckHooks& hooks) {
  TFaxClassCheckResult result;
  auto setStatus = [&](const std::string& text) {
    result.Status = text;
    if (hooks.SetStatus) hooks.SetStatus(text);
  };
  const std::string n = std::to_string(comNumber);
  setStatus("Opening Com Port...please wait");
  if (hooks.ProcessMessages) hooks.ProcessMessages();
  // The device path is cleared so the COM number selects the port.
  port.SetDevicePath("");
  port.SetComNumber(static_cast<uint16_t>(comNumber));
  std::string openError;
  if (!OpenComPort(port, openError)) {
    setStatus(openError);
    SetClassLinesUnknown(result);
  } else {
    // The modem is given a pause after opening before it is probed.
    WaitWithMessages(port, kModemRespondsPauseMs, hooks);
    bool goOn = true;
    if (!ModemResponds(port)) {
      std::string question = "The device on COM";
      question += n;
      question += " is not responding and may";
      question += "\r";
      question += "not be a modem. Continue with Fax Class Analysis?";
      // Without an AskYesNo hook the answer counts as no.
      if (!hooks.AskYesNo || !hooks.AskYesNo(question, "NO MODEM RESPONSE")) {
        setStatus(NoResponseStatus(comNumber));
        SetClassLinesUnknown(result);
        goOn = false;
      }
    }
    if (goOn && !ResetModem(port)) {
      std::string text = "We are unable to continue the test. \r\rThe modem did not respond to the reset string:   "
                         "(AT&F)\r\rIs the Communications Port (COM";
      text += n;
      text += ") correct? Please";
      text += "\r";
      text += "click the Find Modem Port button on the Preferences screen to be sure.";
      if (hooks.ShowInformation) hooks.ShowInformation(text);
      setStatus(NoResponseStatus(comNumber));
      SetClassLinesUnknown(result);
      goOn = false;
    }
    if (goOn) {
      setStatus("Querying modem Fax Class support...");
      TFaxClassSet classes = 0;
      // Any exception from binding or querying counts as no classes, which gives the "Unable to
      // determine" outcome.
      try {
        sender.SetComPort(&port);
        classes = sender.QueryFaxClasses();
      } catch (...) {
        classes = 0;
      }
      result = FaxClassOutcome(classes, comNumber);
      // The outcome replaces the whole result, so its status is passed to the hook here rather
      // than through setStatus.
      if (hooks.SetStatus) hooks.SetStatus(result.Status);
    }
  }
  // A failure to close is ignored so the result still comes back.
  try {
    port.SetOpen(false);
  } catch (...) {
  }
  if (hooks.ProcessMessages) hooks.ProcessMessages();
  return result;
}

std::string SetFaxClassQuestion(const std::string& name) {
  std::string text = "Set fax class as ";
  text += name;
  text += " ?";
  return text;
}

}  // namespace orv
