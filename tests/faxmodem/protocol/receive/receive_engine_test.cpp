// The receive engine against a scripted Class 1 sender (byte-exact training
// and page data) on a TDispatcher pumped by the test with a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "../../../faximage/fax_test_util.h"
#include "base/byte_order.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_2d_coder.h"
#include "faximage/t4_decoder.h"
#include "base/error_codes.h"
#include "faxmodem/protocol/receive_engine.h"
#include "receive_rig.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class ReceiveEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
    folder = fs::temp_directory_path() / ("orv-rx-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    notifier.Folder = folder.string();
    engine = std::make_unique<TFaxReceiveEngine>(*rig.Dispatcher, notifier);
    engine->FaxClass = kClass1;
    engine->StationId = "RECEIVER";
    engine->Idle = [this] { rig.Step(); };
    engine->TraceState = [this](const std::string& s) { trace.push_back(s); };
  }
  void TearDown() override {
    engine.reset();
    fs::remove_all(folder);
  }
  void StartWaiting() {
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == rfWaiting; }, 2000));
  }
  // Rings until the engine answers, then runs the call until it is back
  // waiting (or finished).
  void Call(int rings = 1) {
    for (int i = 0; i < rings; ++i) rig.Feed("\r\nRING\r\n");
    ASSERT_TRUE(rig.RunUntil([&] { return engine->State() != rfWaiting; }, 500));
    ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == rfWaiting || notifier.Finished; }))
        << "stuck in " << ReceiveStateName(engine->State());
  }
  static std::string PageData(int n, size_t size) {
    std::string data;
    for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>((i * 7 + static_cast<size_t>(n)) & 0xFF));
    return data;
  }
  // Training data of `size` bytes with `nonZero` of them not zero.
  static std::string Training(size_t size, size_t nonZero) {
    std::string t(size, '\0');
    for (size_t i = 0; i < nonZero; ++i) t[i * size / nonZero] = 0x55;
    return t;
  }
  // Empty when the file's pages are `want`, else what differs (sizes only).
  std::string CompareFile(const std::string& path, const std::vector<std::string>& want) {
    const auto got = FilePages(path);
    if (got.size() != want.size())
      return std::to_string(got.size()) + " pages, expected " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i])
        return "page " + std::to_string(i + 1) + ": " + std::to_string(got[i].size()) + " bytes, expected " +
               std::to_string(want[i].size()) + (got[i].size() == want[i].size() ? " (contents differ)" : "");
    return {};
  }
  std::vector<std::string> FilePages(const std::string& path) {
    std::vector<std::string> pages;
    TOfaReader reader;
    EXPECT_EQ(reader.Open(path), 0) << path;
    for (int n = 1; n <= reader.Header().pageCount; ++n) {
      std::vector<uint8_t> data;
      EXPECT_EQ(reader.ReadPageCodedData(n, data), 0);
      pages.emplace_back(data.begin(), data.end());
    }
    return pages;
  }
  int Count(uint8_t fcf) const {
    int n = 0;
    for (uint8_t f : rig.Sender.FrameCodes()) n += FcfIs(f, fcf);
    return n;
  }
  bool Sent(const std::string& command) const {
    const auto& c = rig.Sender.Commands;
    return std::find(c.begin(), c.end(), command) != c.end();
  }

  fs::path folder;
  TScriptRig rig;
  TReceiveNotifier notifier;
  std::unique_ptr<TFaxReceiveEngine> engine;
  std::vector<std::string> trace;
};

TEST_F(ReceiveEngineTest, OnePageFaxIsWrittenDleDecodedWithTheRemoteIdAndTheEngineWaitsAgain) {
  std::string page = PageData(1, 3000);
  page += std::string("\x10\x10\x10", 3);  // DLE bytes in the data arrive doubled and are written once
  rig.Sender.Pages = {{page, fcEOP}};
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty()) << notifier.Errors.front();
  EXPECT_EQ(rig.Sender.FrameCodes(), (std::vector<uint8_t>{fcCSI, fcDIS, fcCFR, fcMCF}));
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(CompareFile(notifier.Names[0], {page}), "");
  TOfaReader reader;
  ASSERT_EQ(reader.Open(notifier.Names[0]), 0);
  EXPECT_EQ(reader.Header().stationId, "SENDER 42");
  EXPECT_EQ(engine->RemoteStationId, "SENDER 42");
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
  EXPECT_EQ(engine->State(), rfWaiting);
  EXPECT_FALSE(notifier.Finished);
  EXPECT_EQ(notifier.AcceptQueries, 1);
  // Status notifications ran for the call only (ConstantStatus off).
  EXPECT_EQ(notifier.StatusFirst, 1);
  EXPECT_EQ(notifier.StatusLast, 1);
}

// The sender did not hear our MCF to its EOP and sends EOP again: it gets
// MCF once more (instead of a hang-up that would make it report the fax as
// failed), and the fax is stored once.
TEST_F(ReceiveEngineTest, ARepeatedEopIsConfirmedAgainAndTheFaxStoredOnce) {
  const std::string page = PageData(1, 800);
  rig.Sender.Pages = {{page, fcEOP}};
  rig.Sender.RepeatLastEop = true;
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty()) << notifier.Errors.front();
  EXPECT_EQ(rig.Sender.FrameCodes(), (std::vector<uint8_t>{fcCSI, fcDIS, fcCFR, fcMCF, fcMCF}));
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(CompareFile(notifier.Names[0], {page}), "");
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
  EXPECT_EQ(engine->State(), rfWaiting);
}

TEST_F(ReceiveEngineTest, AnswersOnTheRingAnswerOnRingNames) {
  engine->AnswerOnRing = 2;
  rig.Sender.Pages = {{PageData(1, 500), fcEOP}};
  StartWaiting();
  rig.Feed("\r\nRING\r\n");
  rig.RunUntil([] { return false; }, 300);
  EXPECT_EQ(engine->RingCount(), 1);
  EXPECT_EQ(engine->State(), rfWaiting);
  EXPECT_FALSE(Sent("ATA"));
  Call(1);
  EXPECT_TRUE(Sent("ATA"));
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), 1);
}

TEST_F(ReceiveEngineTest, TrainingWithFivePercentNonZeroBytesIsAccepted) {
  rig.Sender.Trainings = {Training(1800, 90), Training(1800, 0)};
  rig.Sender.Pages = {{PageData(2, 800), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(Count(fcFTT), 0);
  EXPECT_EQ(rig.Sender.DcsSpeeds, std::vector<int>{4});
  EXPECT_EQ(Count(fcCFR), 1);
  EXPECT_EQ(engine->TrainingNonZero() * 100 / engine->TrainingBytes(), 5);
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), 1);
}

TEST_F(ReceiveEngineTest, TrainingWithTwentyPercentNonZeroBytesIsAnsweredWithFttAndRetrainedLower) {
  rig.Sender.Trainings = {Training(1800, 360), Training(1800, 0)};
  rig.Sender.Pages = {{PageData(2, 800), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(Count(fcFTT), 1);
  EXPECT_EQ(rig.Sender.DcsSpeeds, (std::vector<int>{4, 3}));
  EXPECT_TRUE(Sent("AT+FRM=96"));
  EXPECT_TRUE(Sent("AT+FRM=72"));
  EXPECT_EQ(Count(fcCFR), 1);
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), 1);
  EXPECT_TRUE(notifier.Errors.empty());
}

TEST_F(ReceiveEngineTest, BadTrainingAtTheLowestSpeedFailsToTrainAndLeavesNoPagesBehind) {
  rig.Sender.SpeedIndex = 1;
  rig.Sender.Trainings = {Training(1800, 900)};
  rig.Sender.Pages = {{PageData(3, 500), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(notifier.Errors, std::vector<int>{ecFaxTrainError});
  EXPECT_EQ(Count(fcFTT), 0);
  EXPECT_TRUE(notifier.Names.empty());
  EXPECT_EQ(engine->State(), rfWaiting);
}

TEST_F(ReceiveEngineTest, MpsAndEomPagesAllGoIntoTheSameFileAfterRenegotiation) {
  rig.Sender.Pages = {{PageData(1, 700), fcMPS}, {PageData(2, 900), fcEOM}, {PageData(3, 400), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty());
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(CompareFile(notifier.Names[0], {PageData(1, 700), PageData(2, 900), PageData(3, 400)}), "");
  // After EOM: MCF, then CSI and DIS again.
  EXPECT_EQ(rig.Sender.FrameCodes(), (std::vector<uint8_t>{fcCSI, fcDIS, fcCFR, fcMCF, fcMCF, fcCSI, fcDIS,
                                                             fcCFR, fcMCF}));
  // Between that MCF and CSI the receiver waits for half a second of silence
  // (a sender may wait for a silent line before it listens for DIS).
  const auto& commands = rig.Sender.Commands;
  const auto silence = std::find(commands.begin(), commands.end(), "AT+FRS=50");
  ASSERT_NE(silence, commands.end());
  ASSERT_NE(silence + 1, commands.end());
  EXPECT_EQ(*(silence + 1), "AT+FTH=3");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+FRS=50"), 1);
  const size_t mcfToEom = 4, csiAfterEom = 5;
  EXPECT_LT(rig.Sender.FrameMs[mcfToEom], rig.Sender.CommandMs[silence - commands.begin()]);
  EXPECT_GT(rig.Sender.FrameMs[csiAfterEom], rig.Sender.CommandMs[silence - commands.begin()]);
  EXPECT_EQ(notifier.AcceptQueries, 1);
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
}

// The sender's page carrier starts 75 ms after CFR or the MCF to MPS: the
// receiver asks for it at once, without the usual command pause.
TEST_F(ReceiveEngineTest, PageReceptionIsAskedForAtOnceAfterCfrAndAfterMcfToMps) {
  rig.Sender.Pages = {{PageData(1, 700), fcMPS}, {PageData(2, 900), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), 1);
  const auto frames = rig.Sender.FrameCodes();
  const auto& commands = rig.Sender.Commands;
  int checked = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (!FcfIs(frames[f], fcCFR) && !(FcfIs(frames[f], fcMCF) && checked == 1)) continue;
    size_t c = 0;
    while (c < commands.size() && (rig.Sender.CommandMs[c] < rig.Sender.FrameMs[f] ||
                                   commands[c].rfind("AT+FRM=", 0) != 0))
      ++c;
    ASSERT_LT(c, commands.size()) << "no AT+FRM after frame " << f;
    EXPECT_LT(rig.Sender.CommandMs[c] - rig.Sender.FrameMs[f], kCommandPauseMs) << "after frame " << f;
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(ReceiveEngineTest, AMissedPageIsAnsweredWithRtnAndArrivesWhenSentAgain) {
  rig.Sender.Pages = {{PageData(1, 700), fcMPS}, {PageData(2, 900), fcEOP}};
  rig.Sender.MissPageOnce = 1;
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty());
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(CompareFile(notifier.Names[0], {PageData(1, 700), PageData(2, 900)}), "");
  EXPECT_EQ(rig.Sender.FrameCodes(),
            (std::vector<uint8_t>{fcCSI, fcDIS, fcCFR, fcMCF, fcRTN, fcCFR, fcMCF}));
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
}

TEST_F(ReceiveEngineTest, ARejectedCallLeavesNoFileLogsASkipAndWaitsAgain) {
  notifier.AcceptCalls = false;
  rig.Sender.Pages = {{PageData(1, 700), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(notifier.Errors, std::vector<int>{ecFileRejected});
  EXPECT_EQ(notifier.Logs, std::vector<TFaxLogCode>{LogReceiveSkip});
  EXPECT_TRUE(notifier.Names.empty());
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(engine->State(), rfWaiting);
}

TEST_F(ReceiveEngineTest, ACallThatGoesSilentAfterDisRepeatsDisThreeTimesThenTimesOut) {
  rig.Sender.SilentAfterDis = true;
  StartWaiting();
  Call();
  EXPECT_EQ(notifier.Errors, std::vector<int>{ecTimeout});
  EXPECT_EQ(Count(fcDIS), 4);  // the first and three repeats
  EXPECT_TRUE(notifier.Names.empty());
  EXPECT_EQ(engine->State(), rfWaiting);
}

TEST_F(ReceiveEngineTest, WithExitOnErrorAFailedCallEndsTheSession) {
  engine->Flags = sfExitOnError;
  rig.Sender.SilentAfterDis = true;
  StartWaiting();
  rig.Feed("\r\nRING\r\n");
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }));
  EXPECT_EQ(notifier.FinishCode, ecTimeout);
  EXPECT_EQ(engine->State(), rfDone);
}

TEST_F(ReceiveEngineTest, ACorruptFrameIsAskedForAgain) {
  rig.Sender.CorruptFirstDcs = true;
  rig.Sender.Pages = {{PageData(1, 700), fcEOP}};
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty());
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), 1);
  EXPECT_EQ(CompareFile(notifier.Names.at(0), {PageData(1, 700)}), "");
}

TEST_F(ReceiveEngineTest, OneFaxFinishesAfterTheFirstFax) {
  engine->OneFax = true;
  rig.Sender.Pages = {{PageData(1, 700), fcEOP}};
  StartWaiting();
  rig.Feed("\r\nRING\r\n");
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }));
  EXPECT_EQ(notifier.FinishCode, 0);
  EXPECT_EQ(engine->State(), rfDone);
  EXPECT_FALSE(engine->Active());
}

TEST_F(ReceiveEngineTest, CallsThatAreNotFaxEndWithTheirErrorAndTheReceiverWaitsAgain) {
  struct TCase {
    const char* line;
    int error;
  };
  StartWaiting();
  for (const TCase& c : {TCase{"CONNECT 2400", ecFaxDataCall}, TCase{"VOICE", ecFaxVoiceCall}}) {
    notifier.Errors.clear();
    rig.Feed(std::string("\r\n") + c.line + "\r\n");
    ASSERT_TRUE(rig.RunUntil([&] { return !notifier.Errors.empty(); }, 500));
    ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == rfWaiting; }, 2000));
    EXPECT_EQ(notifier.Errors, std::vector<int>{c.error});
  }
  rig.Feed("\r\nNO CARRIER\r\n");
  rig.RunUntil([] { return false; }, 20);
  EXPECT_EQ(engine->ProgressCode, pcNoConnect);
}

TEST_F(ReceiveEngineTest, CancelWhileWaitingEndsTheSession) {
  StartWaiting();
  engine->HandleMessage(kFaxCancelMsg, 0, 0);
  EXPECT_TRUE(notifier.Finished);
  EXPECT_EQ(notifier.FinishCode, ecCancelRequested);
  EXPECT_EQ(engine->ProgressCode, pcUserAbort);
  EXPECT_EQ(engine->State(), rfDone);
}

// A notifier whose log handler cancels from the thread that runs the
// program's events, as an OnFaxLog handler calling AbortFax does, while the
// engine waits for it.
struct TCancellingNotifier : TReceiveNotifier {
  TFaxReceiveEngine* Engine = nullptr;
  void Log(TFaxLogCode code) override {
    TReceiveNotifier::Log(code);
    if (code == LogReceiveStart) std::thread([this] { Engine->HandleMessage(kFaxCancelMsg, 0, 0); }).join();
  }
};

TEST_F(ReceiveEngineTest, ACancelFromAnEventHandlerEndsTheCallAndLeavesAConsistentFile) {
  TCancellingNotifier cancelling;
  cancelling.Folder = folder.string();
  engine = std::make_unique<TFaxReceiveEngine>(*rig.Dispatcher, cancelling);
  cancelling.Engine = engine.get();
  engine->FaxClass = kClass1;
  engine->Idle = [this] { rig.Step(); };
  rig.Sender.Pages = {{PageData(1, 700), fcEOP}};
  StartWaiting();
  rig.Feed("\r\nRING\r\n");
  ASSERT_TRUE(rig.RunUntil([&] { return cancelling.Finished; }, 5000));
  EXPECT_EQ(cancelling.FinishCode, ecCancelRequested);
  EXPECT_EQ(cancelling.CountLogs(LogReceiveFail), 1);
  EXPECT_EQ(CompareFile(cancelling.Names.at(0), {}), "");
}

TEST_F(ReceiveEngineTest, ConstantStatusStartsWhenWaitingAndLastsAcrossCalls) {
  engine->ConstantStatus = true;
  rig.Sender.Pages = {{PageData(1, 300), fcEOP}};
  StartWaiting();
  EXPECT_EQ(notifier.StatusFirst, 1);
  Call();
  EXPECT_EQ(notifier.StatusFirst, 1);
  EXPECT_EQ(notifier.StatusLast, 0);
}

TEST_F(ReceiveEngineTest, TheDeviceVanishingMidPageEndsTheSessionWithAConsistentFile) {
  rig.Sender.Pages = {{PageData(1, 700), fcMPS}, {PageData(2, 60000), fcEOP}};
  StartWaiting();
  rig.Feed("\r\nRING\r\n");
  ASSERT_TRUE(rig.RunUntil([&] { return engine->State() == rfGtPgDta && engine->PageNumber() == 2 &&
                                        engine->BytesDone() > 0; }));
  rig.Device->Unplug();
  ASSERT_TRUE(rig.RunUntil([&] { return notifier.Finished; }, 5000));
  EXPECT_EQ(notifier.FinishCode, ecDeviceGone);
  EXPECT_EQ(notifier.CountLogs(LogReceiveFail), 1);
  // The file holds the first page only, and says so.
  EXPECT_EQ(CompareFile(notifier.Names.at(0), {PageData(1, 700)}), "");
}

// A page of `count` rows 1728 pixels wide: a black bar that moves right by
// a few pixels a row, and a short run of pixels every tenth row.
std::vector<std::vector<uint8_t>> TestRows(int count) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < count; ++y) {
    std::vector<uint8_t> row(kFaxWidthNormal / 8, 0);
    for (int x = 100 + y * 3; x < 400 + y * 5 && x < kFaxWidthNormal; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    if (y % 10 == 0) row[200] = 0x5A;
    rows.push_back(row);
  }
  return rows;
}

std::string MrPage(const std::vector<std::vector<uint8_t>>& rows, int k) {
  TT4TwoDimCoder coder(TT4Coding::Mr, kFaxWidthNormal, k);
  std::string out;
  for (const auto& row : rows) coder.PutRow(row, out);
  coder.Finish(out);
  return out;
}

std::vector<std::vector<uint8_t>> MhRows(const std::string& data) { return DecodeFast(AsBytes(data)).rows; }

// The DIS offers 2-D coding when the setting is on; a DCS choosing it has the
// MR page data stored as MH lines (the same rows), a DCS without it has the
// page stored as it came.
struct TTwoDimCase {
  const char* Name;
  bool Setting, SenderTwoDim, Fine;
};

class ReceiveTwoDimTest : public ReceiveEngineTest, public ::testing::WithParamInterface<TTwoDimCase> {};

TEST_P(ReceiveTwoDimTest, OfferFollowsTheSettingAndMrPagesAreStoredAsMh) {
  const TTwoDimCase& c = GetParam();
  const auto rows = TestRows(60);
  rig.Sender.TwoDim = c.SenderTwoDim;
  rig.Sender.Fine = c.Fine;
  const std::string sent = c.SenderTwoDim ? MrPage(rows, T4MrK(c.Fine)) : PageData(1, 900);
  rig.Sender.Pages = {{sent, fcEOP}};
  engine->DesiredTwoDim = c.Setting;
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty());
  ASSERT_GE(rig.Sender.DisInfo.size(), 2u);
  EXPECT_EQ((rig.Sender.DisInfo[1] & 0x80) != 0, c.Setting);
  EXPECT_EQ(engine->SessionTwoDim, c.SenderTwoDim ? 1 : 0);
  EXPECT_EQ(engine->LastPageCodingError(), 0);
  ASSERT_EQ(notifier.Names.size(), 1u);
  const auto pages = FilePages(notifier.Names[0]);
  ASSERT_EQ(pages.size(), 1u);
  if (c.SenderTwoDim)
    EXPECT_EQ(MhRows(pages[0]), rows);
  else
    EXPECT_EQ(pages[0], sent);
}

INSTANTIATE_TEST_SUITE_P(Dcs, ReceiveTwoDimTest,
                         ::testing::Values(TTwoDimCase{"OfferedSenderOneDim", true, false, false},
                                           TTwoDimCase{"OfferedSenderTwoDimStandard", true, true, false},
                                           TTwoDimCase{"OfferedSenderTwoDimFine", true, true, true},
                                           TTwoDimCase{"NotOffered", false, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// MR data damaged after its 30th line: the 30 lines before it are stored,
// the page ends there (as MH, with its end-of-page record) and the error is
// kept.
TEST_F(ReceiveEngineTest, DamagedMrDataKeepsTheLinesBeforeTheDamage) {
  const auto rows = TestRows(60);
  TT4TwoDimCoder coder(TT4Coding::Mr, kFaxWidthNormal, 2);
  std::string sent;
  for (int y = 0; y < 30; ++y) coder.PutRow(rows[static_cast<size_t>(y)], sent);
  // After the 30th line, fewer than eight fill bits and then 1 bits where
  // an EOL must come: no code.
  coder.PadToByte(sent);
  sent += std::string("\xFF\xFF\x00\x00", 4);
  rig.Sender.TwoDim = true;
  rig.Sender.Pages = {{sent, fcEOP}};
  StartWaiting();
  Call();
  EXPECT_EQ(engine->SessionTwoDim, 1);
  EXPECT_NE(engine->LastPageCodingError(), 0);
  ASSERT_EQ(notifier.Names.size(), 1u);
  const auto pages = FilePages(notifier.Names[0]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(MhRows(pages[0]), std::vector<std::vector<uint8_t>>(rows.begin(), rows.begin() + 30));
}

// Error correction mode: the DIS offers it (with T.6) when the setting is on;
// MH pages come in blocks of numbered frames. Frames missing from a block's
// carrier are asked for with a PPR naming exactly them (the sender's PPS
// after the frames sent again counts only those), and a PPS repeated after
// its MCF (the MCF lost) is confirmed again without its data being stored
// twice. The pages are stored as they were sent.
struct TEcmCase {
  const char* Name;
  std::vector<size_t> PageBytes;  // the last page EOP, the others MPS
  std::vector<int> LoseOnce;      // frames missing from the first carrier
  bool RepeatPps;
  std::vector<uint8_t> Frames;    // the engine's frames
  std::vector<std::vector<int>> Pprs;
};

class ReceiveEcmTest : public ReceiveEngineTest, public ::testing::WithParamInterface<TEcmCase> {};

TEST_P(ReceiveEcmTest, MissingFramesAreAskedForAndEachBlockIsStoredOnce) {
  const TEcmCase& c = GetParam();
  std::vector<std::string> sent;
  for (size_t i = 0; i < c.PageBytes.size(); ++i) {
    sent.push_back(PageData(static_cast<int>(i) + 1, c.PageBytes[i]));
    rig.Sender.Pages.push_back({sent.back(), i + 1 == c.PageBytes.size() ? fcEOP : fcMPS});
  }
  rig.Sender.Ecm = true;
  rig.Sender.EcmLoseOnce = c.LoseOnce;
  rig.Sender.EcmRepeatPps = c.RepeatPps;
  engine->DesiredEcm = true;
  StartWaiting();
  Call();
  EXPECT_TRUE(notifier.Errors.empty()) << notifier.Errors.front();
  ASSERT_GE(rig.Sender.DisInfo.size(), 4u);
  EXPECT_EQ(rig.Sender.DisInfo[3] & (kEcmBit | kMmrBit), kEcmBit | kMmrBit);
  EXPECT_EQ(engine->SessionErrorCorrection, 1);
  EXPECT_EQ(rig.Sender.FrameCodes(), c.Frames);
  EXPECT_EQ(rig.Sender.PprFrames, c.Pprs);
  EXPECT_EQ(engine->EcmPprsSent(), static_cast<int>(c.Pprs.size()));
  EXPECT_EQ(notifier.Logs, (std::vector<TFaxLogCode>{LogReceiveStart, LogReceiveOk}));
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(CompareFile(notifier.Names[0], sent), "");
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReceiveEcmTest,
    ::testing::Values(
        // Two blocks (256 frames and 18): three frames of the first lost.
        TEcmCase{"LostFramesAskedForAgain", {70000}, {1, 7, 200}, false,
                 {fcCSI, fcDIS, fcCFR, fcPPR, fcMCF, fcMCF}, {{1, 7, 200}}},
        TEcmCase{"RepeatedPpsConfirmedAgain", {3000, 2000}, {}, true,
                 {fcCSI, fcDIS, fcCFR, fcMCF, fcMCF, fcMCF}, {}},
        TEcmCase{"LostFrameAndRepeatedPps", {3000, 600}, {0}, true,
                 {fcCSI, fcDIS, fcCFR, fcPPR, fcMCF, fcMCF, fcMCF}, {{0}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TrainingCheck, NonZeroShareBelowTenPercentIsGood) {
  EXPECT_TRUE(TrainingIsGood(1000, 0));
  EXPECT_TRUE(TrainingIsGood(1000, 99));
  EXPECT_FALSE(TrainingIsGood(1000, 100));
  EXPECT_FALSE(TrainingIsGood(0, 0));
}

}  // namespace
}  // namespace orv::test
