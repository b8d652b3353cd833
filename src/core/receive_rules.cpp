/*
 * Turns Settings and the fax receiver's reports into what receive mode hands on or shows: the
 * receiver's settings, the configuration lines of its log, the texts of its error windows and
 * status line, and the time and file name of a received row. Every function only builds strings or
 * values from its arguments, with no window, port or file.
 */
#include "core/receive_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/value_helpers.h"

namespace orv {

namespace {

std::string Upper(std::string text) {
  // Each character goes through unsigned char because std::toupper needs a value in that range;
  // bytes above 127 would otherwise be negative.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FindModemHint(int comNumber) {
  std::string text = "Is the Communications Port (COM";
  text += std::to_string(comNumber);
  text += ") correct? Please\r\nclick on the Find Modem button in Preferences to be sure.";
  return text;
}

}  // namespace

std::string ReceiveInitString(const std::string& initString) {
  if (initString.empty()) return {};
  std::string text;
  // Examples: "at&f" holds "AT" once upper-cased and stays as is; "&F1" becomes "AT&F1". The cut
  // to 40 comes after the prefix, so "AT" stays at the front.
  if (!Contains(Upper(initString), "AT")) text = "AT";
  text += initString;
  return text.substr(0, kReceiveInitMax);
}

TReceiverSettings ReceiverSettings(const TSettings& settings) {
  TReceiverSettings r;
  // Settings count ports and classes from 0 and the receiver from 1: ComPort 0 becomes COM 1, and
  // FaxClassReceive 0 (auto detect) becomes 1.
  r.ComNumber = settings.ComPort + 1;
  r.FaxClass = settings.FaxClassReceive + 1;
  r.StationId = settings.StationId.substr(0, kReceiveStationIdMax);
  r.AnswerOnRing = settings.AnswerOnRing;
  r.DesiredBps = settings.MaximumBpsReceive;
  r.DesiredEcm = settings.UseEcmReceive;
  r.DesiredTwoDim = settings.TwoDimensionalCoding;
  r.ModemInit = ReceiveInitString(settings.InitStringReceive);
  return r;
}

std::vector<std::string> ReceiveConfigurationLogEntries(const TSettings& settings) {
  std::vector<std::string> lines;
  lines.push_back("Desired BPS: " + std::to_string(settings.MaximumBpsReceive));
  if (settings.UseEcmReceive) lines.emplace_back("Desired ECM: ON");
  // ToneOrPulse 1 is pulse dialing; tone dialing adds no entry.
  if (settings.ToneOrPulse == 1) lines.emplace_back("Using Pulse Dialing ***");
  lines.push_back("Fax Class: " + FaxClassName(settings.FaxClassReceive));
  lines.push_back("User INIT String: " + settings.InitStringReceive);
  return lines;
}

std::string OpenPortErrorText(const std::string& openError, int comNumber) {
  return openError + "\r\n\r\n" + FindModemHint(comNumber);
}

std::string NoModemResponseText(int comNumber) {
  const std::string n = std::to_string(comNumber);
  std::string text = "We did not receive a modem response from COM";
  text += n;
  text += ".\r\n\r\nTo verify the communications port, please click on the Find Modem button in Preferences to be "
          "sure.\r\n\r\nIf you are sure there is a modem on COM";
  text += n;
  text += ", press CONTINUE\r\nto continue, otherwise press OK to stop the fax session.";
  return text;
}

std::string ResetFailureText(const std::string& resetString, int comNumber) {
  std::string text = "We are unable to continue the fax session. \r\n\r\nThe modem did not respond to the reset string:   (";
  text += resetString;
  text += ")\r\n\r\n";
  text += FindModemHint(comNumber);
  return text;
}

std::string ReceiveFailureText(const std::string& errorText) {
  std::string text = "Orvelle failed to receive an incoming fax.\r\n\r\nThe error message was:   ";
  text += errorText.empty() ? std::string("Unknown error") : errorText;
  return text;
}

std::string ReceiveStatusText(const std::string& progressText, const std::string& remoteStationId,
                              int64_t bytesDone, int pageNumber) {
  std::string text = TrimSpaces(progressText);
  std::string bytesExtra, pageExtra;
  // Trace: "Getting page data" from station "  5551234 " with 2048 bytes on page 2 gives
  // "Receiving fax from: 5551234, page 2 (2048 bytes)". Without a station id, the page and byte
  // extras are dropped.
  if (Upper(text) == "GOT CLASS 2 FHNG CODE") {
    text = "Hangup successful";
  } else if (text == "Getting page data") {
    text = "Receiving fax";
    if (bytesDone > 0) bytesExtra = " (" + std::to_string(bytesDone) + " bytes)";
    if (pageNumber != 0) pageExtra = ", page " + std::to_string(pageNumber);
  }
  if (!remoteStationId.empty()) text += " from: " + TrimSpaces(remoteStationId) + pageExtra + bytesExtra;
  // This check runs after the station id is appended, so an id holding "abort" in any letter case
  // also empties the line.
  if (Contains(Upper(text), "ABORT")) text.clear();
  return text;
}

bool StatusHidesNotice(const std::string& statusText) { return Contains(Upper(statusText), "ANSWERING"); }

std::string ReceivedTimeText(int hour, int minute) {
  char text[8];
  // Clamping to 0..99 keeps each part to two digits, so "hh:nn" and its terminator fit the 8
  // bytes; 7 and 5 give "07:05".
  std::snprintf(text, sizeof text, "%02d:%02d", std::clamp(hour, 0, 99), std::clamp(minute, 0, 99));
  return text;
}

std::string FileNameOnly(const std::string& path) {
  // Both '/' and '\' count as separators, so paths in either style lose their folder.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}


}  // namespace orv
