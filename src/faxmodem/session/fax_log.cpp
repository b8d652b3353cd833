/*
 * Builds the history entry for a fax's log code from its session data and appends it to the
 * history file. EntryText is separate from UpdateLog and takes the time as an argument, so the
 * text can be built for a fixed time; UpdateLog uses the Now clock.
 */
#include "faxmodem/session/fax_log.h"

#include <cstdio>

#include "base/error_text.h"
#include "faxmodem/protocol/header_line.h"

namespace orv {

std::string TFxFaxLog::EntryText(TFaxLogCode code, std::time_t now) const {
  // With no fax bound the entry is empty, and UpdateLog then writes nothing.
  if (!fax_) return {};
  const std::string at = LocaleShortDate(now) + " " + LocaleTime(now);
  const std::string hangup = std::to_string(fax_->HangupResult());
  const std::string eol = "\r\n";
  std::string text;
  switch (code) {
    case LogTransmitStart:
      // One line per file, each naming the same number.
      for (const auto& file : fax_->LogFiles())
        text += "Transmit " + file + " to " + fax_->LogPhoneNumber() + " started at " + at + eol;
      break;
    case LogTransmitOk:
      text = "Transmit to " + fax_->RemoteStationId() + " finished OK at " + at + " " + hangup + eol + eol;
      break;
    case LogTransmitFail:
      text = "Transmit failed at " + at + eol + "  (" + ErrorText(fax_->LastError()) + ") " + hangup + eol;
      break;
    case LogReceiveStart: {
      // Only the first file is named; with no files the name is left blank.
      const auto files = fax_->LogFiles();
      text = "Receive " + (files.empty() ? std::string() : files.front()) + " from " + fax_->RemoteStationId() +
             " started at " + at + eol;
      break;
    }
    case LogReceiveOk: text = "Receive finished OK at " + at + eol + eol; break;
    case LogReceiveSkip: text = "Receive skipped at " + at + eol + eol; break;
    case LogReceiveFail:
      text = "Receive failed at " + at + eol + "  (" + ErrorText(fax_->LastError()) + ")" + eol + eol;
      break;
    case LogNone: break;
  }
  return text;
}

void TFxFaxLog::UpdateLog(TFaxLogCode code) {
  const std::string text = EntryText(code, Now());
  if (text.empty()) return;
  // Binary append keeps the CR LF pairs as written; a file that cannot be opened is skipped
  // silently.
  std::FILE* f = std::fopen(faxHistoryName_.c_str(), "ab");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace orv
