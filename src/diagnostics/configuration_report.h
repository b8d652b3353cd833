// File: diagnostics/configuration_report.h
//
// The configuration report: a plain-text description of the program, the
// computer, its serial devices, the program's settings, the other running
// applications and the last send and receive sessions, for technical
// support. Built from files under a root folder ("/" in the program, a
// fixture tree in tests) and from the facts only the window system knows
// (screen, locale), which the window passes in. Reads only; changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "diagnostics/running_applications.h"

namespace orv::diagnostics {

inline constexpr const char* kProductName = "Orvelle";
inline constexpr const char* kLastSendLog = "Lastsend.log";
inline constexpr const char* kLastReceiveLog = "Lastrec.log";

struct TUnameFacts {
  std::string SysName;  // "Linux"
  std::string Release;  // "6.1.0-18-amd64"
  std::string Version;  // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
  std::string Machine;  // "x86_64"
};
// What uname(2) tells of the running kernel.
TUnameFacts ReadUname();

struct TScreenFacts {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 0;
  int LogicalDpi = 96;
};

struct TLocaleFacts {
  std::string UserLanguage, SystemLanguage;
  std::string UserCountry, SystemCountry;
  std::string ShortDate, LongDate, ShortTime, LongTime;
  std::string ThousandsSeparator = ",";
};

struct TReportInputs {
  std::string Root = "/";      // where /etc, /proc, /sys and /dev are read
  std::string Today;           // today's date in the long date format
  std::string VersionText = kVersionText;
  bool ScreenSaverActive = false;
  TUnameFacts Uname;
  TScreenFacts Screen;
  TLocaleFacts Locale;
  TSettings Settings;
  std::string ProgramFolder;   // ends in '/'; holds the two session logs
  std::string IniFileName;
  // Other programs' windows when the platform names them; otherwise the
  // user's processes under Root/proc are listed.
  std::optional<std::vector<TRunningApp>> Windows;
  long Uid = 0;
  long OwnPid = 0;
};

// `label` padded with blanks to `width`, then a tab.
std::string Label(const std::string& label, size_t width);

// The report's parts, each a list of lines in report order.
std::vector<std::string> ProductLines(const TReportInputs& in);
std::vector<std::string> EnvironmentLines(const TReportInputs& in);
// Left out (empty) when neither /sys/class/tty nor /dev/serial/by-id can be read.
std::vector<std::string> ModemLines(const TReportInputs& in);
std::vector<std::string> SettingsLines(const TReportInputs& in);
std::vector<std::string> RunningApplicationLines(const TReportInputs& in);
// The two session logs that exist in the program folder.
std::vector<std::string> SessionLogLines(const TReportInputs& in);

// The whole report.
std::vector<std::string> BuildConfigurationReport(const TReportInputs& in);

// The lines joined with CR LF after each, as copied and saved.
std::string ReportText(const std::vector<std::string>& lines);

}  // namespace orv::diagnostics
