/*
 * Scans COM 1 to kComPortCount, opening each slot and probing for a modem, and reports a line per
 * slot through hooks.SetLine. The result keeps the first slot that answered and whether any open
 * failed because the port was busy or already open; ModemSearchMessage turns that into advice and
 * SetComPortQuestion words the follow-up.
 */
#include "setup/modem_search.h"

#include "base/error_codes.h"
#include "base/error_text.h"
#include "base/fx_exception.h"
#include "core/modem_helpers.h"

namespace orv {

std::string OpenFailureText(int code) {
  // Busy and missing ports get fixed texts; another non-zero code with registered text gets that
  // text, anything else "Unknown Error".
  if (code == ecPortInUse || code == ecAlreadyOpen) return kPortBusyText;
  if (code == ecBadId) return kPortMissingText;
  if (code != 0 && HasErrorText(code)) return ErrorText(code);
  return "Unknown Error";
}

TModemSearchResult SearchModems(TFxComPort& port, const TModemSearchHooks& hooks) {
  TModemSearchResult result;
  InstallComPortResolver();
  auto setLine = [&](int n, const std::string& text) {
    // Slots are numbered from 1, lines from 0.
    result.Lines[n - 1] = text;
    if (hooks.SetLine) hooks.SetLine(n, text);
  };
  for (int n = 1; n <= kComPortCount; ++n) {
    try {
      setLine(n, "Com " + std::to_string(n) + ": TESTING");
      if (hooks.ProcessMessages) hooks.ProcessMessages();
      port.SetDevicePath("");
      port.SetComNumber(static_cast<uint16_t>(n));
      std::string text = "Com " + std::to_string(n) + ": ";
      bool openError = false;
      try {
        port.SetOpen(true);
      } catch (const EFxException& e) {
        openError = true;
        text += OpenFailureText(e.ErrorCode());
        if (e.ErrorCode() == ecPortInUse || e.ErrorCode() == ecAlreadyOpen) result.PortBusy = true;
      } catch (const std::exception& e) {
        openError = true;
        text += "ERROR: ";
        text += e.what();
      }
      // After a failed open the line keeps only the error text; an open port that does not answer
      // reads "Unknown".
      if (port.Open()) {
        if (ModemResponds(port)) {
          text += "MODEM";
          // Only the first slot that answers is kept.
          if (result.Port < 0) result.Port = n;
        } else {
          text += "Unknown";
        }
      } else if (!openError) {
        text += "Unknown";
      }
      // Each slot is closed before the next is tried.
      port.SetOpen(false);
      setLine(n, text);
    } catch (...) {
      // An unexpected failure ends the scan at this slot; the port is not
      // left open.
      try {
        port.SetOpen(false);
      } catch (...) {
      }
      break;
    }
  }
  return result;
}

std::string ModemSearchMessage(const TModemSearchResult& result) {
  // A found port is positive; no modem found falls through to the advice below.
  if (result.Port > 0) {
    const std::string n = std::to_string(result.Port);
    std::string text = "A modem was found on Com Port ";
    text += n;
    text += ". ";
    text += "We suggest setting the Port as Com ";
    text += n;
    text += ".";
    return text;
  }
  // The advice about closing other programs is added only when some open failed as busy.
  if (result.PortBusy)
    return "No modem found. Please make sure that all communication programs (internet, AOL, etc) are closed, "
           "and then try again. If you know which Com port your modem uses, you can also just set the Port to "
           "that setting";
  return "No modem found. If you know which Com port your modem uses, you can also just set the Port to that "
         "setting";
}

std::string SetComPortQuestion(int port) {
  std::string text = "Set Com Port to Com ";
  text += std::to_string(port);
  return text;
}

}  // namespace orv
