// The configuration report over fixture trees: each section's lines for known
// settings, system files, serial devices, processes and session logs.
#include "diagnostics/configuration_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/running_applications.h"
#include "diagnostics/serial_devices.h"
#include "diagnostics/system_facts.h"

namespace orv::diagnostics {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A folder supplied by the build that holds one subfolder per fixture machine; that subfolder is
// used as the report's root.
const std::string kFixtures = ORV_DIAGNOSTICS_FIXTURES;

// A scratch folder removed afterwards, standing in for the program folder.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/orvelle-diag-XXXXXX";
    // mkdtemp creates a folder with a unique name in place of the X's. The trailing slash lets
    // file names be appended directly, as the report does with ProgramFolder.
    path_ = std::string(::mkdtemp(pattern)) + "/";
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  void Write(const std::string& name, const std::string& content) const {
    // Creates any parent folders first, so nested names can be written.
    fs::create_directories(fs::path(path_ + name).parent_path());
    std::ofstream(path_ + name, std::ios::binary) << content;
  }

 private:
  std::string path_;
};

TReportInputs FixtureInputs(const std::string& machine) {
  TReportInputs in;
  in.Root = kFixtures + "/" + machine;
  in.Today = "Monday, 3 June 2024";
  in.Uname = {"Linux", "6.1.0-18-amd64", "#1 SMP Debian 6.1.76-1", "x86_64"};
  in.Screen = {1920, 1080, 24, 96};
  in.Locale = {"English", "German", "United Kingdom", "Germany", "dd/MM/yyyy", "dddd, d MMMM yyyy",
               "HH:mm", "HH:mm:ss t", ","};
  // This folder does not exist, so no session logs are found unless a test sets a folder of its
  // own.
  in.ProgramFolder = "/nonexistent-orvelle-folder/";
  in.IniFileName = "/home/ann/.local/share/orvelle/ORV.INI";
  in.Uid = 1000;
  in.OwnPid = 102;
  return in;
}

TEST(ConfigurationReport, SettingsSectionsShowEachSettingUnderItsLabel) {
  TReportInputs in = FixtureInputs("bare_machine");
  TSettings& s = in.Settings;
  // ComPort counts from zero, so 2 is reported as COM Port 3.
  s.ComPort = 2;
  // ToneOrPulse 1 is shown as Pulse. FaxClass 3 is shown as Class 2.0 and FaxClassReceive 0 as
  // AutoDetect, both through the fax class names.
  s.ToneOrPulse = 1;
  s.ResetString = "ATZ";
  s.ResetAfterString = "AT&F";
  s.FaxClass = 3;
  s.MaximumBps = 14400;
  s.InitString = "ATM0";
  s.UseEcm = true;
  s.DialPrefix = "9,";
  s.DialSuffix = "#";
  s.DialAttempts = 5;
  s.RetryWait = 90;
  s.BlindDial = true;
  s.IgnoreBusy = false;
  s.RenegotiateBetween = true;
  s.FaxClassReceive = 0;
  s.MaximumBpsReceive = 4800;
  s.InitStringReceive = "ATS0=0";
  s.AnswerOnRing = 3;
  s.ReceiveAtStartup = true;
  s.UseEcmReceive = false;
  s.WavFile = "/usr/share/sounds/fax.wav";
  s.PrintOnReceipt = true;
  s.PrintOnReceiptPrinter = "Default Windows Printer";
  s.UseMotorolaSM56Fix = true;
  s.ImposeWaitBeforePrinting = false;
  s.ShowHints = true;
  s.PrefixDisable = true;
  in.ProgramFolder = "/home/ann/.local/share/orvelle/";
  // The section opens with two blank lines and then the ini file name in brackets. Each label is
  // padded to a fixed width and followed by a tab, and the section ends with the program path and
  // a blank line.
  const Lines expected = {
      "",
      "",
      "[/home/ann/.local/share/orvelle/ORV.INI]",
      "",
      "{general}",
      "COM Port:             \t3",
      "Tone/Pulse:           \tPulse",
      "Reset String          \tATZ",
      "Post Reset String:    \tAT&F",
      "{sending}",
      "Fax Class:            \tClass 2.0",
      "Max BPS:              \t14400",
      "Modem Init:           \tATM0",
      "ECM:                  \tYes",
      "Dial Prefix:          \t9,",
      "Dial Suffix:          \t#",
      "Dial Attempts:        \t5",
      "Retry Wait:           \t90",
      "Blind Dial:           \tYes",
      "Ignore Busy:          \tNo",
      "Renegotiate Between:  \tYes",
      "{receiving}",
      "Receive Fax Class:    \tAutoDetect",
      "Receive Max BPS:      \t4800",
      "Receive Init String:  \tATS0=0",
      "Answer On Ring:       \t3",
      "Receive Startup:      \tYes",
      "ECM Receive:          \tNo",
      "WAV File:             \t/usr/share/sounds/fax.wav",
      "Print On Receipt:     \tYes",
      "Printer (POR):        \tDefault Windows Printer",
      "{misc}",
      "SM56 Fix              \tYes",
      "RAGE MOBILITY FIX     \tNo",
      "ShowHint:             \tYes",
      "Disable Prefix:       \tYes",
      "Program Path          \t/home/ann/.local/share/orvelle/",
      "",
  };
  EXPECT_EQ(SettingsLines(in), expected);
}

TEST(ConfigurationReport, ToneOrPulseOutsideItsRangeIsUnknownAndFaxClassUnknownToo) {
  TReportInputs in = FixtureInputs("bare_machine");
  in.Settings.ToneOrPulse = 7;
  in.Settings.FaxClass = 9;
  const Lines lines = SettingsLines(in);
  // Indexes 6 and 10 are the Tone/Pulse and Fax Class lines in the layout above. Values outside
  // their ranges print unknown.
  EXPECT_EQ(lines[6], "Tone/Pulse:           \tunknown");
  EXPECT_EQ(lines[10], "Fax Class:            \tunknown");
}

TEST(ConfigurationReport, SessionLogSectionsForTheLogsThatExist) {
  struct Case {
    const char* name;
    const char* send;  // nullptr: no Lastsend.log
    const char* receive;
    Lines expected;
  };
  // Logs are split on either CR LF or LF. Each log that exists gives a blank line, its heading, a
  // blank line, its lines and a closing blank line, with the send section first. An empty log
  // still gets its heading, and when neither log exists there are no lines at all.
  const Case cases[] = {
      {"both", "Fax to 555 0100\r\nResult:\tFax sent successfully\r\n", "Call from +1 555 0177\r\n",
       {"", "[Last Send Session]", "", "Fax to 555 0100", "Result:\tFax sent successfully", "",
        "", "[Last Receive Session]", "", "Call from +1 555 0177", ""}},
      {"send only", "Dialing\r\nBusy\r\n", nullptr, {"", "[Last Send Session]", "", "Dialing", "Busy", ""}},
      {"receive only", nullptr, "Waiting\nAnswered\n",
       {"", "[Last Receive Session]", "", "Waiting", "Answered", ""}},
      {"empty send log", "", nullptr, {"", "[Last Send Session]", "", ""}},
      {"neither", nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh Scratch, so a log written for one case never shows up in the next.
    Scratch folder;
    if (c.send) folder.Write("Lastsend.log", c.send);
    if (c.receive) folder.Write("Lastrec.log", c.receive);
    TReportInputs in = FixtureInputs("bare_machine");
    in.ProgramFolder = folder.Path();
    EXPECT_EQ(SessionLogLines(in), c.expected);
  }
}

TEST(ConfigurationReport, WithoutLogsTheReportEndsWithTheRunningApplications) {
  Scratch folder;
  TReportInputs in = FixtureInputs("usb_machine");
  in.ProgramFolder = folder.Path();
  // When Windows is supplied, the section lists only these entries; the test below shows processes
  // being listed when it is not.
  in.Windows = std::vector<TRunningApp>{{"Calculator", "gnome-calculator"}};
  const Lines report = BuildConfigurationReport(in);
  ASSERT_GE(report.size(), 3u);
  // With no logs in the scratch folder, the running-applications section comes last: its heading,
  // a blank line and the one entry.
  EXPECT_EQ(report[report.size() - 3], "[Other Running Applications (Window, Window Class)]");
  EXPECT_EQ(report[report.size() - 2], "");
  EXPECT_EQ(report.back(), "Calculator  (gnome-calculator)");
}

TEST(ConfigurationReport, ColourCountFollowsTheDepthTable) {
  // Listed depths give 2 to the power of the bits, except that 16 gives 65535 and 32 gives the
  // same count as 24. Unlisted depths such as 2 and 30 return the depth itself.
  const std::pair<int, uint64_t> table[] = {{1, 2},         {4, 16},        {8, 256}, {15, 32768},
                                            {16, 65535},    {24, 16777216}, {32, 16777216},
                                            {2, 2},         {30, 30}};
  for (const auto& [bits, colours] : table) EXPECT_EQ(ColorCount(bits), colours) << bits << " bits";
}

TEST(ConfigurationReport, VideoLineUsesTheThousandsSeparatorOfTheLocale) {
  TReportInputs in = FixtureInputs("bare_machine");
  in.Screen = {1280, 1024, 16, 96};
  // The locale's separator replaces the comma, so 65535 is written as 65.535.
  in.Locale.ThousandsSeparator = ".";
  const Lines lines = EnvironmentLines(in);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Video:       \t1280 x 1024 x 65.535 colors"), lines.end());
}

TEST(ConfigurationReport, FontLineFollowsTheLogicalResolution) {
  // 96 gives small fonts and 120 large fonts; any other value counts as a custom size.
  EXPECT_EQ(FontSizeText(96), "Small Fonts in use");
  EXPECT_EQ(FontSizeText(120), "Large Fonts in use");
  EXPECT_EQ(FontSizeText(144), "Custom font size in use");
}

TEST(ConfigurationReport, EnvironmentFromTheSystemFiles) {
  const TReportInputs in = FixtureInputs("usb_machine");
  const Lines expected = {
      "[Environment]",
      "Linux:       \tDebian GNU/Linux 12 (bookworm); kernel 6.1.0-18-amd64 build:#1 SMP Debian 6.1.76-1",
      "CPU:         \tProcessor:  x86_64 Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz (2 logical processors)",
      "Video:       \t1920 x 1080 x 16,777,216 colors",
      "Font:        \tSmall Fonts in use",
      "Memory Load: \t75%",
      "Phys Memory: \tTotal: 16,384,000,000;    Available: 4,096,000,000",
      "Page File:   \tTotal: 2,048,000,000;    Available: 1,536,000,000",
      "Virt Memory: \tTotal: 10,240,000,000;    Available: 0",
      "Language:    \tUser: English;    System: German",
      "Country:     \tUser: United Kingdom;    System: Germany",
      "Date Format: \tShort: dd/MM/yyyy;    Long: dddd, d MMMM yyyy",
      "Time Format: \tShort: HH:mm;    Long: HH:mm:ss t",
      "",
  };
  // The usb_machine tree supplies every system file, so every line appears. Large numbers are
  // grouped with the locale's comma, and the load is the used share of total memory.
  EXPECT_EQ(EnvironmentLines(in), expected);
}

TEST(ConfigurationReport, MissingSystemFilesLeaveTheirLinesOut) {
  TReportInputs in = FixtureInputs("bare_machine");
  in.ScreenSaverActive = true;
  // The bare_machine tree lacks the files behind the memory lines, so those lines are left out.
  // The CPU line keeps only the architecture and a trailing space. The screen saver flag adds its
  // line directly after the heading.
  const Lines lines = EnvironmentLines(in);
  const Lines expected = {
      "[Environment]",
      "Screen Saver:\tPossible Active Screen Saver Detected",
      "Linux:       \tAlpine 3.19; kernel 6.1.0-18-amd64 build:#1 SMP Debian 6.1.76-1",
      "CPU:         \tProcessor:  x86_64 ",
      "Video:       \t1920 x 1080 x 16,777,216 colors",
      "Font:        \tSmall Fonts in use",
      "Language:    \tUser: English;    System: German",
      "Country:     \tUser: United Kingdom;    System: Germany",
      "Date Format: \tShort: dd/MM/yyyy;    Long: dddd, d MMMM yyyy",
      "Time Format: \tShort: HH:mm;    Long: HH:mm:ss t",
      "",
  };
  EXPECT_EQ(lines, expected);
  // This machine yields no modem lines at all, not even the [Ports] section.
  EXPECT_TRUE(ModemLines(in).empty());
}

TEST(ConfigurationReport, SerialDevicesWithManufacturerModelDriverAndComSlot) {
  TReportInputs in = FixtureInputs("usb_machine");
  // The six ports become COM1 to COM6 in order. A device configured twice, ttyACM0 as COM3 and
  // COM5, shows both slots on one entry. ttyACM1 is found but configured nowhere, so it has no COM
  // suffix. ttyS1 and ttyUSB1 appear only in [Ports]. Fields the device lacks are left out, and
  // here the entries come in path order.
  in.Settings.PortDevices = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyUSB1"};
  const Lines expected = {
      "[Modem Settings in Registry]",
      "",
      "Manufacturer:         \tU.S. Robotics",
      "Model:                \tUSB Modem",
      "Driver:               \tcdc_acm",
      "Port:                 \t/dev/ttyACM0 (COM3, COM5)",
      "",
      "Model:                \tAcme_Fax_Modem_0001",
      "Port:                 \t/dev/ttyACM1",
      "",
      "Driver:               \tserial8250",
      "Port:                 \t/dev/ttyS0 (COM1)",
      "",
      "Manufacturer:         \tFTDI",
      "Model:                \tFT232R USB UART",
      "Driver:               \tftdi_sio",
      "Port:                 \t/dev/ttyUSB0 (COM4)",
      "",
      "[Ports]",
      "COM1=/dev/ttyS0",
      "COM2=/dev/ttyS1",
      "COM3=/dev/ttyACM0",
      "COM4=/dev/ttyUSB0",
      "COM5=/dev/ttyACM0",
      "COM6=/dev/ttyUSB1",
  };
  EXPECT_EQ(ModemLines(in), expected);
}

TEST(ConfigurationReport, ProcessesOfTheUserExceptThisProgramStandInForWindows) {
  const TReportInputs in = FixtureInputs("usb_machine");
  // 101 belongs to root, 102 is this program, 103 has no command line.
  EXPECT_EQ(RunningApplicationLines(in), (Lines{"[Other Running Applications (Window, Window Class)]", "",
                                               "amarok  (amarok)", "bash --login  (bash)"}));
}

TEST(ConfigurationReport, TheProgramsOwnWindowsNeverAppearAmongTheRunningApplications) {
  const std::vector<TRunningApp> windows = {
      {"Configuration Information", "TConfigurationInfo"},
      {"Orvelle ", "TMainScreen"},
      {"Receiving", "TStartingFaxForm"},
      {"Printing", "TStandardFaxPrinterStatusDisplay"},
      {"Input", "TInputQueryForm"},
      {"OLE", "OleMainThreadWndClass"},
      {"DDE", "OleDdeWndClass"},
      {"Brimwold Fax", "Viewer"},
      {"   ", "Hidden"},
      {"zebra  ", " ZClass "},
      {"Terminal", "xterm"},
      {"apple", "Emacs"},
  };
  // Blank titles are dropped, and titles and classes are trimmed, so "zebra  " becomes zebra and "
  // ZClass " becomes ZClass. The rest are ordered by title without regard to case, so apple comes
  // before Terminal even though 'T' sorts before 'a' as a byte.
  EXPECT_EQ(RunningApplicationEntries(windows),
            (Lines{"apple  (Emacs)", "Terminal  (xterm)", "zebra  (ZClass)"}));
}

TEST(ConfigurationReport, ReportPartsInOrder) {
  Scratch folder;
  folder.Write("Lastsend.log", "sent\r\n");
  folder.Write("Lastrec.log", "received\r\n");
  TReportInputs in = FixtureInputs("usb_machine");
  in.ProgramFolder = folder.Path();
  const Lines report = BuildConfigurationReport(in);
  // The report begins with a fixed header: the date, a blank line, [Product] with the program and
  // version lines, and another blank line.
  EXPECT_EQ(report[0], "Monday, 3 June 2024");
  EXPECT_EQ(report[1], "");
  EXPECT_EQ(report[2], "[Product]");
  EXPECT_EQ(report[3], "Program:     \tOrvelle");
  EXPECT_EQ(report[4], "Version:     \t2.9u");
  EXPECT_EQ(report[5], "");
  EXPECT_EQ(report[6], "[Environment]");
  const char* headings[] = {"[Environment]", "[Modem Settings in Registry]", "{general}",
                            "[Other Running Applications (Window, Window Class)]", "[Last Send Session]",
                            "[Last Receive Session]"};
  // Each search starts at the previous heading's index, so finding every heading proves they
  // appear in this order.
  size_t at = 0;
  for (const char* heading : headings) {
    const auto found = std::find(report.begin() + static_cast<long>(at), report.end(), heading);
    ASSERT_NE(found, report.end()) << heading;
    at = static_cast<size_t>(found - report.begin());
  }
  // ReportText ends every line with CR LF, including empty lines and the last one.
  EXPECT_EQ(ReportText({"a", "", "b\tc"}), "a\r\n\r\nb\tc\r\n");
}

// ----------------------------------------------------------------- parsers

TEST(SystemFacts, OsReleaseQuotingAndFallbacks) {
  // PRETTY_NAME is preferred. Single and double quotes are stripped and backslash escapes undone.
  // Without it, NAME and VERSION are joined with a space. A file of only comments, blank lines and
  // keyless lines gives an empty name, and an unclosed quote keeps the raw value of its first
  // line.
  const std::pair<const char*, const char*> table[] = {
      {"PRETTY_NAME=\"Fedora Linux 40 (Workstation Edition)\"\n", "Fedora Linux 40 (Workstation Edition)"},
      {"NAME='Arch Linux'\n", "Arch Linux"},
      {"NAME=\"Say \\\"Hi\\\"\"\nVERSION=1\n", "Say \"Hi\" 1"},
      {"# only a comment\n\n=nothing\n", ""},
      {"PRETTY_NAME=\"two\nlines\"\n", "\"two"},
  };
  for (const auto& [text, expected] : table) EXPECT_EQ(ParseOsRelease(text), expected) << text;
}

TEST(SystemFacts, CpuModelOnOtherArchitectures) {
  // The model can come from other keys: Model in the first sample and uarch in the second. Each
  // processor line counts as one processor, giving 2.
  EXPECT_EQ(ParseCpuInfo("processor\t: 0\nBogoMIPS\t: 108.00\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 4 Model B\n").Model,
            "Raspberry Pi 4 Model B");
  const TCpuFacts riscv = ParseCpuInfo("processor\t: 0\nuarch\t: sifive,u74-mc\nprocessor\t: 1\n");
  EXPECT_EQ(riscv.Model, "sifive,u74-mc");
  EXPECT_EQ(riscv.Processors, 2);
}

TEST(SystemFacts, MemInfoWithoutTotalGivesNoLoadAndOverflowIsIgnored) {
  // Without MemTotal no load can be computed. Sizes that would not fit in 64 bits once converted
  // from kB are dropped; the SwapTotal value is the largest 64-bit number, so it overflows when
  // scaled. With 1000 kB total and 250 kB free, 750 of 1000 are used, which is 75%.
  EXPECT_FALSE(MemoryLoad(ParseMemInfo("MemFree: 100 kB\n")));
  const TMemoryFacts huge = ParseMemInfo("MemTotal: 99999999999999999999 kB\nSwapTotal: 18446744073709551615 kB\n");
  EXPECT_FALSE(huge.Total);
  EXPECT_FALSE(huge.SwapTotal);
  EXPECT_EQ(MemoryLoad(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 250 kB\n")), 75);
}

TEST(SystemFacts, HostileFilesAreBoundedAndNeverBlock) {
  Scratch root;
  fs::create_directories(root.Path() + "etc");
  // A named pipe with no writer would block a plain read, so ReadBoundedFile must refuse it.
  ASSERT_EQ(::mkfifo((root.Path() + "etc/os-release").c_str(), 0600), 0);
  EXPECT_FALSE(ReadBoundedFile(root.Path() + "etc/os-release"));  // a FIFO is refused, not waited on
  // 3 << 20 is 3 MiB, and reading it stops at kMaxFileBytes.
  root.Write("big", std::string(3 << 20, 'x'));
  EXPECT_EQ(ReadBoundedFile(root.Path() + "big")->size(), kMaxFileBytes);
  // CR, NUL and ESC each become a space. The explicit length 6 keeps the embedded NUL, and
  // overlong text is cut to kMaxLineLength.
  EXPECT_EQ(CleanText(std::string("a\rb\0c\x1b", 6)), "a b c ");
  EXPECT_EQ(CleanText(std::string(5000, 'y')).size(), kMaxLineLength);
  // Both CR LF and LF split lines, a tab is kept, BEL becomes a space, and a final line without a
  // newline is kept.
  EXPECT_EQ(SplitLogLines("one\r\ntwo\tcolumn\x07\nthree"), (Lines{"one", "two\tcolumn ", "three"}));
  // Only the first field of the first Uid line is used, and a negative uid is rejected.
  EXPECT_EQ(ParseStatusUid("Name:\tx\nUid:\t1000\t0\nUid:\t5\n"), 1000);
  EXPECT_FALSE(ParseStatusUid("Uid:\t-1\n"));
  // NUL separators become spaces and the trailing NUL is dropped; the explicit length 12 keeps the
  // embedded NULs.
  EXPECT_EQ(CommandLineText(std::string("vim\0a b.txt\0", 12)), "vim a b.txt");
}

TEST(SystemFacts, ThousandsSeparators) {
  EXPECT_EQ(FormatThousands(0, ","), "0");
  EXPECT_EQ(FormatThousands(999, ","), "999");
  // A separator of several bytes is inserted as it is. The literal is split so that "000" is not
  // read as part of the hex escape.
  EXPECT_EQ(FormatThousands(1000, "\xc2\xa0"), "1\xc2\xa0" "000");
  // The largest 64-bit value, grouped in threes from the right.
  EXPECT_EQ(FormatThousands(18446744073709551615ULL, "."), "18.446.744.073.709.551.615");
}

}  // namespace
}  // namespace orv::diagnostics
