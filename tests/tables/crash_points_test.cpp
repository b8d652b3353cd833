// Crash at every write: a file system that stops working at the n-th change
// (optionally after writing only half of that write) stands in for a process
// killed at that point. For every n, the files left behind must open, hold
// every earlier row unchanged, hold each new or edited row whole or not at
// all, and have tags that agree with a full scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "table_test_support.h"
#include "tables/engine_switches.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

using testing::LogCapture;
using testing::ExpectTagsAgreeWithScan;
using testing::TempDir;

// Wraps the real POSIX file system so that the n-th change (creating a file, a write, a truncate,
// a removal or a rename) throws TableError, and every change after it throws too. In torn mode a
// crashing write first writes half of its bytes. CrashingFileSystem holds the countdown and crash
// flag shared by every file it opens, and CrashingFile reports each write and truncate to it. The
// test replays one append, edit, delete and pack script over a fresh copy of a tagged table,
// moving the crash point one change later per pass. After each crash it reopens the files normally
// and checks them.
class CrashingFileSystem : public FileSystem {
 public:
  CrashingFileSystem(int changesBeforeCrash, bool tornWrite)
      : left_(changesBeforeCrash), torn_(tornWrite) {}

  bool Crashed() const { return crashed_; }

  // Counts one change; throws when the crash point is reached or passed.
  void Change(const std::function<void()>& partial) {
    // Once crashed, every later change throws as well, so a Close or cleanup after the crash
    // writes nothing.
    if (crashed_) throw TableError("process is dead");
    // Decremented before the test, so with changesBeforeCrash 1 the first change crashes and with
    // 3 the third: crashAt n means the n-th change.
    if (--left_ > 0) return;
    crashed_ = true;
    // Only WriteAt passes a partial write; create, remove, rename and truncate pass nullptr and
    // are never half done.
    if (torn_ && partial) partial();
    throw TableError("crash injected");
  }

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
  bool Exists(const std::string& path) override { return real_.Exists(path); }
  void Remove(const std::string& path) override {
    Change(nullptr);
    real_.Remove(path);
  }
  void Rename(const std::string& from, const std::string& to) override {
    Change(nullptr);
    real_.Rename(from, to);
  }

 private:
  FileSystem& real_ = PosixFileSystem();
  int left_;
  bool torn_;
  bool crashed_ = false;
};

class CrashingFile : public File {
 public:
  CrashingFile(std::unique_ptr<File> file, CrashingFileSystem& fs) : file_(std::move(file)), fs_(fs) {}
  size_t ReadAt(uint64_t offset, void* data, size_t size) override { return file_->ReadAt(offset, data, size); }
  void WriteAt(uint64_t offset, const void* data, size_t size) override {
    // The lambda runs inside Change before it throws, so a torn write leaves the first size/2
    // bytes, rounded down, in the real file; a 15-byte write leaves 7.
    fs_.Change([&] { file_->WriteAt(offset, data, size / 2); });
    file_->WriteAt(offset, data, size);
  }
  uint64_t Size() override { return file_->Size(); }
  void Truncate(uint64_t size) override {
    fs_.Change(nullptr);
    file_->Truncate(size);
  }
  void Sync() override {}
  bool TryLockExclusive() override { return file_->TryLockExclusive(); }

 private:
  std::unique_ptr<File> file_;
  CrashingFileSystem& fs_;
};

std::unique_ptr<File> CrashingFileSystem::Open(const std::string& path, OpenMode mode) {
  // Only creating a file counts; opening in any other mode adds no crash point.
  if (mode == OpenMode::kCreate) Change(nullptr);
  return std::make_unique<CrashingFile>(real_.Open(path, mode), *this);
}

const std::vector<FieldSpec> kFields = {
    {"SUBJECT", 'C', 20, 0}, {"DATESENT", 'D', 8, 0}, {"TIMESENT", 'C', 5, 0}, {"PAGES", 'N', 3, 0},
    {"NOTES", 'M', 10, 0},
};

std::string RowText(Table& t) {
  return t.GetString("SUBJECT") + "|" + t.GetString("DATESENT") + "|" + t.GetString("TIMESENT") + "|" +
         t.GetString("PAGES") + "|" + t.GetMemo("NOTES");
}

void FillRow(Table& t, int i) {
  t.SetString("SUBJECT", "row " + std::to_string(i));
  t.SetDate("DATESENT", JulianFromYmd(2024, 1 + i % 12, 1 + (i * 7) % 28));
  t.SetString("TIMESENT", std::to_string(10 + i % 14) + ":00");
  t.SetNumber("PAGES", i % 50);
  // Memo length is i*37 % 200: row 0 gets an empty memo, row 100 gets 100 'w' characters.
  t.SetMemo("NOTES", std::string(static_cast<size_t>(i * 37 % 200), static_cast<char>('a' + i % 26)));
}

class CrashPoints : public ::testing::TestWithParam<bool> {};

TEST_P(CrashPoints, EveryWriteOfAppendEditDeletePack) {
  const bool torn = GetParam();
  Switches() = EngineSwitches{};
  TempDir base;
  std::set<std::string> originals;
  {
    Table::Create(base.File("T.DBF"), kFields);
    auto t = Table::Open(base.File("T.DBF"));
    for (int i = 0; i < 12; ++i) {
      t->Append();
      FillRow(*t, i);
      t->Post();
      originals.insert(RowText(*t));
    }
    t->CreateTag("WHEN", "DTOS(DATESENT)+TIMESENT", ".not. deleted()", true);
    t->CreateTag("SUBJECT", "UPPER(SUBJECT)", "", false);
  }
  // Kept across passes: FillRow gives the same texts every pass, so a row posted in any pass is an
  // allowed outcome later.
  std::set<std::string> appended, edited;
  std::string editedOriginal, deletedRow;
  int crashes = 0;
  // No upper bound; the loop ends at the first pass that finishes without reaching the crash
  // point.
  for (int crashAt = 1;; ++crashAt) {
    SCOPED_TRACE("crash at change " + std::to_string(crashAt));
    TempDir dir;
    for (const char* f : {"T.DBF", "T.FPT", "T.CDX"}) dir.Write(f, base.Read(f));
    CrashingFileSystem fs(crashAt, torn);
    LogCapture log;
    try {
      auto t = Table::Open(dir.File("T.DBF"), fs);
      for (int i = 100; i < 103; ++i) {
        t->Append();
        FillRow(*t, i);
        t->Post();
        appended.insert(RowText(*t));
      }
      // Record 3 holds row 2, edited in place; record 7 holds row 6, deleted and packed away.
      t->Go(3);
      editedOriginal = RowText(*t);
      t->Edit();
      FillRow(*t, 200);
      t->Post();
      edited.insert(RowText(*t));
      t->Go(7);
      deletedRow = RowText(*t);
      t->Delete();
      t->Pack();
      t->Append();
      FillRow(*t, 300);
      t->Post();
      appended.insert(RowText(*t));
      t->Close();
    } catch (const TableError&) {
      // Any engine error other than the injected crash fails the test.
      ASSERT_TRUE(fs.Crashed()) << "only the injected crash may fail";
    }
    if (!fs.Crashed()) break;
    ++crashes;

    auto t = Table::Open(dir.File("T.DBF"));
    std::set<std::string> seen;
    for (uint32_t rec = 1; rec <= t->RecCount(); ++rec) {
      ASSERT_TRUE(t->Go(rec));
      const std::string row = RowText(*t);
      // A write torn in the middle (power loss, not a killed process) may mix
      // the old and new halves of the one record edited in place; no other.
      const bool editedInPlace = row.rfind("row 2|", 0) == 0 || row.rfind("row 200|", 0) == 0;
      if (!(torn && editedInPlace)) {
        EXPECT_TRUE(originals.count(row) || appended.count(row) || edited.count(row)) << "torn row: " << row;
      }
      seen.insert(row);
    }
    for (const auto& row : originals) {
      if (row == editedOriginal || row == deletedRow) continue;
      EXPECT_TRUE(seen.count(row)) << "lost earlier row: " << row;
    }
    if (!editedOriginal.empty() && !torn) {
      // With whole writes, record 3 must read as its old text or as the single edited text.
      EXPECT_TRUE(seen.count(editedOriginal) || (!edited.empty() && seen.count(*edited.begin())));
    }
    ExpectTagsAgreeWithScan(*t);
  }
  // More than 20 crash points must have been exercised.
  EXPECT_GT(crashes, 20);
}

INSTANTIATE_TEST_SUITE_P(WholeAndTornWrites, CrashPoints, ::testing::Bool());

}  // namespace
}  // namespace orv::tables
