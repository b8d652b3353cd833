// The sender against the fax modem emulator: an emulated Class 1, 2 or 2.0
// modem on a pseudo-terminal, the line and a remote fax machine that stores
// what it receives. Three pages of mixed resolution must arrive complete and
// pixel-identical (under the 8 blank scan lines each page starts with);
// scripted faults give their error codes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "emu_pages.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "emulator/emu_session.h"
#include "base/error_codes.h"
#include "faxmodem/session/send_fax.h"
#include "peer/temp_dir.h"

namespace orv::test {
namespace {

using emu::TEmuSessionThread;
using emu::TRemoteConfig;
using emu::TSessionOptions;

// Passed to the emulator as its timeScale. kCallMs bounds the wait for the finish event.
constexpr double kScale = 4;
constexpr uint32_t kCallMs = 240000;
// Rows of white that every received page carries above the sent image; WithBlankRows adds them to
// the expected bitmaps.
constexpr int kBlankRowsOnTop = 8;

// Codes every row of each bitmap as one line record, and fine[p] sets the fine flag of page p, so
// fine must be at least as long as pages. An ASSERT in this void helper only returns from the
// helper, so the test goes on after a failure here.
void WriteMixedOfa(const std::string& path, const std::vector<TRasterBitmap>& pages, const std::vector<bool>& fine) {
  TOfaWriter writer;
  ASSERT_EQ(writer.Create(path), 0);
  uint8_t coded[kMaxCodedLineBytes];
  for (size_t p = 0; p < pages.size(); ++p) {
    ASSERT_EQ(writer.StartPage(static_cast<uint16_t>((fine[p] ? pfFine : 0) | pfLineRecords)), 0);
    for (int y = 0; y < pages[p].height; ++y) {
      const size_t n = CodeRasterLine(pages[p].Row(y), TCodeLineOptions{}, coded);
      ASSERT_EQ(writer.WriteLineRecord(std::span<const uint8_t>(coded, n)), 0);
    }
    ASSERT_EQ(writer.EndPage(), 0);
  }
  ASSERT_EQ(writer.Finish("ORVELLE"), 0);
}

// Builds an expected received page: kBlankRowsOnTop zero rows of the page's stride, then the
// page's own rows. A 300-row page becomes 308 rows.
TRasterBitmap WithBlankRows(const TRasterBitmap& page) {
  TRasterBitmap out;
  out.Resize(page.width, 0);
  std::vector<uint8_t> white(page.Stride(), 0);
  for (int i = 0; i < kBlankRowsOnTop; ++i) out.AppendRow(white);
  for (int y = 0; y < page.height; ++y) out.AppendRow(page.Row(y));
  return out;
}

// Describes one call. Faults is the emulator's fault script, WantError the expected finish code,
// and WantSpeed the session speed, which is checked only when WantError is 0.
struct TEmuCase {
  const char* Name;
  TFaxClass Class;
  const char* Faults;
  int DesiredBps;
  int WantError;
  int WantSpeed;
};

class SendFaxToEmulator : public ::testing::TestWithParam<TEmuCase> {};

TEST_P(SendFaxToEmulator, FaxArrivesOrFaultGivesItsCode) {
  const TEmuCase& c = GetParam();
  orv::peer::TempDir dir;
  const std::vector<TRasterBitmap> pages = {emu::test::MakePage(1, 300), emu::test::MakePage(2, 150),
                                            emu::test::MakePage(3, 280)};
  const std::vector<bool> fine = {true, false, true};
  WriteMixedOfa(dir.File("fax.ofa"), pages, fine);

  TSessionOptions options;
  options.timeScale = kScale;
  options.logFile = dir.File("emu.log");
  std::string error;
  ASSERT_TRUE(emu::ParseFaults(c.Faults, options.faults, error)) << error;
  TEmuSessionThread run(options);
  TRemoteConfig remote;
  remote.storeDir = dir.File("store");
  // StartRemote returns an error text, empty on success. The remote stores the faxes it receives
  // under storeDir.
  ASSERT_EQ(run.Session().StartRemote(dir.File("tty"), remote), "");
  run.Start();

  TEventLoop loop;
  TFxComPort port;
  TFxSendFax fax(&loop);
  fax.SetComPort(&port);
  port.SetDevicePath(dir.File("tty"));
  port.SetPromptForPort(false);
  port.SetOpen(true);
  fax.SetFaxClass(c.Class);
  fax.SetDesiredBPS(c.DesiredBps);
  fax.SetStationID("12345");
  fax.SetDialRetryWait(2);
  fax.PhoneNumber = "5550100";
  fax.SetFaxFile(dir.File("fax.ofa"));
  bool finished = false;
  // code starts at 1 so that a missing finish event cannot pass as success.
  int code = 1, busyWaits = 0, lastProgress = 0;
  fax.OnFaxStatus = [&](TFxCustomAbstractFax& f, bool, bool) {
    // Counts entries into progress code 3, not every status event that carries it, so each pause
    // between dials counts once.
    if (f.ProgressCode() == 3 && lastProgress != 3) ++busyWaits;
    lastProgress = f.ProgressCode();
  };
  fax.OnFaxFinish = [&](TFxCustomAbstractFax&, int result) {
    finished = true;
    code = result;
  };
  fax.BeginTransmit();
  // RunUntil returns false if the finish event has not come within kCallMs.
  ASSERT_TRUE(loop.RunUntil([&] { return finished; }, kCallMs));
  EXPECT_EQ(code, c.WantError);
  // The port is still usable: the modem answers.
  port.Dispatcher().FlushInBuffer();
  port.QueueText("AT\r");
  EXPECT_TRUE(port.AwaitText("OK", 36, false, true));
  port.SetOpen(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.Stop();
  // Failing calls end here: neither the session speed nor the stored pages are checked for them.
  if (c.WantError != 0) {
    if (c.WantError == ecFaxBusy) {
      EXPECT_EQ(busyWaits, 2);  // three dials, two pauses
    }
    return;
  }
  EXPECT_EQ(fax.SessionSpeed(), c.WantSpeed);
  // The remote must have logged exactly one call with code 0, all three pages, and the sender's
  // station ID.
  const auto& calls = run.Session().Remote()->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 0);
  EXPECT_EQ(calls[0].pages, 3);
  EXPECT_EQ(calls[0].remoteId, "12345");
  std::vector<TRasterBitmap> want;
  // Expected pages are the originals with the blank rows on top; ComparePages returns an empty
  // string when every page matches.
  for (const auto& p : pages) want.push_back(WithBlankRows(p));
  EXPECT_EQ(emu::test::ComparePages(emu::test::ReadOfaPages(calls[0].file), want), "");
}

// Class1FttAt9600 asks for 9600 with the fault ftt=9600 and expects the session at 7200. Class1Rtn
// expects a session error, while Class2BadPageSentAgain still expects code 0 and all three pages
// stored.
INSTANTIATE_TEST_SUITE_P(
    Classes, SendFaxToEmulator,
    ::testing::Values(TEmuCase{"Class1", fcClass1, "", 14400, 0, 14400},
                      TEmuCase{"Class2", fcClass2, "", 9600, 0, 9600},
                      TEmuCase{"Class20", fcClass2_0, "", 9600, 0, 9600},
                      TEmuCase{"AutoDetect", fcDetect, "", 9600, 0, 9600},
                      TEmuCase{"Class1FttAt9600", fcClass1, "ftt=9600", 9600, 0, 7200},
                      TEmuCase{"Class1Busy", fcClass1, "busy", 9600, ecFaxBusy, 0},
                      TEmuCase{"Class1NoDialTone", fcClass1, "nodialtone", 9600, ecFaxNoDialTone, 0},
                      TEmuCase{"Class1Voice", fcClass1, "voice", 9600, ecFaxVoiceCall, 0},
                      TEmuCase{"Class1Rtn", fcClass1, "rtn=2", 9600, ecFaxSessionError, 0},
                      TEmuCase{"Class2BadPageSentAgain", fcClass2, "badpage=1", 9600, 0, 9600}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orv::test
