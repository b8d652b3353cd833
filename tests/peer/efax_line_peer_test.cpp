// Debian's efax, an independent Class 1 fax program, as the DTE of the peer
// fax line: it sends two pages to the answering far end and receives two
// pages from the calling far end, in real time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "fax_pages.h"
#include "faxline_run.h"
#include "temp_dir.h"

namespace orv::peer {
namespace {

constexpr double kCallSeconds = 150;  // a two-page call takes well under a minute
const char* const kFarEndId = "+1 555 0100";
const char* const kEfaxId = "+1 555 0199";
// efax puts a header band of this many rows on top of a fine page it sends
// (blank with -h ""); the image follows unchanged.
constexpr int kEfaxHeaderRowsFine = 20;

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

class EfaxLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramOnPath("efax")) GTEST_SKIP() << "efax is not installed";
  }

  // Runs the line in `mode` with efax given `efaxArgs` after its device.
  void RunCall(const std::vector<std::string>& lineArgs, const std::vector<std::string>& efaxArgs) {
    std::string error;
    ASSERT_TRUE(line_.Start(lineArgs, dir_.File("faxline.err"), error)) << error;
    std::vector<std::string> argv = {"efax", "-d", line_.Device(), "-o1", "-l", kEfaxId};
    argv.insert(argv.end(), efaxArgs.begin(), efaxArgs.end());
    ChildProcess efax;
    ASSERT_TRUE(efax.Start(argv, dir_.File("efax.log"), false, error)) << error;
    const auto efaxStatus = efax.Wait(kCallSeconds);
    EXPECT_EQ(efaxStatus, std::optional<int>(0)) << Tail(dir_.File("efax.log"));
    efax.Stop();
    ASSERT_TRUE(line_.Finish(30, result_, lineStatus_, error)) << error;
    EXPECT_EQ(lineStatus_, 0) << Tail(dir_.File("line.log"));
  }

  std::vector<std::string> LineArgs(std::vector<std::string> args) {
    for (const char* extra : {"--ident", kFarEndId, "--log", "", "--timeout", "200"})
      args.emplace_back(extra);
    args[args.size() - 3] = dir_.File("line.log");
    return args;
  }

  TempDir dir_;
  FaxlineRun line_;
  std::map<std::string, std::string> result_;
  int lineStatus_ = -1;
};

TEST_F(EfaxLine, EfaxSendsTwoFinePagesToTheAnsweringFarEnd) {
  const std::vector<FaxBitmap> pages = {MakeTestPage(1, 360, true), MakeTestPage(2, 240, true)};
  std::string error;
  // PBM, which efax takes as 196 lpi: efax sends a TIFF file's data up to the
  // end of the file, so a libtiff-written TIFF (directory after the image)
  // gains rows of garbage.
  ASSERT_TRUE(WritePbm(dir_.File("page.001"), pages[0], error)) << error;
  ASSERT_TRUE(WritePbm(dir_.File("page.002"), pages[1], error)) << error;

  RunCall(LineArgs({"answer", "--rx", dir_.File("received.tif")}),
          {"-h", "", "-t", "5550100", dir_.File("page.001"), dir_.File("page.002")});

  EXPECT_EQ(result_["code"], "0") << result_["status"];
  EXPECT_EQ(result_["pages"], "2");
  EXPECT_EQ(result_["resolution"], "fine");
  EXPECT_EQ(result_["remote_id"], kEfaxId);
  std::vector<FaxBitmap> received;
  ASSERT_TRUE(ReadTiffPages(dir_.File("received.tif"), received, error)) << error;
  EXPECT_EQ(ComparePages(received, {WithTopRows(pages[0], kEfaxHeaderRowsFine),
                                    WithTopRows(pages[1], kEfaxHeaderRowsFine)}),
            "");
}

TEST_F(EfaxLine, EfaxReceivesTwoStandardPagesFromTheCallingFarEnd) {
  const std::vector<FaxBitmap> pages = {MakeTestPage(3, 220, false), MakeTestPage(4, 160, false)};
  std::string error;
  ASSERT_TRUE(WriteTiffF(dir_.File("send.tif"), pages, error)) << error;

  // S0=1: efax lets the modem answer on the first RING and waits for CONNECT.
  RunCall(LineArgs({"call", "--tx", dir_.File("send.tif")}),
          {"-kZ", "-w", "-iS0=1", "-r", dir_.File("received")});

  EXPECT_EQ(result_["code"], "0") << result_["status"];
  EXPECT_EQ(result_["pages"], "2");
  EXPECT_EQ(result_["resolution"], "standard");
  EXPECT_EQ(result_["remote_id"], kEfaxId);
  EXPECT_EQ(result_["rings"], "1");
  std::vector<FaxBitmap> received, page;
  for (const char* suffix : {".001", ".002"}) {
    ASSERT_TRUE(ReadTiffPages(dir_.File(std::string("received") + suffix), page, error)) << error;
    received.insert(received.end(), page.begin(), page.end());
  }
  EXPECT_EQ(ComparePages(received, pages), "");
}

}  // namespace
}  // namespace orv::peer
