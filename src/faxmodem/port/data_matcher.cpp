/*
 * Finds one fixed text in a byte stream fed one byte at a time, using a Knuth–Morris–Pratt failure
 * table built once in the constructor. Case folding, when enabled, maps only ASCII a–z to upper
 * case, for both the text and every fed byte.
 */
#include "faxmodem/port/data_matcher.h"

namespace orv {

TDataMatcher::TDataMatcher(std::string_view text, bool ignoreCase) : ignoreCase_(ignoreCase) {
  text_.reserve(text.size());
  for (char c : text) text_ += Fold(c);
  failure_.assign(text_.size(), 0);
  for (size_t i = 1, k = 0; i < text_.size(); ++i) {
    while (k > 0 && text_[i] != text_[k]) k = failure_[k - 1];
    if (text_[i] == text_[k]) ++k;
    failure_[i] = k;
  }
}

char TDataMatcher::Fold(char c) const {
  if (ignoreCase_ && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

bool TDataMatcher::Feed(char c) {
  if (text_.empty()) return false;
  c = Fold(c);
  while (matched_ > 0 && text_[matched_] != c) matched_ = failure_[matched_ - 1];
  if (text_[matched_] == c) ++matched_;
  if (matched_ == text_.size()) {
    // Falling back to the border instead of zero lets an overlapping occurrence count.
    matched_ = failure_[matched_ - 1];
    return true;
  }
  return false;
}

}  // namespace orv
