// File: core/receive_rules.h
//
// The rules of receive mode that need no window: the receiver's settings
// taken from Settings, the configuration entries of "Lastrec.log", the texts
// of the error windows, the status line's text while receiving, the values
// of a received log row, and the receive-mode log itself with its
// no-repeat rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/session_log.h"
#include "core/settings.h"

namespace orv {

inline constexpr const char* kLastRecLogName = "Lastrec.log";
inline constexpr const char* kReceiveFolderName = "receive";
inline constexpr size_t kReceiveStationIdMax = 20;
inline constexpr size_t kReceiveInitMax = 40;

// What receive mode hands the fax receiver.
struct TReceiverSettings {
  int ComNumber = 1;      // ComPort + 1
  int FaxClass = 1;       // FaxClassReceive + 1: unknown 0, detect 1, Class 1 2, Class 2 3, Class 2.0 4
  std::string StationId;  // at most 20 characters
  int AnswerOnRing = 1;
  int DesiredBps = 9600;
  bool DesiredEcm = false;
  bool DesiredTwoDim = true;
  std::string ModemInit;  // "" when InitStringReceive is empty
  bool operator==(const TReceiverSettings&) const = default;
};
TReceiverSettings ReceiverSettings(const TSettings& settings);

// The receive init string: as is when its upper-cased form holds "AT"
// anywhere, else "AT" + it; at most 40 characters; "" for an empty one.
std::string ReceiveInitString(const std::string& initString);

// The entries "Desired BPS: " ... "User INIT String: " of a start.
std::vector<std::string> ReceiveConfigurationLogEntries(const TSettings& settings);

// Texts of the error windows of a start, N being the port number.
std::string OpenPortErrorText(const std::string& openError, int comNumber);
std::string NoModemResponseText(int comNumber);
std::string ResetFailureText(const std::string& resetString, int comNumber);
// The text of the failure window of a received fax; "Unknown error" stands
// for an empty error text.
std::string ReceiveFailureText(const std::string& errorText);

// The status line while receiving, from the receiver's progress text,
// remote station identifier, bytes of the page and page number. Empty when
// the text holds "ABORT".
std::string ReceiveStatusText(const std::string& progressText, const std::string& remoteStationId,
                              int64_t bytesDone, int pageNumber);
// A status text that hides the notice window (it holds "ANSWERING").
bool StatusHidesNotice(const std::string& statusText);

// TIMEREC of a received row: "hh:nn".
std::string ReceivedTimeText(int hour, int minute);
// FAXFILE of a received row: the file's name without its folder.
std::string FileNameOnly(const std::string& path);

// The receive-mode log ("Lastrec.log"), kept across periods of receive mode.
using TRecLog = TSessionLog;

}  // namespace orv
