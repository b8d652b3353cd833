// Fax programs that are not ours against the emulator: Debian's efax sends
// to and receives from the remote fax machine in Class 1, 2 and 2.0, and
// faxes another efax across the line; mgetty-fax's sendfax sends through
// it. Pages must arrive identical. The line runs at 4 times real time (efax
// divides by the whole seconds a page took, so a page must last one).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <filesystem>
#include <thread>

#include "dte_scripts.h"
#include "emu_pages.h"
#include "emulator/emu_session.h"
#include "peer/child_process.h"
#include "peer/fax_pages.h"
#include "peer/temp_dir.h"

namespace orv::emu::test {
namespace {

using peer::ChildProcess;
using peer::FaxBitmap;
using peer::TempDir;

constexpr double kScale = 4;
constexpr double kCallSeconds = 120;
constexpr int kEfaxHeaderRowsFine = 20;  // efax's blank header band with -h ""
const char* const kEfaxId = "+1 555 0199";
const char* const kRemoteId = "+1 555 0100";

TRasterBitmap ToRaster(const FaxBitmap& page) {
  TRasterBitmap raster;
  raster.Resize(page.width, page.height);
  raster.bits = page.bits;
  return raster;
}

std::string Tail(const std::string& path) {
  std::string text;
  peer::RunProgram({"tail", "-c", "3000", path}, 10, text);
  return text;
}

std::string ClassOption(const std::string& c) { return c == "1" ? "-o1" : c == "2" ? "-o2" : "-o0"; }
// efax reverses Class 2 received data unless told "r"; the emulator gives
// the standard's direct order by default.
std::string ReceiveClassOption(const std::string& c) { return c == "2" ? "-o2r" : ClassOption(c); }

class EfaxPeer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!peer::ProgramOnPath("efax")) GTEST_SKIP() << "efax is not installed";
  }

  TSessionOptions Options() {
    TSessionOptions options;
    options.timeScale = kScale;
    options.logFile = dir_.File("emu.log");
    return options;
  }

  TempDir dir_;
};

TEST_P(EfaxPeer, EfaxSendsTwoPagesToTheRemoteMachine) {
  const std::vector<FaxBitmap> pages = {peer::MakeTestPage(1, 360, true), peer::MakeTestPage(2, 300, true)};
  std::string error;
  ASSERT_TRUE(peer::WritePbm(dir_.File("page.001"), pages[0], error)) << error;
  ASSERT_TRUE(peer::WritePbm(dir_.File("page.002"), pages[1], error)) << error;
  TEmuSessionThread run(Options());
  TRemoteConfig remote;
  remote.storeDir = dir_.File("store");
  remote.stationId = kRemoteId;
  remote.maxBps = 9600;
  ASSERT_EQ(run.Session().StartRemote(dir_.File("tty"), remote), "");
  run.Start();
  ChildProcess efax;
  ASSERT_TRUE(efax.Start({"efax", "-d", dir_.File("tty"), ClassOption(GetParam()), "-l", kEfaxId, "-h", "", "-t",
                          "5550100", dir_.File("page.001"), dir_.File("page.002")},
                         dir_.File("efax.log"), false, error))
      << error;
  EXPECT_EQ(efax.Wait(kCallSeconds), std::optional<int>(0)) << Tail(dir_.File("efax.log"));
  efax.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Stop();
  const auto& calls = run.Session().Remote()->Calls();
  ASSERT_EQ(calls.size(), 1u) << Tail(dir_.File("emu.log"));
  EXPECT_EQ(calls[0].code, 0);
  EXPECT_EQ(calls[0].pages, 2);
  EXPECT_EQ(calls[0].remoteId, kEfaxId);
  EXPECT_TRUE(calls[0].fine);
  std::vector<TRasterBitmap> want;
  for (const FaxBitmap& p : pages) want.push_back(ToRaster(peer::WithTopRows(p, kEfaxHeaderRowsFine)));
  EXPECT_EQ(ComparePages(ReadOfaPages(calls[0].file), want), "");
  // The PBM pages beside the OFA file hold the same images.
  FaxBitmap stored;
  ASSERT_TRUE(peer::ReadPbm(calls[0].file.substr(0, calls[0].file.size() - 4) + "-p2.pbm", true, stored, error));
  EXPECT_EQ(peer::ComparePages({stored}, {peer::WithTopRows(pages[1], kEfaxHeaderRowsFine)}), "");
}

TEST_P(EfaxPeer, EfaxReceivesTwoPagesFromTheRemoteMachine) {
  const std::vector<FaxBitmap> pages = {peer::MakeTestPage(3, 220, false), peer::MakeTestPage(4, 160, false)};
  ASSERT_TRUE(WriteOfa(dir_.File("send.ofa"), {ToRaster(pages[0]), ToRaster(pages[1])}, false));
  TEmuSessionThread run(Options());
  TRemoteConfig remote;
  remote.storeDir = dir_.File("store");
  remote.stationId = kRemoteId;
  ASSERT_EQ(run.Session().StartRemote(dir_.File("tty"), remote), "");
  run.Start();
  std::string error;
  ChildProcess efax;
  ASSERT_TRUE(efax.Start({"efax", "-d", dir_.File("tty"), ReceiveClassOption(GetParam()), "-l", kEfaxId, "-kZ", "-w",
                          "-iS0=1", "-r", dir_.File("received")},
                         dir_.File("efax.log"), false, error))
      << error;
  // Ring once efax has finished setting the modem up.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(run.Session().Remote()->CallWith(dir_.File("send.ofa")), "");
  EXPECT_EQ(efax.Wait(kCallSeconds), std::optional<int>(0)) << Tail(dir_.File("efax.log"));
  efax.Stop();
  run.Stop();
  const auto& calls = run.Session().Remote()->Calls();
  ASSERT_EQ(calls.size(), 1u) << Tail(dir_.File("emu.log"));
  EXPECT_EQ(calls[0].code, 0);
  EXPECT_EQ(calls[0].pages, 2);
  std::vector<FaxBitmap> received, page;
  for (const char* suffix : {".001", ".002"}) {
    ASSERT_TRUE(peer::ReadTiffPages(dir_.File(std::string("received") + suffix), page, error)) << error;
    received.insert(received.end(), page.begin(), page.end());
  }
  EXPECT_EQ(peer::ComparePages(received, pages), "");
}

INSTANTIATE_TEST_SUITE_P(Classes, EfaxPeer, ::testing::Values("1", "2", "2.0"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "1" ? "Class1" : info.param == "2" ? "Class2" : "Class20";
                         });

// efax on one emulated modem, a scripted Class 2.0 receiver on the other.
TEST(EfaxPair, EfaxFaxesAcrossTheLine) {
  if (!peer::ProgramOnPath("efax")) GTEST_SKIP() << "efax is not installed";
  TempDir dir;
  const std::vector<FaxBitmap> pages = {peer::MakeTestPage(5, 360, true), peer::MakeTestPage(6, 300, true)};
  std::string error;
  ASSERT_TRUE(peer::WritePbm(dir.File("page.001"), pages[0], error)) << error;
  ASSERT_TRUE(peer::WritePbm(dir.File("page.002"), pages[1], error)) << error;
  TSessionOptions options;
  options.timeScale = kScale;
  options.logFile = dir.File("emu.log");
  TEmuSessionThread run(options);
  ASSERT_EQ(run.Session().StartPair(dir.File("ttyA"), dir.File("ttyB")), "");
  run.Start();
  TPtyDte b;
  ASSERT_TRUE(b.Open(dir.File("ttyB")));
  auto receiver = std::async(std::launch::async, [&] { return ReceiveFax(b, TDteClass::Class20, "+1 555 0200"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ChildProcess sender;
  ASSERT_TRUE(sender.Start({"efax", "-d", dir.File("ttyA"), "-o1", "-l", kEfaxId, "-h", "", "-t", "5550100",
                            dir.File("page.001"), dir.File("page.002")},
                           dir.File("efax-tx.log"), false, error))
      << error;
  EXPECT_EQ(sender.Wait(kCallSeconds), std::optional<int>(0)) << Tail(dir.File("efax-tx.log"));
  const TScriptResult got = receiver.get();
  sender.Stop();
  run.Stop();
  EXPECT_TRUE(got.ok) << got.failure;
  EXPECT_EQ(got.remoteId, kEfaxId);
  std::vector<TRasterBitmap> want;
  for (const FaxBitmap& p : pages) want.push_back(ToRaster(peer::WithTopRows(p, kEfaxHeaderRowsFine)));
  EXPECT_EQ(ComparePages(got.pages, want), "");
}

// efax on both emulated modems of a pair line: the receiving efax decodes
// pages another efax coded (RTC as the last bits of the data, no fill after
// it), so it needs what a real line brings after the last data bit before
// the modem reports the carrier's end.
struct TEfaxPairCase {
  const char* name;
  std::string senderClass;  // as ClassOption takes it
  std::string receiverClass;
};

void PrintTo(const TEfaxPairCase& c, std::ostream* os) { *os << c.name; }

class EfaxToEfax : public ::testing::TestWithParam<TEfaxPairCase> {};

TEST_P(EfaxToEfax, PagesArriveIdentical) {
  if (!peer::ProgramOnPath("efax")) GTEST_SKIP() << "efax is not installed";
  const TEfaxPairCase& c = GetParam();
  TempDir dir;
  const std::vector<FaxBitmap> pages = {peer::MakeTestPage(9, 340, true), peer::MakeTestPage(10, 280, true)};
  std::string error;
  ASSERT_TRUE(peer::WritePbm(dir.File("page.001"), pages[0], error)) << error;
  ASSERT_TRUE(peer::WritePbm(dir.File("page.002"), pages[1], error)) << error;
  TSessionOptions options;
  options.timeScale = kScale;
  options.logFile = dir.File("emu.log");
  TEmuSessionThread run(options);
  ASSERT_EQ(run.Session().StartPair(dir.File("ttyA"), dir.File("ttyB")), "");
  run.Start();
  ChildProcess receiver;
  ASSERT_TRUE(receiver.Start({"efax", "-d", dir.File("ttyB"), ReceiveClassOption(c.receiverClass), "-l", kRemoteId,
                              "-kZ", "-w", "-iS0=1", "-v", "ewinr", "-r", dir.File("received")},
                             dir.File("efax-rx.log"), false, error))
      << error;
  // Dial once the receiving efax has set its modem up.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ChildProcess sender;
  ASSERT_TRUE(sender.Start({"efax", "-d", dir.File("ttyA"), ClassOption(c.senderClass), "-l", kEfaxId, "-h", "", "-t",
                            "5550100", dir.File("page.001"), dir.File("page.002")},
                           dir.File("efax-tx.log"), false, error))
      << error;
  EXPECT_EQ(sender.Wait(kCallSeconds), std::optional<int>(0)) << Tail(dir.File("efax-tx.log"));
  EXPECT_EQ(receiver.Wait(kCallSeconds), std::optional<int>(0)) << Tail(dir.File("efax-rx.log"));
  sender.Stop();
  receiver.Stop();
  run.Stop();
  // One file a page: pages that ran together, or a page the receiver asked
  // again for, would leave fewer or more.
  std::vector<FaxBitmap> received, page;
  for (const char* suffix : {".001", ".002"}) {
    ASSERT_TRUE(peer::ReadTiffPages(dir.File(std::string("received") + suffix), page, error))
        << error << "\n" << Tail(dir.File("efax-rx.log"));
    received.insert(received.end(), page.begin(), page.end());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("received.003"))) << Tail(dir.File("efax-rx.log"));
  EXPECT_EQ(peer::ComparePages(received, {peer::WithTopRows(pages[0], kEfaxHeaderRowsFine),
                                          peer::WithTopRows(pages[1], kEfaxHeaderRowsFine)}),
            "");
  // The receiving efax found every page complete and error-free.
  std::string log;
  peer::RunProgram({"cat", dir.File("efax-rx.log")}, 10, log);
  EXPECT_EQ(log.find("unexpected response"), std::string::npos) << Tail(dir.File("efax-rx.log"));
  EXPECT_EQ(log.find("reception errors"), std::string::npos) << Tail(dir.File("efax-rx.log"));
}

INSTANTIATE_TEST_SUITE_P(Classes, EfaxToEfax,
                         ::testing::Values(TEfaxPairCase{"Class1", "1", "1"}, TEfaxPairCase{"Class2", "2", "2"},
                                           TEfaxPairCase{"Class20", "2.0", "2.0"},
                                           TEfaxPairCase{"Class1ToClass20", "1", "2.0"},
                                           TEfaxPairCase{"Class2ToClass1", "2", "1"}),
                         [](const ::testing::TestParamInfo<TEfaxPairCase>& info) { return info.param.name; });

// mgetty-fax's sendfax (Class 2 or 2.0, forced with -C) sends two G3
// pages made by netpbm's pbmtog3 to the remote machine.
class SendfaxPeer : public ::testing::TestWithParam<std::string> {};

TEST_P(SendfaxPeer, SendfaxSendsTwoPages) {
  if (!peer::ProgramOnPath("sendfax") && !std::filesystem::exists("/usr/sbin/sendfax"))
    GTEST_SKIP() << "mgetty-fax is not installed";
  if (!peer::ProgramOnPath("pbmtog3")) GTEST_SKIP() << "netpbm is not installed";
  TempDir dir;
  const std::vector<FaxBitmap> pages = {peer::MakeTestPage(7, 300, true), peer::MakeTestPage(8, 260, true)};
  std::string error, output;
  for (int i = 0; i < 2; ++i) {
    const std::string pbm = dir.File("page" + std::to_string(i) + ".pbm");
    ASSERT_TRUE(peer::WritePbm(pbm, pages[i], error)) << error;
    ASSERT_EQ(peer::RunProgram({"sh", "-c", "pbmtog3 < '" + pbm + "' > '" + pbm + ".g3'"}, 30, output), 0) << output;
  }
  TSessionOptions options;
  options.timeScale = kScale;
  options.logFile = dir.File("emu.log");
  TEmuSessionThread run(options);
  TRemoteConfig remote;
  remote.storeDir = dir.File("store");
  remote.maxBps = 9600;
  ASSERT_EQ(run.Session().StartRemote("", remote), "");
  run.Start();
  // sendfax wants a device under /dev: the slave itself.
  const std::string sendfax = peer::ProgramOnPath("sendfax") ? "sendfax" : "/usr/sbin/sendfax";
  const int status = peer::RunProgram({sendfax, "-v", "-C", GetParam(), "-I", "+1 555 0177", "-l",
                                       run.Session().SlavePath(0), "5550100", dir.File("page0.pbm.g3"),
                                       dir.File("page1.pbm.g3")},
                                      kCallSeconds, output);
  EXPECT_EQ(status, 0) << output;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Stop();
  const auto& calls = run.Session().Remote()->Calls();
  ASSERT_EQ(calls.size(), 1u) << Tail(dir.File("emu.log"));
  EXPECT_EQ(calls[0].code, 0);
  EXPECT_EQ(calls[0].remoteId, "+1 555 0177");
  EXPECT_EQ(ComparePages(ReadOfaPages(calls[0].file), {ToRaster(pages[0]), ToRaster(pages[1])}), "");
  // The modem was put in the class sendfax was told to use.
  std::string log;
  peer::RunProgram({"cat", dir.File("emu.log")}, 10, log);
  const std::string classLine = std::string("dte: AT+FCLASS=") + (GetParam() == "cls2" ? "2\n" : "2.0\n");
  EXPECT_NE(log.find(classLine), std::string::npos) << log.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Classes, SendfaxPeer, ::testing::Values("cls2", "c2.0"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "cls2" ? "Class2" : "Class20";
                         });

}  // namespace
}  // namespace orv::emu::test
