// The main dictionary compiled from wamerican at build time: common words
// are known, and the suggestions for common misspellings hold the right
// word among the first five.
#include <gtest/gtest.h>

#include <algorithm>

#include "spelling/acrop_spell.h"

namespace orv {
namespace {

// Each test opens the file named by ORV_MAIN_DICTIONARY in SetUp, and a failed open prints
// LastError's text.
class MainDictionaryTest : public ::testing::Test {
 protected:
  // A fatal ASSERT in SetUp skips the test body, so no lookup runs without a main dictionary.
  void SetUp() override { ASSERT_TRUE(spell_.OpenDictionary(ORV_MAIN_DICTIONARY)) << spell_.LastError(); }
  TAcropSpell spell_;
};

TEST_F(MainDictionaryTest, CommonWordsAreKnown) {
  // "caf\xE9" and "naivet\xE9" hold é as the single Windows-1252 byte 0xE9, not as UTF-8.
  for (const char* word : {"the", "fax", "receive", "address", "Monday", "telephone", "separate", "don't", "dog's",
                           "caf\xE9", "naivet\xE9"})
    EXPECT_TRUE(spell_.IsWordKnown(word)) << word;
  for (const char* word : {"recieve", "teh", "faxx", "adress", "seperate", "Orvelle"})
    EXPECT_FALSE(spell_.IsWordKnown(word)) << word;
}

TEST_F(MainDictionaryTest, MisspellingsGetTheRightWordInTheFirstFive) {
  struct TCase {
    const char* typed;
    const char* right;
  };
  // "Recieve" expects its capital kept in "Receive", and "ALOT" expects the two-word split "A
  // LOT".
  const TCase cases[] = {
      {"recieve", "receive"},   {"teh", "the"},         {"faxx", "fax"},         {"adress", "address"},
      {"seperate", "separate"}, {"definately", "definitely"}, {"occured", "occurred"}, {"wich", "which"},
      {"beleive", "believe"},   {"untill", "until"},    {"tommorow", "tomorrow"}, {"goverment", "government"},
      {"Recieve", "Receive"},   {"ALOT", "A LOT"},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string> s = spell_.Suggest(c.typed);
    // The distance counts from zero, so 4 is the fifth suggestion.
    const auto at = std::find(s.begin(), s.end(), c.right);
    // On failure the message shows the first suggestion, or "(none)" for an empty list.
    EXPECT_LT(at - s.begin(), 5) << c.typed << " -> " << (s.empty() ? std::string("(none)") : s.front());
  }
}

}  // namespace
}  // namespace orv
