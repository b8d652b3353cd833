/*
 * Tests joining and appending OFA fax files and naming new ones, each in a fresh TempHome. MakeOfa
 * converts generated text into an OFA file. The tests then join, append or read that file back
 * with TOfaReader. A join grows the first file in place, deletes the rest and keeps the first
 * file's header apart from its page count.
 */
#include "compose/fax_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../core/temp_home.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/ofa_file.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Writes a text file of `pages` pages (60 lines each) as an OFA file.
std::string MakeOfa(const testing::TempHome& home, const std::string& name, int pages,
                    const std::string& station = "") {
  // Sixty lines make one OFA page, so `pages` becomes the file's page count, which the join test
  // relies on (1 + 3 gives 4).
  std::string text;
  for (int p = 0; p < pages; ++p)
    for (int i = 0; i < 60; ++i) text += name + " page " + std::to_string(p + 1) + "\n";
  home.Write(name + ".txt", text);
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idText);
  cv.SetDocumentFile(home.File(name + ".txt"));
  cv.SetOutFileName(home.File(name + ".OFA"));
  cv.SetStationId(station);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a failed
  // conversion is reported and the path is still returned.
  EXPECT_EQ(cv.Convert(), 0);
  return home.File(name + ".OFA");
}

struct Rows : TRowSink {
  int rows = 0;
  // Counts each row and always returns true, since the count is positive after the increment, so
  // decoding is never stopped early.
  bool PutRow(std::span<const uint8_t>) override { return ++rows > 0; }
};

TEST(FaxFiles, JoiningOneAndThreePagesGivesFour) {
  testing::TempHome home;
  const std::string cover = MakeOfa(home, "cover", 1, "STATION 7");
  const std::string doc = MakeOfa(home, "doc", 3);
  std::string joined;
  ASSERT_EQ(JoinFaxFiles({cover, doc}, joined), 0);
  EXPECT_EQ(joined, cover);
  EXPECT_FALSE(fs::exists(doc)) << "joined files are deleted";
  TOfaReader reader;
  ASSERT_EQ(reader.Open(joined), 0);
  EXPECT_EQ(reader.Header().pageCount, 4);
  EXPECT_EQ(reader.Header().stationId.substr(0, 9), "STATION 7") << "the first file's header stays";
  for (int page = 1; page <= 4; ++page) {
    Rows rows;
    ASSERT_EQ(reader.DecodePage(page, rows), 0) << page;
    EXPECT_EQ(rows.rows, 960) << page;
  }
  std::string single;
  // A one-file list joins nothing and hands back that same file.
  ASSERT_EQ(JoinFaxFiles({joined}, single), 0);
  EXPECT_EQ(single, joined);
}

TEST(FaxFiles, AppendErrors) {
  testing::TempHome home;
  const std::string a = MakeOfa(home, "a", 1);
  EXPECT_EQ(AppendFaxFile(a, home.File("missing.OFA")), -2);
  EXPECT_EQ(AppendFaxFile(home.File("missing.OFA"), a), -2);
  home.Write("text.OFA", "this is not a fax file at all, not even close to one......................");
  // The first argument is the destination; -8001 covers an appended file that is not an OFA file
  // and, below, a damaged destination.
  EXPECT_EQ(AppendFaxFile(a, home.File("text.OFA")), -8001);
  // A destination whose header counts more pages than it holds is refused,
  // not extended into garbage.
  const std::string b = MakeOfa(home, "b", 1);
  // Cutting 30 bytes off the end leaves the header counting a page whose data is no longer
  // complete.
  fs::resize_file(b, fs::file_size(b) - 30);
  EXPECT_EQ(AppendFaxFile(b, a), -8001);
  TOfaReader reader;
  ASSERT_EQ(reader.Open(a), 0);
  EXPECT_EQ(reader.Header().pageCount, 1) << "a failed append leaves the header alone";
}

TEST(FaxFiles, NewFaxFileNameTakesTheFirstFreeNumber) {
  testing::TempHome home;
  // Numbering starts at 1 and skips any name already present, even when that file is not a fax.
  EXPECT_EQ(NewFaxFileName(), home.File("ORV_1.OFA"));
  home.Write("ORV_1.OFA", "x");
  EXPECT_EQ(NewFaxFileName(), home.File("ORV_2.OFA"));
  EXPECT_EQ(FaxPageFileName(3), home.File("ORVAX3.OFA"));
}

}  // namespace
}  // namespace orv
