// The send engine against the scripted fake modem, on a TDispatcher pumped
// by the test with a manual clock.
#include <gtest/gtest.h>

#include "../../faximage/fax_test_util.h"
#include "base/byte_order.h"
#include "fake_fax_modem.h"
#include "faximage/fax_font.h"
#include "faximage/readers/text_reader.h"
#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"
#include "faximage/t4_repacker.h"
#include "base/error_codes.h"
#include "base/hdlc_bits.h"
#include "faxmodem/protocol/send_engine.h"
#include "send_test_files.h"

namespace orv::test {
namespace {

// The engine runs over rig's dispatcher; its Idle steps the rig, so while the engine waits the
// fake modem answers and the manual clock moves.
class SendEngineTest : public ::testing::Test {
 protected:
  // Must come before AddFax and Run; DialRetryWait of 5 is the gap the busy test checks between
  // dials.
  void MakeEngine(uint8_t faxClass) {
    engine = std::make_unique<TFaxSendEngine>(*rig.Dispatcher, notifier);
    engine->FaxClass = faxClass;
    engine->Idle = [this] { rig.Step(); };
    engine->StationId = "12345";
    engine->DialRetryWait = 5;
    // Each state change is recorded as text such as "tf1WaitPgCn -> tfWaitFrHead", which tests
    // count.
    engine->TraceState = [this](const std::string& s) { trace.push_back(s); };
    notifier.Session = engine.get();
  }
  // Each call writes a new file fax1.ofa, fax2.ofa and so on, queues it for 5551234 with no cover,
  // and returns each page's coded data as stored.
  std::vector<std::string> AddFax(const std::vector<TTestPage>& pages) {
    const std::string path = folder.Path("fax" + std::to_string(++files) + ".ofa");
    std::vector<std::string> coded;
    WriteTestOfa(path, pages, &coded);
    notifier.Faxes.push_back({"5551234", path, ""});
    return coded;
  }
  void Run() {
    ASSERT_EQ(engine->Start(), 0);
    // On timeout the failure names the engine's state.
    ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; })) << "state " << SendStateName(engine->State());
    Drain();
  }
  // Lets the modem see what was queued last (the hang-up after the finish).
  void Drain() {
    // Five steps are enough for the tests here to see the hang-up that follows the finish.
    for (int i = 0; i < 5; ++i) rig.Step();
  }
  std::vector<uint8_t> FrameCodes() const {
    std::vector<uint8_t> codes;
    for (const auto& f : rig.Modem.FramesFromDte) codes.push_back(f.Fcf);
    return codes;
  }
  // Keeps the frames for which FcfIs matches fcf, in the order they came.
  std::vector<TFakeFrame> FramesOf(uint8_t fcf) const {
    std::vector<TFakeFrame> out;
    for (const auto& f : rig.Modem.FramesFromDte)
      if (FcfIs(f.Fcf, fcf)) out.push_back(f);
    return out;
  }

  TSendRig rig;
  TRecordingNotifier notifier;
  TScratchFolder folder;
  std::unique_ptr<TFaxSendEngine> engine;
  std::vector<std::string> trace;
  int files = 0;
};

// Eight copies of one 6-byte coded line, 48 bytes, the expected start of every Class 1 page here.
std::string BlankLines() {
  std::string line("\x00\x80\xB2\x59\x01\x00", 6);
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += line;
  return lines;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Stored page data as the sender puts it on the line: re-packed without the
// storage fill, each line at least minimumBits long.
std::string Packed(const std::string& stored, int minimumBits) {
  // Finish flushes what Put still holds, so the last line is in the result.
  TT4LineRepacker repacker(minimumBits);
  std::string out;
  repacker.Put({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()}, out);
  repacker.Finish(out);
  return out;
}

std::vector<std::vector<uint8_t>> DecodedRows(const std::string& data) { return DecodeFast(AsBytes(data)).rows; }

// The stored pages of 30 and 40 rows go as MPS then EOP, both answered MCF, then DCN.
TEST_F(SendEngineTest, Class1TwoPagesGoThroughWithTsiDcsMpsEopAndDcn) {
  MakeEngine(kClass1);
  const auto coded = AddFax({{false, 30}, {false, 40}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  EXPECT_TRUE(notifier.Errors.empty());
  EXPECT_EQ(FrameCodes(), (std::vector<uint8_t>{fcTSI, fcDCS, fcMPS, fcEOP, fcDCN}));
  // TSI: 15 spaces, then the id last character first.
  const auto tsi = FramesOf(fcTSI).at(0).Info;
  // The id "12345" is reversed and padded in front with spaces to 20 characters.
  EXPECT_EQ(std::string(tsi.begin(), tsi.end()), std::string(15, ' ') + "54321");
  ASSERT_EQ(rig.Modem.Pages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rig.Modem.Pages[i].substr(0, 48), BlankLines());
    // minimumBits 0: the stored lines are only re-packed, not stretched.
    EXPECT_TRUE(EndsWith(rig.Modem.Pages[i], Packed(coded[i], 0))) << "page " << i + 1;
    // The image: eight blank rows, then the page's rows.
    auto want = DecodedRows(coded[i]);
    // Eight rows of kFaxWidthNormal / 8 zero bytes go in front of the stored rows.
    want.insert(want.begin(), 8, std::vector<uint8_t>(kFaxWidthNormal / 8, 0));
    EXPECT_EQ(DecodedRows(rig.Modem.Pages[i]), want) << "page " << i + 1;
  }
  // Page data follows the page CONNECT at once: a Class 1 modem sends no XON.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tf1WaitPgCn -> tfWaitFrHead"), 2);
  EXPECT_EQ(rig.Modem.Count("ATDT5551234"), 1);
  EXPECT_EQ(rig.Modem.Count("ATH"), 1);
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogTransmitStart, LogTransmitOk}));
  EXPECT_EQ(notifier.StatusFirst, 1);
  EXPECT_EQ(notifier.StatusLast, 1);
  EXPECT_EQ(engine->RemoteStationId, "REMOTE 1");
  EXPECT_EQ(engine->State(), tfDone);
  // Each change of progress is announced.
  EXPECT_EQ(notifier.Progress, (std::vector<int>{0, pcInitializing, pcDialing, pcConnecting, pcGotRemoteId,
                                                 pcGotParams, pcSendingPage, pcSendingEop, pcPageOk, pcSendingPage,
                                                 pcSendingEop, pcPageOk, pcFinished}));
}

TEST_F(SendEngineTest, ScanLinesArePaddedToTheRemotesMinimum) {
  MakeEngine(kClass1);
  engine->DesiredBps = 9600;
  // Only this DIS's scan time matters here; the test checks what it does to line length.
  rig.Modem.RemoteDis = {0x00, 0x6C, 0x00, 0x00};  // scan-time code 5: 20 ms
  const auto coded = AddFax({{false, 3}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  // 20 ms at 9600 bps: 20 * 9600 / 8000 = 24 bytes a line.
  const int minimum = 20 * 9600 / 8000;
  std::string blank("\x00\x80\xB2\x59\x01\x00", 6);
  // The 6-byte blank line plus 24 - 5 = 19 zero bytes, 25 bytes; the page must start with two of
  // them.
  blank.append(minimum - 5, '\0');
  ASSERT_EQ(rig.Modem.Pages.size(), 1u);
  EXPECT_EQ(rig.Modem.Pages[0].substr(0, blank.size() * 2), blank + blank);
  // The records follow, re-packed with each line stretched to the minimum.
  EXPECT_TRUE(EndsWith(rig.Modem.Pages[0], Packed(coded[0], minimum * 8)));
}

// 1500 rows make the page long enough to see the flag while data is still flowing.
TEST_F(SendEngineTest, SoftwareFlowIsOnOnlyWhilePageDataFlows) {
  MakeEngine(kClass1);
  engine->Flags = sfSoftwareFlow;
  AddFax({{false, 1500}});  // more than one pass of page data
  ASSERT_EQ(engine->Start(), 0);
  ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == tfSendPage; }));
  // XON/XOFF is on in tfSendPage and off again once the session has finished.
  EXPECT_TRUE(rig.Dispatcher->LineSettings().XonXoffOut);
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }));
  EXPECT_FALSE(rig.Dispatcher->LineSettings().XonXoffOut);
  EXPECT_EQ(notifier.FinishCode, 0);
  // With XON/XOFF pacing the sender waits for the modem's XON (or 1 s).
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tf1WaitPgCn -> tfWaitXon"), 1);
}

TEST_F(SendEngineTest, PortSpeedSwitchesToInitBaudAtTheEndAndBackAfterInit) {
  MakeEngine(kClass1);
  // After the session the port is left at InitBaud; the next Start moves it to NormalBaud once
  // initialised.
  engine->InitBaud = 38400;
  engine->NormalBaud = 57600;
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(rig.Device->Baud(), 38400);
  EXPECT_TRUE(engine->PortSwitched);
  // The next session starts at NormalBaud after initialisation.
  notifier.Finished = false;
  AddFax({{false, 5}});
  ASSERT_EQ(engine->Start(), 0);
  // tf1Connect means initialisation is done, when the port should be at NormalBaud.
  ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == tf1Connect || notifier.Finished; }));
  EXPECT_EQ(rig.Device->Baud(), 57600);
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }));
  EXPECT_EQ(rig.Device->Baud(), 38400);
}

TEST_F(SendEngineTest, BusyWithThreeAttemptsDialsThreeTimesWaitsTwiceThenFails) {
  MakeEngine(kClass1);
  // Four BUSY replies are queued but only three dials may happen.
  engine->DialAttempts = 3;
  rig.Modem.DialReplies = {"BUSY", "BUSY", "BUSY", "BUSY"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(rig.Modem.Count("ATD"), 3);
  ASSERT_EQ(rig.Modem.DialTimes.size(), 3u);
  // Each gap between dials is at least SecsToTicks(5) * kMsPerTick ms, the DialRetryWait set in
  // MakeEngine.
  for (size_t i = 1; i < 3; ++i)
    EXPECT_GE(rig.Modem.DialTimes[i] - rig.Modem.DialTimes[i - 1], uint32_t(SecsToTicks(5)) * kMsPerTick);
  // Three dials need two waits between them.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tf1Connect -> tfRetryWait"), 2);
  EXPECT_EQ(notifier.FinishCode, ecFaxBusy);
  EXPECT_EQ(notifier.Errors, std::vector<int>{ecFaxBusy});
  EXPECT_EQ(notifier.Logs.back(), LogTransmitFail);
}

TEST_F(SendEngineTest, AbortNoConnectDecidesWhetherTheNextFaxIsTried) {
  // Each case builds its own rig, notifier and engine so the two runs share nothing.
  for (bool abortNoConnect : {false, true}) {
    SCOPED_TRACE(abortNoConnect);
    TSendRig localRig;
    TRecordingNotifier localNotifier;
    TFaxSendEngine local(*localRig.Dispatcher, localNotifier);
    local.FaxClass = kClass1;
    local.Idle = [&] { localRig.Step(); };
    local.DialAttempts = 1;
    local.Flags = abortNoConnect ? sfAbortNoConnect : 0;
    // The single BUSY is used by 111; a dial to 222 is not answered BUSY.
    localRig.Modem.DialReplies = {"BUSY"};
    const std::string path = folder.Path("anc.ofa");
    WriteTestOfa(path, {{false, 5}});
    localNotifier.Faxes = {{"111", path, ""}, {"222", path, ""}};
    ASSERT_EQ(local.Start(), 0);
    ASSERT_TRUE(localRig.RunUntil([&] { return localNotifier.Finished; }));
    // The finish code is ecFaxBusy in both cases, even when 222 goes through.
    EXPECT_EQ(localNotifier.FinishCode, ecFaxBusy);
    EXPECT_EQ(localRig.Modem.Count("ATDT222"), abortNoConnect ? 0 : 1);
    EXPECT_EQ(localNotifier.Logs, abortNoConnect ? (std::vector<TFaxLogCode>{LogTransmitStart, LogTransmitFail})
                                                 : (std::vector<TFaxLogCode>{LogTransmitStart, LogTransmitFail,
                                                                             LogTransmitStart, LogTransmitOk}));
  }
}

TEST_F(SendEngineTest, DialAttemptsZeroRedialsUntilCancelled) {
  MakeEngine(kClass1);
  // DialAttempts 0: the engine keeps redialling; 20 BUSY replies cover the eight dials awaited.
  engine->DialAttempts = 0;
  rig.Modem.DialReplies = std::deque<std::string>(20, "BUSY");
  AddFax({{false, 5}});
  ASSERT_EQ(engine->Start(), 0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Modem.Count("ATD") >= 8; }));
  EXPECT_FALSE(notifier.Finished);
  // Only the cancel ends the session, with ecCancelRequested and pcUserAbort.
  engine->HandleMessage(kFaxCancelMsg, 0, 0);
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }));
  EXPECT_EQ(notifier.FinishCode, ecCancelRequested);
  EXPECT_EQ(engine->ProgressCode, pcUserAbort);
}

TEST(StatusWhileSending, FirstAfterThreeIntervalsThenEveryTwo) {
  const struct {
    int Interval;
    std::vector<int> SecondsDue;  // of the seconds 0..12 within one call
  } cases[] = {{1, {3, 5, 7, 9, 11}}, {2, {6, 10}}, {0, {3, 5, 7, 9, 11}}, {5, {}}};
  for (const auto& c : cases) {
    // Interval 0 counts as 1: the first status is due at 3 * max(Interval, 1) seconds, 6 for
    // Interval 2 and 15 for Interval 5, past the 12 seconds checked, so none.
    int next = 3 * std::max(c.Interval, 1);
    std::vector<int> due;
    for (int second = 0; second <= 12; ++second)
      if (StatusDueWhileSending(static_cast<uint32_t>(SecsToTicks(second)), c.Interval, next)) due.push_back(second);
    EXPECT_EQ(due, c.SecondsDue) << c.Interval;
  }
}

TEST_F(SendEngineTest, DleInPageDataIsDoubled) {
  MakeEngine(kClass1);
  // Three of these bytes are DLE (0x10).
  const std::vector<uint8_t> raw = {0x00, 0x10, 0x80, 0x10, 0x10, 0x01};
  AddFax({{false, 0, raw}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  // Each DLE doubled (six bytes become nine) and DLE ETX appended: 11 bytes.
  const std::string stuffed("\x00\x10\x10\x80\x10\x10\x10\x10\x01\x10\x03", 11);
  EXPECT_NE(rig.Modem.RawFromDte.find(stuffed), std::string::npos);
  ASSERT_EQ(rig.Modem.Pages.size(), 1u);
  // After unstuffing, the page the fake modem kept ends with the raw bytes unchanged.
  EXPECT_TRUE(EndsWith(rig.Modem.Pages[0], std::string(raw.begin(), raw.end())));
}

TEST_F(SendEngineTest, FttAt9600RetrainsAt7200) {
  MakeEngine(kClass1);
  engine->DesiredBps = 9600;
  // The fake modem answers FTT to training at modulation 96 only, so the retrain at 72 succeeds.
  rig.Modem.TrainResult["96"] = "FTT";
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  EXPECT_EQ(rig.Modem.TrainingModulations, (std::vector<std::string>{"96", "72"}));
  const auto dcs = FramesOf(fcDCS);
  ASSERT_EQ(dcs.size(), 2u);
  // The second DCS byte differs between the two DCS frames, with 0x02 set in both.
  EXPECT_EQ(dcs[0].Info.at(1), 0x02 | 0x04);
  EXPECT_EQ(dcs[1].Info.at(1), 0x02 | 0x0C);
  EXPECT_EQ(engine->SessionSpeed, 7200);
}

TEST_F(SendEngineTest, FttAt2400FailsToTrain) {
  MakeEngine(kClass1);
  engine->DesiredBps = 2400;
  // At 2400 there is no lower speed to retrain at, so FTT ends the fax.
  rig.Modem.TrainResult["24"] = "FTT";
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, ecFaxTrainError);
}

// A receiver that answers the training with a frame the sender cannot go on
// with (its DIS again) gets the DCS and training three times more, then the
// session fails as the receiver fails when frames it asks for do not come.
TEST_F(SendEngineTest, AnUnexpectedAnswerToTheTrainingIsRetriedThreeTimesThenFails) {
  MakeEngine(kClass1);
  engine->DesiredBps = 9600;
  rig.Modem.TrainResult["96"] = "DIS";
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, ecTimeout);
  // The first DCS and kMaxFrameRetries more, and no page data ever goes.
  EXPECT_EQ(FramesOf(fcDCS).size(), static_cast<size_t>(1 + kMaxFrameRetries));
  EXPECT_TRUE(rig.Modem.Pages.empty());
}

TEST_F(SendEngineTest, RtnEndsTheSession) {
  MakeEngine(kClass1);
  // RTN after the page ends the session; the page is not sent again.
  rig.Modem.PostPageAnswers = {"RTN"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, ecFaxSessionError);
}

TEST_F(SendEngineTest, PostPageFrameGoesThreeTimesWithoutAnswerThenTheRemoteDidNotAnswer) {
  MakeEngine(kClass1);
  // Three post-page frames without an answer end the fax with ecFaxNoAnswer.
  rig.Modem.PostPageAnswers = {"NONE", "NONE", "NONE"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(FramesOf(fcEOP).size(), 3u);
  EXPECT_EQ(notifier.FinishCode, ecFaxNoAnswer);
}

TEST_F(SendEngineTest, EopAfterOneLateAnswerStillSucceeds) {
  MakeEngine(kClass1);
  // One unanswered EOP, then MCF to the second: two EOP frames and success.
  rig.Modem.PostPageAnswers = {"NONE", "MCF"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(FramesOf(fcEOP).size(), 2u);
  EXPECT_EQ(notifier.FinishCode, 0);
}

// PagesWithMps: the engine setting; Fine: resolution of each page; PostPage: expected post-page
// codes in order.
struct TMpsCase {
  bool PagesWithMps;
  std::vector<bool> Fine;
  std::vector<uint8_t> PostPage;
};

class PostPageFrameTest : public SendEngineTest, public ::testing::WithParamInterface<TMpsCase> {};

TEST_P(PostPageFrameTest, FramesFollowPagesWithMpsAndResolution) {
  MakeEngine(kClass1);
  engine->PagesWithMPS = GetParam().PagesWithMps;
  std::vector<TTestPage> pages;
  for (bool fine : GetParam().Fine) pages.push_back({fine, 6});
  AddFax(pages);
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  std::vector<uint8_t> post;
  // Only MPS, EOM and EOP are kept from the frames sent.
  for (auto f : FrameCodes())
    if (f == fcMPS || f == fcEOM || f == fcEOP) post.push_back(f);
  EXPECT_EQ(post, GetParam().PostPage);
  EXPECT_EQ(rig.Modem.Pages.size(), GetParam().Fine.size());
  // Every page goes under a DCS of its own resolution.
  const auto dcs = FramesOf(fcDCS);
  // Only the last DCS is checked: its 0x40 bit of the second byte must match the last page's
  // resolution.
  EXPECT_EQ((dcs.back().Info.at(1) & 0x40) != 0, GetParam().Fine.back());
}

// With MPS allowed, pages of one resolution go MPS; a change of resolution goes EOM; without it
// every page but the last goes EOM; a single page goes EOP.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostPageFrameTest,
    ::testing::Values(TMpsCase{true, {false, false, false}, {fcMPS, fcMPS, fcEOP}},
                      TMpsCase{false, {false, false, false}, {fcEOM, fcEOM, fcEOP}},
                      TMpsCase{true, {true, false, true}, {fcEOM, fcEOM, fcEOP}},
                      TMpsCase{true, {false}, {fcEOP}}));

// Where each EOL of T.4 data ends (the bit index of its 1 bit, bits taken
// from bit 0 of each byte), with the bit after it (MR's tag bit).
std::vector<std::pair<size_t, int>> EolEnds(const std::string& data) {
  std::vector<std::pair<size_t, int>> ends;
  const size_t bits = data.size() * 8;
  auto bit = [&](size_t i) { return i < bits ? (static_cast<uint8_t>(data[i / 8]) >> (i % 8)) & 1 : 0; };
  int zeros = 0;
  for (size_t i = 0; i < bits; ++i) {
    if (bit(i) == 0) {
      ++zeros;
      continue;
    }
    // A 1 bit after 11 or more zeros ends an EOL: zeros at bits 0..10 and a 1 at bit 11 give (11,
    // bit 12).
    if (zeros >= 11) ends.emplace_back(i, bit(i + 1));
    zeros = 0;
  }
  return ends;
}

// result is what decoder.Finish() returns; sawRtc tells whether it met the end code.
std::vector<std::vector<uint8_t>> MrRows(const std::string& data, int& result, bool& sawRtc) {
  TCollectSink rows;
  TT4TwoDimDecoder decoder(rows);
  decoder.Reset(TT4Coding::Mr, kFaxWidthNormal);
  decoder.Feed({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
  result = decoder.Finish();
  sawRtc = decoder.SawEndCode();
  return rows.rows;
}

// The DCS picks 2-D coding only when the remote's DIS offers it and the
// setting allows it; pages then go MR (K = 2 standard, 4 fine), every line
// from its EOL to the next at least the remote's minimum scan-line length,
// with the same rows as MH: 8 blank, the header, the stored page.
struct TTwoDimSendCase {
  const char* Name;
  bool Offered, Setting, Fine;
  bool TwoDim;  // expected
};

class SendTwoDimTest : public SendEngineTest, public ::testing::WithParamInterface<TTwoDimSendCase> {};

TEST_P(SendTwoDimTest, DcsChoiceAndPageCoding) {
  const TTwoDimSendCase& c = GetParam();
  MakeEngine(kClass1);
  engine->DesiredBps = 9600;
  engine->DesiredTwoDim = c.Setting;
  // With a header line, rows drawn from it come between the eight blank rows and the stored rows.
  engine->HeaderLine = "ORVELLE HEADER LINE";
  // V.17 and fine, scan-time code 5: 20 ms, so 24 bytes a line at 9600.
  rig.Modem.RemoteDis = {0x00, static_cast<uint8_t>(0x6C | (c.Offered ? 0x80 : 0)), 0x00, 0x00};
  const auto coded = AddFax({{c.Fine, 30}, {c.Fine, 45}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  const auto dcs = FramesOf(fcDCS);
  ASSERT_FALSE(dcs.empty());
  // Every DCS, not only the first, must agree on 2-D coding.
  for (const auto& f : dcs) EXPECT_EQ((f.Info.at(1) & 0x80) != 0, c.TwoDim);
  EXPECT_EQ(engine->SessionTwoDim, c.TwoDim ? 1 : 0);
  ASSERT_EQ(rig.Modem.Pages.size(), 2u);
  // 24 bytes, 192 bits, from EOL to EOL.
  const int minimumBits = 20 * 9600 / 8000 * 8;
  const int k = c.Fine ? 4 : 2;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(::testing::Message() << "page " << i + 1);
    const std::string& page = rig.Modem.Pages[i];
    const auto stored = DecodedRows(coded[i]);
    std::vector<std::vector<uint8_t>> rows;
    if (c.TwoDim) {
      int result = -1;
      bool sawRtc = false;
      rows = MrRows(page, result, sawRtc);
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(sawRtc);
      const auto eols = EolEnds(page);
      ASSERT_GT(eols.size(), rows.size() + 5);
      // One EOL per decoded row plus six for RTC; the previous assert keeps eols[j + 1] in range
      // below.
      ASSERT_EQ(eols.size(), rows.size() + 6);  // one a line, six for RTC
      for (size_t j = 0; j < rows.size(); ++j) {
        EXPECT_EQ(eols[j].second, j % static_cast<size_t>(k) == 0 ? 1 : 0) << "tag of line " << j;
        EXPECT_GE(eols[j + 1].first - eols[j].first, static_cast<size_t>(minimumBits)) << "line " << j;
      }
    } else {
      // An MH page starts with the first of the blank lines.
      EXPECT_EQ(page.substr(0, 6), std::string("\x00\x80\xB2\x59\x01\x00", 6));
      rows = DecodedRows(page);
    }
    // 8 blank rows, the header's rows (some black), the stored page's rows.
    ASSERT_GT(rows.size(), stored.size() + 8);
    const std::vector<uint8_t> blank(kFaxWidthNormal / 8, 0);
    for (size_t j = 0; j < 8; ++j) EXPECT_EQ(rows[j], blank);
    bool headerInk = false;
    // Between the blank rows and the stored rows at least one row must have ink.
    for (size_t j = 8; j < rows.size() - stored.size(); ++j) headerInk = headerInk || rows[j] != blank;
    EXPECT_TRUE(headerInk);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(rows.end() - static_cast<std::ptrdiff_t>(stored.size()), rows.end()),
              stored);
  }
}

// 2-D coding is chosen only when both Offered and Setting are true; fine resolution must then code
// with K = 4.
INSTANTIATE_TEST_SUITE_P(Dis, SendTwoDimTest,
                         ::testing::Values(TTwoDimSendCase{"NotOffered", false, true, false, false},
                                           TTwoDimSendCase{"OfferedSettingOff", true, false, false, false},
                                           TTwoDimSendCase{"OfferedStandard", true, true, false, true},
                                           TTwoDimSendCase{"OfferedFine", true, true, true, true},
                                           TTwoDimSendCase{"NotOfferedSettingOff", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- error correction ----

// A remote offering V.17, fine, error correction (and T.6 when `mmr`).
std::vector<uint8_t> EcmRemoteDis(bool mmr) {
  // The fourth byte carries kEcmBit, and kMmrBit too when mmr.
  return {0x00, 0x6C, 0xF0, static_cast<uint8_t>(kEcmBit | (mmr ? kMmrBit : 0))};
}

// The HDLC frames of one page carrier, numbers of the FCD frames and their
// data appended to `data` in carrier order.
std::vector<int> CarrierFrames(const std::string& carrier, std::map<int, std::string>& data, int& rcps) {
  std::vector<int> numbers;
  rcps = 0;
  THdlcBitReader reader([&](std::span<const uint8_t> f) {
    if (f.size() >= 3 && f[2] == fcRCP) ++rcps;
    if (f.size() < 5 || f[2] != fcFCD) return;
    numbers.push_back(f[3]);
    data[f[3]] = std::string(f.begin() + 4, f.end());
  });
  reader.Put({reinterpret_cast<const uint8_t*>(carrier.data()), carrier.size()});
  EXPECT_EQ(reader.DamagedFrames(), 0);
  return numbers;
}

// from up to to - 1: Range(0, 3) is {0, 1, 2}.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// A page of three blocks (MH, raw stored data): the first block loses
// frames 3 and 200 and gets them again; the second meets a busy receiver
// (RNR, RR); every carrier is whole HDLC frames, the PPS frames name page,
// block and frame count, and the frames put together are the page.
TEST_F(SendEngineTest, EcmPageGoesInBlocksAndOnlyLostFramesAgain) {
  MakeEngine(kClass1);
  engine->DesiredEcm = true;
  engine->DesiredTwoDim = false;
  rig.Modem.RemoteDis = EcmRemoteDis(true);
  // Answers in order: PPR for frames 3 and 200 of block 0, MCF after the repair, RNR to block 1
  // (answered by RR), then MCF to blocks 1 and 2.
  rig.Modem.PostPageAnswers = {"PPR:3,200", "MCF", "RNR", "MCF", "MCF"};
  std::vector<uint8_t> raw(140000);
  // 140000 bytes of filler, so with 48 blank bytes the page needs three blocks.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 7919) >> 3);
  AddFax({TTestPage(false, 0, raw)});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  // Four PPS: block 0, its repair, block 1, block 2; the RR is the engine's answer to RNR.
  EXPECT_EQ(FrameCodes(), (std::vector<uint8_t>{fcTSI, fcDCS, fcPPS, fcPPS, fcPPS, fcRR, fcPPS, fcDCN}));
  EXPECT_EQ(FramesOf(fcDCS).at(0).Info.at(3), kEcmBit) << "ECM, 256-byte frames, no T.6 with 2-D coding off";
  EXPECT_EQ(engine->SessionErrorCorrection, 1);
  const std::string page = BlankLines() + std::string(raw.begin(), raw.end());
  // Blocks hold 65536 bytes: (140048 - 131072 + 255) / 256 = 36 frames in the last block.
  const int lastFrames = static_cast<int>((page.size() - 2 * 65536 + 255) / 256);
  const auto pps = FramesOf(fcPPS);
  // The PPS after the repair names page 0, block 0 and 255 just as the first one did.
  EXPECT_EQ(pps[0].Info, (std::vector<uint8_t>{0x00, 0, 0, 255}));
  EXPECT_EQ(pps[1].Info, (std::vector<uint8_t>{0x00, 0, 0, 255}));
  EXPECT_EQ(pps[2].Info, (std::vector<uint8_t>{0x00, 0, 1, 255}));
  // The last PPS carries EOP, block 2 and 36 - 1 = 35.
  EXPECT_EQ(pps[3].Info, (std::vector<uint8_t>{fcEOP, 0, 2, static_cast<uint8_t>(lastFrames - 1)}));

  ASSERT_EQ(rig.Modem.Pages.size(), 4u) << "three blocks and one repair";
  const std::vector<std::vector<int>> wantFrames = {Range(0, 256), {3, 200}, Range(0, 256), Range(0, lastFrames)};
  std::string joined;
  std::map<int, std::string> block;
  for (size_t c = 0; c < 4; ++c) {
    int rcps = 0;
    // The repair carrier keeps block 0's frames and replaces 3 and 200; their old data is cleared
    // first so only the resent copies count.
    if (c != 1) block.clear();
    if (c == 1) {
      block[3].clear();
      block[200].clear();
    }
    EXPECT_EQ(CarrierFrames(rig.Modem.Pages[c], block, rcps), wantFrames[c]) << "carrier " << c;
    // Each carrier, the repair too, ends with three RCP frames.
    EXPECT_EQ(rcps, 3) << "carrier " << c;
    // Block 0's data is joined after its repair, so it counts once.
    if (c == 0) continue;
    for (const auto& [n, data] : block) joined += data;
  }
  EXPECT_EQ(joined, page);
}

// The bytes done of a page sent in blocks grow with the carrier leaving the
// modem's buffer, never back (frames sent again add nothing), and reach the
// page's length only at its end.
TEST_F(SendEngineTest, EcmBytesDoneFollowTheBlocksOnTheLine) {
  MakeEngine(kClass1);
  engine->DesiredEcm = true;
  engine->DesiredTwoDim = false;
  rig.Modem.RemoteDis = EcmRemoteDis(false);
  // A repair for frame 3 of the first block, then MCF to both blocks of the 100048-byte page.
  rig.Modem.PostPageAnswers = {"PPR:3", "MCF", "MCF"};
  std::vector<uint8_t> raw(100000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 7919) >> 3);
  AddFax({TTestPage(false, 0, raw)});
  ASSERT_EQ(engine->Start(), 0);
  // From the first block's carrier until DCN is to go.
  std::vector<int64_t> done;
  bool sending = false;
  ASSERT_TRUE(rig.RunUntil([&] {
    // sending latches at tf1EcmSend and stays true until tf1SendDCN.
    sending = (sending || engine->State() == tf1EcmSend) && engine->State() != tf1SendDCN;
    if (sending) done.push_back(engine->BytesDone());
    return notifier.Finished;
  }));
  EXPECT_EQ(notifier.FinishCode, 0);
  ASSERT_FALSE(done.empty());
  // Never back: the figures must be non-decreasing.
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  const int64_t length = static_cast<int64_t>(raw.size());
  EXPECT_GT(std::count_if(done.begin(), done.end(), [&](int64_t d) { return d > 0 && d < length / 2; }), 0);
  EXPECT_GT(std::count_if(done.begin(), done.end(), [&](int64_t d) { return d > length / 2 && d < length; }), 0);
  // The last figure recorded equals raw.size(), 100000.
  EXPECT_EQ(done.back(), length);
}

// Four PPRs for one block: CTC names the next lower speed, CTR, and the
// frames go again at that speed; at 2400 there is none lower: EOR, ERR, and
// the fax has failed.
class SendEcmRepairTest : public SendEngineTest {
 protected:
  // Each of the four PPRs asks for frame 1 again, all for the same block.
  void RunWithFourPprs(int bps) {
    MakeEngine(kClass1);
    engine->DesiredEcm = true;
    engine->DesiredBps = bps;
    rig.Modem.RemoteDis = EcmRemoteDis(true);
    rig.Modem.PostPageAnswers = {"PPR:1", "PPR:1", "PPR:1", "PPR:1"};
    AddFax({{false, 20}});
    Run();
  }
};

TEST_F(SendEcmRepairTest, FourPprsAt14400GoOnAt12000AfterCtc) {
  RunWithFourPprs(14400);
  EXPECT_EQ(notifier.FinishCode, 0);
  ASSERT_EQ(FramesOf(fcCTC).size(), 1u);
  // The 0x3C bits of the CTC's second byte must equal row 5's DCS speed bits, the 12000 row.
  EXPECT_EQ(FramesOf(fcCTC)[0].Info.at(1) & 0x3C, SpeedRow(5).DcsBits) << "12000";
  EXPECT_EQ(engine->SessionSpeed, 12000);
  EXPECT_EQ(rig.Modem.Count("AT+FTM=122"), 1) << "the frames again at 12000";
  // One PPS a carrier: the first, one after each of the first three PPRs, one after CTC.
  EXPECT_EQ(FramesOf(fcPPS).size(), 5u);
  EXPECT_TRUE(FramesOf(fcEOR).empty());
}

TEST_F(SendEcmRepairTest, FourPprsAt2400EndTheBlockWithEorAndTheFaxFails) {
  RunWithFourPprs(2400);
  EXPECT_EQ(notifier.FinishCode, ecFaxSessionError);
  EXPECT_TRUE(FramesOf(fcCTC).empty());
  ASSERT_EQ(FramesOf(fcEOR).size(), 1u);
  // EOR carries the post-page code the block would have ended with, EOP.
  EXPECT_EQ(FramesOf(fcEOR)[0].Info, (std::vector<uint8_t>{fcEOP}));
}

// The DCS chooses error correction only with the setting on and the remote
// offering it, and T.6 only then and with 2-D coding on and offered.
struct TEcmChoiceCase {
  const char* Name;
  bool Setting, Offered, Mmr, TwoDim;
  // Fourth byte of the DCS the case expects; 0 means no error correction.
  uint8_t Fourth;  // expected: the DCS's fourth byte
  int Coding;      // expected: 0 MH, 2 MMR (these remotes offer no MR)
};

class SendEcmChoiceTest : public SendEngineTest, public ::testing::WithParamInterface<TEcmChoiceCase> {};

TEST_P(SendEcmChoiceTest, DcsChoosesEcmAndT6OnlyWhenOfferedAndWanted) {
  const TEcmChoiceCase& c = GetParam();
  MakeEngine(kClass1);
  engine->DesiredEcm = c.Setting;
  engine->DesiredTwoDim = c.TwoDim;
  // The DIS without error correction has 0x70 in its third byte and 0 in its fourth.
  rig.Modem.RemoteDis = c.Offered ? EcmRemoteDis(c.Mmr) : std::vector<uint8_t>{0x00, 0x6C, 0x70, 0x00};
  AddFax({{false, 20}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  EXPECT_EQ(FramesOf(fcDCS).at(0).Info.at(3), c.Fourth);
  EXPECT_EQ(engine->SessionTwoDim, c.Coding);
  // PPS appears exactly when error correction was chosen and EOP exactly when it was not.
  EXPECT_EQ(FramesOf(fcPPS).empty(), c.Fourth == 0);
  EXPECT_EQ(FramesOf(fcEOP).empty(), c.Fourth != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dis, SendEcmChoiceTest,
    ::testing::Values(TEcmChoiceCase{"EcmAndT6", true, true, true, true, kEcmBit | kMmrBit, 2},
                      TEcmChoiceCase{"EcmAndT6TwoDimOff", true, true, true, false, kEcmBit, 0},
                      TEcmChoiceCase{"EcmWithoutT6", true, true, false, true, kEcmBit, 0},
                      TEcmChoiceCase{"EcmSettingOff", false, true, true, true, 0, 0},
                      TEcmChoiceCase{"EcmNotOffered", true, false, false, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TCapsCase {
  uint8_t FaxClass;
  bool Fine;
  int Bps;
  bool Ecm;
  std::string Command;
};

class SendCapsTest : public SendEngineTest, public ::testing::WithParamInterface<TCapsCase> {};

TEST_P(SendCapsTest, SendCapabilitiesCommandCarriesThePageAndSpeed) {
  MakeEngine(GetParam().FaxClass);
  engine->DesiredBps = GetParam().Bps;
  engine->DesiredEcm = GetParam().Ecm;
  AddFax({{GetParam().Fine, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  // The capabilities command must match the expected text exactly, once.
  EXPECT_EQ(rig.Modem.Count(GetParam().Command), 1) << GetParam().Command;
}

INSTANTIATE_TEST_SUITE_P(Cases, SendCapsTest,
                         ::testing::Values(TCapsCase{kClass2, true, 9600, false, "AT+FDIS=1,3,0,2,0,0,0,0"},
                                           TCapsCase{kClass2_0, true, 9600, false, "AT+FIS=1,3,0,2,0,0,0,0"},
                                           TCapsCase{kClass2, false, 14400, true, "AT+FDIS=0,5,0,2,0,1,0,0"},
                                           TCapsCase{kClass2, false, 19200, false, "AT+FDIS=0,5,0,2,0,0,0,0"},
                                           TCapsCase{kClass2_0, false, 4800, false, "AT+FIS=0,1,0,2,0,0,0,0"}));

// Class 2 / 2.0: the capabilities ask for the best coding both the setting
// and the modem allow (MMR only with error correction), and the page data
// goes in the coding the modem's session report names.
struct TClass2CodingCase {
  const char* Name;
  uint8_t FaxClass;
  bool TwoDim, Ecm;
  // Range: the modem's answer to the capability query; Command: the capabilities expected; Report:
  // the session parameters the modem reports.
  std::string Range, Command, Report;
  TT4Coding Coding;  // of the page data sent
};

class SendClass2CodingTest : public SendEngineTest, public ::testing::WithParamInterface<TClass2CodingCase> {};

TEST_P(SendClass2CodingTest, DataFormatFollowsSettingModemAndReport) {
  const TClass2CodingCase& c = GetParam();
  MakeEngine(c.FaxClass);
  engine->DesiredTwoDim = c.TwoDim;
  engine->DesiredEcm = c.Ecm;
  rig.Modem.CapsRange2 = c.Range;
  rig.Modem.SessionParams2 = c.Report;
  const auto coded = AddFax({{false, 30}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  EXPECT_EQ(rig.Modem.Count(c.Command), 1) << c.Command;
  ASSERT_EQ(rig.Modem.Pages.size(), 1u);
  std::vector<std::vector<uint8_t>> rows;
  // MH pages decode with DecodedRows; MR and MMR need the 2-D decoder, which must finish with 0.
  if (c.Coding == TT4Coding::Mh) {
    rows = DecodedRows(rig.Modem.Pages[0]);
  } else {
    TCollectSink sink;
    TT4TwoDimDecoder decoder(sink);
    decoder.Reset(c.Coding, kFaxWidthNormal);
    decoder.Feed({reinterpret_cast<const uint8_t*>(rig.Modem.Pages[0].data()), rig.Modem.Pages[0].size()});
    EXPECT_EQ(decoder.Finish(), 0);
    rows = sink.rows;
  }
  auto want = DecodedRows(coded[0]);
  // Whatever the coding, the rows must be the eight blank rows then the stored page.
  want.insert(want.begin(), 8, std::vector<uint8_t>(kFaxWidthNormal / 8, 0));
  EXPECT_EQ(rows, want);
  // SessionTwoDim: 2 for MMR, 1 for MR, 0 for MH.
  EXPECT_EQ(engine->SessionTwoDim, c.Coding == TT4Coding::Mmr ? 2 : c.Coding == TT4Coding::Mr ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendClass2CodingTest,
    ::testing::Values(
        TClass2CodingCase{"Class2MrOffered", kClass2, true, false, "(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)",
                          "AT+FDIS=0,3,0,2,1,0,0,0", "0,5,0,2,1,0,0,0", TT4Coding::Mr},
        TClass2CodingCase{"Class20MmrWithEcm", kClass2_0, true, true, "(0,1),(0-5),(0-2),(0-2),(0-3),(0-1),(0),(0-7)",
                          "AT+FIS=0,3,0,2,3,1,0,0", "0,5,0,2,3,1,0,0", TT4Coding::Mmr},
        TClass2CodingCase{"Class20MrWhenTheRemoteTakesNoMmr", kClass2_0, true, true,
                          "(0,1),(0-5),(0-2),(0-2),(0-3),(0-1),(0),(0-7)", "AT+FIS=0,3,0,2,3,1,0,0",
                          "0,5,0,2,1,1,0,0", TT4Coding::Mr},
        TClass2CodingCase{"Class2ModemMhOnly", kClass2, true, false, "(0,1),(0-5),(0-2),(0-2),(0),(0),(0),(0-7)",
                          "AT+FDIS=0,3,0,2,0,0,0,0", "0,5,0,2,0,0,0,0", TT4Coding::Mh},
        TClass2CodingCase{"Class2SettingOff", kClass2, false, false, "(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)",
                          "AT+FDIS=0,3,0,2,0,0,0,0", "0,5,0,2,0,0,0,0", TT4Coding::Mh}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SendEngineTest, Class2PageOfOtherResolutionEndsWithFet1) {
  MakeEngine(kClass2);
  // A fine page, then two standard ones.
  AddFax({{true, 5}, {false, 5}, {false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  std::vector<std::string> fet;
  for (const auto& c : rig.Modem.Commands)
    if (c.rfind("AT+FET=", 0) == 0 || c.rfind("AT+FDIS=", 0) == 0) fet.push_back(c);
  // The capability query at the start, then the page's parameters.
  EXPECT_EQ(fet, (std::vector<std::string>{"AT+FDIS=?", "AT+FDIS=1,3,0,2,0,0,0,0", "AT+FET=1", "AT+FDIS=0",
                                           "AT+FET=0", "AT+FET=2"}));
  EXPECT_EQ(rig.Modem.Pages.size(), 3u);
  EXPECT_EQ(rig.Modem.Count("AT+FLID=\"12345\""), 1);
}

TEST_F(SendEngineTest, Class20PageEndsMarkMoreAndNewParameters) {
  MakeEngine(kClass2_0);
  AddFax({{true, 5}, {false, 5}, {false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  // One page end per page: ';', ',', '.' for the fine page and the two standard ones.
  EXPECT_EQ(rig.Modem.PageEnds, (std::vector<char>{';', ',', '.'}));
  EXPECT_EQ(rig.Modem.Count("AT+FIS=0"), 1);
  EXPECT_EQ(rig.Modem.Count("AT+FLO=2"), 1);
  EXPECT_EQ(rig.Modem.Count("AT+FNR=1,1,1,0"), 1);
  EXPECT_EQ(rig.Modem.Count("AT+FLI=\"12345\""), 1);
}

TEST_F(SendEngineTest, Class2ThirdBadPageSendsFksAndFails) {
  MakeEngine(kClass2);
  // Three "2" results: the page is sent three times, then AT+FKS ends the session.
  rig.Modem.PageResults = {"2", "2", "2"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(rig.Modem.Pages.size(), 3u);
  EXPECT_NE(rig.Modem.RawFromDte.find("AT+FKS\r"), std::string::npos);
  EXPECT_EQ(notifier.FinishCode, ecFaxSessionError);
}

TEST_F(SendEngineTest, Class2BadPageIsSentAgain) {
  MakeEngine(kClass2);
  // "2" then "1": the page goes again, byte for byte the same, and the fax succeeds.
  rig.Modem.PageResults = {"2", "1"};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(rig.Modem.Pages.size(), 2u);
  EXPECT_EQ(rig.Modem.Pages[0], rig.Modem.Pages[1]);
  EXPECT_EQ(notifier.FinishCode, 0);
}

TEST_F(SendEngineTest, Class20ErrorAfterPageAsksPageStatusAndRetransmits) {
  MakeEngine(kClass2_0);
  // The first page is reported bad and answered with AT+FPS?; the page then goes again.
  rig.Modem.Page20Ok = {false, true};
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(rig.Modem.Count("AT+FPS?"), 1);
  EXPECT_EQ(rig.Modem.Pages.size(), 2u);
  EXPECT_EQ(notifier.FinishCode, 0);
}

struct TDetectCase {
  std::string Reply;
  // Chosen 0: no class is acceptable and Start itself fails.
  uint8_t Chosen;
};

class ClassDetectTest : public SendEngineTest, public ::testing::WithParamInterface<TDetectCase> {};

TEST_P(ClassDetectTest, DetectionTakesTheBestClass) {
  MakeEngine(kClassDetect);
  rig.Modem.ClassesReply = GetParam().Reply;
  AddFax({{false, 5}});
  if (GetParam().Chosen == 0) {
    EXPECT_EQ(engine->Start(), ecFaxBadModemResult);
    EXPECT_EQ(notifier.FinishCode, ecFaxBadModemResult);
    return;
  }
  Run();
  EXPECT_EQ(engine->FaxClass, GetParam().Chosen);
  EXPECT_EQ(notifier.FinishCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassDetectTest,
                         ::testing::Values(TDetectCase{"0,1,2,2.0", kClass2_0}, TDetectCase{"0,1,2", kClass2},
                                           TDetectCase{"0,1", kClass1}, TDetectCase{"0", 0}));

TEST_F(SendEngineTest, FileErrorsEndTheFax) {
  MakeEngine(kClass1);
  // A missing file, then an empty name.
  notifier.Faxes.push_back({"1", folder.Path("missing.ofa"), ""});
  notifier.Faxes.push_back({"2", "", ""});
  Run();
  // Each fax reports its own error; the finish code is the last one and nothing is dialled.
  EXPECT_EQ(notifier.Errors, (std::vector<int>{ecFileNotFound, ecNoFilename}));
  EXPECT_EQ(notifier.FinishCode, ecNoFilename);
  EXPECT_EQ(rig.Modem.Count("ATD"), 0);
}

TEST_F(SendEngineTest, ExitOnErrorEndsBeforeTheNextFax) {
  MakeEngine(kClass1);
  engine->Flags = sfExitOnError;
  notifier.Faxes.push_back({"1", folder.Path("missing.ofa"), ""});
  AddFax({{false, 5}});
  Run();
  EXPECT_EQ(notifier.FinishCode, ecFileNotFound);
  // The test expects one entry still in notifier.Faxes once the error has ended the session.
  EXPECT_EQ(notifier.Faxes.size(), 1u);
}

TEST_F(SendEngineTest, TextCoverGoesFirstWithItsOwnPage) {
  MakeEngine(kClass1);
  const std::string cover = folder.Path("cover.txt");
  FILE* f = fopen(cover.c_str(), "w");
  fputs("Hello\nCover page\n", f);
  fclose(f);
  const auto coded = AddFax({{false, 5}});
  notifier.Faxes.back().Cover = cover;
  // $P and $N in the header; the expected cover data below is compared only at the page's end.
  engine->HeaderLine = "Page $P of $N";
  Run();
  EXPECT_EQ(notifier.FinishCode, 0);
  ASSERT_EQ(rig.Modem.Pages.size(), 2u);
  // The stored fax, re-packed with no minimum, ends the second page.
  EXPECT_TRUE(EndsWith(rig.Modem.Pages[1], Packed(coded[0], 0)));
  // The cover page: the text as the converter's text reader draws it, each
  // line coded on its own, then the end of page.
  TTextReader reader(std::make_unique<TBitmapFontDrawer>(LoadBuiltInFont(TFaxFont::ffStandard, false),
                                                         kFaxWidthNormal, 50),
                     0, 4);
  ASSERT_EQ(reader.Open(cover), 0);
  std::string want;
  TRasterLine raster;
  bool endOfPage = false, more = false;
  uint8_t line[kMaxCodedLineBytes];
  for (;;) {
    // The raster is cleared before each line so no bits carry over.
    raster.Clear(LineBytes(kFaxWidthNormal));
    ASSERT_EQ(reader.ReadLine(raster, endOfPage, more), 0);
    if (endOfPage) break;
    const size_t n = CodeRasterLine(std::span<const uint8_t>(raster.Data, size_t(raster.Length)), {}, line);
    want.append(reinterpret_cast<const char*>(line), n);
  }
  want.append(reinterpret_cast<const char*>(kT4EndOfPage), sizeof kT4EndOfPage);
  EXPECT_TRUE(EndsWith(rig.Modem.Pages[0], want));
  // The cover counts as a page: MPS after it, EOP after the fax's page.
  EXPECT_EQ(FrameCodes(), (std::vector<uint8_t>{fcTSI, fcDCS, fcMPS, fcEOP, fcDCN}));
}

// A font that draws every text line as a solid bar of Height rows.
struct TBarRasteriser : TTextLineRasteriser {
  explicit TBarRasteriser(int height) : Height(height) {}
  int LineHeight() const override { return Height; }
  // Sets the first Height rows to 0xFF, capped at bits.size(); the text is ignored.
  void Render(const std::string&, int width, std::vector<uint8_t>& bits) override {
    const size_t stride = static_cast<size_t>((width + 7) / 8);
    std::fill(bits.begin(), bits.begin() + static_cast<long>(std::min(bits.size(), stride * size_t(Height))), 0xFF);
  }
  int Height;
};

struct TEnhFontCase {
  const char* Name;
  // FinishCode: expected finish of the session.
  int BarRows;  // 0: the rasteriser gives no font
  int FinishCode;
};

class EnhFontTest : public SendEngineTest, public ::testing::WithParamInterface<TEnhFontCase> {};

TEST_P(EnhFontTest, HeaderLineUsesTheEnhancedFontWhenOneIsSupplied) {
  const TEnhFontCase& c = GetParam();
  MakeEngine(kClass1);
  const auto coded = AddFax({{false, 5}});
  engine->HeaderLine = "Page $P";
  std::vector<bool> asked;  // header? for each font asked for
  // Records whether each request was for the header and checks none asks for fine resolution.
  engine->EnhTextRasteriser = [&](bool header, bool fine) -> std::unique_ptr<TTextLineRasteriser> {
    asked.push_back(header);
    EXPECT_FALSE(fine);
    if (c.BarRows == 0) return nullptr;
    return std::make_unique<TBarRasteriser>(c.BarRows);
  };
  Run();
  EXPECT_EQ(notifier.FinishCode, c.FinishCode);
  // The font is asked for once, for the header only.
  EXPECT_EQ(asked, std::vector<bool>{true});
  if (c.FinishCode != 0) return;
  ASSERT_EQ(rig.Modem.Pages.size(), 1u);
  const auto rows = DecodedRows(rig.Modem.Pages[0]);
  // Rows after the eight blank ones and before the stored rows are the header's.
  const size_t headerRows = rows.size() - 8 - DecodedRows(coded[0]).size();
  if (c.BarRows > 0) {
    // The bar, drawn at half width and doubled at normal resolution, is
    // solid black across the page.
    EXPECT_EQ(headerRows, size_t(c.BarRows));
    for (size_t r = 8; r < 8 + headerRows; ++r)
      EXPECT_EQ(rows[r], std::vector<uint8_t>(kFaxWidthNormal / 8, 0xFF)) << r;
  } else {
    EXPECT_EQ(headerRows, size_t(LoadBuiltInFont(TFaxFont::ffStandard, false).LinesPerTextLine()));
  }
}

// A 9-row bar is drawn as 9 black rows; no font falls back to the built-in one; a 400-row bar ends
// the fax with ecEnhFontTooBig.
INSTANTIATE_TEST_SUITE_P(Cases, EnhFontTest,
                         ::testing::Values(TEnhFontCase{"BarFont", 9, 0}, TEnhFontCase{"NoFontGivesBuiltIn", 0, 0},
                                           TEnhFontCase{"FontTooLarge", 400, ecEnhFontTooBig}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TCancelCase {
  uint8_t FaxClass;
  TSendState State;
};

class CancelTest : public SendEngineTest, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelTest, CancelEndsWith6005AndHangsUp) {
  MakeEngine(GetParam().FaxClass);
  // tfRetryWait needs a BUSY and tf1WaitMCF needs an unanswered post-page frame, or the engine
  // would not reach those states.
  if (GetParam().State == tfRetryWait) rig.Modem.DialReplies = {"BUSY"};
  if (GetParam().State == tf1WaitMCF) rig.Modem.PostPageAnswers = {"NONE"};
  AddFax({{false, 1500}});  // more than one pass of page data
  ASSERT_EQ(engine->Start(), 0);
  ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == GetParam().State || notifier.Finished; }));
  ASSERT_FALSE(notifier.Finished);
  // The search for ATH0 starts from here, so only a hang-up sent after the cancel counts.
  const size_t before = rig.Modem.RawFromDte.size();
  engine->HandleMessage(kFaxCancelMsg, 0, 0);
  // The cancel must finish within 1000 steps.
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }, 1000));
  Drain();
  EXPECT_EQ(notifier.FinishCode, ecCancelRequested);
  EXPECT_EQ(engine->ProgressCode, pcUserAbort);
  EXPECT_NE(rig.Modem.RawFromDte.find("ATH0\r", before), std::string::npos);
  EXPECT_EQ(notifier.Logs.back(), LogTransmitFail);
}

// Cancel is checked in each state listed, for Class 1, 2 and 2.0.
INSTANTIATE_TEST_SUITE_P(Cases, CancelTest,
                         ::testing::Values(TCancelCase{kClass1, tf1Init1}, TCancelCase{kClass1, tfRetryWait},
                                           TCancelCase{kClass1, tf1Connect}, TCancelCase{kClass1, tf1WaitCFR},
                                           TCancelCase{kClass1, tfSendPage}, TCancelCase{kClass1, tf1WaitMCF},
                                           TCancelCase{kClass2, tf2GetParams}, TCancelCase{kClass2, tfSendPage},
                                           TCancelCase{kClass2, tf2WaitFET},
                                           TCancelCase{kClass2_0, tf20ChckPg}));

}  // namespace
}  // namespace orv::test
