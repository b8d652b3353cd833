// File: compose/send_rules.h
//
// The rules of sending a fax from the program that need no window: the page
// header line, the dial wait read from the init string, the configuration
// summary of the send dialog, the session log "Lastsend.log", and the values
// the fax status window shows (elapsed time, shortened file names, the
// progress meter's blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/session_log.h"
#include "core/settings.h"

namespace orv {

inline constexpr const char* kLastSendLogName = "Lastsend.log";
inline constexpr int kDefaultDialWait = 60;
inline constexpr int kMinimumDialWait = 55;
inline constexpr size_t kHeaderLineMax = 255;

// The header line printed at the top of every page ($I, $P, $N are the
// engine's macros). `shortDate` and `shortTime` are today and now in the
// system's short formats. At most 255 characters.
std::string BuildHeader(const std::string& userName, const std::string& stationId, const std::string& shortDate,
                        const std::string& shortTime);

// The dial wait (seconds) an init string asks for through S7=: 60 without
// S7=, at least 55, 60 when the value cannot be read.
int DialWaitFromInit(const std::string& initString);

// The send dialog's configuration summary, one line each.
std::vector<std::string> ShowSetupLines(const TSettings& settings);

// What the user typed in the send dialog.
struct TSendDialogValues {
  std::string PhoneNumber;  // as typed
  std::string DialPrefix, DialSuffix;
  bool PrefixDisabled = false, SuffixDisabled = false;
};

// The session log entries 7 to 18 (configuration and number) of an attempt.
std::vector<std::string> ConfigurationLogEntries(const TSettings& settings, const TSendDialogValues& dialog);

// The number is blank: nothing but characters with codes up to 32.
bool PhoneNumberBlank(const std::string& number);

// The init command given to the sender: the init string itself when it holds
// "AT" anywhere (any case), else "AT" + it; "" for an empty init string.
std::string SenderInitString(const std::string& initString);

// The session log of one send attempt ("Lastsend.log").
using TSendLog = TSessionLog;

// ---- fax status window

// Whole seconds as m:ss right-aligned in 6 characters (65 -> "  1:05").
std::string FormatElapsed(int seconds);

// A file name without its folder; longer than 20 characters: its first 20
// characters and "...".
std::string ShortFaxFileName(const std::string& path);

// The page progress in percent, rounded; 0 while the page size is 0.
int PagePercent(int64_t bytesDone, int64_t pageSize);

// "standard"/"high", "1728"/"2048", "off"/"on" (bit 7 of the code ignored).
std::string ResolutionText(uint8_t code);
std::string WidthText(uint8_t code);
std::string ErrorControlText(uint8_t code);

// The blocks a segmented progress meter draws.
struct TMeterBlocks {
  int Blocks = 0;
  bool Partial = false;
  int PartialWidth = 0;
  bool operator==(const TMeterBlocks&) const = default;
};
// Whole blocks of `step` pixels for `position` between `min` and `max` on a
// meter `width` pixels wide; any position above `min` shows at least one
// block, and a bar that does not fit ends with a partial block.
TMeterBlocks ComputeMeterBlocks(int position, int min, int max, int width, int step);

}  // namespace orv
