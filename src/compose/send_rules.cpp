/*
 * Helpers behind the send dialog, its session log and the fax status window, turning settings and
 * typed values into text and numbers without any window. Header building, dial-wait parsing and
 * init-string prefixing work on the user's data and init string. ShowSetupLines and
 * ConfigurationLogEntries render a TSettings as ordered lines. The rest format elapsed time, file
 * names, percentages and capability codes, and work out the blocks of a segmented meter. No
 * function keeps state between calls.
 */
#include "compose/send_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/value_helpers.h"

namespace orv {

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The class names of the configuration summary (they differ from
// FaxClassName in "Autodetect" and in what an unknown value shows).
std::string SetupClassName(int faxClass) {
  switch (faxClass) {
    case 1:
      return "Class 1";
    case 2:
      return "Class 2";
    case 3:
      return "Class 2.0";
    default:
      return "Autodetect";
  }
}

}  // namespace

std::string BuildHeader(const std::string& userName, const std::string& stationId, const std::string& shortDate,
                        const std::string& shortTime) {
  std::string h = "Sent";
  // " by" is added only when the user name and station ID together are not blank after TrimSpaces;
  // each non-empty part then adds its own piece.
  if (!TrimSpaces(userName + stationId).empty()) h += " by";
  if (!userName.empty()) h += ": " + userName + "    ";
  if (!stationId.empty()) h += "         $I          ";
  h += "           " + shortDate + "    " + shortTime;
  h += "              Page $P of $N";
  // Anything past kHeaderLineMax characters is dropped from the end, whichever piece it belongs
  // to.
  if (h.size() > kHeaderLineMax) h.resize(kHeaderLineMax);
  return h;
}

int DialWaitFromInit(const std::string& initString) {
  int w = kDefaultDialWait;
  const std::string upper = Upper(initString);
  const size_t at = upper.find("S7=");
  if (at == std::string::npos) return w;
  // Takes "S7=" and up to three characters after it, then drops trailing non-digits. Example:
  // "ATS7=90" gives "S7=90", digits "90" and a wait of 90. "S7=30" gives 55. "S7=9X0" does not
  // parse to its end, so the wait stays 60. A bare "S7=" trims to "S7" and also keeps 60.
  std::string part = upper.substr(at, 6);
  while (!part.empty() && !std::isdigit(static_cast<unsigned char>(part.back()))) part.pop_back();
  if (part.size() > 3) {
    const std::string digits = part.substr(3, 3);
    int value = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    // digits is non-empty here because part is longer than 3, so *first is readable.
    if (*first == '+') ++first;  // a whole number may carry its sign
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last) w = std::max(value, kMinimumDialWait);
  }
  return w;
}

std::vector<std::string> ShowSetupLines(const TSettings& s) {
  // ComPort counts from zero, so 0 shows as COM1. A ToneOrPulse of 0 means Tone; any other value
  // means Pulse.
  std::vector<std::string> lines = {
      "Communications Port: COM" + std::to_string(s.ComPort + 1),
      "Fax Class: " + SetupClassName(s.FaxClass),
      "Transfer Rate: " + std::to_string(s.MaximumBps),
      std::string("Dialing with: ") + (s.ToneOrPulse == 0 ? "Tone" : "Pulse"),
      "Modem Init String :" + s.InitString,
      "Modem Reset String :" + s.ResetString,
      "Post Reset String :" + s.ResetAfterString,
      "Station ID (Fax #) :" + s.StationId,
      "Dial Attempts :" + std::to_string(s.DialAttempts),
      "Retry in :" + std::to_string(s.RetryWait) + " seconds"};
  if (s.BlindDial) lines.push_back("Blind Dial is ACTIVE");
  if (s.IgnoreBusy) lines.push_back("Ignore Busy is ACTIVE");
  if (s.UseEcm) lines.push_back("Using Error Correction");
  return lines;
}

std::vector<std::string> ConfigurationLogEntries(const TSettings& s, const TSendDialogValues& d) {
  // The order of the pushes is the order of the log entries.
  std::vector<std::string> entries = {"Desired BPS: " + std::to_string(s.MaximumBps)};
  if (s.UseEcm) entries.push_back("Desired ECM: ON");
  if (s.BlindDial) entries.push_back("Blind Dial: ON");
  if (s.IgnoreBusy) entries.push_back("Ignore Busy: ON");
  entries.push_back(std::string("Negotiate between pages: ") + (s.RenegotiateBetween ? "ON" : "OFF"));
  entries.push_back("Fax#: " + d.PhoneNumber);
  if (!d.PrefixDisabled) entries.push_back("Dial Prefix: " + d.DialPrefix);
  if (!d.SuffixDisabled) entries.push_back("Dial Suffix: " + d.DialSuffix);
  if (s.ToneOrPulse != 0) entries.push_back("Using Pulse Dialing ***");
  entries.push_back("Fax Class: " + FaxClassName(s.FaxClass));
  entries.push_back("StationID: " + s.StationId);
  entries.push_back("User INIT String: " + s.InitString);
  return entries;
}

bool PhoneNumberBlank(const std::string& number) {
  // An empty number counts as blank, since all_of over no characters is true.
  return std::all_of(number.begin(), number.end(), [](unsigned char c) { return c <= 32; });
}

std::string SenderInitString(const std::string& initString) {
  if (initString.empty()) return {};
  // The search runs on the upper-cased copy. Example: "S7=60" becomes "ATS7=60", while "at&f" is
  // kept as typed.
  return Upper(initString).find("AT") != std::string::npos ? initString : "AT" + initString;
}

// ---------------------------------------------------------------- session log


// ---------------------------------------------------------------- status window

std::string FormatElapsed(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  std::string result = text;
  // Example: 65 gives "1:05", padded with two spaces. Texts that already have 6 characters or
  // more, such as 6000 seconds as "100:00", are left as they are.
  if (result.size() < 6) result.insert(0, 6 - result.size(), ' ');
  return result;
}

std::string ShortFaxFileName(const std::string& path) {
  // Both '/' and '\' count as folder separators.
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 20) name = name.substr(0, 20) + "...";
  return name;
}

int PagePercent(int64_t bytesDone, int64_t pageSize) {
  if (pageSize <= 0) return 0;
  // Example: 512 of 2048 bytes gives 25.
  return static_cast<int>(std::lround(static_cast<double>(bytesDone) / static_cast<double>(pageSize) * 100.0));
}

// The 0x7F mask ignores the top bit; only a zero in the other seven bits selects the first text.
std::string ResolutionText(uint8_t code) { return (code & 0x7F) == 0 ? "standard" : "high"; }
std::string WidthText(uint8_t code) { return (code & 0x7F) == 0 ? "1728" : "2048"; }
std::string ErrorControlText(uint8_t code) { return (code & 0x7F) == 0 ? "off" : "on"; }

TMeterBlocks ComputeMeterBlocks(int position, int min, int max, int width, int step) {
  TMeterBlocks m;
  // A meter without a range or without a block width draws no block rather
  // than dividing by zero.
  if (position <= min || step <= 0 || width < 4) return m;
  if (max <= min) {
    m.Blocks = (width - 3) / step + 1;  // any value above an empty range fills the bar
  } else {
    // The position is capped at max. The product is formed in 64 bits so that value times the
    // block count cannot overflow int.
    const int64_t value = std::min<int64_t>(position, max) - min;
    m.Blocks = static_cast<int>(value * ((width - 3) / step) / (static_cast<int64_t>(max) - min)) + 1;
  }
  // Example: width 105, step 10, position at max. (105-3)/10 is 10, plus 1 gives 11 blocks. 110
  // pixels exceed 101, so 10 whole blocks and a partial block of 1 pixel are drawn.
  if (m.Blocks * step > width - 4) {
    m.Partial = true;
    m.Blocks = (width - 4) / step;
    m.PartialWidth = (width - 4) % step;
  }
  return m;
}

}  // namespace orv
