// The CDX writer and reader on their own: keys round-trip through multi-level
// trees, and damaged trees (cycles, bad pointers, impossible counts) are
// clear errors, never a crash or an endless walk.
#include "tables/cdx_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tables/table_error.h"

namespace orv::tables {
namespace {

// Builds the value little-endian by walking from the highest byte down, so the bytes 01 02 03 04
// give 0x04030201.
uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// Writes the high byte first; the cases below use it for interior child pointers, which are read
// back big-endian, and use PutLe32 for leaf links and the root offset.
void PutBe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// One index with two tags, whose keys are made here, sorted and written with WriteCdx; `file`
// holds the whole index.
struct Fixture {
  CdxTagHeader name, pages;
  std::vector<KeyEntry> nameKeys, pageKeys;
  std::string file;

  explicit Fixture(uint32_t rows) {
    name = {"NAME", "UPPER(NAME)", ".not. deleted()", false, false, 20, 0, 0};
    pages = {"PAGES", "PAGES", "", true, false, 8, 0, 0};
    for (uint32_t rec = 1; rec <= rows; ++rec) {
      std::string key(20, ' ');
      // Multiplying by 7919 modulo 5000 scatters the numbers: record 1 gives "N2919" and record 2
      // gives "N838", each padded with spaces to 20 bytes, and past 5000 rows the keys repeat
      // under other record numbers.
      const std::string number = std::to_string(rec * 7919 % 5000);
      key[0] = 'N';
      std::copy(number.begin(), number.end(), key.begin() + 1);
      nameKeys.push_back({key, rec});
      std::string pagesKey(8, '\0');
      // PAGES keys take only seven distinct values (rec % 7 in the second byte), which gives long
      // runs of duplicates.
      pagesKey[0] = static_cast<char>(0xC0);
      pagesKey[1] = static_cast<char>(rec % 7);
      pageKeys.push_back({pagesKey, rec});
    }
    // Sorted so they match the order ReadCdxTagKeys returns, which the round-trip test compares
    // them against.
    std::sort(nameKeys.begin(), nameKeys.end());
    std::sort(pageKeys.begin(), pageKeys.end());
    CdxStamp stamp;
    stamp.present = stamp.clean = true;
    stamp.recordCount = rows;
    // Each tag goes with its fill byte, space for NAME and zero for PAGES, the same bytes later
    // passed to ReadCdxTagKeys.
    file = WriteCdx({{&name, &nameKeys, ' '}, {&pages, &pageKeys, '\0'}}, stamp);
  }
};

TEST(CdxFormat, KeysRoundTripThroughDeepTrees) {
  // Zero rows gives empty trees, one row a single key, and 70000 rows the deepest tree.
  for (uint32_t rows : {0u, 1u, 40u, 3000u, 70000u}) {
    SCOPED_TRACE(rows);
    Fixture f(rows);
    const CdxDirectory directory = ReadCdxDirectory(f.file);
    ASSERT_EQ(directory.tags.size(), 2u);
    EXPECT_TRUE(directory.stamp.present);
    EXPECT_TRUE(directory.stamp.clean);
    EXPECT_EQ(directory.stamp.recordCount, rows);
    EXPECT_EQ(directory.tags[0].name, "NAME");
    EXPECT_EQ(directory.tags[0].keyExpression, "UPPER(NAME)");
    EXPECT_EQ(directory.tags[0].forExpression, ".not. deleted()");
    EXPECT_TRUE(directory.tags[1].descending);
    EXPECT_EQ(ReadCdxTagKeys(f.file, directory.tags[0], ' '), f.nameKeys);
    EXPECT_EQ(ReadCdxTagKeys(f.file, directory.tags[1], '\0'), f.pageKeys);
  }
}

// Each case damages the NAME tree of a 3,000-key index (three levels).
TEST(CdxFormat, DamagedTreesAreErrors) {
  const Fixture good(3000);
  const CdxDirectory directory = ReadCdxDirectory(good.file);
  const CdxTagHeader& tag = directory.tags[0];
  const uint32_t root = tag.rootOffset;
  ASSERT_EQ(static_cast<uint8_t>(good.file[root]), 1) << "interior root";
  // The root's first child pointer, read big-endian at offset 36: 12 bytes, then the 20-byte key,
  // then 4 more.
  const uint32_t child = [&] {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(good.file[root + 12 + 20 + 4 + i]);
    return v;
  }();
  uint32_t firstLeaf = child;
  // Follows first children down to a node with bit 2 set in its first byte, which is the leftmost
  // leaf.
  while (!(static_cast<uint8_t>(good.file[firstLeaf]) & 2)) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(good.file[firstLeaf + 12 + 20 + 4 + i]);
    firstLeaf = v;
  }
  // The little-endian word at offset 8 of a leaf leads to the next leaf; the loop cases rewrite
  // that word.
  const uint32_t secondLeaf = Le32(good.file, firstLeaf + 8);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* error;
  };
  // The "claims" and "bit widths" cases overwrite leaf bytes 2-3 and 20-23; the last case's empty
  // expected text matches any message, so it only needs a TableError.
  const Case cases[] = {
      {"leaf chain loops back", [&](std::string& f) { PutLe32(f, secondLeaf + 8, firstLeaf); }, "loops"},
      {"leaf points to itself", [&](std::string& f) { PutLe32(f, firstLeaf + 8, firstLeaf); }, "loops"},
      {"interior node points to itself", [&](std::string& f) { PutBe32(f, root + 12 + 20 + 4, root); }, "too deep"},
      {"child outside the file", [&](std::string& f) { PutBe32(f, root + 12 + 20 + 4, 0x7FFFFE00); }, "outside the file"},
      {"child not on a page", [&](std::string& f) { PutBe32(f, root + 12 + 20 + 4, child + 3); }, "outside the file"},
      {"too many keys in a leaf", [&](std::string& f) { f[firstLeaf + 2] = '\xFF'; f[firstLeaf + 3] = '\x7F'; }, "claims"},
      {"too many keys in the root", [&](std::string& f) { f[root + 2] = '\x50'; }, "claims"},
      {"impossible bit widths", [&](std::string& f) { f[firstLeaf + 23] = 9; }, "bit widths"},
      // No duplicate or trailing bits in an 8-byte entry would shift a
      // 64-bit value by 64.
      {"no count bits", [&](std::string& f) { f[firstLeaf + 21] = 0; f[firstLeaf + 22] = 0; f[firstLeaf + 23] = 8; }, "bit widths"},
      {"counts wider than the entry", [&](std::string& f) { f[firstLeaf + 20] = 8; f[firstLeaf + 21] = 16; f[firstLeaf + 22] = 16; f[firstLeaf + 23] = 2; }, "bit widths"},
      {"root outside the file", [&](std::string& f) { PutLe32(f, tag.headerOffset, 0xFFFFF000); }, "outside the file"},
      {"keys out of order", [&](std::string& f) { std::memset(&f[secondLeaf + 480], 'A', 32); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so damage never stacks.
    std::string file = good.file;
    c.damage(file);
    try {
      // The directory is read from the damaged copy too, since the root-offset case damages the
      // tag header; reaching ADD_FAILURE means the damage went unnoticed.
      const CdxDirectory d = ReadCdxDirectory(file);
      ReadCdxTagKeys(file, d.tags[0], ' ');
      ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // An index cut to 1023 bytes must also be rejected.
  EXPECT_THROW(ReadCdxDirectory(good.file.substr(0, 1023)), TableError);
}

}  // namespace
}  // namespace orv::tables
