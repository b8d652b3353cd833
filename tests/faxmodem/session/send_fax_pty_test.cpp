// The sender component with a real TFxComPort and its threads, on a
// pseudo-terminal whose far side is the scripted fake modem: events in the
// creating thread and in order, one file sent once, several files joined
// in a temporary file, OnFaxNext, AbortFax and QueryFaxClasses.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/error_codes.h"
#include "faxmodem/session/fax_log.h"
#include "faxmodem/session/send_fax.h"
#include "pty_fake_modem.h"
#include "send_test_files.h"

namespace orv::test {
namespace {

// The fixture puts the fake modem on a pty and a real port opened on its slave side, with a Class
// 1 sender. Every handler records an event and checks which thread it runs in.
class SendFaxOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(modem.SlavePath().empty());
    port.SetDevicePath(modem.SlavePath());
    port.SetPromptForPort(false);
    fax.SetComPort(&port);
    port.SetOpen(true);
    fax.SetFaxClass(fcClass1);
    fax.SetStationID("12345");
    fax.PhoneNumber = "5551234";
    // Status events other than the first and last pass an empty string, which Event records
    // nowhere, so only the two ends appear in the checked order.
    fax.OnFaxStatus = [this](TFxCustomAbstractFax&, bool first, bool last) {
      Event(first ? "status first" : last ? "status last" : "");
    };
    fax.OnFaxLog = [this](TFxCustomAbstractFax&, TFaxLogCode code) { Event("log " + std::to_string(code)); };
    fax.OnFaxError = [this](TFxCustomAbstractFax&, int code) { Event("error " + std::to_string(code)); };
    fax.OnFaxFinish = [this](TFxCustomAbstractFax&, int code) {
      Event("finish " + std::to_string(code));
      finished = true;
      result = code;
    };
  }
  void TearDown() override { port.SetOpen(false); }
  // Any handler running outside the thread that built the fixture sets wrongThread. An empty
  // string only checks the thread.
  void Event(const std::string& what) {
    if (std::this_thread::get_id() != owner) wrongThread = true;
    if (!what.empty()) events.push_back(what);
  }
  // Runs the event loop until OnFaxFinish sets finished, failing the test after 60 s.
  void Send() {
    fax.BeginTransmit();
    ASSERT_TRUE(loop.RunUntil([&] { return finished; }, 60000));
  }

  // Members are destroyed in reverse order: the sender and port go before the fake modem, and the
  // scratch files go last.
  TScratchFolder folder;
  TPtyFakeModem modem;
  TEventLoop loop;
  TFxComPort port;
  TFxSendFax fax{&loop};
  std::thread::id owner = std::this_thread::get_id();
  std::vector<std::string> events;
  bool wrongThread = false, finished = false;
  // Starts nonzero so a missing finish event cannot pass as success.
  int result = 1;
};

TEST_F(SendFaxOnPty, OneFileIsSentOnceWithEventsInOrderInTheCreatingThread) {
  WriteTestOfa(folder.Path("a.ofa"), {{false, 20}});
  fax.SetFaxFile(folder.Path("a.ofa"));
  TFxFaxLog log;
  log.SetFaxHistoryName(folder.Path("FAXHIST.HIS"));
  fax.SetFaxLog(&log);
  Send();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(events, (std::vector<std::string>{"status first", "log 1", "log 2", "status last", "finish 0"}));
  // One ATD shows the fax was dialled and sent once, without a retry.
  EXPECT_EQ(modem.With([](TFakeFaxModem& m) { return m.Count("ATD"); }), 1);
  EXPECT_EQ(modem.With([](TFakeFaxModem& m) { return m.Pages.size(); }), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("FAXHIST.HIS")));
  EXPECT_EQ(fax.RemoteStationId(), "REMOTE 1");
}

TEST_F(SendFaxOnPty, SeveralFilesGoAsOneDocumentThroughATemporaryFile) {
  WriteTestOfa(folder.Path("a.ofa"), {{false, 10}, {false, 12}});
  WriteTestOfa(folder.Path("b.ofa"), {{false, 14}});
  fax.FaxFileList = {folder.Path("a.ofa"), folder.Path("b.ofa")};
  std::string temp;
  bool existedAtStart = false, goneAtFinish = false;
  // The temporary file is sampled while the transmit-start log event runs, when it must already
  // exist. The finish handler then checks that it has been deleted.
  fax.OnFaxLog = [&](TFxCustomAbstractFax&, TFaxLogCode code) {
    if (code != LogTransmitStart) return;
    temp = fax.TemporaryFile();
    existedAtStart = std::filesystem::exists(temp);
  };
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int code) {
    goneAtFinish = !temp.empty() && !std::filesystem::exists(temp);
    finished = true;
    result = code;
  };
  Send();
  EXPECT_EQ(result, 0);
  // Only the ~FX prefix of the temporary file's name is fixed.
  EXPECT_EQ(std::filesystem::path(temp).filename().string().substr(0, 3), "~FX");
  EXPECT_TRUE(existedAtStart);
  EXPECT_TRUE(goneAtFinish);
  // Three pages in one call: two from a.ofa, then one from b.ofa.
  EXPECT_EQ(modem.With([](TFakeFaxModem& m) { return m.Pages.size(); }), 3u);
  EXPECT_EQ(modem.With([](TFakeFaxModem& m) { return m.Count("ATD"); }), 1);
}

TEST_F(SendFaxOnPty, OnFaxNextSuppliesFaxesUntilTheNumberIsEmpty) {
  WriteTestOfa(folder.Path("a.ofa"), {{false, 10}});
  WriteTestOfa(folder.Path("b.ofa"), {{true, 10}});
  std::vector<std::pair<std::string, std::string>> queue = {{"111", folder.Path("a.ofa")},
                                                            {"222", folder.Path("b.ofa")}};
  int queries = 0;
  // Each query arrives with empty strings. Leaving phone empty ends the run, so the third query,
  // which fills nothing, stops after two faxes.
  fax.OnFaxNext = [&](TFxCustomSendFax&, std::string& phone, std::string& file, std::string& cover) {
    EXPECT_TRUE(phone.empty() && file.empty() && cover.empty());
    Event("");
    if (queries < 2) {
      phone = queue[static_cast<size_t>(queries)].first;
      file = queue[static_cast<size_t>(queries)].second;
    }
    ++queries;
  };
  Send();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(queries, 3);
  EXPECT_FALSE(wrongThread);
  // The weighted sum is 11 only if 111 was dialled exactly once and 222 exactly once.
  EXPECT_EQ(modem.With([](TFakeFaxModem& m) { return m.Count("ATDT111") + 10 * m.Count("ATDT222"); }), 11);
}

TEST_F(SendFaxOnPty, AbortFaxFromAnEventHandlerEndsWithCancelAndHangsUp) {
  WriteTestOfa(folder.Path("a.ofa"), {{false, 30}});
  fax.SetFaxFile(folder.Path("a.ofa"));
  // The remote never answers the post-page frame: the engine waits 3 s each try.
  modem.With([](TFakeFaxModem& m) { m.PostPageAnswers = {"NONE", "NONE", "NONE"}; return 0; });
  int aborts = 0;
  fax.OnFaxStatus = [&](TFxCustomAbstractFax& f, bool, bool) {
    // aborts++ == 0 lets only the first status event with progress code 5 call AbortFax; later
    // ones during the abort are ignored.
    if (f.ProgressCode() == 5 && aborts++ == 0) f.AbortFax();
  };
  fax.SetStatusInterval(1);
  Send();
  EXPECT_EQ(result, ecCancelRequested);
  EXPECT_EQ(fax.ProgressCode(), 42);
  // ATH0 among the raw bytes from the sender shows that the line was hung up.
  EXPECT_TRUE(modem.With([](TFakeFaxModem& m) { return m.RawFromDte.find("ATH0\r") != std::string::npos; }));
}

TEST_F(SendFaxOnPty, QueryFaxClassesReadsTheModemsList) {
  // The result is a bit mask with bit n set for class n. The fake modem's default reply gives
  // classes 1, 2 and 2.0, and the reply "0,1" maps to class 1 only.
  EXPECT_EQ(fax.QueryFaxClasses(), (1u << fcClass1) | (1u << fcClass2) | (1u << fcClass2_0));
  modem.With([](TFakeFaxModem& m) { m.ClassesReply = "0,1"; return 0; });
  EXPECT_EQ(fax.QueryFaxClasses(), 1u << fcClass1);
}

}  // namespace
}  // namespace orv::test
