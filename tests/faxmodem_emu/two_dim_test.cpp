// Two-dimensional coding on the emulated line: Orvelle's send and receive
// engines against the emulated Class 1, 2 and 2.0 modem with the remote fax
// machine at the far end, on the rig's manual clock. Each case sets whether
// the remote machine has MR and whether the Class 2 / 2.0 modem's data
// format range includes it; the coding the DCS chose must be MR exactly when
// both ends have it, and the pages stored at the receiving end must be
// pixel-identical to those sent (after the white lines the send engine puts
// at the top of a page) (a standard page and a fine one, so both K
// values of MR are crossed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "emu_pages.h"
#include "emulator/fault_script.h"
#include "faxmodem/protocol/receive_engine.h"
#include "faxmodem/protocol/send_engine.h"
#include "emu_engine_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using emu::test::ComparePages;
using emu::test::MakePage;
using emu::test::ReadOfaPages;

// The pages as Orvelle's send engine puts them on the line: eight white
// lines first.
std::vector<TRasterBitmap> WithSenderLeadRows(const std::vector<TRasterBitmap>& pages) {
  std::vector<TRasterBitmap> out;
  for (const TRasterBitmap& page : pages) {
    TRasterBitmap lead;
    lead.Resize(page.width, 8);
    lead.bits.insert(lead.bits.end(), page.bits.begin(), page.bits.end());
    lead.height += page.height;
    out.push_back(lead);
  }
  return out;
}

struct TTwoDimCase {
  const char* name;
  bool send;          // Orvelle sends (the remote receives), else the remote sends
  uint8_t faxClass;
  bool remoteTwoDim;  // the remote machine has MR
  bool modemMr;       // the Class 2 / 2.0 modem's range has MR ("(0-1)")
  int wantDf;         // the coding of the DCS: 0 MH, 1 MR
};

const TTwoDimCase kCases[] = {
    {"send_class1_mh_remote", true, kClass1, false, false, 0},
    {"send_class1_mr", true, kClass1, true, false, 1},
    {"send_class2_mh_remote", true, kClass2, false, true, 0},
    {"send_class2_mh_modem", true, kClass2, true, false, 0},
    {"send_class2_mr", true, kClass2, true, true, 1},
    {"send_class20_mr", true, kClass2_0, true, true, 1},
    {"receive_class1_mh_remote", false, kClass1, false, false, 0},
    {"receive_class1_mr", false, kClass1, true, false, 1},
    {"receive_class2_mh_modem", false, kClass2, true, false, 0},
    {"receive_class2_mr", false, kClass2, true, true, 1},
    {"receive_class20_mh_remote", false, kClass2_0, false, true, 0},
    {"receive_class20_mr", false, kClass2_0, true, true, 1},
};

class TwoDimTest : public ::testing::TestWithParam<TTwoDimCase>, protected TEmuEngineFixture {
 protected:
  void SetUp() override { MakeFolder("orv-twodim", GetParam().name); }
  void TearDown() override { EndTest(HasFailure()); }
};

TEST_P(TwoDimTest, NegotiatesTheCodingBothEndsHaveAndPagesArriveIdentical) {
  const TTwoDimCase& c = GetParam();
  const std::vector<TRasterBitmap> pages = {MakePage(1, 160), MakePage(2, 320)};
  const std::string fax = (folder / "fax.ofa").string();
  ASSERT_TRUE(WriteTestFax(fax, pages, {false, true}));

  emu::TRemoteConfig remote;
  remote.twoDim = c.remoteTwoDim;
  MakeRig("", remote);
  rig->Modem->SetMaxDataFormat(c.modemMr ? 1 : 0);

  std::vector<TRasterBitmap> got, want = pages;
  if (c.send) {
    want = WithSenderLeadRows(pages);
    TSenderNotifier tx;
    tx.File = fax;
    TFaxSendEngine sender(*rig->Dispatcher, tx);
    Configure(sender, c.faxClass);
    RunSender(sender, tx);
    EXPECT_EQ(tx.FinishCode, 0);
    ASSERT_EQ(rig->Remote->Calls().size(), 1u);
    EXPECT_EQ(rig->Remote->Calls().back().code, 0);
    EXPECT_EQ(rig->Remote->Calls().back().pages, 2);
    got = ReadOfaPages(rig->Remote->Calls().back().file);
  } else {
    TReceiveNotifier rx;
    rx.Folder = (folder / "in").string();
    TFaxReceiveEngine receiver(*rig->Dispatcher, rx);
    Configure(receiver, c.faxClass);
    RunReceiver(receiver, rx, fax);
    EXPECT_TRUE(rx.Errors.empty()) << rx.Errors.front();
    EXPECT_EQ(rig->Remote->Calls().back().code, 0);
    // Class 2 / 2.0 start a new file where the resolution changes (EOM).
    for (const auto& name : rx.Names) {
      const auto part = ReadOfaPages(name);
      got.insert(got.end(), part.begin(), part.end());
    }
  }
  EXPECT_EQ(rig->Remote->Calls().back().df, c.wantDf);
  EXPECT_EQ(ComparePages(got, want), "");
}

INSTANTIATE_TEST_SUITE_P(Codings, TwoDimTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Error correction between Orvelle's Class 1 engines (DesiredEcm) and the
// remote machine with it: T.6 when the remote also has 2-D, else MH; with
// frames damaged on their first transmission each page's block is answered
// PPR once, the frames come again and the pages still arrive identical. A
// long second page takes three blocks (two of 256 frames).
struct TEcmCase {
  const char* name;
  bool send;
  bool remoteTwoDim;
  const char* faults;
  int wantDf;
  int wantPprs;  // one a block when frames are damaged
  int rows2;     // rows of the second (fine) page
};

const TEcmCase kEcmCases[] = {
    {"send_t6", true, true, "", 3, 0, 320},
    {"send_t6_damaged", true, true, "ecmbad=0:2", 3, 2, 320},
    {"send_mh_damaged", true, false, "ecmbad=1:5", 0, 2, 320},
    {"send_mh_three_blocks_damaged", true, false, "ecmbad=1:255", 0, 4, 800},
    {"receive_t6", false, true, "", 3, 0, 320},
    {"receive_t6_damaged", false, true, "ecmbad=0:2", 3, 2, 320},
    {"receive_mh_damaged", false, false, "ecmbad=1:5", 0, 2, 320},
    {"receive_mh_three_blocks_damaged", false, false, "ecmbad=1:255", 0, 4, 800},
};

class EcmTest : public ::testing::TestWithParam<TEcmCase>, protected TEmuEngineFixture {
 protected:
  void SetUp() override {
    static int runs = 0;
    MakeFolder("orv-ecm", std::to_string(++runs));
  }
  void TearDown() override { EndTest(HasFailure(), 6000); }
  template <class Engine>
  void ConfigureEcm(Engine& engine) {
    Configure(engine, kClass1);
    engine.DesiredEcm = true;
  }
};

TEST_P(EcmTest, DamagedFramesAreAskedForAgainAndPagesArriveIdentical) {
  const TEcmCase& c = GetParam();
  const std::vector<TRasterBitmap> pages = {MakePage(1, 160), MakePage(2, c.rows2)};
  const std::string fax = (folder / "fax.ofa").string();
  ASSERT_TRUE(WriteTestFax(fax, pages, {false, true}));

  emu::TRemoteConfig remote;
  remote.twoDim = c.remoteTwoDim;
  remote.ecm = true;
  MakeRig(c.faults, remote);

  std::vector<TRasterBitmap> got, want = pages;
  if (c.send) {
    want = WithSenderLeadRows(pages);
    TSenderNotifier tx;
    tx.File = fax;
    TFaxSendEngine sender(*rig->Dispatcher, tx);
    ConfigureEcm(sender);
    RunSender(sender, tx);
    EXPECT_EQ(tx.FinishCode, 0);
    ASSERT_EQ(rig->Remote->Calls().size(), 1u);
    got = ReadOfaPages(rig->Remote->Calls().back().file);
  } else {
    TReceiveNotifier rx;
    rx.Folder = (folder / "in").string();
    TFaxReceiveEngine receiver(*rig->Dispatcher, rx);
    ConfigureEcm(receiver);
    RunReceiver(receiver, rx, fax);
    EXPECT_TRUE(rx.Errors.empty()) << rx.Errors.front();
    ASSERT_EQ(rx.Names.size(), 1u);
    got = ReadOfaPages(rx.Names[0]);
  }
  const emu::TRemoteCall& call = rig->Remote->Calls().back();
  EXPECT_EQ(call.code, 0);
  EXPECT_TRUE(call.ecm);
  EXPECT_EQ(call.df, c.wantDf);
  EXPECT_EQ(call.pprs, c.wantPprs);
  EXPECT_EQ(ComparePages(got, want), "");
}

// A frame damaged every time it is sent: the sender gives the block up
// after four PPRs. Orvelle sending steps down with CTC (the remote answers
// CTR at each new speed) and at the lowest speed sends EOR, answered ERR,
// and fails the fax; the remote sending sends EOR after four PPRs and
// Orvelle keeps each page up to the dead frame.
TEST_F(EcmTest, AFrameThatNeverArrivesEndsInEor) {
  const std::vector<TRasterBitmap> pages = {MakePage(1, 160), MakePage(2, 320)};
  const std::string fax = (folder / "fax.ofa").string();
  ASSERT_TRUE(WriteTestFax(fax, pages, {false, true}));
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "send" : "receive");
    emu::TRemoteConfig remote;
    remote.twoDim = true;
    remote.ecm = true;
    MakeRig("ecmdead=2", remote);
    if (send) {
      TSenderNotifier tx;
      tx.File = fax;
      TFaxSendEngine sender(*rig->Dispatcher, tx);
      ConfigureEcm(sender);
      RunSender(sender, tx);
      EXPECT_NE(tx.FinishCode, 0);
      EXPECT_NE(rig->EmuLog.find("CTC: on at 12000"), std::string::npos);
      EXPECT_NE(rig->EmuLog.find("CTC: on at 2400"), std::string::npos);
      EXPECT_NE(rig->EmuLog.find("EOR: block given up"), std::string::npos);
      EXPECT_GE(rig->Remote->Calls().back().pprs, 8);
      // The first page, given up with its post-page code in EOR, is kept
      // up to the dead frame; the sender fails before the second.
      EXPECT_EQ(rig->Remote->Calls().back().pages, 1);
    } else {
      TReceiveNotifier rx;
      rx.Folder = (folder / "in").string();
      TFaxReceiveEngine receiver(*rig->Dispatcher, rx);
      ConfigureEcm(receiver);
      RunReceiver(receiver, rx, fax);
      EXPECT_EQ(rig->Remote->Calls().back().pprs, 8);
      EXPECT_NE(rig->EmuLog.find("PPR 4 for block 0: EOR"), std::string::npos);
      ASSERT_EQ(rx.Names.size(), 1u);
      const auto got = ReadOfaPages(rx.Names[0]);
      ASSERT_EQ(got.size(), 2u);
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_GT(got[i].height, 0);
        EXPECT_LT(got[i].height, pages[i].height);
      }
    }
    rig.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Ecm, EcmTest, ::testing::ValuesIn(kEcmCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::test
