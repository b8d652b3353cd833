// TAcropSpell's rules on small dictionaries: lookups, the 'S rule, AddWord's
// limits and growth, Suggest's order and case pattern, and damaged files.
#include <gtest/gtest.h>

#include "spell_test_support.h"
#include "spelling/acrop_spell.h"
#include "spelling/dictionary_format.h"

namespace orv {
namespace {

using test::TScratchFolder;
using test::WriteDictionary;

const std::vector<std::string> kWords = {"then", "the", "ten", "lot", "allot", "receive", "dog", "fax", "on", "top"};

class AcropSpellTest : public ::testing::Test {
 protected:
  AcropSpellTest() : folder_("orv-spell-engine") {
    main_ = WriteDictionary(folder_, "main.dct", kWords);
    EXPECT_TRUE(spell_.OpenDictionary(main_));
  }
  TScratchFolder folder_;
  std::string main_;
  TAcropSpell spell_;
};

TEST_F(AcropSpellTest, Lookups) {
  struct TCase {
    const char* word;
    bool known;
  };
  const TCase cases[] = {
      {"then", true},   {"THEN", true},     {"tHeN", true},     {"thenn", false}, {"th", false},
      {"x", true},      {"Q", true},        {"", true},         // 0 or 1 characters: known
      {"dog's", true},  {"DOG'S", true},    {"dog's's", true},  // the 'S rule, repeated
      {"dogs", false},  {"dog'd", false},   {"cat's", false},   {"'s", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(spell_.IsWordKnown(c.word), c.known) << c.word;
}

TEST_F(AcropSpellTest, OpeningRules) {
  EXPECT_FALSE(spell_.OpenDictionary(main_));  // one main dictionary at a time
  EXPECT_EQ(spell_.OpenUserDictionary(main_), -1);
  EXPECT_NE(spell_.LastError().find("main dictionary"), std::string::npos);
  const std::string user = folder_.File("u.dct");
  EXPECT_EQ(spell_.CreateUserDictionary(user, {}), 0);
  EXPECT_EQ(spell_.OpenUserDictionary(user), 1);  // numbered in order
  EXPECT_EQ(spell_.CreateUserDictionary(folder_.File("no/such/folder.dct"), {}), -1);
  TAcropSpell other;
  EXPECT_FALSE(other.OpenDictionary(user));  // a user dictionary is no main one
  EXPECT_FALSE(other.OpenDictionary(folder_.File("missing.dct")));
  EXPECT_NE(other.LastError().find("missing.dct"), std::string::npos);
}

TEST_F(AcropSpellTest, MissingMainDictionaryIsRetriedAtEachLookup) {
  TAcropSpell spell;
  spell.SetDictionaryName(folder_.File("later.dct"));
  EXPECT_FALSE(spell.IsWordKnown("then"));
  EXPECT_TRUE(spell.Suggest("thn").empty());
  WriteDictionary(folder_, "later.dct", kWords);
  EXPECT_TRUE(spell.IsWordKnown("then"));
  EXPECT_TRUE(spell.MainDictionaryOpen());
}

TEST_F(AcropSpellTest, AddedWordKnownAtOnceAlsoToASecondReader) {
  const std::string user = folder_.File("orvu.dct");
  const int number = spell_.CreateUserDictionary(user, {"Zebra", "apple"});
  ASSERT_EQ(number, 0);
  EXPECT_TRUE(spell_.IsWordKnown("zebra"));
  EXPECT_TRUE(spell_.IsWordKnown("APPLE"));
  TAcropSpell reader;  // a second engine on the same file sees additions at once
  ASSERT_EQ(reader.OpenUserDictionary(user), 0);
  EXPECT_FALSE(reader.IsWordKnown("orvelle"));
  ASSERT_TRUE(spell_.AddWord("Orvelle", number));
  EXPECT_TRUE(spell_.IsWordKnown("ORVELLE"));
  EXPECT_TRUE(reader.IsWordKnown("orvelle"));
  EXPECT_TRUE(spell_.IsWordKnown("orvelle's"));
}

TEST_F(AcropSpellTest, AddWordLimits) {
  const int number = spell_.CreateUserDictionary(folder_.File("orvu.dct"), {});
  struct TCase {
    std::string word;
    int number;
    bool added;
  };
  const TCase cases[] = {
      {"fine", number, true},
      {std::string(25, 'k'), number, true},   // 25 characters is the most
      {std::string(26, 'k'), number, false},
      {"", number, false},
      {"fine", -1, false},                    // negative number
      {"fine", number + 1, false},            // no such dictionary
  };
  for (const TCase& c : cases) EXPECT_EQ(spell_.AddWord(c.word, c.number), c.added) << c.word << " " << c.number;
  EXPECT_TRUE(spell_.IsWordKnown(std::string(25, 'K')));
  EXPECT_FALSE(spell_.IsWordKnown(std::string(26, 'K')));
}

TEST_F(AcropSpellTest, FullUserDictionaryRefusesWords) {
  // A user dictionary with 63990 nodes in use: a word of 9 letters still fits
  // (9 + 63990 = 63999), one of 10 does not.
  std::vector<uint8_t> bytes{'U', 0x1A};
  TDictHeader h;
  h.NodesInUse = 63990;
  h.NodeCount = 64000;
  h.Words = 1;
  h.Offset = 2;
  bytes.resize(2 + kHeaderSize + 64000 * kNodeSize);
  h.Encode(&bytes[2]);
  TDictNode{0, kFlagLastSibling | kFlagWordEnd}.Encode(&bytes[2 + kHeaderSize]);
  for (int k = 2; k <= 64000; ++k)
    TDictNode{kFreeNodeFollower, kFlagLastSibling | kFlagWordEnd}.Encode(&bytes[2 + kHeaderSize + (k - 1) * 3]);
  test::WriteBytes(folder_.File("full.dct"), bytes);
  const int number = spell_.OpenUserDictionary(folder_.File("full.dct"));
  ASSERT_GE(number, 0);
  EXPECT_FALSE(spell_.AddWord("ABCDEFGHIJ", number));
  EXPECT_TRUE(spell_.AddWord("ABCDEFGHI", number));
  EXPECT_TRUE(spell_.IsWordKnown("abcdefghi"));
  EXPECT_FALSE(spell_.IsWordKnown("abcdefghij"));
}

TEST_F(AcropSpellTest, UserDictionaryGrownPast500NodesAndReopened) {
  const std::string user = folder_.File("orvu.dct");
  const int number = spell_.CreateUserDictionary(user, {});
  std::vector<std::string> added;
  uint32_t seed = 12345;
  for (int i = 0; i < 150; ++i) {
    std::string word;
    for (int k = 0; k < 7; ++k) {
      seed = seed * 1103515245u + 12345u;
      word += static_cast<char>('a' + (seed >> 16) % 26);
    }
    added.push_back(word);
    ASSERT_TRUE(spell_.AddWord(word, number)) << word;
  }
  const std::vector<uint8_t> bytes = test::ReadBytes(user);
  size_t at = 0;  // the banner's end; the header follows
  while (bytes[at] != 0x1A) ++at;
  const TDictHeader h = TDictHeader::Decode(&bytes[at + 1]);
  EXPECT_GT(h.NodesInUse, 500u);
  EXPECT_GE(h.NodeCount, h.NodesInUse);
  EXPECT_EQ(h.NodeCount % 500, 0u);
  EXPECT_EQ(bytes.size(), at + 1 + kHeaderSize + size_t{h.NodeCount} * kNodeSize);
  EXPECT_EQ(h.Words, 1u + 150u);
  // Nodes in use first, free ones after.
  for (uint32_t k = 1; k <= h.NodeCount; ++k) {
    const TDictNode n = TDictNode::Decode(&bytes[at + 1 + kHeaderSize + (k - 1) * kNodeSize]);
    if (k <= h.NodesInUse) {
      EXPECT_LT(n.Follower, h.NodesInUse + 1) << k;
    } else {
      EXPECT_EQ(n.Follower, kFreeNodeFollower) << k;
    }
  }
  spell_.CloseDictionaries();

  TAcropSpell reopened;
  reopened.SetDictionaryName(main_);
  const int again = reopened.OpenUserDictionary(user);
  ASSERT_GE(again, 0);
  for (const std::string& word : added) EXPECT_TRUE(reopened.IsWordKnown(word)) << word;
  EXPECT_FALSE(reopened.IsWordKnown("qqqqqqqq"));
  EXPECT_TRUE(reopened.AddWord("qqqqqqqq", again));
  EXPECT_TRUE(reopened.IsWordKnown("qqqqqqqq"));
}

TEST_F(AcropSpellTest, SuggestOrderAndCasePattern) {
  struct TCase {
    const char* typed;
    std::vector<std::string> expected;
  };
  const TCase cases[] = {
      // Score 100, then TEN and THE (85 each) in the order they were found.
      {"THEN", {"THEN", "TEN", "THE"}},
      {"ThEN", {"ThEN", "TeN", "ThE"}},      // capitals where the typed word has them
      {"then", {"then", "ten", "the"}},
      // Split into two known words; a = 1 because the word starts with A.
      {"ALOT", {"ALLOT", "A LOT"}},
      {"Alot", {"Allot", "A lot"}},
      // A word whose key is shorter than the typed word's is completed with
      // the typed key, so ON (key O5) and THE (key T, first letter T tried
      // for R) are candidates too, behind the better scores.
      {"ontop", {"on top", "on"}},
      {"recieve", {"receive", "the"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(spell_.Suggest(c.typed), c.expected) << c.typed;
  EXPECT_EQ(spell_.Suggestions(), (std::vector<std::string>{"receive", "the"}));
}

TEST_F(AcropSpellTest, MaxSuggestionsCapsTheList) {
  EXPECT_EQ(spell_.MaxSuggestions(), 10);
  spell_.SetMaxSuggestions(2);
  EXPECT_EQ(spell_.Suggest("then"), (std::vector<std::string>{"then", "ten"}));
  spell_.SetMaxSuggestions(1);
  EXPECT_EQ(spell_.Suggest("then"), std::vector<std::string>{"then"});
  spell_.SetMaxSuggestions(0);
  EXPECT_TRUE(spell_.Suggest("then").empty());
  spell_.SetMaxSuggestions(255);
  EXPECT_EQ(spell_.MaxSuggestions(), 220);
}

TEST_F(AcropSpellTest, SplitWordsNeedTheARule) {
  // DOGON: a = 2 (starts with D), b = length - 2: DOG + ON; no one-letter
  // part. DOG and FAX (F tried for D) have keys that complete to DOGON's.
  EXPECT_EQ(spell_.Suggest("DOGON"), (std::vector<std::string>{"DOG ON", "DOG", "FAX"}));
  // TOPA: b = length - 1 (ends with A), and TOP + A is offered.
  const auto topa = spell_.Suggest("TOPA");
  EXPECT_NE(std::find(topa.begin(), topa.end(), "TOP A"), topa.end());
}

TEST(AcropSpellHostile, CyclesAndBadNumbersEndQuietly) {
  TScratchFolder folder("orv-spell-hostile");
  // Node 1 (A, word end) lists itself as its followers; node 2 points past
  // the array; node 3 has no last-sibling mark and the array just ends.
  std::vector<uint8_t> bytes{'H', 0x1A};
  TDictHeader h;
  h.NodesInUse = h.NodeCount = 3;
  h.Reread = 1;
  h.Offset = 1u << 24;
  bytes.resize(2 + kHeaderSize + 3 * kNodeSize);
  h.Encode(&bytes[2]);
  TDictNode{1, kFlagWordEnd}.Encode(&bytes[2 + kHeaderSize]);
  TDictNode{9999, 1}.Encode(&bytes[2 + kHeaderSize + 3]);
  TDictNode{2, 4}.Encode(&bytes[2 + kHeaderSize + 6]);
  test::WriteBytes(folder.File("h.dct"), bytes);
  TAcropSpell spell;
  ASSERT_TRUE(spell.OpenDictionary(folder.File("h.dct")));
  EXPECT_TRUE(spell.IsWordKnown("AAAAAAAAAAAA"));
  EXPECT_FALSE(spell.IsWordKnown("BA"));
  EXPECT_FALSE(spell.IsWordKnown("EE"));
  EXPECT_LE(spell.Suggest("AAAA").size(), 10u);

  // Nodes that run past the end of the file: refused with a clear error.
  bytes.resize(bytes.size() - 1);
  test::WriteBytes(folder.File("short.dct"), bytes);
  TAcropSpell other;
  EXPECT_FALSE(other.OpenDictionary(folder.File("short.dct")));
  EXPECT_NE(other.LastError().find("past the end"), std::string::npos);
  test::WriteBytes(folder.File("nobanner.dct"), {1, 2, 3});
  EXPECT_FALSE(other.OpenDictionary(folder.File("nobanner.dct")));
  EXPECT_NE(other.LastError().find("banner"), std::string::npos);
}

}  // namespace
}  // namespace orv
