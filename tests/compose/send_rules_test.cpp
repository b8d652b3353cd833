// The window-free rules of sending: header line, dial wait, configuration
// summary and log entries, the session log, and the status window's values.
#include "compose/send_rules.h"

#include <gtest/gtest.h>

#include "../core/temp_home.h"

namespace orv {
namespace {

// Each case builds the words from the name and the station ID: an empty name and station give
// "Sent" and 11 blanks before the shared tail. A non-empty name adds ": " and the name followed by
// 4 blanks. " by" appears only when the name is not blank-only or a station ID is given. A station
// ID adds "$I" with 9 blanks before it and 10 after. The 300-character name shows the whole line
// never grows past kHeaderLineMax.
TEST(BuildHeader, NameAndStationIdDecideTheWords) {
  const std::string tail = "1/2/25    10:30              Page $P of $N";
  auto blanks = [](size_t n) { return std::string(n, ' '); };
  struct Case {
    const char* name;
    const char* station;
    std::string want;
  };
  const Case cases[] = {
      {"", "", "Sent" + blanks(11) + tail},
      {"Ann", "", "Sent by: Ann" + blanks(4 + 11) + tail},
      {"", "555 0100", "Sent by" + blanks(9) + "$I" + blanks(10 + 11) + tail},
      {"Ann", "555 0100", "Sent by: Ann" + blanks(4 + 9) + "$I" + blanks(10 + 11) + tail},
      // Blanks only: no "by", but the name's blanks are still written.
      {"  ", "", "Sent:" + blanks(1 + 2 + 4 + 11) + tail},
  };
  // The name is streamed after a failure so the failing case can be told apart; the date and time
  // strings land in the tail in that order.
  for (const Case& c : cases) EXPECT_EQ(BuildHeader(c.name, c.station, "1/2/25", "10:30"), c.want) << c.name;
  EXPECT_EQ(BuildHeader(std::string(300, 'x'), "", "d", "t").size(), kHeaderLineMax);
}

// As the cases show, the S7 value is read case-insensitively anywhere in the string and ends at a
// non-digit such as X, & or a comma. The result is 60 when S7 is absent or has no digits, or when
// the text after it reads like "4A5". Any value under 55 is raised to 55. 120 is kept as is, while
// the long digit run 100000 gives 100.
TEST(DialWait, ReadFromS7InTheInitString) {
  struct Case {
    const char* init;
    int want;
  };
  const Case cases[] = {{"", 60},           {"X4", 60},         {"S7=90", 90},      {"ATS7=45", 55},
                        {"s7=30&K3", 55},   {"S7=120", 120},    {"ATS7=90X4", 90},  {"S7=", 60},
                        {"S7=9", 55},       {"S7=75,,", 75},    {"S7=4A5", 60},     {"ATS7=100000", 100}};
  for (const Case& c : cases) EXPECT_EQ(DialWaitFromInit(c.init), c.want) << c.init;
}

// ComPort is shown one higher, so 1 prints COM2. ToneOrPulse 1 means Pulse and 0 means Tone. With
// every flag off there are exactly ten lines, and values after " :" follow without a space.
TEST(ShowSetup, LinesFollowTheSettings) {
  TSettings s;
  s.ComPort = 1;
  s.FaxClass = 0;
  s.MaximumBps = 14400;
  s.ToneOrPulse = 1;
  s.InitString = "S7=90";
  s.ResetString = "Z";
  s.ResetAfterString = "&F";
  s.StationId = "555";
  s.DialAttempts = 2;
  s.RetryWait = 30;
  const std::vector<std::string> base = {"Communications Port: COM2", "Fax Class: Autodetect",
                                         "Transfer Rate: 14400",      "Dialing with: Pulse",
                                         "Modem Init String :S7=90",  "Modem Reset String :Z",
                                         "Post Reset String :&F",     "Station ID (Fax #) :555",
                                         "Dial Attempts :2",          "Retry in :30 seconds"};
  EXPECT_EQ(ShowSetupLines(s), base);
  struct Case {
    int faxClass;
    const char* name;
  };
  // Only 1, 2 and 3 name a class: 1 is Class 1, 2 is Class 2 and 3 is Class 2.0, so 0 and 7 both
  // print Autodetect.
  for (const Case& c : {Case{1, "Class 1"}, Case{2, "Class 2"}, Case{3, "Class 2.0"}, Case{7, "Autodetect"}}) {
    s.FaxClass = c.faxClass;
    EXPECT_EQ(ShowSetupLines(s)[1], std::string("Fax Class: ") + c.name);
  }
  // Each of the three flags appends its own line after the ten base lines, in the order blind
  // dial, ignore busy, error correction.
  s.BlindDial = s.IgnoreBusy = s.UseEcm = true;
  s.ToneOrPulse = 0;
  const std::vector<std::string> lines = ShowSetupLines(s);
  EXPECT_EQ(lines[3], "Dialing with: Tone");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"Blind Dial is ACTIVE", "Ignore Busy is ACTIVE", "Using Error Correction"}));
}

// BPS, the negotiate line, the number, the class, the station and the init string are always
// written. ECM, blind dial and ignore busy appear only when on, and prefix and suffix only when
// not disabled. Pulse dialing adds its line right after the number. Class 0 is spelled AutoDetect
// here, unlike the setup summary.
TEST(ConfigurationLog, EntriesSevenToEighteen) {
  TSettings s;
  s.MaximumBps = 9600;
  s.FaxClass = 2;
  s.StationId = "ME";
  s.InitString = "X3";
  // The two false values leave prefix and suffix enabled, and the number's leading blank is kept,
  // so "Fax#: " plus " 555" gives two spaces.
  TSendDialogValues d{" 555", "9,", "#1", false, false};
  EXPECT_EQ(ConfigurationLogEntries(s, d),
            (std::vector<std::string>{"Desired BPS: 9600", "Negotiate between pages: OFF", "Fax#:  555",
                                      "Dial Prefix: 9,", "Dial Suffix: #1", "Fax Class: Class 2", "StationID: ME",
                                      "User INIT String: X3"}));
  s.UseEcm = s.BlindDial = s.IgnoreBusy = s.RenegotiateBetween = true;
  s.ToneOrPulse = 1;
  s.FaxClass = 0;
  d.PrefixDisabled = d.SuffixDisabled = true;
  EXPECT_EQ(ConfigurationLogEntries(s, d),
            (std::vector<std::string>{"Desired BPS: 9600", "Desired ECM: ON", "Blind Dial: ON", "Ignore Busy: ON",
                                      "Negotiate between pages: ON", "Fax#:  555", "Using Pulse Dialing ***",
                                      "Fax Class: AutoDetect", "StationID: ME", "User INIT String: X3"}));
}

// Tabs, CR and LF count as blank alongside spaces, but "0" is a real number. The init string gets
// "AT" in front only when it lacks it: "ats7=45" is matched in any case, and "&FAT", which holds
// AT past the start, is also left as is.
TEST(SendInputs, BlankNumberAndInitCommand) {
  for (const char* blank : {"", "   ", "\t \r\n"}) EXPECT_TRUE(PhoneNumberBlank(blank)) << blank;
  for (const char* number : {" 5", "0"}) EXPECT_FALSE(PhoneNumberBlank(number)) << number;
  struct Case {
    const char* init;
    const char* want;
  };
  for (const Case& c : {Case{"", ""}, Case{"S7=45", "ATS7=45"}, Case{"ats7=45", "ats7=45"}, Case{"&FAT", "&FAT"}})
    EXPECT_EQ(SenderInitString(c.init), c.want) << c.init;
}

// Only an entry equal to the one just before it is dropped, so a later repeat of "Start:x" is
// kept. Save writes each line ending in CR LF and appends "Finish: " with the given text.
TEST(SendLog, RepeatsDroppedLastLineKeptAcrossAttemptsFileInCrLf) {
  testing::TempHome home;
  TSendLog log;
  log.Add("Start:x");
  log.Add("Start:x");
  log.Add("Opening com port: COM1");
  log.Add("Start:x");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Start:x", "Opening com port: COM1", "Start:x"}));
  ASSERT_TRUE(log.Save(home.File(kLastSendLogName), "T1"));
  EXPECT_EQ(home.Read(kLastSendLogName), "Start:x\r\nOpening com port: COM1\r\nStart:x\r\nFinish: T1\r\n");
  // The next attempt starts empty, but an entry equal to the last one of the
  // attempt before is still not added.
  log.Clear();
  // The Finish line that Save wrote counts as the last entry, so adding it by hand after Clear is
  // dropped.
  log.Add("Finish: T1");
  log.Add("Exit");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Exit"});
  // Save reports a folder that does not exist by returning false rather than raising.
  EXPECT_FALSE(log.Save(home.File("missing-folder/x.log"), "T2"));
}

// Elapsed time is minutes:seconds, with the minutes padded to three characters and widened when
// longer, as 60000 seconds gives "1000:00". Names longer than 20 characters are cut to 20 with
// "..." added. A zero total gives 0 percent. In the three bit tests only the low bit decides the
// text, since 0x80 alone reads as unset.
TEST(StatusValues, ElapsedFileNamePercentAndCodes) {
  struct Elapsed {
    int seconds;
    const char* want;
  };
  for (const Elapsed& c : {Elapsed{0, "  0:00"}, Elapsed{45, "  0:45"}, Elapsed{65, "  1:05"},
                           Elapsed{600, " 10:00"}, Elapsed{6000, "100:00"}, Elapsed{60000, "1000:00"}})
    EXPECT_EQ(FormatElapsed(c.seconds), c.want) << c.seconds;
  EXPECT_EQ(ShortFaxFileName("/home/u/ORV_1.OFA"), "ORV_1.OFA");
  EXPECT_EQ(ShortFaxFileName("/x/" + std::string("abcdefghijklmnopqrst")), "abcdefghijklmnopqrst");
  EXPECT_EQ(ShortFaxFileName("/x/abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst...");
  EXPECT_EQ(PagePercent(0, 0), 0);
  EXPECT_EQ(PagePercent(5, 0), 0);
  EXPECT_EQ(PagePercent(1, 200), 1);  // 0.5 rounds up
  EXPECT_EQ(PagePercent(333, 1000), 33);
  EXPECT_EQ(PagePercent(1000, 1000), 100);
  EXPECT_EQ(ResolutionText(0), "standard");
  EXPECT_EQ(ResolutionText(0x81), "high");
  EXPECT_EQ(ResolutionText(0x80), "standard");
  EXPECT_EQ(WidthText(1), "2048");
  EXPECT_EQ(WidthText(0x80), "1728");
  EXPECT_EQ(ErrorControlText(0), "off");
  EXPECT_EQ(ErrorControlText(0x81), "on");
}

// Each TMeterBlocks holds a block count, a flag set only when the meter is full, and the leftover
// pixels. The block area is 4 pixels narrower than the width: 406 leaves 402, which fits 40 blocks
// of 10. 150 leaves 146, which fits 18 blocks of 8 with 2 pixels over.
TEST(MeterBlocks, BlocksAndPartialBlock) {
  struct Case {
    int position, min, max, width, step;
    TMeterBlocks want;
  };
  const Case cases[] = {
      {0, 0, 100, 406, 10, {0, false, 0}},   // at Min: empty
      {1, 0, 100, 406, 10, {1, false, 0}},   // any value above Min: one block
      {50, 0, 100, 406, 10, {21, false, 0}}, // 50 x 40 div 100 + 1
      {99, 0, 100, 406, 10, {40, false, 0}}, // 99 x 40 div 100 + 1 = 40 blocks fit in 402
      {100, 0, 100, 406, 10, {40, true, 2}}, // 41 asked, 40 and 402 mod 10 pixels
      {100, 0, 100, 150, 8, {18, true, 2}},  // the default size and step
      {-5, 0, 100, 406, 10, {0, false, 0}},
      {5, 0, 0, 406, 10, {40, true, 2}},     // no range: full
      {5, 0, 100, 406, 0, {0, false, 0}},    // no step: nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeMeterBlocks(c.position, c.min, c.max, c.width, c.step), c.want)
        << c.position << " of " << c.min << ".." << c.max << " on " << c.width << "/" << c.step;
}

}  // namespace
}  // namespace orv
