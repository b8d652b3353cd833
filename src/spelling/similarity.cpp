/*
 * Scores how alike two byte strings are with Ratcliff/Obershelp: RatcliffObershelpMatches counts
 * the matched characters by recursion, and RatcliffObershelpScore turns that count into a
 * percentage.
 */
#include "spelling/similarity.h"

namespace orv {

int RatcliffObershelpMatches(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return 0;
  size_t bestLength = 0, bestA = 0, bestB = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) {
      size_t k = 0;
      while (i + k < a.size() && j + k < b.size() && a[i + k] == b[j + k]) ++k;
      if (k > bestLength) bestLength = k, bestA = i, bestB = j;
    }
  if (bestLength == 0) return 0;
  return static_cast<int>(bestLength) + RatcliffObershelpMatches(a.substr(0, bestA), b.substr(0, bestB)) +
         RatcliffObershelpMatches(a.substr(bestA + bestLength), b.substr(bestB + bestLength));
}

int RatcliffObershelpScore(std::string_view a, std::string_view b) {
  const size_t total = a.size() + b.size();
  if (total == 0) return 0;
  // For example, "abcd" and "abxd" match "ab", then "d" in the right-hand parts, giving 3 matches,
  // so the score is 2*3*100/8 = 75.
  return static_cast<int>(2 * RatcliffObershelpMatches(a, b) * 100 / total);
}

}  // namespace orv
