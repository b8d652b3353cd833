// Real peers: tables, memos and dates written by the engine read the same in
// python3-dbf and python3-dbfread (Debian's /usr/bin/python3), and a table
// with memos written by python3-dbf opens in the engine, which then builds
// the index the peer did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "table_test_support.h"
#include "tables/engine_switches.h"

namespace orv::tables {
namespace {

using testing::LogCapture;
using testing::TempDir;

const char* kPython = "/usr/bin/python3";

// The script is looked up in the directory of this source file as the compiler recorded it, so
// "/src/tests/tables/peer_tables_test.cpp" gives "/src/tests/tables/peer_tables.py".
std::string ScriptPath() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/')) + "/peer_tables.py";
}

// The exit status is 0 only when both modules import; their error output is thrown away.
bool PeersPresent() {
  const std::string command = std::string(kPython) + " -c 'import dbf, dbfread' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

std::vector<std::string> RunPeer(const std::string& mode, const std::string& table) {
  // The table path is wrapped in single quotes for the shell, and 2>&1 routes the peer's error
  // text into the same lines, so a failure message becomes the last line reported below.
  const std::string command = std::string(kPython) + " " + ScriptPath() + " " + mode + " '" + table + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // If the pipe cannot be opened the result is simply empty, with no test failure recorded here.
  if (!pipe) return lines;
  std::string line;
  int c;
  while ((c = fgetc(pipe)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // A final line with no trailing newline is still kept.
  if (!line.empty()) lines.push_back(line);
  // A nonzero exit status fails the test but the lines are still returned.
  EXPECT_EQ(pclose(pipe), 0) << "peer failed: " << (lines.empty() ? "" : lines.back());
  return lines;
}

// One row as the peer script prints it; every field is kept as text so rows compare as whole
// lines, and an empty field means the value was never set.
struct PeerRow {
  bool deleted;
  std::string name, notes, day;  // day: YYYYMMDD or ""
  std::string sent;              // "T", "F" or ""
  std::string pages, cost;       // canonical numbers or ""
};

std::string RTrim(std::string s) {
  // A string of only spaces becomes empty: find_last_not_of gives npos, and npos + 1 wraps to 0.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Fields are joined by tabs behind a "*" or " " deletion mark, with the memo right-trimmed; a row
// with nothing set gives " " followed by six tabs.
std::string Line(const PeerRow& r) {
  return std::string(r.deleted ? "*" : " ") + "\t" + r.name + "\t" + RTrim(r.notes) + "\t" + r.day + "\t" + r.sent +
         "\t" + r.pages + "\t" + r.cost;
}

const std::vector<FieldSpec> kPeerFields = {
    {"NAME", 'C', 20, 0}, {"NOTES", 'M', 10, 0}, {"DAY", 'D', 8, 0},
    {"SENT", 'L', 1, 0},  {"PAGES", 'N', 5, 0},  {"COST", 'N', 8, 2},
};

class PeerTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PeersPresent()) GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed";
    Switches() = EngineSwitches{};
  }
  TempDir dir;
};

TEST_F(PeerTables, EngineTablesReadTheSameInBothPeers) {
  std::string longMemo;
  // Sixty repetitions of a phrase of about fifty characters give a memo of roughly 3000 bytes.
  for (int i = 0; i < 60; ++i) longMemo += "line " + std::to_string(i) + " of a memo that spans blocks; ";
  // Each row drives both what is written and the line each peer is expected to print for it.
  const std::vector<PeerRow> rows = {
      {false, "Smith & Co", "Quarterly report, 3 pages.", "20240315", "T", "3.0000", "1.2500"},
      {true, "deleted row", "gone after a pack", "20240101", "F", "12.0000", "10.5000"},
      {false, "ACME Corp", longMemo, "20231231", "F", "250.0000", "-2.7500"},
      {false, "", "", "", "", "", ""},
      {false, "Leap", "Leap day fax.", "20240229", "T", "0.0000", "0.0000"},
      {false, "Y2K", "first day", "20000101", "T", "99999.0000", "-9999.9900"},
  };
  const std::string path = dir.File("ENGINE.DBF");
  Table::Create(path, kPeerFields);
  {
    auto t = Table::Open(path);
    for (const auto& r : rows) {
      t->Append();
      t->SetString("NAME", r.name);
      // The deleted row first gets a different memo; the second SetMemo below rewrites it before
      // the row is deleted, so the peers must read the newer text.
      t->SetMemo("NOTES", r.deleted ? "first text, replaced" : r.notes);
      if (!r.day.empty()) t->SetDate("DAY", JulianFromDtos(r.day));
      if (!r.sent.empty()) t->SetLogical("SENT", r.sent == "T");
      if (!r.pages.empty()) t->SetNumber("PAGES", std::stod(r.pages));
      if (!r.cost.empty()) t->SetNumber("COST", std::stod(r.cost));
      t->Post();
      if (r.deleted) {
        t->SetMemo("NOTES", r.notes);  // a rewritten memo takes new blocks
        t->Post();
        t->Delete();
      }
    }
    // The tag is built after all rows are in, with the deleted row filtered out.
    t->CreateTag("NAME", "UPPER(NAME)", ".not. deleted()", false);
  }
  // The dbf peer must list records in record order, while dbfread is expected to list deleted
  // records first and then the live ones, each group in record order.
  std::vector<std::string> physical, dbfreadOrder;
  for (const auto& r : rows) physical.push_back(Line(r));
  for (const auto& r : rows)
    if (r.deleted) dbfreadOrder.push_back(Line(r));
  for (const auto& r : rows)
    if (!r.deleted) dbfreadOrder.push_back(Line(r));
  EXPECT_EQ(RunPeer("dbf", path), physical);
  EXPECT_EQ(RunPeer("dbfread", path), dbfreadOrder);
}

TEST_F(PeerTables, PeerWrittenTableOpensAndGetsAnIndex) {
  const std::string path = dir.File("peer.dbf");
  // Write mode must print nothing, and no index may exist until the engine has opened the table.
  ASSERT_TRUE(RunPeer("write", path).empty());
  ASSERT_FALSE(dir.Exists("peer.cdx"));
  const std::vector<PeerRow> expected = {
      {false, "Smith & Co", "Quarterly report, 3 pages.", "20240315", "T", "3.0000", "1.2500"},
      {false, "ACME Corp", [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "Long memo ";
         return s;
       }(),
       "20231231", "F", "250.0000", "-2.7500"},
      {false, "", "", "", "", "", ""},
      {false, "Gamma", "Leap day fax.", "20240229", "T", "0.0000", "0.0000"},
  };
  {
    LogCapture log;
    auto t = Table::Open(path);
    // Opening a table that has no index must log nothing.
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(t->RecCount(), expected.size());
    EXPECT_TRUE(t->Tags().empty());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      t->Go(static_cast<uint32_t>(i + 1));
      const auto& r = expected[i];
      EXPECT_EQ(t->GetString("NAME"), r.name);
      std::string notes = t->GetMemo("NOTES");
      notes.erase(notes.find_last_not_of(' ') + 1);
      // Both sides are right-trimmed, so the 400-character "Long memo " text, which ends in a
      // space, compares without it, and an empty memo compares as "".
      EXPECT_EQ(notes, r.notes.substr(0, r.notes.find_last_not_of(' ') + 1));
      EXPECT_EQ(t->GetString("DAY"), r.day);
      EXPECT_EQ(t->GetValue("SENT").logical, r.sent == "T");
    }
    t->CreateTag("NAME", "UPPER(NAME)", "", false);
    t->CreateTag("DAY", "DTOS(DAY)", ".not. deleted()", true);
    std::vector<std::string> names;
    for (t->GoTop(); !t->Eof(); t->Skip()) names.push_back(t->GetString("NAME"));
    // The DAY tag, created last, decides the walk order: newest date first, with the row whose
    // date is blank at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"Smith & Co", "Gamma", "ACME Corp", ""}));  // DAY, descending
    t->Append();
    t->SetString("NAME", "added here");
    t->SetMemo("NOTES", "memo added by the engine");
    t->SetDate("DAY", JulianFromYmd(2025, 1, 2));
    // The row is posted here, and the index file is expected on disk once the table goes out of
    // scope.
    t->Post();
  }
  EXPECT_TRUE(dir.Exists("peer.cdx"));
  const auto lines = RunPeer("dbfread", path);
  ASSERT_EQ(lines.size(), 5u);
  // SENT, PAGES and COST are never set for the new row, so its last three fields are empty.
  EXPECT_EQ(lines[4], " \tadded here\tmemo added by the engine\t20250102\t\t\t");
  EXPECT_EQ(RunPeer("dbf", path), lines);
  // Reopening finds the index it built, consistent with the table.
  LogCapture log;
  auto t = Table::Open(path);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(t->Tags().size(), 2u);
}

// Perl's XBase::Index reads the engine's CDX: every key of every tag, in
// the stored (ascending) order, through multi-level trees.
TEST_F(PeerTables, EngineIndexReadsInPerlXBase) {
  // The test skips when Perl cannot load XBase::Index.
  if (std::system("perl -MXBase::Index -e 1 2>/dev/null") != 0)
    GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  const std::string path = dir.File("INDEXED.DBF");
  Table::Create(path, kPeerFields);
  {
    auto t = Table::Open(path);
    // Every 11th name is empty, every 7th date is left unset and every 13th row is deleted; i *
    // 7919 % 3001 scatters the names so the keys are not inserted in order.
    for (int i = 0; i < 3000; ++i) {
      t->Append();
      t->SetString("NAME", i % 11 ? "Name " + std::to_string(i * 7919 % 3001) : "");
      if (i % 7) t->SetDate("DAY", JulianFromYmd(2020 + i % 6, 1 + i % 12, 1 + i % 28));
      t->SetNumber("PAGES", i % 250);
      t->Post();
      if (i % 13 == 0) t->Delete();
    }
    t->CreateTag("NAME", "UPPER(NAME)", ".not. deleted()", false);
    t->CreateTag("WHEN", "DTOS(DAY)+NAME", "", true);
    // With 231 of the 3000 rows deleted (i = 0, 13, ... 2990), the filtered NAME and PAGES tags
    // hold 2769 keys and the unfiltered WHEN tag holds 3000, which is why more than 2700 keys are
    // expected below.
    t->CreateTag("PAGES", "PAGES", ".not. deleted()", false);
  }
  auto t = Table::Open(path);
  struct Case {
    const char* tag;
    const char* type;
  };
  for (const Case c : {Case{"NAME", "C"}, Case{"WHEN", "C"}, Case{"PAGES", "N"}}) {
    SCOPED_TRACE(c.tag);
    // The Perl script is looked up beside the Python one.
    const std::string script = ScriptPath().substr(0, ScriptPath().find_last_of('/')) + "/peer_cdx.pl";
    std::vector<std::string> perl;
    FILE* pipe = popen(("perl " + script + " " + t->IndexPath() + " " + c.tag + " " + c.type + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) perl.emplace_back(line, strcspn(line, "\n"));
    ASSERT_EQ(pclose(pipe), 0) << (perl.empty() ? "" : perl.back());
    const int order = t->FindTag(c.tag);
    std::vector<KeyEntry> keys = t->TagKeys(order);
    // TagKeys lists keys in the tag's own order, so a descending tag is reversed to match the
    // ascending stored order that Perl prints.
    if (t->Tags()[static_cast<size_t>(order - 1)].descending) std::reverse(keys.begin(), keys.end());
    std::vector<std::string> expected;
    for (const auto& k : keys) {
      std::string text = RTrim(k.key);
      // A numeric key is not compared as key text: the row's PAGES value, printed as an integer,
      // stands in for it.
      if (std::string(c.type) == "N") {
        t->Go(k.rec);
        text = std::to_string(static_cast<int>(t->GetValue("PAGES").number));
      }
      expected.push_back(std::to_string(k.rec) + "\t" + text);
    }
    EXPECT_GT(expected.size(), 2700u);
    EXPECT_EQ(perl.size(), expected.size());
    // Lines are compared only up to the shorter list, and the assertion stops at the first
    // difference.
    for (size_t i = 0; i < std::min(perl.size(), expected.size()); ++i)
      ASSERT_EQ(perl[i], expected[i]) << "first difference at key " << i;
  }
}

}  // namespace
}  // namespace orv::tables
