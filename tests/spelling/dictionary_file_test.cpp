// The dictionary files byte for byte: a small compiled main dictionary, a
// fresh user dictionary, and the user dictionary after AddWord moved nodes.
#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "spell_test_support.h"
#include "spelling/acrop_spell.h"
#include "spelling/dictionary_format.h"

namespace orv {
namespace {

using test::ReadBytes;

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

void AppendHeader(std::vector<uint8_t>& out, uint32_t inUse, uint32_t count, uint32_t words, uint8_t reread,
                  uint32_t offset) {
  for (uint32_t v : {inUse, count, words})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  out.push_back(reread);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(offset >> (8 * i)));
}

void AppendNode(std::vector<uint8_t>& out, uint16_t follower, uint8_t flags) {
  out.push_back(static_cast<uint8_t>(follower));
  out.push_back(static_cast<uint8_t>(follower >> 8));
  out.push_back(flags);
}

TEST(DictionaryFile, SmallMainDictionaryLayout) {
  // A, AN, AT, BE: root list A B; A's followers N T; B's follower E.
  const TCompiledDictionary d = CompileMainDictionary({"be", "at", "a", "an", "AN"}, "T\r\n");
  std::vector<uint8_t> expected = Text("T\r\n");
  expected.push_back(0x1A);
  AppendHeader(expected, 5, 5, 4, 1, 0x01000000);  // byte 16 = 1: main mark
  AppendNode(expected, 3, 0x80);                   // 1: A, word end, followers at 3
  AppendNode(expected, 5, 0x41);                   // 2: B, last sibling, followers at 5
  AppendNode(expected, 0, 0x8D);                   // 3: N, word end
  AppendNode(expected, 0, 0xD3);                   // 4: T, last, word end
  AppendNode(expected, 0, 0xC4);                   // 5: E, last, word end
  EXPECT_EQ(d.Bytes, expected);
  EXPECT_EQ(d.Words, 4);
  EXPECT_EQ(d.Sections, 1);
}

TEST(DictionaryFile, EqualEndingsShareNodes) {
  // AN and IN: the follower list "N" is stored once.
  const TCompiledDictionary d = CompileMainDictionary({"an", "in"}, "");
  std::vector<uint8_t> expected{0x1A};
  AppendHeader(expected, 3, 3, 2, 1, 0x01000000);
  AppendNode(expected, 3, 0x00);  // A
  AppendNode(expected, 3, 0x48);  // I, last
  AppendNode(expected, 0, 0xCD);  // N, last, word end
  EXPECT_EQ(d.Bytes, expected);
}

TEST(DictionaryFile, WordsOutsideTheAlphabetAreLeftOut) {
  const TCompiledDictionary d = CompileMainDictionary({"ok", "x1", "na\xEFve", "a b", ""}, "");
  EXPECT_EQ(d.Words, 2);  // OK and NAÏVE
  EXPECT_EQ(Utf8ToCp1252("na\xC3\xAFve"), std::optional<std::string>("na\xEFve"));
  EXPECT_EQ(Utf8ToCp1252("\xE2\x80\x99s"), std::optional<std::string>("\x92s"));  // ’ is 0x92
  EXPECT_EQ(Utf8ToCp1252("\xC5\x81\xC3\xB3"), std::nullopt);                      // Ł has no byte
  EXPECT_EQ(Utf8ToCp1252("\xC3"), std::nullopt);                                  // cut short
}

TEST(DictionaryFile, LargeListsSplitIntoSections) {
  std::vector<std::string> words;
  for (char first = 'A'; first <= 'D'; ++first)
    for (int i = 0; i < 40; ++i) words.push_back(std::string(1, first) + static_cast<char>('A' + i % 26) +
                                                 static_cast<char>('A' + i / 26) + "Q");
  const TCompiledDictionary one = CompileMainDictionary(words, "");
  const TCompiledDictionary split = CompileMainDictionary(words, "", one.Nodes / 3);
  EXPECT_EQ(one.Sections, 1);
  EXPECT_GE(split.Sections, 3);
  test::TScratchFolder folder("orv-spell-sections");
  test::WriteBytes(folder.File("s.dct"), split.Bytes);
  TAcropSpell spell;
  ASSERT_TRUE(spell.OpenDictionary(folder.File("s.dct")));
  EXPECT_EQ(spell.SectionCount(), split.Sections);
  for (const std::string& w : words) EXPECT_TRUE(spell.IsWordKnown(w)) << w;
  EXPECT_FALSE(spell.IsWordKnown("EAAQ"));
}

TEST(DictionaryFile, FreshUserDictionaryByteForByte) {
  test::TScratchFolder folder("orv-spell-fresh");
  TAcropSpell spell;
  ASSERT_EQ(spell.CreateUserDictionary(folder.File("orvu.dct"), {}), 0);
  const std::vector<uint8_t> bytes = ReadBytes(folder.File("orvu.dct"));
  const std::string banner =
      "Orvelle user dictionary\r\n"
      "Word graph of 3-byte nodes, written by the spell checker: do not edit.\r\n";
  std::vector<uint8_t> expected = Text(banner);
  expected.push_back(0x1A);
  AppendHeader(expected, 1, 500, 1, 0, static_cast<uint32_t>(expected.size()));
  AppendNode(expected, 0, 0xC0);  // node 1: A, the one word
  for (int k = 2; k <= 500; ++k) AppendNode(expected, 65000, 0xC0);
  EXPECT_EQ(bytes, expected);
  EXPECT_TRUE(spell.IsWordKnown("a"));
}

TEST(DictionaryFile, AddWordMovesLaterNodesUpAndRewritesTheHeader) {
  test::TScratchFolder folder("orv-spell-insert");
  const std::string file = folder.File("orvu.dct");
  TAcropSpell spell;
  const int number = spell.CreateUserDictionary(file, {});
  const size_t headerAt = ReadBytes(file).size() - 17 - 500 * 3;
  auto node = [&](const std::vector<uint8_t>& b, int k) {
    const size_t at = headerAt + 17 + size_t(k - 1) * 3;
    return std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at) + 3);
  };
  auto header = [&](const std::vector<uint8_t>& b) {
    return std::vector<uint8_t>(b.begin() + long(headerAt), b.begin() + long(headerAt) + 17);
  };

  // AB: A has no followers yet, B is appended after the nodes in use.
  ASSERT_TRUE(spell.AddWord("ab", number));
  std::vector<uint8_t> b = ReadBytes(file);
  EXPECT_EQ(node(b, 1), (std::vector<uint8_t>{2, 0, 0xC0}));
  EXPECT_EQ(node(b, 2), (std::vector<uint8_t>{0, 0, 0xC1}));
  std::vector<uint8_t> expectedHeader;
  AppendHeader(expectedHeader, 2, 500, 2, 0, static_cast<uint32_t>(headerAt));
  EXPECT_EQ(header(b), expectedHeader);

  // C: a new sibling of A at node 2; B moves up to 3 and A's follower follows.
  ASSERT_TRUE(spell.AddWord("C", number));
  b = ReadBytes(file);
  EXPECT_EQ(node(b, 1), (std::vector<uint8_t>{3, 0, 0x80}));
  EXPECT_EQ(node(b, 2), (std::vector<uint8_t>{0, 0, 0xC2}));
  EXPECT_EQ(node(b, 3), (std::vector<uint8_t>{0, 0, 0xC1}));
  EXPECT_EQ(node(b, 4), (std::vector<uint8_t>{0xE8, 0xFD, 0xC0}));  // still free
  expectedHeader.clear();
  AppendHeader(expectedHeader, 3, 500, 3, 0, static_cast<uint32_t>(headerAt));
  EXPECT_EQ(header(b), expectedHeader);

  // Adding a word already there changes nothing.
  ASSERT_TRUE(spell.AddWord("ab", number));
  EXPECT_EQ(ReadBytes(file), b);
}

}  // namespace
}  // namespace orv
