// Tables written by the Harbour xBase engine: every record and memo reads as
// Harbour lists it in hb_dump.txt, and every tag walks, ascending and
// descending, in exactly Harbour's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tables/table_error.h"

#include "table_test_support.h"
#include "tables/cdx_format.h"
#include "tables/engine_switches.h"
#include "tables/file_io.h"

namespace orv::tables {
namespace {

using testing::CopySample;
using testing::LogCapture;
using testing::SamplesDir;
using testing::TempDir;

// One record line of the dump; values keep Harbour's printed text, with the quotes around strings.
struct DumpRecord {
  uint32_t rec = 0;
  bool deleted = false;
  std::map<std::string, std::string> values;  // as Harbour printed them
  std::string memo;
};

// order holds record numbers in listing order, and keys holds the printed key text at the same
// index.
struct DumpTag {
  std::string name, key, forClause;
  bool descending = false;
  std::vector<uint32_t> order;
  std::vector<std::string> keys;  // as Harbour printed them, in `order`
};

struct Dump {
  std::vector<DumpRecord> records;
  std::vector<DumpTag> tags;
};

// Strips spaces only; an all-space string gives empty.
std::string TrimText(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Reads the listing line by line. Record lines count only before the first tag line, a memo line
// belongs to the record just read, and key, for, descending and per-key lines belong to the last
// tag seen.
Dump ReadDump(const std::string& path) {
  std::ifstream in(path);
  Dump dump;
  std::string line;
  // Two-space indent, '#', record number, then a space or '*' for deleted, then the fields.
  const std::regex recordLine(R"(^  #\s+(\d+) ([ *]) (.*)$)");
  const std::regex memoLine(R"(^      NOTES \((\d+) bytes\): ?(.*)$)");
  // A field is NAME=value, the value being a double-quoted string or a run of non-spaces.
  const std::regex field(R"((\w+)=("[^"]*"|\S+))");
  const std::regex tagLine(R"(^tag \d+: (\w+))");
  // An optional quoted key, then the record number after '#'; m[2] is empty when there is no
  // quoted key.
  const std::regex keyLine(R"re(^\s+key=("([^"]*)"\s+)?.*#\s+(\d+) )re");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, recordLine) && dump.tags.empty()) {
      DumpRecord r;
      r.rec = static_cast<uint32_t>(std::stoul(m[1]));
      r.deleted = m[2] == "*";
      const std::string rest = m[3];
      for (auto it = std::sregex_iterator(rest.begin(), rest.end(), field); it != std::sregex_iterator(); ++it)
        r.values[(*it)[1]] = (*it)[2];
      dump.records.push_back(r);
    } else if (std::regex_match(line, m, memoLine)) {
      dump.records.back().memo = m[2];
      // The memo text must be exactly as long as the byte count Harbour printed.
      EXPECT_EQ(dump.records.back().memo.size(), std::stoul(m[1])) << line;
    } else if (std::regex_search(line, m, tagLine)) {
      // The tag number in the line is not read; tags are kept in listing order.
      dump.tags.push_back({m[1], "", "", false, {}, {}});
    } else if (!dump.tags.empty() && line.rfind("  key:", 0) == 0) {
      dump.tags.back().key = TrimText(line.substr(6));
    } else if (!dump.tags.empty() && line.rfind("  for:", 0) == 0) {
      dump.tags.back().forClause = TrimText(line.substr(6));
    } else if (!dump.tags.empty() && line.find("descending=") != std::string::npos) {
      dump.tags.back().descending = line.find("descending=yes") != std::string::npos;
    } else if (!dump.tags.empty() && std::regex_search(line, m, keyLine)) {
      dump.tags.back().order.push_back(static_cast<uint32_t>(std::stoul(m[3])));
      dump.tags.back().keys.push_back(m[2]);
    }
  }
  return dump;
}

// Formats a value the way the dump prints it: strings in double quotes, logicals .T./.F., dates as
// 0d plus DTOS digits (0d00000000 for the blank date), numbers with %g.
std::string HarbourText(const Value& v) {
  char buf[64];
  switch (v.type) {
    case ValueType::kCharacter: return "\"" + v.text + "\"";
    case ValueType::kLogical: return v.logical ? ".T." : ".F.";
    case ValueType::kDate: {
      const std::string d = DtosFromJulian(v.julian);
      return "0d" + (v.julian ? d : std::string("00000000"));
    }
    case ValueType::kNumeric: std::snprintf(buf, sizeof buf, "%g", v.number); return buf;
  }
  return {};
}

// Reparses the dump's number and prints it with %g, as HarbourText does, so 12.00 and 12 both
// become 12.
std::string NormalNumber(const std::string& text) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", std::strtod(text.c_str(), nullptr));
  return buf;
}

class HarbourSample : public ::testing::TestWithParam<const char*> {};

TEST_P(HarbourSample, EveryRecordAndMemoReadsAsHarbourListsIt) {
  const Dump dump = ReadDump(SamplesDir() + "/" + GetParam() + "/hb_dump.txt");
  // Each sample holds seven records.
  ASSERT_EQ(dump.records.size(), 7u);
  TempDir dir;
  LogCapture log;
  auto table = Table::Open(CopySample(dir, GetParam()));
  ASSERT_EQ(table->RecCount(), 7u);
  for (const auto& r : dump.records) {
    SCOPED_TRACE("record " + std::to_string(r.rec));
    ASSERT_TRUE(table->Go(r.rec));
    EXPECT_EQ(table->Deleted(), r.deleted);
    for (const auto& [name, text] : r.values) {
      const Value v = table->GetValue(name);
      if (v.type == ValueType::kNumeric)
        EXPECT_EQ(HarbourText(v), NormalNumber(text)) << name;
      else
        EXPECT_EQ(HarbourText(v), text) << name;
    }
    EXPECT_EQ(table->GetMemo("NOTES"), r.memo);
  }
  // gtest builds the streamed message only when the expectation fails, so front() is reached only
  // when a line was logged.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_P(HarbourSample, EveryTagWalksInHarbourOrderBothWays) {
  const Dump dump = ReadDump(SamplesDir() + "/" + GetParam() + "/hb_dump.txt");
  ASSERT_EQ(dump.tags.size(), 4u);
  TempDir dir;
  LogCapture log;
  auto table = Table::Open(CopySample(dir, GetParam()));
  // The index matches the table, so the engine keeps Harbour's file as it is.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  ASSERT_EQ(table->Tags().size(), 4u);
  // Deleted rows are walked too, to match the listing; the switch is put back after the loop.
  const bool savedDeleted = Switches().deleted;
  Switches().deleted = false;
  for (const auto& tag : dump.tags) {
    SCOPED_TRACE("tag " + tag.name);
    // FindTag returns a 1-based order, 0 when absent, hence order - 1 as the index into Tags().
    const int order = table->FindTag(tag.name);
    ASSERT_GT(order, 0);
    const TagInfo info = table->Tags()[static_cast<size_t>(order - 1)];
    EXPECT_EQ(info.keyExpression, tag.key);
    EXPECT_EQ(info.forExpression, tag.forClause);
    EXPECT_EQ(info.descending, tag.descending);
    ASSERT_TRUE(table->SetOrder(tag.name));
    std::vector<uint32_t> forward, backward;
    for (table->GoTop(); !table->Eof(); table->Skip()) forward.push_back(table->RecNo());
    for (table->GoBottom(); !table->Bof(); table->Skip(-1)) backward.push_back(table->RecNo());
    EXPECT_EQ(forward, tag.order);
    // The backward walk, reversed, must give the same order as the forward one.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, tag.order);
  }
  Switches().deleted = savedDeleted;
  EXPECT_EQ(table->FindTag("NOSUCH"), 0);
}

// Files that cannot be opened for writing (read-only media, no permission)
// still open for reading; a change is refused with a clear error.
class NoWriteFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    // Any mode other than reading fails like a permission error, so the engine can only read.
    if (mode != OpenMode::kRead) throw TableError("cannot open \"" + path + "\": Permission denied");
    return PosixFileSystem().Open(path, mode);
  }
  bool Exists(const std::string& path) override { return PosixFileSystem().Exists(path); }
  // Removing and renaming always fail.
  void Remove(const std::string& path) override { throw TableError("cannot delete " + path); }
  void Rename(const std::string& from, const std::string&) override { throw TableError("cannot rename " + from); }
};

TEST(HarbourSampleInPlace, ReadOnlyFilesOpenForReading) {
  NoWriteFileSystem fs;
  // Opened in place in the samples folder, not copied, since nothing can be written.
  auto table = Table::Open(SamplesDir() + "/harbour_fp2/faxlog.dbf", fs);
  EXPECT_TRUE(table->ReadOnly());
  EXPECT_EQ(table->Tags().size(), 4u);
  ASSERT_TRUE(table->SetOrder("NAME"));
  table->GoTop();
  // Record 7 has the blank name, so it comes first in NAME order.
  EXPECT_EQ(table->RecNo(), 7u);
  EXPECT_EQ(table->GetMemo("NOTES"), "Blank name and blank date.");
  table->Append();
  table->SetString("NAME", "x");
  // The change is refused when posted; Cancel drops the pending append before Pack is tried.
  EXPECT_THROW(table->Post(), TableError);
  table->Cancel();
  EXPECT_THROW(table->Pack(), TableError);
}

// Both tests above run on each of these two samples.
INSTANTIATE_TEST_SUITE_P(Samples, HarbourSample, ::testing::Values("harbour_fp2", "harbour_fp2_recalled"));

// The raw reader on Harbour's file, without the table: the stored order of
// each tag is the order Harbour lists (reversed for descending tags).
TEST(HarbourCdxReader, StoredOrderOfEveryTagIsHarbours) {
  const std::string cdx = ReadWholeFile(PosixFileSystem(), SamplesDir() + "/harbour_fp2/faxlog.cdx");
  const Dump dump = ReadDump(SamplesDir() + "/harbour_fp2/hb_dump.txt");
  const CdxDirectory directory = ReadCdxDirectory(cdx);
  // Harbour's index carries no stamp.
  EXPECT_FALSE(directory.stamp.present);
  ASSERT_EQ(directory.tags.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& header = directory.tags[i];
    EXPECT_EQ(header.name, dump.tags[i].name) << "creation order is header order";
    // The fill byte passed to the reader: a space for the NAME and WHEN tags, a zero byte for the
    // others.
    const char fill = header.name == "NAME" || header.name == "WHEN" ? ' ' : '\0';
    std::vector<uint32_t> recs;
    for (const auto& k : ReadCdxTagKeys(cdx, header, fill)) recs.push_back(k.rec);
    // Descending tags are stored in reverse of their walking order.
    if (header.descending) std::reverse(recs.begin(), recs.end());
    EXPECT_EQ(recs, dump.tags[i].order) << header.name;
  }
}

// Little-endian 16-bit read at a byte offset.
uint16_t Le16At(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
// Big-endian 32-bit read at a byte offset.
uint32_t Be32At(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

// The 3 007-row sample has three-level trees. Without a Harbour listing, the
// order walked from Harbour's tree must equal the order of the keys the
// engine computes itself (key bytes, then record number), and the FOR tag
// must leave out every deleted record.
TEST(HarbourBigSample, ThreeLevelTreesWalkInKeyOrder) {
  TempDir dir;
  const std::string path = CopySample(dir, "harbour_fp2_big");
  const std::string cdx = dir.Read("faxlog.cdx");
  const CdxDirectory directory = ReadCdxDirectory(cdx);
  ASSERT_EQ(directory.tags.size(), 4u);
  int threeLevelTags = 0;
  for (const auto& header : directory.tags) {
    const uint32_t root = header.rootOffset;
    // If the root is interior, the child offset read 12 + keyLength + 4 bytes into it points at a
    // node; when that node is interior too, the tree has at least three levels.
    if (Le16At(cdx, root) == 1) {  // interior root
      const uint32_t child = Be32At(cdx, root + 12 + header.keyLength + 4);
      if (Le16At(cdx, child) == 0) ++threeLevelTags;
    }
  }
  // At least one tag of the big sample must be that deep.
  EXPECT_GE(threeLevelTags, 1);

  LogCapture log;
  auto table = Table::Open(path);
  EXPECT_EQ(table->RecCount(), 3007u);
  // Any log line would mean the engine judged Harbour's index wrong.
  EXPECT_TRUE(log.lines.empty()) << "Harbour's index must match the table: " << log.lines.front();
  uint32_t deleted = 0;
  for (uint32_t rec = 1; rec <= table->RecCount(); ++rec) {
    table->Go(rec);
    if (table->Deleted()) ++deleted;
    // Only that every memo reads without error is checked.
    table->GetMemo("NOTES");  // every memo reads
  }
  const bool savedDeleted = Switches().deleted;
  Switches().deleted = false;
  for (const auto& header : directory.tags) {
    SCOPED_TRACE(header.name);
    const int order = table->FindTag(header.name);
    ASSERT_GT(order, 0);
    // Keys using DToS or Upper are filled with spaces and others with zero bytes.
    const char fill = header.keyExpression.find("DToS") != std::string::npos ||
                              header.keyExpression.find("Upper") != std::string::npos
                          ? ' '
                          : '\0';
    std::vector<KeyEntry> stored = ReadCdxTagKeys(cdx, header, fill);
    // Stored keys must already be in KeyEntry order: key bytes, then record number.
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
    // A tag with a FOR clause holds one key per undeleted record; others hold one per record.
    if (!header.forExpression.empty()) EXPECT_EQ(stored.size(), 3007u - deleted);
    else EXPECT_EQ(stored.size(), 3007u);
    table->SetOrder(order);
    std::vector<uint32_t> walked;
    for (table->GoTop(); !table->Eof(); table->Skip()) walked.push_back(table->RecNo());
    // Descending tags walk the stored keys from the end.
    if (header.descending) std::reverse(stored.begin(), stored.end());
    std::vector<uint32_t> expected;
    for (const auto& k : stored) expected.push_back(k.rec);
    EXPECT_EQ(walked, expected);
  }
  Switches().deleted = savedDeleted;
}

// Keys of one tag as stored in the file, key text and record, in stored order.
std::vector<std::pair<std::string, uint32_t>> StoredKeys(const std::string& cdxPath, const std::string& tag) {
  const std::string cdx = ReadWholeFile(PosixFileSystem(), cdxPath);
  for (const auto& header : ReadCdxDirectory(cdx).tags) {
    if (header.name != tag) continue;
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (const auto& k : ReadCdxTagKeys(cdx, header, ' ')) keys.push_back({k.key, k.rec});
    return keys;
  }
  ADD_FAILURE() << "no tag " << tag;
  return {};
}

std::vector<std::pair<std::string, uint32_t>> DumpKeys(const DumpTag& tag) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (size_t i = 0; i < tag.order.size(); ++i) keys.push_back({tag.keys[i], tag.order[i]});
  return keys;
}

// STR() keys on rounding ties: the engine computes Harbour's keys, so it
// keeps Harbour's index instead of judging it wrong and rewriting it.
TEST(HarbourNumbers, StrKeysOnRoundingTiesAreHarbours) {
  const Dump dump = ReadDump(SamplesDir() + "/harbour_numstr/hb_dump.txt");
  ASSERT_EQ(dump.tags.size(), 3u);
  TempDir dir;
  const std::string path = CopySample(dir, "harbour_numstr", "numstr");
  // A snapshot of the index, compared byte for byte after the table is closed.
  const std::string before = dir.Read("numstr.cdx");
  LogCapture log;
  {
    auto table = Table::Open(path);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    for (const auto& tag : dump.tags) {
      SCOPED_TRACE(tag.name);
      std::vector<std::pair<std::string, uint32_t>> computed;
      // The engine's computed keys must equal the dump's, pair for pair and in order.
      for (const auto& k : table->TagKeys(table->FindTag(tag.name))) computed.push_back({k.key, k.rec});
      EXPECT_EQ(computed, DumpKeys(tag));
      // The same keys from the evaluator, row by row.
      const Expression key = table->Compile(tag.key);
      for (size_t i = 0; i < tag.order.size(); ++i) {
        table->Go(tag.order[i]);
        EXPECT_EQ(table->Evaluate(key).text, tag.keys[i]) << "record " << tag.order[i];
      }
    }
  }
  EXPECT_EQ(dir.Read("numstr.cdx"), before);
}

// Tags on PADR, LEFT(UPPER())+STR(), DTOS and SUBSTR with a FOR clause are
// evaluated as Harbour does; after an append every tag holds exactly
// Harbour's keys plus the new row's.
TEST(HarbourPadrTags, EveryTagStaysCorrectForHarbourAfterAnAppend) {
  const Dump dump = ReadDump(SamplesDir() + "/harbour_padrtag/hb_dump.txt");
  ASSERT_EQ(dump.tags.size(), 4u);
  TempDir dir;
  const std::string path = CopySample(dir, "harbour_padrtag", "padrtag");
  LogCapture log;
  {
    auto table = Table::Open(path);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    ASSERT_EQ(table->Tags().size(), 4u);
    for (const auto& tag : dump.tags) {
      SCOPED_TRACE(tag.name);
      ASSERT_TRUE(table->SetOrder(tag.name));
      std::vector<uint32_t> walked;
      for (table->GoTop(); !table->Eof(); table->Skip()) walked.push_back(table->RecNo());
      EXPECT_EQ(walked, tag.order);
    }
    // The appended row becomes record 13.
    table->Append();
    table->SetString("NAME", "mike");
    table->SetNumber("AMOUNT", 14.25);
    table->SetDate("WHEN", JulianFromYmd(2026, 2, 9));
    table->Post();
  }
  // Keys of the new row: NAME padded to 12; the first three letters upper-cased, then 14.25
  // rounded half away from zero to 14.3; the date's DTOS digits; and NAME from its second
  // character.
  const std::map<std::string, std::string> newKeys = {
      {"PADNAME", "mike        "}, {"LEFTAMT", "MIK    14.3"}, {"WHEN", "20260209"}, {"MIDNAME", "ike "}};
  for (const auto& tag : dump.tags) {
    SCOPED_TRACE(tag.name);
    auto expected = DumpKeys(tag);
    expected.push_back({newKeys.at(tag.name), 13});
    // Sorted key and record pairs are what each tag must store, in file order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredKeys(dir.File("padrtag.cdx"), tag.name), expected);
  }
}

// A tag whose key uses a function this engine does not know stays in the
// other program's index: untouched while nothing changes, carried over with
// the keys it had when the engine rewrites the index, and reported as stale.
TEST(ForeignTag, IsNeverRemovedFromAnotherProgramsIndex) {
  TempDir dir;
  const std::string path = CopySample(dir, "harbour_padrtag", "padrtag");
  std::string cdx = dir.Read("padrtag.cdx");
  // Changes PadR to PadX in the first stored copy of that key expression, giving a function the
  // engine does not know.
  const size_t at = cdx.find("PadR( NAME, 12 )");
  ASSERT_NE(at, std::string::npos);
  cdx.replace(at, 4, "PadX");
  dir.Write("padrtag.cdx", cdx);
  const auto foreignKeys = StoredKeys(dir.File("padrtag.cdx"), "PADNAME");
  // The foreign tag holds a key for each of the twelve sample rows.
  ASSERT_EQ(foreignKeys.size(), 12u);
  {
    LogCapture log;
    auto table = Table::Open(path);
    // Exactly one log line, naming the kept tag; the table then offers only the three usable tags.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("tag PADNAME is kept but not used"), std::string::npos) << log.lines[0];
    EXPECT_EQ(table->Tags().size(), 3u);
    EXPECT_EQ(table->FindTag("PADNAME"), 0);
    for (table->GoTop(); !table->Eof(); table->Skip()) table->GetString("NAME");
  }
  EXPECT_EQ(dir.Read("padrtag.cdx"), cdx) << "an open that changes nothing leaves the file as it was";
  {
    LogCapture log;
    auto table = Table::Open(path);
    // An append makes the engine rewrite the index.
    table->Append();
    table->SetString("NAME", "mike");
    table->Post();
  }
  const CdxDirectory directory = ReadCdxDirectory(dir.Read("padrtag.cdx"));
  std::vector<std::string> names;
  for (const auto& header : directory.tags) names.push_back(header.name);
  // The foreign tag keeps its place, its expression and its old twelve keys, while WHEN gains the
  // new row.
  EXPECT_EQ(names, (std::vector<std::string>{"PADNAME", "LEFTAMT", "WHEN", "MIDNAME"}));
  EXPECT_EQ(directory.tags[0].keyExpression, "PadX( NAME, 12 )");
  EXPECT_EQ(StoredKeys(dir.File("padrtag.cdx"), "PADNAME"), foreignKeys);
  EXPECT_EQ(StoredKeys(dir.File("padrtag.cdx"), "WHEN").size(), 13u);
  LogCapture log;
  auto table = Table::Open(path);
  // The next open logs two lines, and the second calls the foreign tag stale.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("stale"), std::string::npos) << log.lines[1];
}

}  // namespace
}  // namespace orv::tables
