// Two emulated modems on the simulated line, each driven through its
// pseudo-terminal by a scripted DTE: a multi-page fax crosses in every pair
// of classes. Runs at 10 times real time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <unistd.h>

#include <cerrno>

#include "dte_scripts.h"
#include "emu_pages.h"
#include "emulator/emu_session.h"

namespace orv::emu::test {
namespace {

// Runs an emulated modem pair on a session thread. StartPair is called before the thread starts,
// and its error string is kept so that each test can assert that it is empty before opening the
// ports.
class RunningPair {
 public:
  // scale defaults to 10, the "10 times real time" the tests run at.
  explicit RunningPair(TFaults faults = {}, double scale = 10) {
    TSessionOptions options;
    options.timeScale = scale;
    options.faults = faults;
    // When ORV_EMU_TEST_LOG is set, the session log goes to that file.
    if (const char* log = std::getenv("ORV_EMU_TEST_LOG")) options.logFile = log;
    run_ = std::make_unique<TEmuSessionThread>(options);
    error_ = run_->Session().StartPair("", "");
    run_->Start();
  }
  const std::string& Error() const { return error_; }
  TEmuSession& Session() { return run_->Session(); }

 private:
  std::unique_ptr<TEmuSessionThread> run_;
  std::string error_;
};

using TClassPair = std::tuple<TDteClass, TDteClass>;

class LinePair : public ::testing::TestWithParam<TClassPair> {};

TEST_P(LinePair, MultiPageFaxArrivesIdentical) {
  const auto [sendClass, receiveClass] = GetParam();
  RunningPair pair;
  ASSERT_EQ(pair.Error(), "");
  TPtyDte a, b;
  ASSERT_TRUE(a.Open(pair.Session().SlavePath(0)));
  ASSERT_TRUE(b.Open(pair.Session().SlavePath(1)));
  const std::vector<TRasterBitmap> pages = {MakePage(1, 120), MakePage(2, 80), MakePage(3, 40)};
  // The receiving script runs on its own thread so that both DTEs drive their ports at the same
  // time. receiveClass is copied into an init-capture because a C++17 lambda cannot capture a
  // structured binding.
  auto receiver = std::async(std::launch::async, [&, cls = receiveClass] { return ReceiveFax(b, cls, "+1 555 0200"); });
  const TScriptResult sent = SendFax(a, sendClass, pages, "+1 555 0100");
  // get() waits for the receiver to finish before results are checked and before a and b go out of
  // scope.
  const TScriptResult got = receiver.get();
  EXPECT_TRUE(sent.ok) << sent.failure;
  EXPECT_TRUE(got.ok) << got.failure;
  EXPECT_EQ(ComparePages(got.pages, pages), "");
  EXPECT_EQ(got.remoteId, "+1 555 0100");
  // The sender's view of the receiver's id is checked only when the sender is Class 1.
  if (sendClass == TDteClass::Class1) {
    EXPECT_EQ(sent.remoteId, "+1 555 0200");
  }
}

// 3 × 3 = 9 cases, named e.g. "Class1ToClass20".
INSTANTIATE_TEST_SUITE_P(
    EveryPairOfClasses, LinePair,
    ::testing::Combine(::testing::Values(TDteClass::Class1, TDteClass::Class2, TDteClass::Class20),
                       ::testing::Values(TDteClass::Class1, TDteClass::Class2, TDteClass::Class20)),
    [](const ::testing::TestParamInfo<TClassPair>& info) {
      auto name = [](TDteClass c) { return c == TDteClass::Class1 ? "1" : c == TDteClass::Class2 ? "2" : "20"; };
      return std::string("Class") + name(std::get<0>(info.param)) + "ToClass" + name(std::get<1>(info.param));
    });

TEST(LinePairFaults, DtrDropOnThePortHangsUp) {
  RunningPair pair;
  ASSERT_EQ(pair.Error(), "");
  TPtyDte a, b;
  ASSERT_TRUE(a.Open(pair.Session().SlavePath(0)));
  ASSERT_TRUE(b.Open(pair.Session().SlavePath(1)));
  // ATE0 turns command echo off; S0=1 on the other side auto-answers on the first ring.
  ASSERT_NE(a.Command("ATE0;+FCLASS=1").find("OK"), std::string::npos);
  ASSERT_NE(b.Command("ATE0;+FCLASS=1;S0=1").find("OK"), std::string::npos);
  // The dial is written without waiting, since CONNECT arrives only after the far modem answers.
  a.Write("ATD1\r");
  ASSERT_NE(a.ReadResult(30).find("CONNECT"), std::string::npos);
  ASSERT_NE(b.ReadResult(30).find("CONNECT"), std::string::npos);  // answered on the first ring
  // Drops DTR by setting the port speed to B0.
  b.DropDtr(true);  // the answering DTE drops DTR mid-call
  // The caller's receive ends when the line drops.
  const std::string r = a.ReadResult(30);
  EXPECT_NE(r.find("NO CARRIER"), std::string::npos) << r;
  // After DTR comes back, "AT" must get OK, showing the port still takes commands after the
  // hang-up.
  b.DropDtr(false);
  const std::string again = b.Command("AT");
  EXPECT_NE(again.find("OK"), std::string::npos) << again;
}

TEST(LinePairFaults, DeviceVanishesMidPage) {
  TFaults faults;
  // The port vanishes during page 1.
  faults.vanishPage = 1;
  RunningPair pair(faults);
  ASSERT_EQ(pair.Error(), "");
  TPtyDte a, b;
  ASSERT_TRUE(a.Open(pair.Session().SlavePath(0)));
  ASSERT_TRUE(b.Open(pair.Session().SlavePath(1)));
  auto receiver = std::async(std::launch::async, [&] { return ReceiveFax(b, TDteClass::Class2, "B"); });
  const TScriptResult sent = SendFax(a, TDteClass::Class2, {MakePage(1, 200)}, "A");
  EXPECT_FALSE(sent.ok);
  // The sender's port is gone: writes and reads fail as for an unplugged modem.
  char byte = 0;
  // errno is cleared so that a value left over from earlier calls is not reported.
  errno = 0;
  const ssize_t n = read(a.Fd(), &byte, 1);
  // Either end of file or EIO counts as the device being gone.
  EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
  const TScriptResult got = receiver.get();
  EXPECT_FALSE(got.ok);
}

}  // namespace
}  // namespace orv::emu::test
