// The table engine on its own files: creating, appending, editing, deleting,
// packing, memos, tags kept in order through every change, filters, the
// exclusive lock, and the repair of indexes that do not match the table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "table_test_support.h"
#include "tables/cdx_format.h"
#include "tables/engine_switches.h"
#include "tables/table_engine.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Each record is one deletion byte plus the widths, 1+30+1+8+5+4+8+10 = 67 bytes. The header is 32
// bytes, plus 32 per field, plus a terminator byte: 257.
const std::vector<FieldSpec> kLogFields = {
    {"SUBJECT", 'C', 30, 0}, {"SENT", 'L', 1, 0}, {"DATESENT", 'D', 8, 0}, {"TIMESENT", 'C', 5, 0},
    {"PAGES", 'N', 4, 0},    {"COST", 'N', 8, 2}, {"NOTES", 'M', 10, 0},
};

// The values one record should hold, written by AppendRow and checked field by field by ExpectRow.
struct Row {
  std::string subject;
  bool sent;
  int32_t date;  // Julian, 0 = blank
  std::string time;
  double pages, cost;
  std::string notes;
};

// Builds a row from its index alone. Names repeat every 7 and include an empty one and case
// variants for the UPPER tag. Every fourth row has a blank date and time, and odd rows get a memo.
// For i = 5 the row is "gamma 0", not sent, 2024-06-06, "15:15", 5 pages, cost 3.25, and a memo of
// 35 x's then "5".
Row MakeRow(int i) {
  static const char* kNames[] = {"zeta", "Alpha", "beta", "ALPHA", "", "gamma", "Delta"};
  return {std::string(kNames[i % 7]) + " " + std::to_string(i % 5), i % 3 == 0,
          i % 4 == 0 ? 0 : JulianFromYmd(2024, 1 + i % 12, 1 + i % 28),
          i % 4 == 0 ? "" : std::to_string(10 + i % 13) + ":" + std::to_string(10 + i % 50),
          static_cast<double>(i % 17), (i % 9) * 1.25 - 3, i % 2 ? std::string(i * 7 % 300, 'x') + std::to_string(i) : ""};
}

// Sets each of the seven fields between Append and Post, so one call adds one complete record.
void AppendRow(Table& t, const Row& r) {
  t.Append();
  t.SetString("SUBJECT", r.subject);
  t.SetLogical("SENT", r.sent);
  t.SetDate("DATESENT", r.date);
  t.SetString("TIMESENT", r.time);
  t.SetNumber("PAGES", r.pages);
  t.SetNumber("COST", r.cost);
  t.SetMemo("NOTES", r.notes);
  t.Post();
}

// Pages hold whole numbers and compare exactly; cost, stored with two decimals, is compared within
// double rounding.
void ExpectRow(Table& t, const Row& r) {
  EXPECT_EQ(t.GetString("SUBJECT"), r.subject);
  EXPECT_EQ(t.GetValue("SENT").logical, r.sent);
  EXPECT_EQ(t.GetValue("DATESENT").julian, r.date);
  EXPECT_EQ(t.GetString("TIMESENT"), r.time);
  EXPECT_EQ(t.GetValue("PAGES").number, r.pages);
  EXPECT_DOUBLE_EQ(t.GetValue("COST").number, r.cost);
  EXPECT_EQ(t.GetMemo("NOTES"), r.notes);
}

// Creates four tags: a composite character key with a FOR, an upper-cased key whose FOR is written
// in capitals, a numeric key, and a descending date key. DAY is made last and becomes the current
// order.
void CreateLogTags(Table& t) {
  t.CreateTag("WHEN", "DTOS(DATESENT)+TIMESENT", ".not. deleted()", true);
  t.CreateTag("SUBJECT", "UPPER(SUBJECT)", ".NOT. DELETED()", false);
  t.CreateTag("PAGES", "PAGES", "", false);
  t.CreateTag("DAY", "DATESENT", "", true);
}

// A three-way comparison for the scan's sort, taking both values as a's type. Characters compare
// byte by byte, so "ALPHA" sorts before "Alpha" and "zeta". False sorts before true.
int CompareValues(const Value& a, const Value& b) {
  switch (a.type) {
    case ValueType::kCharacter: return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
    case ValueType::kNumeric: return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case ValueType::kDate: return a.julian < b.julian ? -1 : (a.julian > b.julian ? 1 : 0);
    case ValueType::kLogical: return int(a.logical) - int(b.logical);
  }
  // Any other type compares equal, leaving the record-number tie-break to decide.
  return 0;
}

// Every tag must list exactly the rows its FOR condition admits, in the order
// of its key values (record number breaking ties), reversed when descending.
// The expected order is computed from the expressions alone, by a full scan.
void ExpectTagsMatchFullScan(Table& t) {
  // The deleted switch hides deleted rows from navigation. Turning it off lets both the scan and
  // the walk reach every record, while the FOR conditions do their own filtering. The saved value
  // is restored at the end.
  const bool savedDeleted = Switches().deleted;
  Switches().deleted = false;
  const auto tags = t.Tags();
  for (size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE("tag " + tags[i].name);
    const Expression key = t.Compile(tags[i].keyExpression);
    std::vector<std::pair<Value, uint32_t>> rows;
    for (uint32_t rec = 1; rec <= t.RecCount(); ++rec) {
      t.Go(rec);
      // An empty FOR admits every row.
      if (!tags[i].forExpression.empty() && !t.Evaluate(t.Compile(tags[i].forExpression)).logical) continue;
      Value v = t.Evaluate(key);
      // Character keys are padded with spaces, or cut, to the tag's fixed key length, so they
      // compare as the stored keys do.
      if (v.type == ValueType::kCharacter) v.text.resize(static_cast<size_t>(tags[i].keyLength), ' ');
      rows.push_back({v, rec});
    }
    // Equal keys keep ascending record order. A descending tag, reversed whole below, therefore
    // lists ties with the higher record number first.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      const int c = CompareValues(a.first, b.first);
      return c < 0 || (c == 0 && a.second < b.second);
    });
    if (tags[i].descending) std::reverse(rows.begin(), rows.end());
    std::vector<uint32_t> expected, actual;
    for (const auto& r : rows) expected.push_back(r.second);
    // Tags are numbered from 1; order 0 is natural order, which is restored after the loop.
    for (const auto& k : t.TagKeys(static_cast<int>(i + 1))) actual.push_back(k.rec);
    EXPECT_EQ(actual, expected);
    // Navigation in the tag's order gives the same sequence.
    t.SetOrder(static_cast<int>(i + 1));
    std::vector<uint32_t> walked;
    for (t.GoTop(); !t.Eof(); t.Skip()) walked.push_back(t.RecNo());
    EXPECT_EQ(walked, expected);
  }
  t.SetOrder(0);
  Switches().deleted = savedDeleted;
}

// Each test gets a fresh temporary folder with LOG.DBF as its table path. The global switches are
// reset before and after, so a test that turns on deleted does not affect the next.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { Switches() = EngineSwitches{}; }
  void TearDown() override { Switches() = EngineSwitches{}; }
  TempDir dir;
  // dir is declared before path, so it is built first; path needs dir.File.
  std::string path = dir.File("LOG.DBF");
};

TEST_F(TableTest, CreatesFoxProFilesAsDescribed) {
  Table::Create(path, kLogFields);
  const std::string dbf = dir.Read("LOG.DBF");
  // A 257-byte header and one end-of-file byte, since there are no records.
  ASSERT_EQ(dbf.size(), 32u * 7 + 33 + 1);
  EXPECT_EQ(static_cast<uint8_t>(dbf[0]), 0xF5);
  // Bytes 8 and 9 hold the header length little-endian: 257 = 0x0101.
  EXPECT_EQ(static_cast<uint8_t>(dbf[8]) | (static_cast<uint8_t>(dbf[9]) << 8), 32 * 7 + 33);
  EXPECT_EQ(dbf[29], 0x03);
  EXPECT_EQ(dbf.back(), '\x1A');
  const std::string fpt = dir.Read("LOG.FPT");
  ASSERT_EQ(fpt.size(), 512u);
  // The first four bytes, big-endian, give the next free block, 8. Bytes 6 and 7 give the block
  // size, 64, read the same way as in the last test. Eight blocks of 64 are the 512-byte header,
  // so the next free block follows it.
  EXPECT_EQ(fpt.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));
  // Without a memo field: version 0x03 and no FPT.
  Table::Create(dir.File("PB.DBF"), {{"NAME", 'C', 35, 0}, {"PHONE", 'C', 25, 0}});
  EXPECT_EQ(dir.Read("PB.DBF")[0], 0x03);
  EXPECT_FALSE(dir.Exists("PB.FPT"));
}

TEST_F(TableTest, RejectsBadFieldDefinitions) {
  // In order: no fields, an empty name, a 12-character name, zero width, character width 255,
  // numeric width 21, four decimals in a width of 5, an unknown type, and two names equal but for
  // case.
  const std::vector<std::vector<FieldSpec>> bad = {
      {}, {{"", 'C', 5, 0}}, {{"NAMETOOLONG1", 'C', 5, 0}}, {{"A", 'C', 0, 0}}, {{"A", 'C', 255, 0}},
      {{"A", 'N', 21, 0}}, {{"A", 'N', 5, 4}}, {{"A", 'X', 5, 0}}, {{"A", 'C', 5, 0}, {"a", 'N', 3, 0}},
  };
  for (const auto& fields : bad) EXPECT_THROW(Table::Create(path, fields), TableError);
}

TEST_F(TableTest, RowsAndMemosSurviveReopening) {
  Table::Create(path, kLogFields);
  {
    auto t = Table::Open(path);
    // The inner scope closes the table, so the reopen below is not refused by the exclusive lock.
    for (int i = 0; i < 40; ++i) AppendRow(*t, MakeRow(i));
  }
  auto t = Table::Open(path);
  ASSERT_EQ(t->RecCount(), 40u);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(t->Go(static_cast<uint32_t>(i + 1)));
    ExpectRow(*t, MakeRow(i));
  }
  EXPECT_EQ(dir.Read("LOG.DBF").back(), '\x1A');
}

TEST_F(TableTest, NumbersThatDoNotFitAndWrongTypesAreRefused) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  t->Append();
  // 12345 needs five digits; PAGES is four wide.
  EXPECT_THROW(t->SetNumber("PAGES", 12345), TableError);
  EXPECT_THROW(t->SetValue("PAGES", Value::Character("1")), TableError);
  EXPECT_THROW(t->SetValue("NOSUCH", Value::Character("1")), TableError);
  t->SetNumber("COST", -2.75);
  t->Post();
  // GetString returns the number without the leading spaces of its 8-wide field.
  EXPECT_EQ(t->GetString("COST"), "-2.75");
}

TEST_F(TableTest, NumbersAreStoredRoundedHalfAwayFromZero) {
  Table::Create(path, {{"TWO", 'N', 10, 2}, {"NONE", 'N', 5, 0}, {"ONE", 'N', 4, 1}});
  struct Case {
    const char* field;
    double value;
    const char* stored;  // nullptr: refused as too wide
  };
  // As doubles, 2.675 and 1.005 lie a little below those decimals, yet they must round up; -0.001
  // must give 0.00. Refused values grow too wide once rounded: 99999.5 becomes 100000 (6 > 5), and
  // 99.95 and -9.96 become 100.0 and -10.0 (5 > 4). 9.96 becomes 10.0, which just fits.
  const Case cases[] = {
      {"TWO", 2.675, "2.68"}, {"TWO", 1.005, "1.01"}, {"TWO", -2.675, "-2.68"}, {"TWO", -0.001, "0.00"},
      {"NONE", 2.5, "3"},     {"NONE", -2.5, "-3"},   {"NONE", 0.49, "0"},      {"NONE", 99999.4, "99999"},
      {"NONE", 99999.5, nullptr}, {"ONE", 99.95, nullptr}, {"ONE", 9.96, "10.0"}, {"ONE", -9.96, nullptr}, {"ONE", 2.25, "2.3"},
  };
  auto t = Table::Open(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    t->Append();
    if (!c.stored) {
      EXPECT_THROW(t->SetNumber(c.field, c.value), TableError);
      // Cancel drops the row appended for the refused value, so only posted cases add records.
      t->Cancel();
      continue;
    }
    t->SetNumber(c.field, c.value);
    t->Post();
    EXPECT_EQ(t->GetString(c.field), c.stored);
  }
  // The field is right-aligned in its full width on disk.
  t.reset();
  // TWO is 10 wide, so 2.68 follows six spaces.
  EXPECT_NE(dir.Read("LOG.DBF").find("      2.68"), std::string::npos);
}

TEST_F(TableTest, SecondOpenFailsInThisAndAnotherProcess) {
  Table::Create(path, kLogFields);
  auto first = Table::Open(path);
  EXPECT_THROW(Table::Open(path), TableLockedError);
  // The child opens the same file from another process. Exit code 3 means the lock refused it, 0
  // that it opened, and 4 any other failure.
  const pid_t child = fork();
  if (child == 0) {
    try {
      Table::Open(path);
      // _exit ends the child at once, so it never returns into the test runner to run further
      // tests.
      _exit(0);
    } catch (const TableLockedError&) {
      _exit(3);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  first.reset();
  // Closing the first handle releases the lock.
  EXPECT_NO_THROW(Table::Open(path));
}

TEST_F(TableTest, NavigationInNaturalOrder) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  t->GoTop();
  // On an empty table the top is both end and beginning.
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  for (int i = 0; i < 5; ++i) AppendRow(*t, MakeRow(i));
  t->GoTop();
  EXPECT_EQ(t->RecNo(), 1u);
  // Skipping back from the first row sets Bof but leaves the pointer on record 1.
  t->Skip(-1);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 1u);
  t->Skip(3);
  EXPECT_EQ(t->RecNo(), 4u);
  // From record 4, five steps pass the last row: Eof, with RecNo one past RecCount, 6.
  t->Skip(5);
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecNo(), 6u);
  t->Skip(-1);
  EXPECT_EQ(t->RecNo(), 5u);
  t->GoBottom();
  EXPECT_EQ(t->RecNo(), 5u);
  // Go outside 1..RecCount returns false and leaves the table at Eof.
  EXPECT_FALSE(t->Go(9));
  EXPECT_TRUE(t->Eof());
}

TEST_F(TableTest, TagsFollowAppendEditDeleteRecallAndReopen) {
  Table::Create(path, kLogFields);
  {
    auto t = Table::Open(path);
    for (int i = 0; i < 30; ++i) AppendRow(*t, MakeRow(i));
    // The tags are built from the 30 rows already present; the 270 later appends must then be kept
    // in order one by one.
    CreateLogTags(*t);
    EXPECT_EQ(t->Order(), 4);
    EXPECT_EQ(t->OrderName(), "DAY");
    for (int i = 30; i < 300; ++i) AppendRow(*t, MakeRow(i));
    ExpectTagsMatchFullScan(*t);
    // Changing SUBJECT and DATESENT moves these rows within the SUBJECT, WHEN and DAY tags.
    for (uint32_t rec : {3u, 77u, 150u, 299u}) {
      t->Go(rec);
      t->Edit();
      t->SetString("SUBJECT", "edited " + std::to_string(rec));
      t->SetDate("DATESENT", JulianFromYmd(2023, 5, static_cast<int>(rec % 28) + 1));
      t->Post();
    }
    for (uint32_t rec : {1u, 2u, 100u, 101u, 250u}) {
      t->Go(rec);
      t->Delete();
    }
    // Of five deletions one is recalled, leaving 4 rows deleted.
    t->Go(101);
    t->Recall();
    ExpectTagsMatchFullScan(*t);
  }
  LogCapture log;
  auto t = Table::Open(path);
  // No log lines: the reopened index matched the table, so nothing was rebuilt.
  EXPECT_TRUE(log.lines.empty());
  ASSERT_EQ(t->Tags().size(), 4u);
  EXPECT_EQ(t->Order(), 0);  // opening selects no tag
  ExpectTagsMatchFullScan(*t);
  EXPECT_EQ(t->TagKeys(2).size(), 296u);  // 300 rows, 4 deleted, FOR .not. deleted()
}

TEST_F(TableTest, FindTagSetOrderAndCloseIndexes) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  for (int i = 0; i < 10; ++i) AppendRow(*t, MakeRow(i));
  CreateLogTags(*t);
  // Tag names match case-insensitively; 0 means no such tag.
  EXPECT_EQ(t->FindTag("subject"), 2);
  EXPECT_EQ(t->FindTag("NONE"), 0);
  EXPECT_FALSE(t->SetOrder("NONE"));
  EXPECT_TRUE(t->SetOrder("WHEN"));
  EXPECT_EQ(t->Order(), 1);
  // CloseIndexes detaches the tags and returns to natural order; the file stays on disk until it
  // is removed below.
  t->CloseIndexes();
  EXPECT_EQ(t->Order(), 0);
  EXPECT_EQ(t->FindTag("WHEN"), 0);
  std::filesystem::remove(t->IndexPath());
  AppendRow(*t, MakeRow(10));  // no index: nothing to maintain
  // With no index open, CreateTag creates LOG.CDX anew.
  t->CreateTag("SUBJECT", "UPPER(SUBJECT)", "", false);
  EXPECT_TRUE(dir.Exists("LOG.CDX"));
  ExpectTagsMatchFullScan(*t);
  // Refused in turn: a space in the name, an incomplete key, a FOR that is numeric rather than
  // logical, and a key whose length changes per row, as ALLTRIM's does.
  EXPECT_THROW(t->CreateTag("BAD NAME", "SUBJECT", "", false), TableError);
  EXPECT_THROW(t->CreateTag("BAD", "SUBJECT +", "", false), TableError);
  EXPECT_THROW(t->CreateTag("BAD", "SUBJECT", "PAGES", false), TableError);
  EXPECT_THROW(t->CreateTag("BAD", "ALLTRIM(TIMESENT)", "", false), TableError);
}

TEST_F(TableTest, DeletedRowsHiddenBySwitchAndFilterUntilPack) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  for (int i = 0; i < 20; ++i) AppendRow(*t, MakeRow(i));
  CreateLogTags(*t);
  for (uint32_t rec : {2u, 5u, 19u}) {
    t->Go(rec);
    t->Delete();
    EXPECT_TRUE(t->Deleted());
  }
  // Deleting only marks rows, so with the switch off all 20 stay visible.
  EXPECT_EQ(t->VisibleCount(), 20u);
  Switches().deleted = true;
  EXPECT_EQ(t->VisibleCount(), 17u);
  // Natural order, so the walk goes by record number.
  t->SetOrder(0);
  std::vector<uint32_t> seen;
  for (t->GoTop(); !t->Eof(); t->Skip()) seen.push_back(t->RecNo());
  EXPECT_EQ(seen.size(), 17u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 5u), 0);
  Switches().deleted = false;
  t->SetFilter(".not. deleted()");
  EXPECT_EQ(t->VisibleCount(), 17u);
  // Row n holds MakeRow(n-1), with (n-1)%17 pages. Only rows 12 to 17 exceed 10, and none of them
  // is deleted.
  t->SetFilter("PAGES > 10 .and. .not. deleted()");
  EXPECT_EQ(t->VisibleCount(), 6u);  // rows 12..17 have 11..16 pages
  // A filter must give a logical value.
  EXPECT_THROW(t->SetFilter("PAGES"), TableError);
  t->SetFilter("");
  EXPECT_EQ(t->RecCount(), 20u);
  const auto fptBefore = std::filesystem::file_size(dir.File("LOG.FPT"));
  // Pack drops the three deleted rows and renumbers the rest. The memo file shrinks because row
  // 2's memo (i = 1, odd) goes with it.
  t->Pack();
  EXPECT_EQ(t->RecCount(), 17u);
  EXPECT_LT(std::filesystem::file_size(dir.File("LOG.FPT")), fptBefore);
  int kept = 0;
  // kept counts the surviving rows, giving each original row its new record number.
  for (int i = 0; i < 20; ++i) {
    if (i + 1 == 2 || i + 1 == 5 || i + 1 == 19) continue;
    ASSERT_TRUE(t->Go(static_cast<uint32_t>(++kept)));
    ExpectRow(*t, MakeRow(i));
  }
  ExpectTagsMatchFullScan(*t);
  EXPECT_FALSE(dir.Exists("LOG.DBF.pack"));
  EXPECT_FALSE(dir.Exists("LOG.DBF.tmp"));
}

// Deleting the current row takes it out of a ".not. deleted()" tag; moving
// on from there reaches its neighbours, in both directions and both orders.
TEST_F(TableTest, SkipFromARowThatLeftTheTag) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  for (int i = 0; i < 6; ++i) {
    t->Append();
    t->SetNumber("PAGES", i + 1);
    t->Post();
  }
  // STR(PAGES, 4) right-aligns the numbers, so text order is numeric order for 1 to 6.
  t->CreateTag("UP", "STR(PAGES, 4)", ".not. deleted()", false);
  t->CreateTag("DOWN", "STR(PAGES, 4)", ".not. deleted()", true);
  struct Case {
    const char* tag;
    int direction;
    uint32_t expected;
  };
  const Case cases[] = {{"UP", 1, 4}, {"UP", -1, 2}, {"DOWN", 1, 2}, {"DOWN", -1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.direction));
    ASSERT_TRUE(t->SetOrder(c.tag));
    // Row 3 has 3 pages. Deleting it drops it from both tags while it stays current, and one step
    // either way must reach its neighbour, 2 or 4.
    t->Go(3);
    t->Delete();
    t->Skip(c.direction);
    EXPECT_EQ(t->RecNo(), c.expected);
    t->Go(3);
    // Recalling puts row 3 back, so each case starts from the same six keys.
    t->Recall();
  }
}

TEST_F(TableTest, MemoToFileAndBackIsBinarySafe) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  std::string binary;
  // 131 is odd, so the pattern cycles through all 256 byte values; 70000 bytes exceed 65535.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131) % 256);
  // The payloads include an empty memo, a lone NUL, and end-of-file, CR, LF and NUL bytes. With
  // the default 64-byte blocks, 56 and 57 bytes lie either side of one block less its 8-byte memo
  // header.
  const std::vector<std::string> payloads = {"", std::string(1, '\0'), std::string("\x1A\r\n\0end", 7),
                                             std::string(56, 'a'), std::string(57, 'b'), binary};
  for (const auto& bytes : payloads) {
    dir.Write("in.bin", bytes);
    t->Append();
    t->FileToMemo("NOTES", dir.File("in.bin"));
    t->Post();
    ASSERT_TRUE(t->MemoToFile("NOTES", dir.File("out.bin")));
    EXPECT_EQ(dir.Read("out.bin"), bytes);
  }
  // A missing folder makes MemoToFile return false; a missing source makes FileToMemo throw.
  EXPECT_FALSE(t->MemoToFile("NOTES", dir.File("no/such/folder/x")));
  EXPECT_THROW(t->FileToMemo("NOTES", dir.File("missing.bin")), TableError);
}

TEST_F(TableTest, CancelDropsChanges) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  AppendRow(*t, MakeRow(1));
  t->Edit();
  t->SetString("SUBJECT", "changed");
  // Cancel after Edit restores the posted values.
  t->Cancel();
  EXPECT_EQ(t->GetString("SUBJECT"), MakeRow(1).subject);
  t->Append();
  t->SetString("SUBJECT", "never");
  // Cancel after Append adds no record and leaves the previously current row current.
  t->Cancel();
  EXPECT_EQ(t->RecCount(), 1u);
  EXPECT_EQ(t->RecNo(), 1u);
}

// The state a killed process leaves: rows appended and the index not yet
// written. A copy of the files taken then must open with all rows and tags
// rebuilt to match them.
TEST_F(TableTest, IndexLeftDirtyByACrashIsRebuilt) {
  Table::Create(path, kLogFields);
  auto t = Table::Open(path);
  for (int i = 0; i < 50; ++i) AppendRow(*t, MakeRow(i));
  CreateLogTags(*t);
  for (int i = 50; i < 80; ++i) AppendRow(*t, MakeRow(i));
  // The table stays open, so the files copied below hold what a killed process would leave.
  t->Go(10);
  t->Delete();
  TempDir crashed;
  // The copy lives in another folder, so opening it is not blocked by the lock on the original.
  for (const char* f : {"LOG.DBF", "LOG.FPT", "LOG.CDX"}) crashed.Write(f, dir.Read(f));
  LogCapture log;
  auto copy = Table::Open(crashed.File("LOG.DBF"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("rebuilt"), std::string::npos);
  EXPECT_EQ(copy->RecCount(), 80u);
  ExpectTagsMatchFullScan(*copy);
  copy->Go(10);
  // The deletion mark was already in the DBF when it was copied.
  EXPECT_TRUE(copy->Deleted());
}

TEST_F(TableTest, DamagedOrMissingIndexIsDetectedAtOpen) {
  Table::Create(path, kLogFields);
  {
    auto t = Table::Open(path);
    // 400 rows make the tags span several index pages.
    for (int i = 0; i < 400; ++i) AppendRow(*t, MakeRow(i));
    CreateLogTags(*t);
  }
  const std::string good = dir.Read("LOG.CDX");
  struct Case {
    const char* what;
    std::string cdx;
    size_t tagsAfter;
  };
  std::string wrongLeaf = good;
  // Clobber the last page (a root) of the last tag: the tag is rebuilt.
  for (size_t i = good.size() - 512 + 24; i < good.size(); ++i) wrongLeaf[i] = '\x55';
  std::string wrongCount = good;
  // Bumping byte 28 of the index by one gives the case named other record count.
  wrongCount[28] = static_cast<char>(wrongCount[28] + 1);
  // When the tag list can still be read, all four tags come back rebuilt from the table; otherwise
  // the table opens with none. Each case logs a note.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), 4},
      {"header only", good.substr(0, 1000), 0},
      {"garbage", std::string(4096, '\x7F'), 0},
      {"damaged tree", wrongLeaf, 4},
      {"other record count", wrongCount, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("LOG.CDX", c.cdx);
    LogCapture log;
    auto t = Table::Open(path);
    EXPECT_EQ(t->Tags().size(), c.tagsAfter);
    ExpectTagsMatchFullScan(*t);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(t->RecCount(), 400u);
  }
  std::filesystem::remove(dir.File("LOG.CDX"));
  auto t = Table::Open(path);
  EXPECT_TRUE(t->Tags().empty());
  EXPECT_EQ(dir.Read("LOG.DBF")[28] & 1, 0) << "no structural index any more";
}

TEST_F(TableTest, HeaderCountBeyondTheFileIsCut) {
  Table::Create(path, kLogFields);
  {
    auto t = Table::Open(path);
    for (int i = 0; i < 5; ++i) AppendRow(*t, MakeRow(i));
  }
  std::string dbf = dir.Read("LOG.DBF");
  // Byte 4 is the low byte of the record count, so the header now claims 9 records where 5 exist.
  dbf[4] = 9;
  // The 10 bytes cut are the end-of-file byte and the last 9 of record 5's 67.
  dbf.resize(dbf.size() - 10);  // record 5 cut short
  dir.Write("LOG.DBF", dbf);
  LogCapture log;
  auto t = Table::Open(path);
  // Only whole records count, leaving 4, and a note is logged.
  EXPECT_EQ(t->RecCount(), 4u);
  EXPECT_FALSE(log.lines.empty());
  for (int i = 0; i < 4; ++i) {
    t->Go(static_cast<uint32_t>(i + 1));
    ExpectRow(*t, MakeRow(i));
  }
}

}  // namespace
}  // namespace orv::tables

namespace orv {
namespace {

TEST(TableEngineEnv, DefaultsAndMemoBlockSizeOfNewTables) {
  tables::Switches() = tables::EngineSwitches{};
  TTableEngineEnv env;
  // Defaults: 64-byte memo blocks, a lock timeout of 1, and deleted rows not hidden.
  EXPECT_EQ(env.MemoBlockSize(), 64);
  EXPECT_EQ(env.LockTimeout(), 1);
  EXPECT_FALSE(env.Deleted());
  tables::testing::TempDir dir;
  // The block size set here applies to the table created next; its FPT header holds 512 in bytes 6
  // and 7, big-endian.
  env.SetMemoBlockSize(512);
  TTableEngine engine;
  ASSERT_TRUE(engine.CreateNew(dir.File("M.DBF"), 2));
  engine.CreateField("NAME", 'C', 10, 0);
  engine.CreateField("NOTE", 'M', 10, 0);
  ASSERT_TRUE(engine.CreateExec());
  const std::string fpt = dir.Read("M.FPT");
  EXPECT_EQ(static_cast<uint8_t>(fpt[6]) << 8 | static_cast<uint8_t>(fpt[7]), 512);
  ASSERT_TRUE(engine.Use(dir.File("M.DBF")));
  engine.Data()->Append();
  engine.Data()->SetMemo("NOTE", "a memo");
  engine.Data()->Post();
  engine.Close();
  // The short memo with its block header fits in one 512-byte block after the header block.
  EXPECT_EQ(dir.Read("M.FPT").size(), 1024u) << "header block, then one 512-byte block";
  tables::Switches() = tables::EngineSwitches{};
  // Without a pending CreateNew, CreateExec returns false and leaves a message in LastError rather
  // than throwing.
  EXPECT_FALSE(engine.CreateExec()) << "CreateExec without CreateNew";
  EXPECT_FALSE(engine.LastError().empty());
}

}  // namespace
}  // namespace orv
