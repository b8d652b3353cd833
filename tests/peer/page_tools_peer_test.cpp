// The page helpers checked against independent tools: netpbm and libtiff's
// programs read what WriteTiffF writes and write what RawMhPagesToTiffF
// reads, and two spandsp terminals carry a TIFF-F file unchanged.
#include <gtest/gtest.h>

#include "child_process.h"
#include "fax_pages.h"
#include "faxline_run.h"
#include "temp_dir.h"

namespace orv::peer {
namespace {

// Runs a shell command line made of `words`; its output lands in `output`.
int RunShell(std::initializer_list<std::string> words, std::string& output) {
  std::string command;
  for (const std::string& word : words) {
    command += word;
    command += ' ';
  }
  return RunProgram({"sh", "-c", command}, 30, output);
}

void RequirePrograms(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!ProgramOnPath(name)) GTEST_SKIP() << name << " is not installed";
}

TEST(PageToolsPeer, NetpbmDecodesOurTiffF) {
  RequirePrograms({"tifftopnm"});
  TempDir dir;
  const FaxBitmap page = MakeTestPage(5, 260, false);
  std::string error, output;
  ASSERT_TRUE(WriteTiffF(dir.File("page.tif"), {page}, error)) << error;
  ASSERT_EQ(RunShell({"tifftopnm -respectfillorder", dir.File("page.tif"), ">", dir.File("page.pbm")},
                     output),
            0)
      << output;
  FaxBitmap decoded;
  ASSERT_TRUE(ReadPbm(dir.File("page.pbm"), false, decoded, error)) << error;
  EXPECT_EQ(ComparePages({decoded}, {page}), "");
}

// pbmtog3 writes raw MH (EOLs, RTC) as a fax modem would deliver it, most
// significant bit first unless told to reverse the bits.
TEST(PageToolsPeer, RawMhFromNetpbmBecomesTheSameTiffPages) {
  RequirePrograms({"pbmtog3", "fax2tiff"});
  struct Case {
    const char* option;
    bool msbFirst;
  };
  for (const Case& c : {Case{"", true}, Case{"-reversebits", false}}) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    const std::vector<FaxBitmap> pages = {MakeTestPage(1, 180, true), MakeTestPage(2, 150, true)};
    std::vector<std::string> raw;
    std::string error, output;
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string number = std::to_string(i);
      const std::string pbm = dir.File(number + ".pbm");
      raw.push_back(dir.File(number + ".g3"));
      ASSERT_TRUE(WritePbm(pbm, pages[i], error)) << error;
      ASSERT_EQ(RunShell({"pbmtog3", c.option, pbm, ">", raw.back()}, output), 0) << output;
    }
    ASSERT_TRUE(RawMhPagesToTiffF(raw, true, c.msbFirst, dir.File("mh.tif"), error)) << error;
    std::vector<FaxBitmap> back;
    ASSERT_TRUE(ReadTiffPages(dir.File("mh.tif"), back, error)) << error;
    EXPECT_EQ(ComparePages(back, pages), "");
  }
}

TEST(PageToolsPeer, RawMhWithTheWrongBitOrderDoesNotMatch) {
  RequirePrograms({"pbmtog3", "fax2tiff"});
  TempDir dir;
  const FaxBitmap page = MakeTestPage(1, 60, false);
  std::string error, output;
  ASSERT_TRUE(WritePbm(dir.File("p.pbm"), page, error)) << error;
  ASSERT_EQ(RunShell({"pbmtog3", dir.File("p.pbm"), ">", dir.File("p.g3")}, output), 0);
  std::vector<FaxBitmap> back;
  const bool decoded =
      RawMhPagesToTiffF({dir.File("p.g3")}, false, false, dir.File("mh.tif"), error) &&
      ReadTiffPages(dir.File("mh.tif"), back, error);
  EXPECT_TRUE(!decoded || !ComparePages(back, {page}).empty())
      << "bits read in the wrong order still gave the page";
}

// Two spandsp terminals, unpaced: the received file holds the sent pixels.
TEST(PageToolsPeer, BaselineCarriesTwoPagesUnchanged) {
  TempDir dir;
  const std::vector<FaxBitmap> pages = {MakeTestPage(1, 300, true), MakeTestPage(2, 200, true)};
  std::string error, output;
  ASSERT_TRUE(WriteTiffF(dir.File("send.tif"), pages, error)) << error;
  const int status = RunProgram({SpandspFaxlinePath(), "baseline", "--tx", dir.File("send.tif"),
                                 "--rx", dir.File("got.tif"), "--time-scale", "0", "--max-bps",
                                 "9600"},
                                60, output);
  ASSERT_EQ(status, 0) << output;
  const auto result = ParseResultLine(output.substr(output.find("code=")));
  EXPECT_EQ(result.at("code"), "0");
  EXPECT_EQ(result.at("rx_code"), "0");
  EXPECT_EQ(result.at("pages"), "2");
  EXPECT_EQ(result.at("bit_rate"), "9600");
  EXPECT_EQ(result.at("resolution"), "fine");
  std::vector<FaxBitmap> got;
  ASSERT_TRUE(ReadTiffPages(dir.File("got.tif"), got, error)) << error;
  EXPECT_EQ(ComparePages(got, pages), "");
}

}  // namespace
}  // namespace orv::peer
