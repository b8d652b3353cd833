// Reply-line classification, received frames, the cleaning of texts from the
// line, the receive file's page discard, and automatic file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "faximage/ofa_file.h"
#include "faxmodem/protocol/receive_file.h"
#include "faxmodem/protocol/modem_reply.h"
#include "faxmodem/session/receive_fax.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Control bytes (below 0x20 and 0x7F) and bytes like 0x85 are dropped, leading and trailing spaces
// trimmed, and the result capped at twenty characters. In the first case the BEL and ESC vanish
// but the "[2J" that followed the ESC stays.
TEST(CleanLineText, DropsControlCharactersAndKeepsTwentyCharacters) {
  EXPECT_EQ(CleanLineText("  +49\x07 30\x1b[2J 1234 "), "+49 30[2J 1234");
  EXPECT_EQ(CleanLineText(std::string("A\0B\x7f\x85", 5)), "AB");
  EXPECT_EQ(CleanLineText(std::string(50, 'x')), std::string(20, 'x'));
  EXPECT_EQ(CleanLineText("\r\n"), "");
}

TEST(ClassifyModemReply, KnowsTheLinesOfEachClass) {
  struct TCase {
    const char* line;
    uint8_t faxClass;
    TReplyKind kind;
    char digit;
  };
  // Each row is a reply line, the fax class it is read under, the kind expected and, when not
  // zero, the digit expected. The same text can differ by class: "+FCON" is a connection under
  // Class 2 but Other under Class 2.0, which uses "+FCO". "+FCSI" is Other while "+FTSI" gives the
  // remote id.
  const TCase cases[] = {
      {"OK", kClass1, TReplyKind::Ok, 0},
      {"CONNECT", kClass1, TReplyKind::Connect, 0},
      {"CONNECT 9600", kClass1, TReplyKind::Connect, 0},
      {"NO CARRIER", kClass1, TReplyKind::NoCarrier, 0},
      {"NO CONNECT", kClass1, TReplyKind::NoConnect, 0},
      {"RING", kClass1, TReplyKind::Ring, 0},
      {"VOICE", kClass1, TReplyKind::Voice, 0},
      {"VCON", kClass1, TReplyKind::Voice, 0},
      {"+FCERROR", kClass1, TReplyKind::Error, 0},
      {"+FCON", kClass2, TReplyKind::Connection, 0},
      {"+FCO", kClass2_0, TReplyKind::Connection, 0},
      {"+FCON", kClass2_0, TReplyKind::Other, 0},
      {"+FPTS:2", kClass2, TReplyKind::PageResult, '2'},
      {"+FPS: 1,0,0,0,0", kClass2_0, TReplyKind::PageResult, '1'},
      {"+FET:1", kClass2, TReplyKind::FileStatus, '1'},
      {"+FET: 2", kClass2_0, TReplyKind::FileStatus, '2'},
      {"+FHNG:50", kClass2, TReplyKind::Hangup, 0},
      {"+FHS:00", kClass2_0, TReplyKind::Hangup, 0},
      {"+FDCS:1,5,0,2,0,0,0,0", kClass2, TReplyKind::SessionParams, 0},
      {"+FCS:0,3,0,2,0,0,0,0", kClass2_0, TReplyKind::SessionParams, 0},
      {"+FCSI:\"x\"", kClass2, TReplyKind::Other, 0},
      {"+FTSI:\"OK\"", kClass2, TReplyKind::RemoteId, 0},
      {"+FTI:\"1\"", kClass2_0, TReplyKind::RemoteId, 0},
  };
  for (const TCase& c : cases) {
    const TModemReply r = ClassifyModemReply(c.line, c.faxClass);
    EXPECT_EQ(r.Kind, c.kind) << c.line;
    // A zero digit means the row's digit is not checked.
    if (c.digit) {
      EXPECT_EQ(r.Digit, c.digit) << c.line;
    }
  }
  // Numbers after the colon come back in Values.
  EXPECT_EQ(ClassifyModemReply("+FHNG:50", kClass2).Values, std::vector<int>{50});
  // The quoted id is unquoted and cleaned as CleanLineText does: the 0x01 byte goes and the outer
  // spaces are trimmed.
  EXPECT_EQ(ClassifyModemReply("+FTSI:\"  +1 555\x01 0100 \"", kClass2).Text, "+1 555 0100");
  // The eight values map by position: 1 gives Fine, 5 gives speed index 6, 1 gives width 1, the
  // sixth value 1 gives Ecm, and 7 gives scan time code 7.
  const auto p = SessionParamsFromValues(ClassifyModemReply("+FDCS:1,5,1,2,0,1,0,7", kClass2).Values);
  EXPECT_TRUE(p.Fine);
  EXPECT_EQ(p.SpeedIndex, 6);
  EXPECT_EQ(p.Width, 1);
  EXPECT_TRUE(p.Ecm);
  EXPECT_EQ(p.ScanTimeCode, 7);
  // An out-of-range speed value still yields an index in range, here 6.
  EXPECT_EQ(SessionParamsFromValues({1, 99999, -3}).SpeedIndex, 6);
}

TEST(DecodeReceivedFrame, ReadsTsiDcsAndPostPageSignals) {
  const auto tsi = StationIdInfo("+1 555\x07 0100");
  // Frame layout is address 0xFF, control, FCF, info, then two FCS bytes. Control 0x03 is read as
  // not final.
  std::vector<uint8_t> frame = {0xFF, 0x03, fcTSI};
  frame.insert(frame.end(), tsi.begin(), tsi.end());
  // The FCS bytes follow the id, yet the id still decodes to the cleaned text.
  frame.insert(frame.end(), {0x12, 0x34});  // FCS
  auto f = DecodeReceivedFrame(frame);
  EXPECT_EQ(f.Kind, TFrameKind::StationId);
  EXPECT_FALSE(f.Final);
  EXPECT_EQ(f.RemoteId, "+1 555 0100");

  TDcsValues dcs;
  dcs.SpeedIndex = 6;
  dcs.Fine = true;
  const auto info = DcsInfo(dcs);
  // Control 0x13 is read as final. This frame has no FCS bytes and still decodes.
  frame = {0xFF, 0x13, fcDCS, info[0], info[1], info[2], info[3]};
  f = DecodeReceivedFrame(frame);
  EXPECT_EQ(f.Kind, TFrameKind::Dcs);
  EXPECT_TRUE(f.Final);
  EXPECT_EQ(f.Dcs.SpeedIndex, 6);
  EXPECT_TRUE(f.Dcs.Fine);

  EXPECT_EQ(PostPageSignal(fcMPS), TFrameKind::Mps);
  // Clearing the FCF's low bit still reads as MPS. An unknown code such as 0x00 falls back to Eop.
  EXPECT_EQ(PostPageSignal(fcMPS & 0xFE), TFrameKind::Mps);
  EXPECT_EQ(PostPageSignal(fcEOM), TFrameKind::Eom);
  EXPECT_EQ(PostPageSignal(fcEOP), TFrameKind::Eop);
  EXPECT_EQ(PostPageSignal(0x00), TFrameKind::Eop);
  // Too short for an FCF, or an address other than 0xFF, gives Invalid.
  EXPECT_EQ(DecodeReceivedFrame(std::vector<uint8_t>{0xFF, 0x13}).Kind, TFrameKind::Invalid);
  EXPECT_EQ(DecodeReceivedFrame(std::vector<uint8_t>{0x00, 0x13, fcDCN}).Kind, TFrameKind::Invalid);
  EXPECT_EQ(DecodeReceivedFrame(std::vector<uint8_t>{0xFF, 0x13, fcDCN}).Kind, TFrameKind::Dcn);
}

class ScratchDir : public ::testing::Test {
 protected:
  // The directory is named per process and per test, and is wiped before and after each test so
  // that leftovers cannot leak between tests.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orv-rxfile-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

using ReceiveFileTest = ScratchDir;

// The first BeginPage flag turns up as Fine in the page header, the second as Wide. DiscardPage
// cuts the file back to its size after the last ended page, and Close drops a page left open.
TEST_F(ReceiveFileTest, DiscardedAndUnfinishedPagesLeaveTheFileAsBeforeThem) {
  const std::string path = (dir / "a.ofa").string();
  TReceiveFile file;
  ASSERT_EQ(file.Create(path, "REMOTE", 0), 0);
  const std::vector<uint8_t> one(20000, 0x11), two(300, 0x22);
  ASSERT_EQ(file.BeginPage(true, false), 0);
  ASSERT_EQ(file.WriteData(one), 0);
  ASSERT_EQ(file.EndPage(), 0);
  const auto sizeAfterOne = fs::file_size(path);
  ASSERT_EQ(file.BeginPage(false, false), 0);
  ASSERT_EQ(file.WriteData(std::vector<uint8_t>(30000, 0x33)), 0);
  ASSERT_EQ(file.DiscardPage(), 0);
  EXPECT_EQ(fs::file_size(path), sizeAfterOne);
  ASSERT_EQ(file.BeginPage(false, true), 0);
  ASSERT_EQ(file.WriteData(two), 0);
  ASSERT_EQ(file.EndPage(), 0);
  ASSERT_EQ(file.BeginPage(false, false), 0);
  ASSERT_EQ(file.WriteData(std::vector<uint8_t>(9000, 0x44)), 0);
  ASSERT_EQ(file.Close(), 0);  // the open page is dropped

  TOfaReader reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.Header().pageCount, 2);
  EXPECT_EQ(reader.Header().stationId, "REMOTE");
  std::vector<uint8_t> data;
  TOfaPageHeader header;
  ASSERT_EQ(reader.ReadPageCodedData(1, data, &header), 0);
  EXPECT_EQ(data, one);
  EXPECT_TRUE(header.Fine());
  ASSERT_EQ(reader.ReadPageCodedData(2, data, &header), 0);
  EXPECT_EQ(data, two);
  EXPECT_TRUE(header.Wide());
  // Only headers and the two kept pages remain: nothing of the discarded or unfinished page is
  // left.
  EXPECT_EQ(fs::file_size(path), kOfaFileHeaderSize + 2 * kOfaPageHeaderSize + one.size() + two.size());
}

using AutomaticFaxNameTest = ScratchDir;

// Mode 1 numbers FAXnnnn. Mode 2 uses month and day then nnnn; tm_mon 2 is month 03. An unknown
// mode gives "noname." with a lower-case extension. Existing names count as taken in any letter
// case.
TEST_F(AutomaticFaxNameTest, TakesTheFirstFreeNumberOfEachNamingMode) {
  const std::string d = dir.string() + "/";
  std::tm now{};
  now.tm_mon = 2;
  now.tm_mday = 7;
  EXPECT_EQ(AutomaticFaxName(d, "OFA", 1, now), d + "FAX0001.OFA");
  std::ofstream(d + "FAX0001.OFA").put('x');
  std::ofstream(d + "fax0002.ofa").put('x');  // taken whatever its case
  EXPECT_EQ(AutomaticFaxName(d, "OFA", 1, now), d + "FAX0003.OFA");
  // Mode 2 starts at 0001 because the FAX files do not share its names.
  EXPECT_EQ(AutomaticFaxName(d, "OFA", 2, now), d + "03070001.OFA");
  EXPECT_EQ(AutomaticFaxName(d, "OFA", 7, now), d + "noname.ofa");
  // Taking all 9999 numbers for 03/07 leaves mode 2 nothing free, so it falls back to the
  // upper-case NONAME name.
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "03%02d%04d.OFA", 7, n);
    std::ofstream(d + name).put('x');
  }
  EXPECT_EQ(AutomaticFaxName(d, "OFA", 2, now), d + "NONAME.OFA");
}

TEST(ReceiveFaxComponent, DestinationDirGetsASeparatorAndDefaultsHold) {
  TEventLoop loop;
  TFxReceiveFax fax(&loop);
  EXPECT_EQ(fax.AnswerOnRing(), 1);
  EXPECT_FALSE(fax.OneFax());
  EXPECT_FALSE(fax.ConstantStatus());
  EXPECT_FALSE(fax.FaxAndData());
  EXPECT_EQ(fax.NamingMode(), 1);
  // A separator is added only when missing, and an empty directory stays empty.
  fax.SetDestinationDir("/tmp/in");
  EXPECT_EQ(fax.DestinationDir(), "/tmp/in/");
  fax.SetDestinationDir("/tmp/in/");
  EXPECT_EQ(fax.DestinationDir(), "/tmp/in/");
  fax.SetDestinationDir("");
  EXPECT_EQ(fax.DestinationDir(), "");
}

}  // namespace
}  // namespace orv
