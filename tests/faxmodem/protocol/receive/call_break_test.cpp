// A call that breaks: the far end hangs up in the middle of a page, or the
// line goes silent after one. Our sender or our receiver runs against the
// emulated modem with the emulator's remote fax machine, on the rig's manual
// clock. Each ends soon after the fault with its error, nothing reaches the
// modem after it has left data mode but the hang-up, the modem answers AT
// afterwards, and a receiver's broken fax is logged as failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "emu_pages.h"
#include "base/error_codes.h"
#include "faxmodem/protocol/receive_engine.h"
#include "faxmodem/protocol/send_engine.h"
#include "emu_engine_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct TBreakCase {
  const char* name;
  bool send;             // our sender (else our receiver)
  uint8_t faxClass;
  const char* faults;
  int wantError;
  const char* brokenIn;  // the engine state the call broke in ("" for any)
  uint32_t withinMs;     // from the fault to the session's end, in line time
  const char* wantText;  // the sender's result text ("" for the receiver)
};

constexpr const char* kMidSession = "Fax failed in mid-session";

// The silent line ends by the timers: three post-page messages, each given
// 3 s for an answer.
const TBreakCase kCases[] = {
    {"send_class1_drop_in_page", true, kClass1, "drop=6000@2", ecFaxSessionError, "tfSendPage", 2000, kMidSession},
    {"send_class2_drop_in_page", true, kClass2, "drop=6000@2", ecFaxSessionError, "tfSendPage", 2000, kMidSession},
    {"send_class20_drop_in_page", true, kClass2_0, "drop=6000@2", ecFaxSessionError, "tfSendPage", 2000, kMidSession},
    {"send_class1_drop_at_page_end", true, kClass1, "drop=14000@1", ecFaxSessionError, "", 2000, kMidSession},
    {"send_class1_silent_after_page", true, kClass1, "silent=1", ecFaxNoAnswer, "tf1PrepEOP", 20000,
     "Remote fax did not answer after page 1"},
    {"receive_class1_drop_in_page", false, kClass1, "drop=6000@2", ecFaxSessionError, "", 2000, ""},
    {"receive_class2_drop_in_page", false, kClass2, "drop=6000@2", ecFaxSessionError, "rf2GtPgRslt", 2000, ""},
    {"receive_class20_drop_in_page", false, kClass2_0, "drop=6000@2", ecFaxSessionError, "rf2GtPgRslt", 2000, ""},
};

class CallBreakTest : public ::testing::TestWithParam<TBreakCase>, protected TEmuEngineFixture {
 protected:
  void SetUp() override { MakeFolder("orv-break", GetParam().name); }
  void TearDown() override { EndTest(HasFailure()); }
  // The rig with the case's faults; the line's log goes into the emulator's
  // log and the fault's moment is kept.
  void MakeBreakingRig(const TBreakCase& c) {
    MakeRig(c.faults);
    ASSERT_TRUE(rig);
    rig->Line.log = [this](const std::string& t) {
      rig->EmuLog += "line: " + t + "\n";
      if (faultMs == 0 && (t.find("call drops") != std::string::npos || t.find("silent after") != std::string::npos))
        faultMs = rig->Clock.Milliseconds();
    };
  }
  // "AT" on the port after the session: the modem answers OK.
  bool PortAnswersAt() {
    rig->Dispatcher->FlushInBuffer();
    rig->Dispatcher->PutString("AT\r");
    std::string got;
    return rig->RunUntil(
        [&] {
          char c;
          while (rig->Dispatcher->GetChar(c) == 0) got.push_back(c);
          return got.find("OK") != std::string::npos;
        },
        300);
  }

  uint32_t faultMs = 0;
};

TEST_P(CallBreakTest, EndsSoonWithItsErrorAndLeavesTheModemUsable) {
  const TBreakCase& c = GetParam();
  // Three pages of plenty of data each, so that the modem holds the
  // engine back while a page flows.
  std::vector<TRasterBitmap> pages;
  for (int n = 1; n <= 3; ++n) pages.push_back(emu::test::MakePage(n, 900));
  const std::string fax = (folder / "fax.ofa").string();
  ASSERT_TRUE(WriteTestFax(fax, pages, {false, false, false}));
  MakeBreakingRig(c);

  int finishCode = 1;
  uint32_t endMs = 0;
  TReceiveNotifier rx;
  rx.Folder = (folder / "in").string();
  TSenderNotifier tx;
  tx.File = fax;
  std::unique_ptr<TFaxSession> engine;
  if (c.send) {
    auto sender = std::make_unique<TFaxSendEngine>(*rig->Dispatcher, tx);
    Configure(*sender, c.faxClass);
    ASSERT_EQ(sender->Start(), 0);
    ASSERT_TRUE(rig->RunUntil([&] { return tx.Finished; }));
    finishCode = tx.FinishCode;
    EXPECT_EQ(sender->ResultText(finishCode), c.wantText);
    engine = std::move(sender);
  } else {
    auto receiver = std::make_unique<TFaxReceiveEngine>(*rig->Dispatcher, rx);
    Configure(*receiver, c.faxClass);
    receiver->OneFax = true;
    ASSERT_EQ(receiver->Start(), 0);
    ASSERT_TRUE(rig->RunUntil([&] { return receiver->State() == rfWaiting; }, 3000));
    ASSERT_EQ(rig->Remote->CallWith(fax), "");
    engine = std::move(receiver);
    ASSERT_TRUE(rig->RunUntil([&] { return rx.Finished; }));
    finishCode = rx.FinishCode;
    EXPECT_EQ(rx.CountLogs(LogReceiveFail), 1);
    EXPECT_EQ(rx.CountLogs(LogReceiveOk), 0);
  }
  endMs = rig->Clock.Milliseconds();
  EXPECT_EQ(finishCode, c.wantError);
  ASSERT_GT(faultMs, 0u) << "the fault did not happen";
  EXPECT_LE(endMs - faultMs, c.withinMs);
  RecordProperty("fault_to_end_ms", static_cast<int>(endMs - faultMs));
  if (*c.brokenIn) {
    const std::string from = std::string(c.brokenIn) + " -> ";
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const std::string& t) {
      return t.rfind(from, 0) == 0 && (t.find("tfAbort") != std::string::npos || t.find("rfAbort") != std::string::npos);
    })) << "the call did not break in " << c.brokenIn;
  }
  // Nothing but commands reached the modem once it had left data mode.
  EXPECT_EQ(rig->EmuLog.find("in command mode"), std::string::npos);
  EXPECT_TRUE(PortAnswersAt());
}

INSTANTIATE_TEST_SUITE_P(Faults, CallBreakTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::test
