// Receive mode's rules without windows: the receiver's settings, the log
// entries and error texts, the status line, the row values and the
// receive-mode log with its no-repeat rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/receive_rules.h"
#include "temp_home.h"

namespace orv {
namespace {

// ReceiverSettings shifts the port and the class by one: ComPort 2 gives ComNumber 3, and
// FaxClassReceive 3 gives FaxClass 4. It cuts the station identifier to its first
// kReceiveStationIdMax characters and puts "AT" before the init string; the last check ties the
// 20-character expectation to that constant.
TEST(ReceiveRules, ReceiverSettingsFromTheSettings) {
  TSettings s;
  s.ComPort = 2;
  s.FaxClassReceive = 3;
  s.StationId = "+1 555 0100 extension 12345";
  s.AnswerOnRing = 4;
  s.MaximumBpsReceive = 14400;
  s.UseEcmReceive = true;
  s.InitStringReceive = "&K3";
  TReceiverSettings want;
  want.ComNumber = 3;
  want.FaxClass = 4;
  want.StationId = "+1 555 0100 extensio";
  want.AnswerOnRing = 4;
  want.DesiredBps = 14400;
  want.DesiredEcm = true;
  want.ModemInit = "AT&K3";
  EXPECT_EQ(ReceiverSettings(s), want);
  EXPECT_EQ(want.StationId.size(), kReceiveStationIdMax);
}

// ReceiveInitString adds "AT" only when the upper-cased text holds no "AT" anywhere, leaves empty
// text empty, and cuts the result to 40 characters. So 45 X's become "AT" plus 38 X's, and "AT"
// plus 50 Y's keeps its own "AT" and 38 Y's.
TEST(ReceiveRules, InitStringTakesAtUnlessItHoldsItAnywhere) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"&K3", "AT&K3"},
      {"at&k3", "at&k3"},           // holds "AT" upper-cased: as is
      {"S0=0 cat", "S0=0 cat"},     // "AT" anywhere counts
      {"ATS7=55", "ATS7=55"},
      {std::string(45, 'X'), "AT" + std::string(38, 'X')},  // cut to 40
      {"AT" + std::string(50, 'Y'), "AT" + std::string(38, 'Y')},
  };
  for (const auto& c : cases) EXPECT_EQ(ReceiveInitString(c.in), c.out) << c.in;
}

// The entries log the init string as typed, without the "AT" that ReceiveInitString adds. The ECM
// and pulse-dialing entries appear only when those settings are on, and FaxClassReceive 0 reads
// AutoDetect where 1 reads Class 1.
TEST(ReceiveRules, ConfigurationEntries) {
  TSettings s;
  s.MaximumBpsReceive = 9600;
  s.FaxClassReceive = 1;
  s.InitStringReceive = "";
  EXPECT_EQ(ReceiveConfigurationLogEntries(s),
            (std::vector<std::string>{"Desired BPS: 9600", "Fax Class: Class 1", "User INIT String: "}));
  s.MaximumBpsReceive = 14400;
  s.UseEcmReceive = true;
  s.ToneOrPulse = 1;
  s.FaxClassReceive = 0;
  s.InitStringReceive = "&K3";
  EXPECT_EQ(ReceiveConfigurationLogEntries(s),
            (std::vector<std::string>{"Desired BPS: 14400", "Desired ECM: ON", "Using Pulse Dialing ***",
                                      "Fax Class: AutoDetect", "User INIT String: &K3"}));
}

// The texts break lines with \r\n and name the port from the number passed, so 2 gives COM2. They
// quote the reset string in brackets, and an empty receive error becomes "Unknown error".
TEST(ReceiveRules, ErrorWindowTexts) {
  EXPECT_EQ(OpenPortErrorText("Unable to open the specified communications port ( Com2 )", 2),
            "Unable to open the specified communications port ( Com2 )\r\n\r\nIs the Communications Port (COM2) "
            "correct? Please\r\nclick on the Find Modem button in Preferences to be sure.");
  EXPECT_EQ(NoModemResponseText(1),
            "We did not receive a modem response from COM1.\r\n\r\nTo verify the communications port, please click "
            "on the Find Modem button in Preferences to be sure.\r\n\r\nIf you are sure there is a modem on COM1, "
            "press CONTINUE\r\nto continue, otherwise press OK to stop the fax session.");
  EXPECT_EQ(ResetFailureText("ATZ", 3),
            "We are unable to continue the fax session. \r\n\r\nThe modem did not respond to the reset string:   "
            "(ATZ)\r\n\r\nIs the Communications Port (COM3) correct? Please\r\nclick on the Find Modem button in "
            "Preferences to be sure.");
  EXPECT_EQ(ReceiveFailureText("Fax failed in mid-session"),
            "Orvelle failed to receive an incoming fax.\r\n\r\nThe error message was:   Fax failed in mid-session");
  EXPECT_EQ(ReceiveFailureText(""),
            "Orvelle failed to receive an incoming fax.\r\n\r\nThe error message was:   Unknown error");
}

// ReceiveStatusText trims both texts, turns page data into "Receiving fax" and FHNG into "Hangup
// successful", and adds "from:" only when there is an identifier, then the page and the byte count
// when each is non-zero. Aborts, "Finished" and empty progress give an empty line, and of these
// cases only the answering text hides the notice.
TEST(ReceiveRules, StatusText) {
  const struct {
    std::string progress, remote;
    int64_t bytes;
    int page;
    std::string want;
    bool hidesNotice;
  } cases[] = {
      {"Waiting for incoming call", "", 0, 0, "Waiting for incoming call", false},
      {" Answering incoming call ", "", 0, 0, "Answering incoming call", true},
      {"Getting page data", "", 5000, 2, "Receiving fax", false},  // no identifier: no extras
      {"Getting page data", " +1 555 0100 ", 5000, 2, "Receiving fax from: +1 555 0100, page 2 (5000 bytes)", false},
      {"Getting page data", "ID", 0, 0, "Receiving fax from: ID", false},
      {"Getting page data", "ID", 0, 3, "Receiving fax from: ID, page 3", false},
      {"Got Class 2 FHNG code", "", 0, 0, "Hangup successful", false},
      {"Got Class 2 FHNG code", "ID", 10, 1, "Hangup successful from: ID", false},
      {"Getting end-of-page signal", "ID", 10, 1, "Getting end-of-page signal from: ID", false},
      {"User abort", "", 0, 0, "", false},
      {"Finished", "Aborted station", 0, 0, "", false},
      {"", "", 0, 0, "", false},
  };
  for (const auto& c : cases) {
    const std::string text = ReceiveStatusText(c.progress, c.remote, c.bytes, c.page);
    EXPECT_EQ(text, c.want) << c.progress << " / " << c.remote;
    EXPECT_EQ(StatusHidesNotice(text), c.hidesNotice) << text;
  }
}

// The time is zero-padded to hh:mm, and FileNameOnly cuts at the last slash or backslash, so both
// path forms and a bare name give the file name.
TEST(ReceiveRules, RowValues) {
  EXPECT_EQ(ReceivedTimeText(9, 5), "09:05");
  EXPECT_EQ(ReceivedTimeText(23, 59), "23:59");
  EXPECT_EQ(FileNameOnly("/home/a/orvelle/receive/FAX0001.OFA"), "FAX0001.OFA");
  EXPECT_EQ(FileNameOnly("C:\\ORV\\RECEIVE\\FAX0002.OFA"), "FAX0002.OFA");
  EXPECT_EQ(FileNameOnly("FAX0003.OFA"), "FAX0003.OFA");
}

// TRecLog drops an entry equal to the one before it, and Save adds "Finish: " with the given time
// and writes the entries joined by \r\n. A second save in the same second adds no second finish
// line, because that line repeats the last one.
TEST(ReceiveRules, LogDropsRepeatsAcrossPeriodsAndSavesWithFinish) {
  testing::TempHome home;
  TRecLog log;
  log.Add("Start:1 May 12:00:00");
  log.Add("Opening com port: COM1");
  log.Add("Opening com port: COM1");  // the same as the line before: dropped
  ASSERT_TRUE(log.Save(home.File(kLastRecLogName), "1 May 12:00:01"));
  ASSERT_TRUE(log.Save(home.File(kLastRecLogName), "1 May 12:00:01"));  // a finish line in the same second
  EXPECT_EQ(home.Read(kLastRecLogName), "Start:1 May 12:00:00\r\nOpening com port: COM1\r\nFinish: 1 May 12:00:01\r\n");
  // A new period empties the list, but the last line is remembered.
  log.Clear();
  // The first entry after Clear equals the remembered last line, so it is dropped; the later
  // finish line stays because "Error..." comes between them.
  log.Add("Finish: 1 May 12:00:01");
  log.Add("Error...");
  log.Add("Finish: 1 May 12:00:01");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error...", "Finish: 1 May 12:00:01"}));
  EXPECT_EQ(log.LastLine(), "Finish: 1 May 12:00:01");
  // A file that cannot be written reports it; the entries stay.
  EXPECT_FALSE(log.Save(home.File("no-such-folder/Lastrec.log"), "1 May 12:00:02"));
  // The failed save still added its finish line, with the new time, to the entries.
  EXPECT_EQ(log.Lines().back(), "Finish: 1 May 12:00:02");
}

}  // namespace
}  // namespace orv
