/*
 * Holds the wizard's rules with no widgets: the nine page titles, the Back/Next/Finish states of a
 * page, its help context, and the strict integer check and message used when the dial attempts and
 * retry wait are saved.
 */
#include "setup/preferences_rules.h"

#include <cctype>
#include <charconv>

namespace orv {

const char* const kPreferencesPageTitles[kPreferencesPageCount] = {
    "Wizard Information",       "Modem and Communications Port", "Sending Faxes - Part 1",
    "Sending Faxes - Part 2",   "Sending Faxes - Part 3",        "Receiving Faxes - Part 1",
    "Receiving Faxes - Part 2", "Receiving Faxes - Part 3",      "Advanced",
};

TWizardButtons WizardButtons(int page, bool firstTime) {
  TWizardButtons b;
  b.Back = page > 0;
  b.Next = page < kPreferencesPageCount - 1;
  // With firstTime only page 8 gets Finish: page 3 gives false with firstTime and true without it.
  b.Finish = !firstTime || page == kPreferencesPageCount - 1;
  return b;
}

int PreferencesHelpContext(int page) {
  if (page == 0) return 1022;
  if (page == 1) return 3501;
  if (page >= 2 && page <= 4) return 3502;
  if (page >= 5 && page <= 7) return 3503;
  return 0;
}

bool StrictToInt(const std::string& text, int& value) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  // from_chars takes no plus sign, so it is stepped over here; a minus after it ("+-5") is
  // refused, because from_chars would read it.
  if (at < text.size() && text[at] == '+') {
    ++at;
    if (at < text.size() && text[at] == '-') return false;
  }
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  if (first == last) return false;
  int parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed);
  // Trailing text ("12a", "12 ") or a value outside int fails, and value is left untouched.
  if (error != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

std::string NotAnIntegerMessage(const std::string& text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid integer value";
  return message;
}

}  // namespace orv
