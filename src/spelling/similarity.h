// File: spelling/similarity.h
//
// The Ratcliff/Obershelp pattern-matching score of two texts: twice the
// characters matched (a longest common substring, then the same search on
// the parts to its left and to its right) times 100, divided by the sum of
// the two lengths (integer division). Of several equally long common
// substrings the one that starts first in `a` (then first in `b`) is taken.
#pragma once

#include <string_view>

namespace orv {

int RatcliffObershelpScore(std::string_view a, std::string_view b);
// The characters matched as above.
int RatcliffObershelpMatches(std::string_view a, std::string_view b);

}  // namespace orv
