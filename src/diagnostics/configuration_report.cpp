/*
 * Builds the configuration report as lines: section headers in brackets, label-and-tab lines and
 * blank separators. BuildConfigurationReport starts with the date and a blank line, then appends
 * the product, environment, modem, settings, running-application and session-log sections in that
 * order, each computed from TReportInputs and the files it reads under its Root; ReportText then
 * joins the lines with CRLF. Label pads labels to a per-section width, 13 for environment lines
 * and 22 for settings lines, so that the tab stops line up.
 */
#include "diagnostics/configuration_report.h"

#include <sys/utsname.h>

#include "core/program_folder.h"
#include "core/value_helpers.h"
#include "diagnostics/serial_devices.h"
#include "diagnostics/system_facts.h"

namespace orv::diagnostics {
namespace {

constexpr size_t kEnvironmentWidth = 13;  // "Phys Memory: "
constexpr size_t kSettingWidth = 22;      // "Renegotiate Between:  "

std::string Env(const std::string& label, const std::string& value) {
  return Label(label, kEnvironmentWidth) + value;
}

// Setting values pass through CleanText; labels do not.
std::string Setting(const std::string& label, const std::string& value) {
  return Label(label, kSettingWidth) + CleanText(value);
}
std::string Setting(const std::string& label, int value) { return Setting(label, std::to_string(value)); }
// A const char* argument would pick the bool overload, since it converts to bool ahead of
// std::string, so the "Yes"/"No" text is wrapped in std::string to reach the string overload;
// ToneOrPulseName and FaxClassName return std::string and go there directly.
std::string Setting(const std::string& label, bool value) { return Setting(label, std::string(value ? "Yes" : "No")); }

std::string ToneOrPulseName(int value) {
  if (value == 0) return "Tone";
  if (value == 1) return "Pulse";
  return "unknown";
}

// An empty Root means the live system: "etc/os-release" becomes "/etc/os-release", and a Root of
// "/tmp/r" gives "/tmp/r/etc/os-release".
std::string FromRoot(const TReportInputs& in, const char* path) {
  std::string root = in.Root.empty() ? "/" : in.Root;
  if (root.back() != '/') root += '/';
  return root + path;
}

std::string UserAndSystem(const std::string& user, const std::string& system) {
  std::string text = "User: ";
  text += CleanText(user);
  text += ";    System: ";
  text += CleanText(system);
  return text;
}

std::string ShortAndLong(const std::string& shortFormat, const std::string& longFormat) {
  std::string text = "Short: ";
  text += CleanText(shortFormat);
  text += ";    Long: ";
  text += CleanText(longFormat);
  return text;
}

// Slots are 0-based and names 1-based: slot 0 is "COM1".
std::string ComName(size_t slot) {
  std::string name = "COM";
  name += std::to_string(slot + 1);
  return name;
}

std::string TotalAndAvailable(uint64_t total, uint64_t available, const std::string& separator) {
  std::string text = "Total: ";
  text += FormatThousands(total, separator);
  text += ";    Available: ";
  text += FormatThousands(available, separator);
  return text;
}

std::string SystemLine(const TReportInputs& in) {
  // /etc/os-release is tried first, then /usr/lib/os-release; with neither and no kernel release,
  // the value after the label is empty.
  std::optional<std::string> release = ReadBoundedFile(FromRoot(in, "etc/os-release"));
  if (!release) release = ReadBoundedFile(FromRoot(in, "usr/lib/os-release"));
  std::string text = release ? ParseOsRelease(*release) : std::string();
  if (!in.Uname.Release.empty()) {
    if (!text.empty()) text += "; ";
    text += "kernel ";
    text += CleanText(in.Uname.Release);
    if (!in.Uname.Version.empty()) {
      text += " build:";
      text += CleanText(in.Uname.Version);
    }
  }
  // The label is the system name cleaned with a limit of kEnvironmentWidth - 2, or "System" when
  // that is empty, plus a colon.
  const std::string system = CleanText(in.Uname.SysName, kEnvironmentWidth - 2);
  return Env((system.empty() ? std::string("System") : system) + ":", text);
}

std::string CpuLine(const TReportInputs& in) {
  const std::optional<std::string> cpuinfo = ReadBoundedFile(FromRoot(in, "proc/cpuinfo"));
  const TCpuFacts cpu = cpuinfo ? ParseCpuInfo(*cpuinfo) : TCpuFacts{};
  std::string text = "Processor:  ";
  text += CleanText(in.Uname.Machine);
  text += " ";
  text += cpu.Model;
  if (cpu.Processors > 0) {
    text += " (";
    text += std::to_string(cpu.Processors);
    // The count is left out when cpuinfo gave none, and singular for exactly one processor.
    text += cpu.Processors == 1 ? " logical processor)" : " logical processors)";
  }
  return Env("CPU:", text);
}

}  // namespace

TUnameFacts ReadUname() {
  struct utsname names {};
  // A failing uname call leaves all four fields empty.
  if (::uname(&names) != 0) return {};
  return {names.sysname, names.release, names.version, names.machine};
}

// Pads to width and then always adds a tab, so a longer label just gets the tab: Label("CPU:", 13)
// gives "CPU:", nine spaces and a tab.
std::string Label(const std::string& label, size_t width) {
  std::string text = label;
  if (text.size() < width) text.append(width - text.size(), ' ');
  text += '\t';
  return text;
}

std::vector<std::string> ProductLines(const TReportInputs& in) {
  return {"[Product]", Env("Program:", kProductName), Env("Version:", CleanText(in.VersionText)), ""};
}

std::vector<std::string> EnvironmentLines(const TReportInputs& in) {
  const std::string& separator = in.Locale.ThousandsSeparator;
  std::vector<std::string> lines{"[Environment]"};
  // This line uses a literal tab instead of Label padding.
  if (in.ScreenSaverActive) lines.push_back("Screen Saver:\tPossible Active Screen Saver Detected");
  lines.push_back(SystemLine(in));
  lines.push_back(CpuLine(in));
  std::string video = std::to_string(in.Screen.Width);
  video += " x ";
  video += std::to_string(in.Screen.Height);
  video += " x ";
  // The colour count uses the thousands separator from in.Locale, as the memory figures below do.
  video += FormatThousands(ColorCount(in.Screen.BitsPerPixel), separator);
  video += " colors";
  lines.push_back(Env("Video:", video));
  lines.push_back(Env("Font:", FontSizeText(in.Screen.LogicalDpi)));
  if (const std::optional<std::string> meminfo = ReadBoundedFile(FromRoot(in, "proc/meminfo"))) {
    const TMemoryFacts memory = ParseMemInfo(*meminfo);
    // Memory lines appear only when meminfo was readable and MemoryLoad gives a value; the swap
    // and commit lines also need their own totals.
    if (const std::optional<int> load = MemoryLoad(memory)) {
      lines.push_back(Env("Memory Load:", std::to_string(*load) + "%"));
      lines.push_back(Env("Phys Memory:", TotalAndAvailable(*memory.Total, memory.Available.value_or(0), separator)));
      if (memory.SwapTotal)
        lines.push_back(Env("Page File:", TotalAndAvailable(*memory.SwapTotal, memory.SwapFree.value_or(0), separator)));
      if (memory.CommitLimit) {
        const uint64_t committed = memory.Committed.value_or(0);
        // Availability is clamped at zero: a limit of 8000 with 9000 committed shows Available 0.
        const uint64_t available = committed < *memory.CommitLimit ? *memory.CommitLimit - committed : 0;
        lines.push_back(Env("Virt Memory:", TotalAndAvailable(*memory.CommitLimit, available, separator)));
      }
    }
  }
  const TLocaleFacts& locale = in.Locale;
  lines.push_back(Env("Language:", UserAndSystem(locale.UserLanguage, locale.SystemLanguage)));
  lines.push_back(Env("Country:", UserAndSystem(locale.UserCountry, locale.SystemCountry)));
  lines.push_back(Env("Date Format:", ShortAndLong(locale.ShortDate, locale.LongDate)));
  lines.push_back(Env("Time Format:", ShortAndLong(locale.ShortTime, locale.LongTime)));
  lines.push_back("");
  return lines;
}

std::vector<std::string> ModemLines(const TReportInputs& in) {
  bool readable = false;
  const std::vector<TSerialDeviceFacts> devices = ListSerialDevices(in.Root, &readable);
  // Without readable device information, the whole section, [Ports] included, is left out.
  if (!readable) return {};
  const auto& slots = in.Settings.PortDevices;
  std::vector<std::string> lines{"[Modem Settings in Registry]", ""};
  bool first = true;
  for (const TSerialDeviceFacts& device : devices) {
    if (!first) lines.push_back("");
    first = false;
    if (!device.Manufacturer.empty()) lines.push_back(Setting("Manufacturer:", device.Manufacturer));
    if (!device.Model.empty()) lines.push_back(Setting("Model:", device.Model));
    if (!device.Driver.empty()) lines.push_back(Setting("Driver:", device.Driver));
    std::string port = device.DevicePath;
    std::string names;
    // Every COM slot naming this device is listed: slots 0 and 2 give "/dev/ttyS0 (COM1, COM3)".
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      if (slots[slot] != device.DevicePath) continue;
      if (!names.empty()) names += ", ";
      names += ComName(slot);
    }
    if (!names.empty()) {
      port += " (";
      port += names;
      port += ")";
    }
    lines.push_back(Setting("Port:", port));
  }
  // A blank line separates the last device from [Ports] only when devices were listed.
  if (!devices.empty()) lines.push_back("");
  lines.push_back("[Ports]");
  // Every slot is listed, whether or not a device matched it.
  for (size_t slot = 0; slot < slots.size(); ++slot)
    lines.push_back(ComName(slot) + "=" + CleanText(slots[slot]));
  return lines;
}

std::vector<std::string> SettingsLines(const TReportInputs& in) {
  const TSettings& s = in.Settings;
  std::string iniLine = "[";
  iniLine += CleanText(in.IniFileName);
  iniLine += "]";
  return {
      "",
      "",
      iniLine,
      "",
      "{general}",
      Setting("COM Port:", s.ComPort + 1),
      Setting("Tone/Pulse:", ToneOrPulseName(s.ToneOrPulse)),
      Setting("Reset String", s.ResetString),
      Setting("Post Reset String:", s.ResetAfterString),
      "{sending}",
      Setting("Fax Class:", FaxClassName(s.FaxClass)),
      Setting("Max BPS:", s.MaximumBps),
      Setting("Modem Init:", s.InitString),
      Setting("ECM:", s.UseEcm),
      Setting("Dial Prefix:", s.DialPrefix),
      Setting("Dial Suffix:", s.DialSuffix),
      Setting("Dial Attempts:", s.DialAttempts),
      Setting("Retry Wait:", s.RetryWait),
      Setting("Blind Dial:", s.BlindDial),
      Setting("Ignore Busy:", s.IgnoreBusy),
      Setting("Renegotiate Between:", s.RenegotiateBetween),
      "{receiving}",
      Setting("Receive Fax Class:", FaxClassName(s.FaxClassReceive)),
      Setting("Receive Max BPS:", s.MaximumBpsReceive),
      Setting("Receive Init String:", s.InitStringReceive),
      Setting("Answer On Ring:", s.AnswerOnRing),
      Setting("Receive Startup:", s.ReceiveAtStartup),
      Setting("ECM Receive:", s.UseEcmReceive),
      Setting("WAV File:", s.WavFile),
      Setting("Print On Receipt:", s.PrintOnReceipt),
      Setting("Printer (POR):", s.PrintOnReceiptPrinter),
      "{misc}",
      Setting("SM56 Fix", s.UseMotorolaSM56Fix),
      Setting("RAGE MOBILITY FIX", s.ImposeWaitBeforePrinting),
      Setting("ShowHint:", s.ShowHints),
      Setting("Disable Prefix:", s.PrefixDisable),
      Setting("Program Path", in.ProgramFolder),
      "",
  };
}

std::vector<std::string> RunningApplicationLines(const TReportInputs& in) {
  // in.Windows, when set, replaces the scan of the user's processes.
  const std::vector<TRunningApp> apps = in.Windows ? *in.Windows : UserProcesses(in.Root, in.Uid, in.OwnPid);
  std::vector<std::string> lines{"[Other Running Applications (Window, Window Class)]", ""};
  for (std::string& entry : RunningApplicationEntries(apps)) lines.push_back(std::move(entry));
  return lines;
}

std::vector<std::string> SessionLogLines(const TReportInputs& in) {
  std::vector<std::string> lines;
  // Without a program folder there are no session sections.
  if (in.ProgramFolder.empty()) return lines;
  const std::pair<const char*, const char*> logs[] = {{kLastSendLog, "[Last Send Session]"},
                                                      {kLastReceiveLog, "[Last Receive Session]"}};
  for (const auto& log : logs) {
    // Each log name is resolved case-insensitively in the program folder; a log that cannot be
    // read is skipped, and each one found is framed by blank lines around its header and its text.
    const std::optional<std::string> text = ReadBoundedFile(ResolveCaseInsensitive(in.ProgramFolder, log.first));
    if (!text) continue;
    lines.push_back("");
    lines.push_back(log.second);
    lines.push_back("");
    for (std::string& line : SplitLogLines(*text)) lines.push_back(std::move(line));
    lines.push_back("");
  }
  return lines;
}

std::vector<std::string> BuildConfigurationReport(const TReportInputs& in) {
  std::vector<std::string> lines{CleanText(in.Today), ""};
  for (auto part : {ProductLines, EnvironmentLines, ModemLines, SettingsLines, RunningApplicationLines,
                    SessionLogLines}) {
    // Each section builder runs in turn on the same inputs, and its lines are moved onto the end.
    std::vector<std::string> more = part(in);
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return lines;
}

std::string ReportText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    // Every line, the last included, ends in CRLF; an empty list gives "".
    text += "\r\n";
  }
  return text;
}

}  // namespace orv::diagnostics
