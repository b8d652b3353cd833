// File: setup/init_string_helper.h
//
// The rules of the initialisation string helper: which modem type and which
// S7 box a given init string preselects, and the string each choice makes.
#pragma once

#include <string>

namespace orv {

// The modem types of the "I have a:" group, in order.
inline constexpr int kModemTypeCount = 6;
extern const char* const kModemTypeItems[kModemTypeCount];

// Whether the S7 box ("hangs up before the other end answers") starts
// ticked: the number after "S7=" exceeds 65, or 90 when the input holds
// "&H3" (case-sensitive). Unreadable numbers leave it unticked.
bool InitStringS7Box(const std::string& input);
// The modem type item preselected for the input (0 when nothing matches).
int InitStringModemItem(const std::string& input);
// The string "Ok" makes for a modem type and the box.
std::string BuildInitString(int item, bool s7Box, bool forSending);

}  // namespace orv
