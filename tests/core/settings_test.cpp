/*
 * Checks how LoadSettings and SaveSettings move the global Settings to and from ORV.INI in a
 * temporary home folder. The tests cover the defaults without a file, receive-side values that
 * fall back to their send-side twins, values that do not parse, a full save and load round trip,
 * the print settings kept apart, and the mapping of port slots to devices. Each test makes its own
 * TempHome. Because Settings is a single global, a test resets it to TSettings{} before loading
 * whenever it must show that the values came from the file.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "faxmodem/port/poll_on_idle.h"
#include "temp_home.h"

namespace orv {
namespace {

TEST(Settings, DefaultsWithoutIniFile) {
  testing::TempHome home;
  Settings = TSettings{};
  Settings.FaxClass = 3;  // stale values must be replaced by the defaults
  LoadSettings();
  EXPECT_EQ(Settings.ComPort, -1);
  EXPECT_EQ(Settings.FaxClass, 1);
  EXPECT_EQ(Settings.FaxClassReceive, 1);
  EXPECT_EQ(Settings.MaximumBps, 9600);
  EXPECT_EQ(Settings.MaximumBpsReceive, 9600);
  EXPECT_FALSE(Settings.UseEcmReceive);
  EXPECT_EQ(Settings.InitStringReceive, "");
  EXPECT_EQ(Settings.DialAttempts, 3);
  EXPECT_EQ(Settings.RetryWait, 60);
  EXPECT_TRUE(Settings.ShowHints);
  EXPECT_EQ(Settings.PrintOnReceiptPrinter, "Default Windows Printer");
  EXPECT_EQ(Settings.DefaultFontName, "Arial");
  EXPECT_EQ(Settings.DefaultFontSize, 10);
  // Each port slot has its own default device, shown here for the first and the fourth.
  EXPECT_EQ(Settings.PortDevices[0], "/dev/ttyS0");
  EXPECT_EQ(Settings.PortDevices[3], "/dev/ttyUSB0");
}

// One INI text and the send and receive values expected after loading it, in the order the fields
// are checked.
struct ReceiveTwinCase {
  const char* ini;
  int faxClass, faxClassReceive, bps, bpsReceive;
  bool ecm, ecmReceive;
  const char* init;
  const char* initReceive;
};

// A receive-side key in the file wins. When it is absent, the receive value copies the send-side
// value just read, not the built-in default: FaxClass=2 alone gives FaxClassReceive 2. ECM=1 under
// [Dialing] with ECMReceive=0 under [Receive] gives ECM on and receive ECM off.
TEST(Settings, ReceiveSideDefaultsToTheSendSideTwin) {
  const ReceiveTwinCase cases[] = {
      {"[Modem]\nFaxClass=2\n", 2, 2, 9600, 9600, false, false, "", ""},
      {"[Modem]\nFaxClass=2\nFaxClassReceive=3\n", 2, 3, 9600, 9600, false, false, "", ""},
      {"[Modem]\nMaximumBPS=14400\nInitString=ATM0\n[Dialing]\nECM=1\n", 1, 1, 14400, 14400,
       true, true, "ATM0", "ATM0"},
      {"[Modem]\nMaximumBPS=14400\nMaximumBPSReceive=4800\n[Receive]\nECMReceive=0\n"
       "[Dialing]\nECM=1\n",
       1, 1, 14400, 4800, true, false, "", ""},
  };
  for (const auto& c : cases) {
    // A fresh home for each case, so each INI text is read alone and no file from the case before
    // remains.
    testing::TempHome home;
    home.Write("ORV.INI", c.ini);
    LoadSettings();
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(Settings.FaxClass, c.faxClass);
    EXPECT_EQ(Settings.FaxClassReceive, c.faxClassReceive);
    EXPECT_EQ(Settings.MaximumBps, c.bps);
    EXPECT_EQ(Settings.MaximumBpsReceive, c.bpsReceive);
    EXPECT_EQ(Settings.UseEcm, c.ecm);
    EXPECT_EQ(Settings.UseEcmReceive, c.ecmReceive);
    EXPECT_EQ(Settings.InitString, c.init);
    EXPECT_EQ(Settings.InitStringReceive, c.initReceive);
  }
}

// An unparsable number falls back to its default: "0x0A" is read as hexadecimal 10, while "abc"
// fails and RetryWait takes 60.
TEST(Settings, UnparsableValuesTakeTheirDefault) {
  testing::TempHome home;
  home.Write("ORV.INI", "[Dialing]\nDialAttempts=0x0A\nRetryWait=abc\n");
  LoadSettings();
  EXPECT_EQ(Settings.DialAttempts, 10);
  EXPECT_EQ(Settings.RetryWait, 60);
}

TEST(Settings, SaveThenLoadRoundTripsEveryStoredField) {
  testing::TempHome home;
  // A section and a key the program has no field for, so the test can show that a save keeps them.
  home.Write("ORV.INI", "[Unknown]\nKeep=yes\n[Modem]\nVendorKey=1\n");
  LoadSettings();
  TSettings& s = Settings;
  s.ShowHints = false; s.UserName = "Ann Example"; s.StationId = "+1 555 0100";
  // DialAttempts 0 differs from the default 3, so the load must read it from the file rather than
  // fall back.
  s.DialPrefix = "9,"; s.DialSuffix = "#"; s.InitString = "ATM0"; s.DialAttempts = 0;
  s.RetryWait = 30; s.ComPort = 2; s.FaxClass = 3; s.ToneOrPulse = 1; s.DialTimeout = 45;
  s.WavFile = "/tmp/ring.wav"; s.ReceiveAtStartup = true; s.AnswerOnRing = 4;
  s.BlindDial = true; s.IgnoreBusy = true; s.MaximumBps = 14400; s.ResetString = "ATZ";
  s.ResetAfterString = "AT&F"; s.PrefixDisable = true; s.SuffixDisable = true; s.UseEcm = true;
  s.InitStringReceive = "ATS0=0"; s.FaxClassReceive = 2; s.MaximumBpsReceive = 7200;
  s.UseEcmReceive = false; s.PrintOnReceipt = true; s.PrintOnReceiptPrinter = "Laser";
  s.RenegotiateBetween = true; s.DefaultFontName = "DejaVu Sans"; s.DefaultFontSize = 12;
  s.DefaultFontBold = true; s.DefaultFontItalic = true; s.DefaultFontUnderline = true;
  s.ImposeWaitBeforePrinting = true; s.UseMotorolaSM56Fix = true;
  s.DisableReceivingFaxesNotification = true; s.UseAlternateHeaderFont = true;
  s.PortDevices[2] = "/tmp/virtual-modem";
  const TSettings saved = s;
  SaveSettings();
  // The poll-on-idle flag is expected to be set after SaveSettings; it is global, so the test
  // clears it at its end.
  EXPECT_TRUE(PollOnIdle());

  // Reset to defaults before loading, so each equality below shows the value came back from the
  // file.
  Settings = TSettings{};
  LoadSettings();
  const TSettings& r = Settings;
  EXPECT_EQ(r.ShowHints, saved.ShowHints);
  EXPECT_EQ(r.UserName, saved.UserName);
  EXPECT_EQ(r.StationId, saved.StationId);
  EXPECT_EQ(r.DialPrefix, saved.DialPrefix);
  EXPECT_EQ(r.DialSuffix, saved.DialSuffix);
  EXPECT_EQ(r.InitString, saved.InitString);
  EXPECT_EQ(r.DialAttempts, saved.DialAttempts);
  EXPECT_EQ(r.RetryWait, saved.RetryWait);
  EXPECT_EQ(r.ComPort, saved.ComPort);
  EXPECT_EQ(r.FaxClass, saved.FaxClass);
  EXPECT_EQ(r.ToneOrPulse, saved.ToneOrPulse);
  EXPECT_EQ(r.DialTimeout, saved.DialTimeout);
  EXPECT_EQ(r.WavFile, saved.WavFile);
  EXPECT_EQ(r.ReceiveAtStartup, saved.ReceiveAtStartup);
  EXPECT_EQ(r.AnswerOnRing, saved.AnswerOnRing);
  EXPECT_EQ(r.BlindDial, saved.BlindDial);
  EXPECT_EQ(r.IgnoreBusy, saved.IgnoreBusy);
  EXPECT_EQ(r.MaximumBps, saved.MaximumBps);
  EXPECT_EQ(r.ResetString, saved.ResetString);
  EXPECT_EQ(r.ResetAfterString, saved.ResetAfterString);
  EXPECT_EQ(r.PrefixDisable, saved.PrefixDisable);
  EXPECT_EQ(r.SuffixDisable, saved.SuffixDisable);
  EXPECT_EQ(r.UseEcm, saved.UseEcm);
  EXPECT_EQ(r.InitStringReceive, saved.InitStringReceive);
  EXPECT_EQ(r.FaxClassReceive, saved.FaxClassReceive);
  EXPECT_EQ(r.MaximumBpsReceive, saved.MaximumBpsReceive);
  EXPECT_EQ(r.UseEcmReceive, saved.UseEcmReceive);
  EXPECT_EQ(r.PrintOnReceipt, saved.PrintOnReceipt);
  EXPECT_EQ(r.PrintOnReceiptPrinter, saved.PrintOnReceiptPrinter);
  EXPECT_EQ(r.RenegotiateBetween, saved.RenegotiateBetween);
  EXPECT_EQ(r.DefaultFontName, saved.DefaultFontName);
  EXPECT_EQ(r.DefaultFontSize, saved.DefaultFontSize);
  EXPECT_EQ(r.DefaultFontBold, saved.DefaultFontBold);
  EXPECT_EQ(r.DefaultFontItalic, saved.DefaultFontItalic);
  EXPECT_EQ(r.DefaultFontUnderline, saved.DefaultFontUnderline);
  EXPECT_EQ(r.ImposeWaitBeforePrinting, saved.ImposeWaitBeforePrinting);
  EXPECT_EQ(r.UseMotorolaSM56Fix, saved.UseMotorolaSM56Fix);
  EXPECT_EQ(r.DisableReceivingFaxesNotification, saved.DisableReceivingFaxesNotification);
  EXPECT_EQ(r.UseAlternateHeaderFont, saved.UseAlternateHeaderFont);
  EXPECT_EQ(r.PortDevices, saved.PortDevices);

  // Reads the saved file directly: SaveSettings writes a version entry and leaves the unknown
  // section and the unknown [Modem] key in place.
  TIniFile ini(IniFileName());
  EXPECT_EQ(ini.ReadString("Version", "Version", ""), "2.9u");
  EXPECT_EQ(ini.ReadString("Unknown", "Keep", ""), "yes");
  EXPECT_EQ(ini.ReadString("Modem", "VendorKey", ""), "1");
  EXPECT_FALSE(ini.SectionExists("Printing"));  // print settings have their own calls
  SetPollOnIdle(false);
}

// SavePrintSettings writes only the print values, without [Modem], and only LoadPrintSettings
// reads them back; PrintFooter, never set, loads as false.
TEST(Settings, PrintSettingsAreSeparate) {
  testing::TempHome home;
  LoadSettings();
  Settings.PrintHeader = true;
  Settings.PrintStretch = true;
  SavePrintSettings();
  TIniFile ini(IniFileName());
  EXPECT_FALSE(ini.SectionExists("Modem"));
  Settings = TSettings{};
  LoadSettings();
  EXPECT_FALSE(Settings.PrintHeader);  // LoadSettings does not read [Printing]
  LoadPrintSettings();
  EXPECT_TRUE(Settings.PrintHeader);
  EXPECT_TRUE(Settings.PrintStretch);
  EXPECT_FALSE(Settings.PrintFooter);
}

// ComPortDevice takes a zero-based slot, so COM2 in [Ports] is slot 1. Slots not in the file keep
// their defaults, and out-of-range slots give an empty path.
TEST(Settings, ComPortDeviceMapsSlots) {
  testing::TempHome home;
  home.Write("ORV.INI", "[Ports]\nCOM2=/dev/pts/7\n");
  LoadSettings();
  EXPECT_EQ(ComPortDevice(0), "/dev/ttyS0");
  EXPECT_EQ(ComPortDevice(1), "/dev/pts/7");
  EXPECT_EQ(ComPortDevice(-1), "");
  EXPECT_EQ(ComPortDevice(6), "");
}

}  // namespace
}  // namespace orv
