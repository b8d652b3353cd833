// The shared tables: speeds, frames, DIS/DCS coding, class replies, header macros.
#include <gtest/gtest.h>

#include "faxmodem/protocol/fax_session.h"
#include "faxmodem/protocol/header_line.h"
#include "faxmodem/protocol/modem_tables.h"

namespace orv {
namespace {

// Ids fill a 20-byte field that is padded with spaces in front and reversed, so "12345" becomes 15
// spaces and "54321". Longer ids keep only their first 20 characters, and decoding gives the id
// cut to 20.
TEST(ModemTables, StationIdIsPaddedInFrontAndReversed) {
  const struct {
    std::string Id, Info;
  } cases[] = {{"12345", std::string(15, ' ') + "54321"},
               {"", std::string(20, ' ')},
               {"+1 555 0100", std::string(9, ' ') + "0010 555 1+"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "TSRQPONMLKJIHGFEDCBA"}};
  for (const auto& c : cases) {
    const auto info = StationIdInfo(c.Id);
    EXPECT_EQ(std::string(info.begin(), info.end()), c.Info) << c.Id;
    EXPECT_EQ(StationIdFromInfo(info), c.Id.substr(0, 20)) << c.Id;
  }
}

// Each case is encoded, then decoded. Scan time is compared through MinScanTimeMs rather than by
// code, so codes with the same minimum time at that resolution count as equal.
TEST(ModemTables, DcsCodesSpeedResolutionScanTimeAndWidth) {
  const struct {
    TDcsValues Dcs;
    std::array<uint8_t, 4> Info;
  } cases[] = {{{1, false, false, 0}, {0, 0x02, 0xF8, 0}}, {{4, true, false, 0}, {0, 0x46, 0xF8, 0}},
               {{3, false, false, 3}, {0, 0x0E, 0xA8, 0}}, {{6, true, true, 4}, {0, 0x62, 0xA9, 0}},
               {{2, false, false, 6}, {0, 0x0A, 0xC8, 0}}, {{5, false, false, 5}, {0, 0x2A, 0x88, 0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(DcsInfo(c.Dcs), c.Info) << c.Dcs.SpeedIndex;
    const TDcsValues back = DecodeDcs(c.Info);
    EXPECT_EQ(back.SpeedIndex, c.Dcs.SpeedIndex);
    EXPECT_EQ(back.Fine, c.Dcs.Fine);
    EXPECT_EQ(back.Wide, c.Dcs.Wide);
    EXPECT_EQ(MinScanTimeMs(back.ScanTimeCode, c.Dcs.Fine), MinScanTimeMs(c.Dcs.ScanTimeCode, c.Dcs.Fine));
  }
}

// The last case shows that info shorter than three bytes decodes the same as all-zero bytes.
TEST(ModemTables, DisDecodingGivesSpeedsFineWideAndScanTime) {
  const struct {
    std::vector<uint8_t> Info;
    uint8_t Speeds;
    bool Fine, Wide;
    int Scan;
  } cases[] = {
      {{0x00, 0x00, 0x00}, 0x06, false, false, 5},
      {{0x00, 0x44, 0x70}, 0x16, true, false, 0},
      {{0x00, 0x4C, 0x01}, 0x1E, true, true, 5},
      {{0x00, 0x6C, 0x10}, 0x7E, true, false, 1},
      {{0x00}, 0x06, false, false, 5},
  };
  for (const auto& c : cases) {
    const auto caps = DecodeDis(c.Info);
    EXPECT_EQ(caps.Speeds, c.Speeds);
    EXPECT_EQ(caps.Fine, c.Fine);
    EXPECT_EQ(caps.Wide, c.Wide);
    EXPECT_EQ(caps.ScanTimeCode, c.Scan);
  }
}

// Two-dimensional coding is bit 16 (0x80 of the second byte) in DIS and DCS.
TEST(ModemTables, TwoDimensionalCodingBit) {
  // The two-dimensional flag changes only the second byte, and the decoded speeds are the same
  // either way.
  EXPECT_EQ(DisInfo(6), (std::array<uint8_t, 4>{0x00, 0x6E, 0xF9, 0x00}));
  EXPECT_EQ(DisInfo(6, true), (std::array<uint8_t, 4>{0x00, 0xEE, 0xF9, 0x00}));
  EXPECT_TRUE(DecodeDis(DisInfo(6, true)).TwoDim);
  EXPECT_FALSE(DecodeDis(DisInfo(6)).TwoDim);
  EXPECT_EQ(DecodeDis(DisInfo(6, true)).Speeds, DecodeDis(DisInfo(6)).Speeds);
  TDcsValues dcs{6, true, false, 0, true};
  EXPECT_EQ(DcsInfo(dcs).at(1), 0xE2);
  EXPECT_TRUE(DecodeDcs(DcsInfo(dcs)).TwoDim);
  EXPECT_EQ(DecodeDcs(DcsInfo(dcs)).SpeedIndex, 6);
  dcs.TwoDim = false;
  EXPECT_FALSE(DecodeDcs(DcsInfo(dcs)).TwoDim);
}

// The bit rate caps the choice, so 9600 gives index 4 even with every speed offered. With the
// narrower remote set 0x16, the step down from 4 lands on 2. An empty +FTM=? reply falls back to
// 0x06. Scan code 6 at 9600 needs 48 bytes per line, half that at fine resolution, and code 0
// needs none.
TEST(ModemTables, SpeedChoiceAndRetrainSteps) {
  const uint8_t all = 0x7E;
  EXPECT_EQ(BestSpeedIndex(all, all, 9600), 4);
  EXPECT_EQ(BestSpeedIndex(all, 0x16, 14400), 4);
  EXPECT_EQ(BestSpeedIndex(ModemSpeedsFromFtmReply("24,48,72,96"), all, 14400), 4);
  EXPECT_EQ(LowerSpeedIndex(4, all, all), 3);
  EXPECT_EQ(LowerSpeedIndex(4, all, 0x16), 2);
  EXPECT_EQ(LowerSpeedIndex(1, all, all), 0);
  EXPECT_EQ(ModemSpeedsFromFtmReply(""), 0x06);
  EXPECT_EQ(ModemSpeedsFromFtmReply("24,48,72,73,74,96,97,98,121,122,145,146"), 0x7E);
  EXPECT_EQ(MinBytesPerLine(6, false, 9600), 48);
  EXPECT_EQ(MinBytesPerLine(6, true, 9600), 24);
  EXPECT_EQ(MinBytesPerLine(0, false, 14400), 0);
}

// What a receiver offers and a Class 2 sender asks for: the fastest speed
// the modem reports, limited by the desired rate.
TEST(ModemTables, TopSpeedFromTheModemsCapabilities) {
  // The highest value in the second field sets the top speed: 0-5 gives index 6, 0-3 gives 4, and
  // 0,1,2 gives 3. A leading "+FCC:" is accepted. An empty or unparsable reply leaves the desired
  // rate alone to decide.
  const struct {
    uint8_t Caps;
    int DesiredBps;
    int Index;
  } cases[] = {
      {ModemSpeedsFromFtmReply("24,48,72,73,74,96,97,98,121,122,145,146"), 14400, 6},
      {ModemSpeedsFromFtmReply("24,48,72,73,74,96,97,98,121,122,145,146"), 9600, 4},
      {ModemSpeedsFromFtmReply("24,48,72,96"), 14400, 4},
      {ModemSpeedsFromClass2Caps("(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)"), 14400, 6},
      {ModemSpeedsFromClass2Caps("+FCC:(0,1),(0-3),(0-2),(0-2),(0),(0),(0),(0-7)"), 14400, 4},
      {ModemSpeedsFromClass2Caps("(0,1),(0,1,2),(0),(0),(0),(0),(0),(0)"), 14400, 3},
      {ModemSpeedsFromClass2Caps("(0,1),(0-5)"), 7200, 3},
      {ModemSpeedsFromClass2Caps(""), 14400, 6},
      {ModemSpeedsFromClass2Caps("OK"), 12000, 5},
      {ModemSpeedsFromFtmReply(""), 2000, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TopSpeedIndex(c.Caps, c.DesiredBps), c.Index) << int(c.Caps) << " " << c.DesiredBps;
}

// Each listed class adds one bit and 0 adds nothing; the range "(0-2)" yields only the bit that
// "2" gives, not the one for 1.
TEST(ModemTables, ClassesFromTheFclassReply) {
  const struct {
    std::string Reply;
    uint8_t Classes;
  } cases[] = {{"0,1,2,2.0", 0x1C}, {"0,1,2", 0x0C}, {"0,1", 0x04}, {"0,2.0", 0x10},
               {"0,1,2.0", 0x14},   {"", 0},         {"0", 0},       {"(0-2)", 0x08}};
  for (const auto& c : cases) EXPECT_EQ(TFaxSession::ClassesFromReply(c.Reply), c.Classes) << c.Reply;
}

// Each 0x10 in the frame is doubled and DLE ETX is appended; the final flag turns control byte
// 0x03 into 0x13. FcfIs matches 0x82 to DCS, which is sent as 0x83, but 0x84 does not match.
TEST(ModemTables, FramesAreStuffedAndEndWithDleEtx) {
  const uint8_t info[] = {0x10, 0x03};
  EXPECT_EQ(StuffedFrame(BuildFrame(fcDCS, info, true)), std::string("\xFF\x13\x83\x10\x10\x03\x10\x03", 8));
  EXPECT_EQ(StuffedFrame(BuildFrame(fcTSI, {}, false)), std::string("\xFF\x03\x43\x10\x03", 5));
  EXPECT_TRUE(FcfIs(0x82, fcDCS));
  EXPECT_TRUE(FcfIs(0x8C, fcMCF));
  EXPECT_FALSE(FcfIs(0x84, fcDCS));
}

// "$$" gives a literal "$"; an unknown code such as "$5" and a trailing "$" are left as written.
TEST(HeaderLine, MacrosExpand) {
  THeaderMacroValues v{"12/11/26", "10:20:30", "12345", "Sender", "Recipient", "Title", 3, 1};
  const struct {
    std::string Line, Expanded;
  } cases[] = {{"$P/$N$X", "1/3"},
               {"$d $t", "12/11/26 10:20:30"},
               {"$I $F $R $S", "12345 Sender Recipient Title"},
               {"100$ $5 $$P", "100$ $5 $1"},
               {"end $", "end $"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(ExpandHeaderLine(c.Line, v), c.Expanded) << c.Line;
}

// With the first flag set and the second clear, page numbers move up by one (1 to 2, 3 to 4); in
// the other cases shown they stay as given.
TEST(HeaderLine, PageNumberCountsTheCover) {
  EXPECT_EQ(HeaderPageNumber(false, false, 2), 2);
  EXPECT_EQ(HeaderPageNumber(true, true, 1), 1);
  EXPECT_EQ(HeaderPageNumber(true, false, 1), 2);
  EXPECT_EQ(HeaderPageNumber(true, false, 3), 4);
}

// "tf1"/"rf1" names fit Class 1 only, "tf2"/"rf2" fit Class 2 and 2.0, and "tf20" fits 2.0 only.
// The Init1A and Init1B states fit only 2.0, and names with no class digit, including the empty
// name, fit all three classes.
TEST(ModemTables, StateNamesTellTheirFaxClass) {
  const struct {
    const char* Name;
    bool Class1, Class2, Class20;
  } cases[] = {{"tfDial", true, true, true},         {"tf1WaitCFR", true, false, false},
               {"tf2WaitFET", false, true, true},    {"tf20ChckPg", false, false, true},
               {"tf2Init1A", false, false, true},    {"rf2Init1B", false, false, true},
               {"rf1SendCSI", true, false, false},   {"rf2GtPgRslt", false, true, true},
               {"rfWaiting", true, true, true},      {"", true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(StateNameFitsClass(c.Name, kClass1), c.Class1) << c.Name;
    EXPECT_EQ(StateNameFitsClass(c.Name, kClass2), c.Class2) << c.Name;
    EXPECT_EQ(StateNameFitsClass(c.Name, kClass2_0), c.Class20) << c.Name;
  }
}

}  // namespace
}  // namespace orv
