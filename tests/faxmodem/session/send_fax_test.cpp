// The sender component's properties, start checks, history log lines,
// concatenation and event loop, without a modem.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/error_codes.h"
#include "base/error_text.h"
#include "base/fx_exception.h"
#include "faxmodem/protocol/header_line.h"
#include "faxmodem/session/abstract_fax_status.h"
#include "faxmodem/session/fax_log.h"
#include "faxmodem/session/send_fax.h"
#include "send_test_files.h"

namespace orv::test {
namespace {

// Pins the values a new sender has before any setter runs, including the default init string.
TEST(SendFaxProperties, DefaultsAreThoseOfTheComponent) {
  TEventLoop loop;
  TFxSendFax fax(&loop);
  EXPECT_EQ(fax.LibVersion(), "v1.00");
  EXPECT_EQ(fax.InitBaud(), 0);
  EXPECT_EQ(fax.NormalBaud(), 0);
  EXPECT_EQ(fax.FaxClass(), fcDetect);
  EXPECT_EQ(fax.ModemInit(), "");
  EXPECT_EQ(fax.StatusInterval(), 1);
  EXPECT_EQ(fax.DesiredBPS(), 9600);
  EXPECT_FALSE(fax.DesiredECM());
  EXPECT_EQ(fax.FaxFileExt(), "OFA");
  EXPECT_FALSE(fax.AbortNoConnect());
  EXPECT_FALSE(fax.ExitOnError());
  EXPECT_FALSE(fax.SoftwareFlow());
  EXPECT_FALSE(fax.BlindDial());
  EXPECT_TRUE(fax.DetectBusy());
  EXPECT_TRUE(fax.ToneDial());
  EXPECT_EQ(fax.DialWait(), 60);
  EXPECT_EQ(fax.DialAttempts(), 3);
  EXPECT_EQ(fax.DialRetryWait(), 60);
  EXPECT_EQ(fax.MaxSendCount(), 50);
  EXPECT_EQ(fax.BufferMinimum(), 1000);
  EXPECT_TRUE(fax.SafeMode);
  EXPECT_TRUE(fax.PagesWithMPS);
  EXPECT_EQ(fax.DialAttempt(), 1);
  EXPECT_EQ(fax.DefaultInitCommand(), "ATE0Q0V1X4S0=0S2=43");
  EXPECT_EQ(fax.PageCount(), 0);
  EXPECT_EQ(fax.PageSize(), 0);
}

TEST(SendFaxProperties, ModemInitIsUpperCasedAndPrefixed) {
  const struct {
    std::string Written, Stored;
  } cases[] = {{"&F", "AT&F"}, {"at&f", "AT&F"}, {"ATZ", "ATZ"}, {"", ""}, {"s7=60", "ATS7=60"}};
  TEventLoop loop;
  TFxSendFax fax(&loop);
  for (const auto& c : cases) {
    fax.SetModemInit(c.Written);
    EXPECT_EQ(fax.ModemInit(), c.Stored) << c.Written;
  }
}

// Only the X digit changes. BlindDial alone gives X1, neither option X2, both X3, and DetectBusy
// alone gives X4, the default.
TEST(SendFaxProperties, BlindDialAndDetectBusyRebuildTheDefaultInit) {
  const struct {
    bool DetectBusy, BlindDial;
    std::string Init;
  } cases[] = {{false, true, "ATE0Q0V1X1S0=0S2=43"},
               {false, false, "ATE0Q0V1X2S0=0S2=43"},
               {true, true, "ATE0Q0V1X3S0=0S2=43"},
               {true, false, "ATE0Q0V1X4S0=0S2=43"}};
  TEventLoop loop;
  TFxSendFax fax(&loop);
  for (const auto& c : cases) {
    fax.SetDetectBusy(c.DetectBusy);
    fax.SetBlindDial(c.BlindDial);
    EXPECT_EQ(fax.DefaultInitCommand(), c.Init);
  }
}

TEST(SendFaxProperties, FaxFileIsTheFirstEntryOfTheList) {
  TEventLoop loop;
  TFxSendFax fax(&loop);
  EXPECT_EQ(fax.FaxFile(), "");
  fax.FaxFileList = {"a.ofa", "b.ofa"};
  EXPECT_EQ(fax.FaxFile(), "a.ofa");
  // SetFaxFile replaces the whole list with its single entry.
  fax.SetFaxFile("c.ofa");
  EXPECT_EQ(fax.FaxFileList, std::vector<std::string>{"c.ofa"});
}

// Whatever the port had before, assigning it to the sender sets 19200 baud, 8 data bits, no
// parity, 1 stop bit and 8192-byte buffers.
TEST(SendFaxProperties, AssigningAPortForcesItsSettings) {
  TEventLoop loop;
  TFxSendFax fax(&loop);
  TFxComPort port;
  port.SetBaud(2400);
  port.SetDataBits(7);
  port.SetParity(pEven);
  port.SetStopBits(2);
  fax.SetComPort(&port);
  EXPECT_EQ(port.Baud(), 19200);
  EXPECT_EQ(port.DataBits(), 8);
  EXPECT_EQ(port.StopBits(), 1);
  EXPECT_EQ(port.Parity(), pNone);
  EXPECT_EQ(port.InSize(), 8192);
  EXPECT_EQ(port.OutSize(), 8192);
  EXPECT_EQ(port.HWFlowOptions(), 10);
}

// Each step clears the previous fault so the next check is reached. The order is: no port, then a
// Winsock device layer, then a small output buffer, then no event loop.
TEST(SendFaxStartChecks, BadPortsRaiseTheirCodes) {
  TEventLoop loop;
  TFxSendFax fax(&loop);
  // Returns the code of the EFxException that BeginTransmit raises, or 0 if it returns normally.
  auto codeOf = [&] {
    try {
      fax.BeginTransmit();
    } catch (const EFxException& e) {
      return e.ErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(codeOf(), ecPortNotAssigned);
  TFxComPort port;
  fax.SetComPort(&port);
  port.SetDeviceLayer(dlWinsock);
  EXPECT_EQ(codeOf(), ecNotWinsock);
  port.SetDeviceLayer(dlWin32);
  // 4096 is below the 8192 the port got when it was assigned.
  port.SetOutSize(4096);
  EXPECT_EQ(codeOf(), ecOutputBufferTooSmall);
  // A sender built without an event loop fails even with a valid port, giving both the
  // internal-error code and its exact text.
  TFxSendFax noLoop(nullptr);
  port.SetOutSize(8192);
  noLoop.SetComPort(&port);
  try {
    noLoop.BeginTransmit();
    ADD_FAILURE() << "no exception";
  } catch (const EFxException& e) {
    EXPECT_EQ(e.ErrorCode(), ecInternalError);
    EXPECT_EQ(std::string(e.what()), "Internal error creating window class");
  }
}

TEST(SendFaxStartChecks, AFileThatIsNotOfaStopsTheConcatenation) {
  TScratchFolder folder;
  WriteTestOfa(folder.Path("a.ofa"), {{false, 3}});
  // A text file carrying the .ofa name. Concatenation must reject it with ecFaxBadFormat.
  std::ofstream(folder.Path("b.ofa")) << "not a fax file at all, but long enough to have a header of 64 bytes";
  EXPECT_EQ(ConcatenateFaxFiles({folder.Path("a.ofa"), folder.Path("b.ofa")}, folder.Path("c.ofa")),
            ecFaxBadFormat);
  // A failed concatenation must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("c.ofa")));
}

TEST(SendFaxConcatenation, PagesOfAllFilesFollowTheFirstHeader) {
  TScratchFolder folder;
  std::vector<std::string> a, b;
  WriteTestOfa(folder.Path("a.ofa"), {{false, 3}, {true, 4}}, &a);
  WriteTestOfa(folder.Path("b.ofa"), {{false, 5}}, &b);
  // The first file's header is kept, and its page count becomes three.
  ASSERT_EQ(ConcatenateFaxFiles({folder.Path("a.ofa"), folder.Path("b.ofa")}, folder.Path("c.ofa")), 0);
  TOfaReader reader;
  ASSERT_EQ(reader.Open(folder.Path("c.ofa")), 0);
  EXPECT_EQ(reader.Header().pageCount, 3);
  // The coded bytes WriteTestOfa reported are compared page by page. The joined file must carry
  // a's two pages, then b's one, each unchanged.
  const std::vector<std::string> want = {a[0], a[1], b[0]};
  for (int page = 1; page <= 3; ++page) {
    std::vector<uint8_t> coded;
    TOfaPageHeader header;
    ASSERT_EQ(reader.ReadPageCodedData(page, coded, &header), 0);
    EXPECT_EQ(std::string(coded.begin(), coded.end()), want[static_cast<size_t>(page - 1)]) << page;
  }
}

// EntryText returns the exact history text for a code and a time, with the date and time formatted
// by the locale helpers.
TEST(FaxHistoryLog, EntriesHaveTheirExactLines) {
  TEventLoop loop;
  TFxSendFax fax(&loop);
  fax.FaxFileList = {"A.OFA", "B.OFA"};
  fax.PhoneNumber = "5551234";
  TFxFaxLog log;
  EXPECT_EQ(log.FaxHistoryName(), "FAXHIST.HIS");
  fax.SetFaxLog(&log);
  EXPECT_EQ(log.Fax(), &fax);
  // A fixed time makes the expected lines independent of the clock.
  const std::time_t now = 1765540800;
  const std::string at = LocaleShortDate(now) + " " + LocaleTime(now);
  const struct {
    TFaxLogCode Code;
    std::string Text;
  } cases[] = {
      {LogTransmitStart, "Transmit A.OFA to 5551234 started at " + at + "\r\nTransmit B.OFA to 5551234 started at " +
                             at + "\r\n"},
      {LogTransmitOk, "Transmit to  finished OK at " + at + " 0\r\n\r\n"},
      {LogTransmitFail, "Transmit failed at " + at + "\r\n  (" + ErrorText(0) + ") 0\r\n"},
      {LogReceiveStart, "Receive A.OFA from  started at " + at + "\r\n"},
      {LogReceiveOk, "Receive finished OK at " + at + "\r\n\r\n"},
      {LogReceiveSkip, "Receive skipped at " + at + "\r\n\r\n"},
      {LogReceiveFail, "Receive failed at " + at + "\r\n  (" + ErrorText(0) + ")\r\n\r\n"},
      {LogNone, ""},
  };
  // Transmit start writes one line per file in the list. The OK line has an empty field between
  // "to" and "finished", and LogNone gives empty text.
  for (const auto& c : cases) EXPECT_EQ(log.EntryText(c.Code, now), c.Text) << int(c.Code);
}

TEST(FaxHistoryLog, UpdateLogAppendsToTheFile) {
  TScratchFolder folder;
  TEventLoop loop;
  TFxSendFax fax(&loop);
  fax.FaxFileList = {"X.OFA"};
  fax.PhoneNumber = "1";
  TFxFaxLog log;
  log.SetFaxHistoryName(folder.Path("FAXHIST.HIS"));
  log.SetFax(&fax);
  // Now is replaced so that UpdateLog stamps its entries with the same time as the expected
  // EntryText.
  log.Now = [] { return std::time_t(1765540800); };
  // Two calls give two entries; the file is appended to, not rewritten.
  log.UpdateLog(LogTransmitStart);
  log.UpdateLog(LogTransmitStart);
  std::ifstream in(folder.Path("FAXHIST.HIS"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), log.EntryText(LogTransmitStart, 1765540800) + log.EntryText(LogTransmitStart, 1765540800));
  // A path in a folder that does not exist makes the write fail, and UpdateLog must not throw.
  log.SetFaxHistoryName(folder.Path("no/such/folder/FAXHIST.HIS"));
  log.UpdateLog(LogTransmitOk);  // swallowed
}

// SetCaption and SetVisible each call ApplyToDisplay once, as the count of 2 shows. Linking the
// display to a sender sets the display's Fax back to it.
TEST(FaxStatusDisplay, PropertiesAndDefaultCaption) {
  struct TDisplay : TFxAbstractFaxStatus {
    int Updates = 0, Applied = 0;
    void UpdateDisplay(bool, bool) override { ++Updates; }
    bool HasDisplay() const override { return true; }
    void ApplyToDisplay() override { ++Applied; }
  } display;
  EXPECT_EQ(display.Caption(), "Fax Status");
  display.SetCaption("Sending");
  display.SetVisible(true);
  EXPECT_EQ(display.Applied, 2);
  TEventLoop loop;
  TFxSendFax fax(&loop);
  fax.SetStatusDisplay(&display);
  EXPECT_EQ(display.Fax(), &fax);
}

// The sender looks for its display and log among its owner's components when asked, so ones
// created after it are still found.
TEST(FaxComponentOwner, TheStatusDisplayAndLogAreFoundAmongTheOwnersComponents) {
  struct TDisplay : TFxAbstractFaxStatus {
    using TFxAbstractFaxStatus::TFxAbstractFaxStatus;
    int Updates = 0;
    void UpdateDisplay(bool, bool) override { ++Updates; }
  };
  struct TProbeFax : TFxSendFax {
    using TFxSendFax::TFxSendFax;
    using TFxSendFax::Log;
    using TFxSendFax::Status;
  };
  TScratchFolder folder;
  TEventLoop loop;
  TFxComponentOwner form;
  auto fax = std::make_unique<TProbeFax>(&loop, &form);
  // Nothing is found while form holds no display.
  EXPECT_EQ(fax->StatusDisplay(), nullptr);
  // Created after the fax component, as a window may create them.
  TDisplay display(&form);
  auto log = std::make_unique<TFxFaxLog>(&form);
  log->SetFaxHistoryName(folder.Path("FAXHIST.HIS"));
  EXPECT_EQ(fax->StatusDisplay(), &display);
  EXPECT_EQ(fax->FaxLog(), log.get());
  // Status and Log reach the display and log that were found: one display update, and a history
  // file written.
  fax->Status(true, false);
  EXPECT_EQ(display.Updates, 1);
  EXPECT_EQ(display.Fax(), fax.get());
  fax->Log(LogTransmitOk);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("FAXHIST.HIS")));

  // One that is set wins; a linked one that goes away is forgotten.
  TDisplay other;
  // A display set directly, which is not owned by form, takes precedence over the one found.
  fax->SetStatusDisplay(&other);
  EXPECT_EQ(fax->StatusDisplay(), &other);
  fax->SetFaxLog(log.get());
  // Destroying a linked log makes the sender report no log.
  log.reset();
  EXPECT_EQ(fax->FaxLog(), nullptr);
  // The display forgets a fax component of its owner that goes away.
  fax.reset();
  EXPECT_EQ(display.Fax(), nullptr);
  // Only the display is left registered with form; the log was reset earlier.
  EXPECT_EQ(form.ComponentCount(), 1u);
}

// Send runs a function on the loop's owner thread and waits up to the given milliseconds. Called
// from the owner thread, it runs the function at once.
TEST(EventLoop, SendRunsInTheOwnerThreadOrGivesUp) {
  TEventLoop loop;
  const auto owner = std::this_thread::get_id();
  bool ranHere = false;
  EXPECT_TRUE(loop.Send([&] { ranHere = std::this_thread::get_id() == owner; }, 1000));
  EXPECT_TRUE(ranHere);

  // From another thread: runs once the owner processes events.
  std::atomic<bool> sent{false}, result{false};
  std::thread::id ranIn;
  std::thread worker([&] {
    result = loop.Send([&] { ranIn = std::this_thread::get_id(); }, 5000);
    sent = true;
  });
  // RunUntil serves the worker's request while waiting for sent, so the function runs in the owner
  // thread.
  EXPECT_TRUE(loop.RunUntil([&] { return sent.load(); }, 10000));
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranIn, owner);

  // An owner that never processes: the sender gives up.
  TEventLoop* hung = nullptr;
  std::thread other([&] {
    static TEventLoop loopOfOtherThread;
    hung = &loopOfOtherThread;
  });
  other.join();
  bool ran = false;
  EXPECT_FALSE(hung->Send([&] { ran = true; }, 50));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orv::test
