// The receiver component and its engine against the emulated fax modem with
// the emulator's remote fax machine calling: Class 1, 2 and 2.0, faxes of 1
// and 3 pages in standard, fine and mixed resolution arrive pixel-identical;
// faults end the call with an error, leave no half-written fax and the
// receiver waits for the next call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "emu_pages.h"
#include "faximage/ofa_file.h"
#include "base/error_codes.h"
#include "faxmodem/protocol/receive_engine.h"
#include "faxmodem/protocol/send_engine.h"
#include "receive_rig.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using emu::test::ComparePages;
using emu::test::MakePage;
using emu::test::ReadOfaPages;

// One receive case: the class the engine runs in, one resolution flag per page of the remote's
// fax, and the top speed the remote machine may use; Start passes it as the remote's maxBps, while
// the engine always asks for 14400.
struct TEmuCase {
  const char* name;
  uint8_t faxClass;
  std::vector<bool> fine;  // one entry a page
  int bps;
};

// Start must run before CallWith, because it builds the rig and the engine that the other helpers
// use. The notifier and the trace live as long as the test and collect results across every call
// made in it.
class EmuReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders of concurrent runs and of different
    // cases apart.
    folder = fs::temp_directory_path() / ("orv-emurx-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Anything an earlier run left under the same name is removed, so the checks on the "in"
    // folder see only this test's files.
    fs::remove_all(folder);
    fs::create_directories(folder / "in");
    notifier.Folder = (folder / "in").string();
  }
  void TearDown() override {
    if (HasFailure() && rig) {
      std::string said;
      // The last 600 characters the engine wrote to the modem are kept on one line. Printable
      // ASCII stays as it is, CR becomes '|' and any other byte becomes '.'; for example
      // "AT+FCLASS=1\r" shows as "AT+FCLASS=1|".
      for (char c : rig->FromDte.substr(rig->FromDte.size() > 600 ? rig->FromDte.size() - 600 : 0))
        said += (c >= 0x20 && c < 0x7F) ? c : (c == '\r' ? '|' : '.');
      std::string states;
      for (size_t i = trace.size() > 40 ? trace.size() - 40 : 0; i < trace.size(); ++i) states += trace[i] + "\n";
      std::string errors;
      for (int e : notifier.Errors) errors += std::to_string(e) + " ";
      ADD_FAILURE() << "errors: " << errors << "\nstates:\n" << states << "engine wrote (end): " << said << "\nemulator:\n"
                    << rig->EmuLog.substr(rig->EmuLog.size() > 3000 ? rig->EmuLog.size() - 3000 : 0);
    }
    // The engine was built on the rig's dispatcher, so it is released before the rig.
    engine.reset();
    rig.reset();
    fs::remove_all(folder);
  }
  // The remote machine's fax of `fine.size()` pages; the pages in `pages`.
  std::string MakeFax(const std::vector<bool>& fine, std::vector<TRasterBitmap>& pages) {
    // Pages are numbered from 1. A fine page is made with 220 as MakePage's second argument and a
    // standard page with 110.
    for (size_t i = 0; i < fine.size(); ++i) pages.push_back(MakePage(static_cast<int>(i) + 1, fine[i] ? 220 : 110));
    // Each call of MakeFax raises the counter, giving send1.ofa, send2.ofa and so on, so two faxes
    // made in one test do not overwrite each other.
    const std::string path = (folder / ("send" + std::to_string(++faxes) + ".ofa")).string();
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // that returns void.
    EXPECT_TRUE(WriteTestFax(path, pages, fine));
    return path;
  }
  void Start(uint8_t faxClass, emu::TFaults faults = {}, int bps = 14400) {
    emu::TRemoteConfig remote;
    remote.stationId = "+1 555 0100";
    remote.maxBps = bps;
    remote.writePbm = false;
    rig = std::make_unique<TEmuReceiveRig>(faults, remote);
    engine = std::make_unique<TFaxReceiveEngine>(*rig->Dispatcher, notifier);
    engine->FaxClass = faxClass;
    engine->DesiredBps = 14400;
    engine->StationId = "ORVELLE";
    engine->Idle = [this] { rig->Step(); };
    engine->TraceState = [this](const std::string& t) { trace.push_back(t); };
    // A failed ASSERT here returns from Start only, not from the calling test.
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(rig->RunUntil([&] { return engine->State() == rfWaiting; }, 3000));
  }
  // The remote calls with `file`; runs until the call has ended on both sides.
  void CallWith(const std::string& file) {
    // The remote's call count is taken before dialling. When calls are made in a row, the end
    // check then waits for this call's own record and not an earlier one.
    const size_t calls = rig->Remote->Calls().size();
    ASSERT_EQ(rig->Remote->CallWith(file), "");
    // Leaving rfWaiting shows the engine took the call; the limit for this is 20000.
    ASSERT_TRUE(rig->RunUntil([&] { return engine->State() != rfWaiting; }, 20000));
    ASSERT_TRUE(rig->RunUntil([&] {
      // A one-fax engine ends with its notifier Finished, and a continuous one goes back to
      // rfWaiting. In both cases the remote must have recorded one more call.
      return (engine->State() == rfWaiting || notifier.Finished) && rig->Remote->Calls().size() > calls;
    })) << "stuck in " << ReceiveStateName(engine->State());
  }
  // Every file in the folder is a whole OFA file: its pages decode and the
  // header counts them all.
  void ExpectOnlyWholeFiles() {
    // The expected file size is the file header plus, for each page, a page header and its image
    // length. For example, two pages of 1000 and 1200 bytes give kOfaFileHeaderSize + 2 *
    // kOfaPageHeaderSize + 2200.
    for (const auto& entry : fs::directory_iterator(folder / "in")) {
      TOfaReader reader;
      ASSERT_EQ(reader.Open(entry.path().string()), 0) << entry.path();
      const auto pages = ReadOfaPages(entry.path().string());
      EXPECT_EQ(static_cast<int>(pages.size()), reader.Header().pageCount) << entry.path();
      // Nothing after the last counted page.
      uint64_t end = kOfaFileHeaderSize;
      for (int n = 1; n <= reader.Header().pageCount; ++n) {
        TOfaPageHeader h;
        ASSERT_EQ(reader.LocatePage(n, &h), 0);
        end += kOfaPageHeaderSize + h.imageLength;
      }
      EXPECT_EQ(fs::file_size(entry.path()), end) << entry.path();
    }
  }

  fs::path folder;
  TReceiveNotifier notifier;
  std::unique_ptr<TEmuReceiveRig> rig;
  std::unique_ptr<TFaxReceiveEngine> engine;
  int faxes = 0;
  std::vector<std::string> trace;
};

class EmuReceiveCaseTest : public EmuReceiveTest, public ::testing::WithParamInterface<TEmuCase> {};

TEST_P(EmuReceiveCaseTest, FaxArrivesPixelIdentical) {
  const TEmuCase& c = GetParam();
  std::vector<TRasterBitmap> pages;
  const std::string file = MakeFax(c.fine, pages);
  Start(c.faxClass, {}, c.bps);
  CallWith(file);
  // gtest evaluates the message only when the check fails, so front() is reached only when Errors
  // is not empty.
  EXPECT_TRUE(notifier.Errors.empty()) << notifier.Errors.front();
  EXPECT_EQ(rig->Remote->Calls().back().code, 0);
  EXPECT_EQ(engine->RemoteStationId, "+1 555 0100");
  // Class 2/2.0 start a new file where the remote sends EOM ("+FET: 1"), so
  // a mixed fax arrives as one file per run of pages of one resolution.
  std::vector<TRasterBitmap> got;
  // The received files are joined in the order they were reported, so the pages can be compared
  // with the sent fax as one sequence.
  for (const auto& name : notifier.Names) {
    const auto part = ReadOfaPages(name);
    got.insert(got.end(), part.begin(), part.end());
    TOfaReader reader;
    ASSERT_EQ(reader.Open(name), 0);
    EXPECT_EQ(reader.Header().stationId, "+1 555 0100");
  }
  EXPECT_EQ(ComparePages(got, pages), "");
  size_t runs = 1;
  // A run is counted at each change of resolution. For example, {false, true, true} gives 1 + 1 +
  // 0 = 2 files in Class 2 or 2.0, while Class 1 always gives one file.
  for (size_t i = 1; i < c.fine.size(); ++i) runs += c.fine[i] != c.fine[i - 1];
  EXPECT_EQ(notifier.Names.size(), c.faxClass == kClass1 ? 1u : runs);
  // Each stored file is logged as a successful receive exactly once.
  EXPECT_EQ(notifier.CountLogs(LogReceiveOk), static_cast<int>(notifier.Names.size()));
  // OneFax is not set, so after the call the engine waits for the next one.
  EXPECT_EQ(engine->State(), rfWaiting);
}

const TEmuCase kCases[] = {
    {"class1_one_standard", kClass1, {false}, 14400},
    {"class1_three_fine", kClass1, {true, true, true}, 9600},
    {"class1_mixed", kClass1, {false, true, false}, 14400},
    {"class2_one_standard", kClass2, {false}, 14400},
    {"class2_three_fine", kClass2, {true, true, true}, 9600},
    {"class2_mixed", kClass2, {false, true, true}, 14400},
    {"class20_one_fine", kClass2_0, {true}, 14400},
    {"class20_three_standard", kClass2_0, {false, false, false}, 9600},
    {"class20_mixed", kClass2_0, {true, false, true}, 14400},
};
INSTANTIATE_TEST_SUITE_P(Classes, EmuReceiveCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The receiver runs without OneFax, so each CallWith ends when it returns to rfWaiting, and the
// two calls land in Names in the order they were made.
TEST_F(EmuReceiveTest, AContinuousReceiverTakesTwoCallsInARow) {
  std::vector<TRasterBitmap> a, b;
  const std::string first = MakeFax({false}, a), second = MakeFax({true, true}, b);
  Start(kClass1);
  CallWith(first);
  CallWith(second);
  ASSERT_EQ(notifier.Names.size(), 2u);
  EXPECT_EQ(ComparePages(ReadOfaPages(notifier.Names[0]), a), "");
  EXPECT_EQ(ComparePages(ReadOfaPages(notifier.Names[1]), b), "");
}

TEST_F(EmuReceiveTest, AClass2ModemThatReversesReceivedDataIsReadWithClass2ReversedData) {
  std::vector<TRasterBitmap> pages;
  const std::string file = MakeFax({false, false}, pages);
  // The modem delivers received data bit-reversed. Only the engine that reverses it gets identical
  // pages, and the other run must differ, which shows the setting has an effect. Start builds a
  // fresh rig and engine on each pass, and Names is cleared because the notifier outlives them.
  for (bool engineReverses : {true, false}) {
    SCOPED_TRACE(engineReverses);
    notifier.Names.clear();
    Start(kClass2);
    rig->Modem->SetClass2ReversedReceive(true);
    engine->Class2ReversedData = engineReverses;
    CallWith(file);
    ASSERT_EQ(notifier.Names.size(), 1u);
    const std::string diff = ComparePages(ReadOfaPages(notifier.Names[0]), pages);
    if (engineReverses) {
      EXPECT_EQ(diff, "");
    } else {
      EXPECT_NE(diff, "");
    }
    // Released in the same order as in TearDown before the next pass builds them again.
    engine.reset();
    rig.reset();
  }
}

TEST_F(EmuReceiveTest, Class2BadPageResultLeavesTheFileAsBeforeThatPage) {
  std::vector<TRasterBitmap> pages;
  const std::string file = MakeFax({false, false, false}, pages);
  emu::TFaults faults;
  // The remote sends page 2 again after the bad result, so all three pages must still end up in
  // the single file, with nothing left over from the rejected copy.
  faults.badPage = 2;  // "+FPTS: 2" for page 2; the remote sends it again
  Start(kClass2, faults);
  CallWith(file);
  ASSERT_EQ(notifier.Names.size(), 1u);
  EXPECT_EQ(ComparePages(ReadOfaPages(notifier.Names[0]), pages), "");
  ExpectOnlyWholeFiles();
}

TEST_F(EmuReceiveTest, Class2FetOneStartsANewFileWhileClass1EomContinuesTheSameOne) {
  for (uint8_t faxClass : {kClass1, kClass2}) {
    SCOPED_TRACE(int(faxClass));
    // TearDown and SetUp give each class a fresh folder. The notifier is a member, so it is reset
    // by hand and its folder set again.
    TearDown();
    SetUp();
    notifier = {};
    notifier.Folder = (folder / "in").string();
    std::vector<TRasterBitmap> pages;
    const std::string file = MakeFax({false, true}, pages);  // EOM between the pages
    Start(faxClass);
    CallWith(file);
    EXPECT_EQ(notifier.Names.size(), faxClass == kClass1 ? 1u : 2u);
  }
}

// A fault case: the faults are text in the emulator's fault syntax, parsed in the test by
// ParseFaults.
struct TFaultCase {
  const char* name;
  uint8_t faxClass;
  const char* faults;
};

class EmuFaultTest : public EmuReceiveTest, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(EmuFaultTest, FailedCallEndsWithAnErrorLeavesNoPartialPageAndTheReceiverWaitsAgain) {
  const TFaultCase& c = GetParam();
  emu::TFaults faults;
  std::string error;
  ASSERT_TRUE(emu::ParseFaults(c.faults, faults, error)) << error;
  std::vector<TRasterBitmap> pages, again;
  const std::string file = MakeFax({false, false, false}, pages);
  Start(c.faxClass, faults);
  CallWith(file);
  EXPECT_FALSE(notifier.Errors.empty());
  EXPECT_EQ(engine->State(), rfWaiting);
  ExpectOnlyWholeFiles();
  // A file name is reported only when the call got far enough to create a file, and that broken
  // fax must be logged as failed exactly once.
  if (!notifier.Names.empty()) {
    EXPECT_EQ(notifier.CountLogs(LogReceiveFail), 1);
  }
  // The next call, without faults, goes through.
  rig->Line.Faults() = {};
  notifier.Errors.clear();
  const size_t before = notifier.Names.size();
  const std::string next = MakeFax({false}, again);
  CallWith(next);
  EXPECT_TRUE(notifier.Errors.empty());
  ASSERT_EQ(notifier.Names.size(), before + 1);
  EXPECT_EQ(ComparePages(ReadOfaPages(notifier.Names.back()), again), "");
}

const TFaultCase kFaults[] = {
    {"class1_carrier_lost", kClass1, "carrierlost=2"},
    {"class2_carrier_lost", kClass2, "carrierlost=2"},
    {"class20_carrier_lost", kClass2_0, "carrierlost=1"},
    {"class1_corrupt_frames", kClass1, "corrupt=0.6,seed=3"},
    {"class2_hangup", kClass2, "hangup=50@1"},
};
INSTANTIATE_TEST_SUITE_P(Faults, EmuFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Our sender to our receiver across the emulated line, in every pair of
// classes: a mixed fax of three pages arrives pixel-identical.
class SenderToReceiverTest : public ::testing::TestWithParam<std::pair<uint8_t, uint8_t>> {};

TEST_P(SenderToReceiverTest, MixedFaxArrivesPixelIdentical) {
  const auto [sendClass, receiveClass] = GetParam();
  // This test has no fixture: its folder is named after the class pair and removed by hand at the
  // end.
  const fs::path folder = fs::temp_directory_path() /
                          ("orv-pairrx-" + std::to_string(::getpid()) + "-" + std::to_string(sendClass) +
                           std::to_string(receiveClass));
  fs::remove_all(folder);
  fs::create_directories(folder / "in");
  std::vector<TRasterBitmap> pages;
  const std::vector<bool> fine = {false, true, true};
  for (size_t i = 0; i < fine.size(); ++i) pages.push_back(MakePage(static_cast<int>(i) + 1, fine[i] ? 200 : 100));
  const std::string file = (folder / "send.ofa").string();
  ASSERT_TRUE(WriteTestFax(file, pages, fine));

  // The pair rig joins two emulated modems: dispatcher 0 is the sender's and dispatcher 1 the
  // receiver's. Both engines step the same rig while they are idle.
  TEmuPairRig rig;
  TReceiveNotifier rx;
  rx.Folder = (folder / "in").string();
  TFaxReceiveEngine receiver(*rig.Dispatcher[1], rx);
  receiver.FaxClass = receiveClass;
  receiver.DesiredBps = 14400;
  receiver.StationId = "RECEIVER";
  receiver.OneFax = true;
  receiver.Idle = [&] { rig.Step(); };
  std::vector<std::string> trail;
  receiver.TraceState = [&](const std::string& t) { trail.push_back("rx " + t); };
  ASSERT_EQ(receiver.Start(), 0);
  // The receiver must be waiting before the sender starts, or the call would reach a port that
  // does not answer it.
  ASSERT_TRUE(rig.RunUntil([&] { return receiver.State() == rfWaiting; }, 3000));

  TSenderNotifier tx;
  tx.File = file;
  TFaxSendEngine sender(*rig.Dispatcher[0], tx);
  sender.FaxClass = sendClass;
  sender.DesiredBps = 14400;
  sender.StationId = "SENDER";
  sender.Idle = [&] { rig.Step(); };
  sender.TraceState = [&](const std::string& t) { trail.push_back("tx " + t); };
  ASSERT_EQ(sender.Start(), 0);
  ASSERT_TRUE(rig.RunUntil([&] { return tx.Finished && rx.Finished; }))
      << "sender " << SendStateName(sender.State()) << ", receiver " << ReceiveStateName(receiver.State()) << ": "
      << [&] {
           std::string t;
           for (size_t i = trail.size() > 50 ? trail.size() - 50 : 0; i < trail.size(); ++i) t += trail[i] + "; ";
           for (int e : rx.Errors) t += " rx error " + std::to_string(e);
           return t;
         }();
  EXPECT_EQ(tx.FinishCode, 0);
  EXPECT_EQ(rx.FinishCode, 0);
  EXPECT_EQ(receiver.RemoteStationId, "SENDER");
  // The sender starts every page with 8 blank lines; the pages follow them.
  std::vector<TRasterBitmap> got;
  for (const auto& name : rx.Names) {
    auto part = ReadOfaPages(name);
    got.insert(got.end(), part.begin(), part.end());
  }
  ASSERT_EQ(got.size(), pages.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Checking that the height is at least 8 keeps height - 8 from going below zero. The copy
    // skips Stride() * 8 bytes; for example, a stride of 216 skips 1728 bytes.
    ASSERT_GE(got[i].height, 8);
    TRasterBitmap trimmed;
    trimmed.Resize(got[i].width, got[i].height - 8);
    std::copy(got[i].bits.begin() + static_cast<std::ptrdiff_t>(got[i].Stride() * 8), got[i].bits.end(),
              trimmed.bits.begin());
    EXPECT_EQ(ComparePages({trimmed}, {pages[i]}), "") << "page " << i + 1;
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    ClassPairs, SenderToReceiverTest,
    ::testing::Values(std::pair{kClass1, kClass1}, std::pair{kClass1, kClass2}, std::pair{kClass1, kClass2_0},
                      std::pair{kClass2, kClass1}, std::pair{kClass2, kClass2}, std::pair{kClass2, kClass2_0},
                      std::pair{kClass2_0, kClass1}, std::pair{kClass2_0, kClass2},
                      std::pair{kClass2_0, kClass2_0}),
    [](const auto& info) {
      // Any class other than 1 or 2 is named "20".
      auto name = [](uint8_t c) { return c == kClass1 ? std::string("1") : c == kClass2 ? "2" : "20"; };
      return "send" + name(info.param.first) + "_receive" + name(info.param.second);
    });

}  // namespace
}  // namespace orv::test
