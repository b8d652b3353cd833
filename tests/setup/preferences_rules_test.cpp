/*
 * Checks the wizard's pure rules. These cover which buttons each page enables in normal and
 * first-time mode, the help context of each page, and strict integer parsing with its error text.
 * Page 8, the last of kPreferencesPageCount pages, is the only one without Next and, in first-time
 * mode, the only one with Finish.
 */
#include "setup/preferences_rules.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(PreferencesRules, ButtonsByPageAndMode) {
  for (int page = 0; page < kPreferencesPageCount; ++page) {
    const TWizardButtons normal = WizardButtons(page, false);
    EXPECT_EQ(normal.Back, page > 0);
    EXPECT_EQ(normal.Next, page < 8);
    EXPECT_TRUE(normal.Finish);
    EXPECT_EQ(WizardButtons(page, true).Finish, page == 8) << page;
  }
}

TEST(PreferencesRules, HelpContextsByPage) {
  const int want[kPreferencesPageCount] = {1022, 3501, 3502, 3502, 3502, 3503, 3503, 3503, 0};
  for (int page = 0; page < kPreferencesPageCount; ++page) EXPECT_EQ(PreferencesHelpContext(page), want[page]);
}

TEST(PreferencesRules, StrictIntegers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Leading spaces and a sign are accepted. A trailing space, a decimal point, a doubled sign and
  // a value too large for int are refused.
  const Case cases[] = {
      {"3", true, 3},     {"  60", true, 60}, {"-2", true, -2},   {"+7", true, 7},
      {"", false, 0},     {"  ", false, 0},   {"3 ", false, 0},   {"abc", false, 0},
      {"1.5", false, 0},  {"+-1", false, 0},  {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    // The value is checked only on success; what a failed parse leaves in it is not tested.
    int value = -12345;
    EXPECT_EQ(StrictToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(NotAnIntegerMessage("abc"), "'abc' is not a valid integer value");
}

}  // namespace
}  // namespace orv
