// File: setup/preferences_rules.h
//
// The preferences wizard's rules without windows: its pages, the buttons'
// states, the help context of each page and the strict integer reading of
// the dial attempts and retry wait.
#pragma once

#include <string>

namespace orv {

inline constexpr int kPreferencesPageCount = 9;
extern const char* const kPreferencesPageTitles[kPreferencesPageCount];

struct TWizardButtons {
  bool Back = false;
  bool Next = false;
  bool Finish = false;
};
// "< Back" after the first page, "Next >" before the last, "&Finish" always
// except in first-time mode, where only on the last page.
TWizardButtons WizardButtons(int page, bool firstTime);

// Help context of a page: 0 -> 1022, 1 -> 3501, 2..4 -> 3502, 5..7 -> 3503,
// else 0 (none).
int PreferencesHelpContext(int page);

// Strict text to integer: optional blanks before, an optional sign, decimal
// digits, nothing after, within int. False otherwise.
bool StrictToInt(const std::string& text, int& value);
// "'%s' is not a valid integer value" with the text.
std::string NotAnIntegerMessage(const std::string& text);

}  // namespace orv
