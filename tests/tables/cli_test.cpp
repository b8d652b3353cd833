// orvfax table info and dump on a table written by the engine.
#include <gtest/gtest.h>

#include <cstdio>

#include "table_test_support.h"

namespace orv::tables {
namespace {

using testing::TempDir;

struct Output {
  int status = -1;
  std::string text;
};

// Runs ORVFAX_PROGRAM through the shell with stderr merged into the text; the status stays -1 when
// popen fails.
Output RunOrvfax(const std::string& arguments) {
  Output out;
  FILE* pipe = popen((std::string(ORVFAX_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.text.append(buf, n);
  // WEXITSTATUS takes the exit code out of the wait status that pclose returns.
  out.status = WEXITSTATUS(pclose(pipe));
  return out;
}

class TableCommand : public ::testing::Test {
 protected:
  // Rows go in as beta, alpha, gamma so that natural and tag orders differ; the notes carry a
  // comma, quotes and a newline to test CSV quoting, and record 1 (beta) is deleted after both
  // tags exist.
  void SetUp() override {
    Table::Create(path, {{"NAME", 'C', 12, 0}, {"DAY", 'D', 8, 0}, {"PAGES", 'N', 3, 0}, {"NOTE", 'M', 10, 0}});
    auto t = Table::Open(path);
    const struct {
      const char* name;
      int day;
      int pages;
      const char* note;
    } rows[] = {{"beta", 2, 3, "plain"}, {"alpha", 1, 12, "has, comma"}, {"gamma", 3, 1, "say \"hi\"\nbye"}};
    for (const auto& r : rows) {
      t->Append();
      t->SetString("NAME", r.name);
      t->SetDate("DAY", JulianFromYmd(2024, 3, r.day));
      t->SetNumber("PAGES", r.pages);
      t->SetMemo("NOTE", r.note);
      t->Post();
    }
    t->CreateTag("NAME", "UPPER(NAME)", ".not. deleted()", false);
    t->CreateTag("DAY", "DAY", "", true);
    t->Go(1);
    t->Delete();
  }
  TempDir dir;
  std::string path = dir.File("T.DBF");
};

// The record count includes the deleted row, so it reads 3.
TEST_F(TableCommand, InfoListsFieldsCountAndTags) {
  const Output out = RunOrvfax("table info " + path);
  EXPECT_EQ(out.status, 0) << out.text;
  for (const char* expected : {"Records: 3\n", "  NAME       C   12  0  Character\n", "  NOTE       M   10  0  Memo\n",
                               "  NAME  key \"UPPER(NAME)\"  for \".not. deleted()\"  ascending\n",
                               "  DAY  key \"DAY\"  descending\n", "Version: 0xF5"})
    EXPECT_NE(out.text.find(expected), std::string::npos) << expected << "\nin:\n" << out.text;
}

// Without --deleted, beta is left out; with it, a leading column marks beta with *. DAY descends,
// giving gamma, beta, alpha, and "name" in lower case still selects the NAME tag.
TEST_F(TableCommand, DumpInNaturalAndTagOrder) {
  struct Case {
    const char* arguments;
    const char* csv;
  };
  const Case cases[] = {
      {"", "NAME,DAY,PAGES,NOTE\nalpha,2024-03-01,12,\"has, comma\"\ngamma,2024-03-03,1,\"say \"\"hi\"\"\nbye\"\n"},
      {" --deleted",
       "DELETED,NAME,DAY,PAGES,NOTE\n*,beta,2024-03-02,3,plain\n,alpha,2024-03-01,12,\"has, comma\"\n"
       ",gamma,2024-03-03,1,\"say \"\"hi\"\"\nbye\"\n"},
      {" --tag DAY --deleted",
       "DELETED,NAME,DAY,PAGES,NOTE\n,gamma,2024-03-03,1,\"say \"\"hi\"\"\nbye\"\n*,beta,2024-03-02,3,plain\n"
       ",alpha,2024-03-01,12,\"has, comma\"\n"},
      {" --tag name", "NAME,DAY,PAGES,NOTE\nalpha,2024-03-01,12,\"has, comma\"\ngamma,2024-03-03,1,\"say \"\"hi\"\"\nbye\"\n"},
  };
  for (const auto& c : cases) {
    const Output out = RunOrvfax("table dump " + path + c.arguments);
    EXPECT_EQ(out.status, 0) << c.arguments;
    EXPECT_EQ(out.text, c.csv) << c.arguments;
  }
}

// An unknown tag prints one error line, and a missing file and the unknown "list" subcommand both
// exit with 1. While this process holds the table open, another run exits with 1 and says it is in
// use.
TEST_F(TableCommand, ErrorsAreReported) {
  EXPECT_EQ(RunOrvfax("table dump " + path + " --tag NOPE").text, "orvfax: table has no tag \"NOPE\"\n");
  EXPECT_EQ(RunOrvfax("table info " + dir.File("missing.dbf")).status, 1);
  EXPECT_EQ(RunOrvfax("table list " + path).status, 1);
  auto open = Table::Open(path);
  const Output locked = RunOrvfax("table info " + path);
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.text.find("in use"), std::string::npos);
}

}  // namespace
}  // namespace orv::tables
