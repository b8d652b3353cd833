// orvfax receive as a program, against the fax modem emulator's remote
// machine on a pseudo-terminal in real time: one line per call, the fax
// stored pixel-identical, --once ends after it (successful or not); Ctrl-C
// (or SIGTERM) while waiting ends the program cleanly.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "emu_pages.h"
#include "peer/child_process.h"
#include "peer/temp_dir.h"
#include "receive_rig.h"

namespace orv::test {
namespace {

using peer::ChildProcess;
using peer::TempDir;

// In each class, without --bps: the caller is offered the fastest speed the
// modem reports (the emulated modem's 14400) and sends at it.
class OrvfaxReceiveClass : public ::testing::TestWithParam<const char*> {};

TEST_P(OrvfaxReceiveClass, StoresTheCallersFaxAtTheModemsTopSpeed) {
  TempDir dir;
  std::vector<TRasterBitmap> pages = {emu::test::MakePage(1, 60), emu::test::MakePage(2, 60)};
  ASSERT_TRUE(WriteTestFax(dir.File("send.ofa"), pages, {false, false}));
  std::filesystem::create_directories(dir.File("store"));

  ChildProcess emu;
  std::string error;
  ASSERT_TRUE(emu.Start({ORV_FAXMODEM_EMU, "remote", "--dev", dir.File("modem"), "--store", dir.File("store"),
                         "--call", dir.File("send.ofa"), "--once", "--timeout", "120", "--log", dir.File("emu.log")},
                        dir.File("emu.err"), true, error))
      << error;
  ASSERT_TRUE(emu.WaitForLine("device=", 10));

  ChildProcess rx;
  ASSERT_TRUE(rx.Start({ORV_ORVFAX, "receive", "--device", dir.File("modem"), "--dir", dir.File("in"), "--class",
                        GetParam(), "--rings", "2", "--station", "ORVELLE", "--once"},
                       dir.File("rx.err"), true, error))
      << error;
  const auto line = rx.WaitForLine(dir.File("in"), 120);
  ASSERT_TRUE(line) << rx.Output();
  EXPECT_EQ(*line, dir.File("in") + "/FAX0001.OFA  \"+1 555 0100\"  2 pages  OK");
  EXPECT_EQ(rx.Wait(60), 0);
  const auto result = emu.WaitForLine("code=", 30);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rfind("code=0 pages=2 bps=14400", 0), 0u) << *result;
  EXPECT_EQ(emu::test::ComparePages(emu::test::ReadOfaPages(dir.File("in") + "/FAX0001.OFA"), pages), "");
}

INSTANTIATE_TEST_SUITE_P(Classes, OrvfaxReceiveClass, ::testing::Values("1", "2.0"),
                         [](const auto& info) { return std::string(info.param[0] == '1' ? "Class1" : "Class20"); });

// One call is one call: the caller hangs up in the middle of page 1, and
// receive --once prints the failed call, deletes its file and ends at once
// with a non-zero status instead of waiting for another call.
TEST(OrvfaxReceive, OnceEndsAfterAFailedCallWithAnError) {
  TempDir dir;
  std::vector<TRasterBitmap> pages = {emu::test::MakePage(1, 400), emu::test::MakePage(2, 60)};
  ASSERT_TRUE(WriteTestFax(dir.File("send.ofa"), pages, {false, false}));
  std::filesystem::create_directories(dir.File("store"));

  ChildProcess emu;
  std::string error;
  ASSERT_TRUE(emu.Start({ORV_FAXMODEM_EMU, "remote", "--dev", dir.File("modem"), "--store", dir.File("store"),
                         "--call", dir.File("send.ofa"), "--faults", "drop=3000@1", "--timeout", "120", "--log",
                         dir.File("emu.log")},
                        dir.File("emu.err"), true, error))
      << error;
  ASSERT_TRUE(emu.WaitForLine("device=", 10));

  ChildProcess rx;
  ASSERT_TRUE(rx.Start({ORV_ORVFAX, "receive", "--device", dir.File("modem"), "--dir", dir.File("in"), "--class", "1",
                        "--rings", "1", "--once"},
                       dir.File("rx.err"), true, error))
      << error;
  const auto line = rx.WaitForLine(dir.File("in"), 120);
  ASSERT_TRUE(line) << rx.Output();
  EXPECT_NE(line->find("failed: "), std::string::npos) << *line;
  const auto status = rx.Wait(5);
  ASSERT_TRUE(status) << "receive --once still runs after the failed call";
  EXPECT_NE(*status, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("in")));
  emu.Stop();
}

TEST(OrvfaxReceive, AnInterruptWhileWaitingEndsTheProgramCleanly) {
  TempDir dir;
  ChildProcess emu;
  std::string error;
  ASSERT_TRUE(emu.Start({ORV_FAXMODEM_EMU, "remote", "--dev", dir.File("modem"), "--store", dir.File("store"),
                         "--timeout", "60", "--log", dir.File("emu.log")},
                        dir.File("emu.err"), true, error))
      << error;
  ASSERT_TRUE(emu.WaitForLine("device=", 10));
  // SIGINT after 4 s, when it waits for calls; the cancel hangs up (a few
  // seconds of escape and ATH pauses) and the program ends with status 0.
  ChildProcess rx;
  ASSERT_TRUE(rx.Start({"timeout", "--preserve-status", "-s", "INT", "4", ORV_ORVFAX, "receive", "--device",
                        dir.File("modem"), "--dir", dir.File("in"), "--class", "1"},
                       dir.File("rx.err"), true, error))
      << error;
  EXPECT_EQ(rx.Wait(30), 0);
  EXPECT_TRUE(rx.Output().empty()) << rx.Output();
}

}  // namespace
}  // namespace orv::test
