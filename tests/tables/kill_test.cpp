// A child process appends rows (flushing the index now and then, and packing
// once in a while) and is killed with SIGKILL at a random moment, many times
// over. After each kill the table must open, every row written before must be
// intact, and every tag must agree with a full scan of the table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "table_test_support.h"
#include "tables/engine_switches.h"

namespace orv::tables {
namespace {

using testing::ExpectTagsAgreeWithScan;
using testing::LogCapture;
using testing::TempDir;

const std::vector<FieldSpec> kFields = {
    {"SUBJECT", 'C', 30, 0}, {"DATESENT", 'D', 8, 0}, {"TIMESENT", 'C', 5, 0},
    {"PAGES", 'N', 3, 0},    {"NOTES", 'M', 10, 0},
};

std::string Subject(uint32_t id) { return "row " + std::to_string(id); }
std::string Memo(uint32_t id) { return std::string(id * 37 % 500, static_cast<char>('a' + id % 26)) + "#" + std::to_string(id); }
int32_t Date(uint32_t id) { return JulianFromYmd(2020 + static_cast<int>(id % 5), 1 + static_cast<int>(id * 7 % 12), 1 + static_cast<int>(id % 28)); }

[[noreturn]] void AppendForever(const std::string& path) {
  SetTableLog(nullptr);
  try {
    auto t = Table::Open(path);
    for (uint32_t id = t->RecCount();; ++id) {
      t->Append();
      t->SetString("SUBJECT", Subject(id));
      t->SetDate("DATESENT", Date(id));
      t->SetString("TIMESENT", std::to_string(10 + id % 14) + ":00");
      t->SetNumber("PAGES", id % 100);
      t->SetMemo("NOTES", Memo(id));
      t->Post();
      if (id % 17 == 0) t->Flush();
      if (id % 97 == 0) t->Pack();
    }
  } catch (...) {
    _exit(2);
  }
}

TEST(KilledWriter, EarlierRowsSurviveEveryKill) {
  Switches() = EngineSwitches{};
  TempDir dir;
  const std::string path = dir.File("KILL.DBF");
  Table::Create(path, kFields);
  {
    auto t = Table::Open(path);
    t->CreateTag("WHEN", "DTOS(DATESENT)+TIMESENT", ".not. deleted()", true);
    t->CreateTag("SUBJECT", "UPPER(SUBJECT)", "", false);
  }
  std::mt19937 random(20261212);
  uint32_t rowsBefore = 0;
  int rebuilt = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) AppendForever(path);
    usleep(1000 + random() % 25000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    LogCapture log;
    auto t = Table::Open(path);
    rebuilt += log.lines.empty() ? 0 : 1;
    ASSERT_GE(t->RecCount(), rowsBefore);
    for (uint32_t rec = 1; rec <= t->RecCount(); ++rec) {
      ASSERT_TRUE(t->Go(rec));
      ASSERT_EQ(t->GetString("SUBJECT"), Subject(rec - 1));
      ASSERT_EQ(t->GetValue("DATESENT").julian, Date(rec - 1));
      ASSERT_EQ(t->GetMemo("NOTES"), Memo(rec - 1));
    }
    ASSERT_EQ(t->Tags().size(), 2u);
    ExpectTagsAgreeWithScan(*t);
    rowsBefore = t->RecCount();
  }
  EXPECT_GT(rowsBefore, 100u);
  EXPECT_GT(rebuilt, 0) << "some kills must have left an index to rebuild";
}

}  // namespace
}  // namespace orv::tables
