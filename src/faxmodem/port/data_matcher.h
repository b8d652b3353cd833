// File: faxmodem/port/data_matcher.h
//
// Finds a string in a stream of received bytes, one byte at a time, as the
// data-string triggers and AwaitText need: Feed() answers true on the byte
// that completes an occurrence. Overlapping starts are kept ("OOK" holds
// "OK"), so a reply is never missed because of a stray leading byte. The
// bytes come from the modem and may be anything, including NUL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TDataMatcher {
 public:
  TDataMatcher() = default;
  TDataMatcher(std::string_view text, bool ignoreCase);

  // Takes the next received byte; true when it completes the text. An empty
  // text never matches.
  bool Feed(char c);
  void Reset() { matched_ = 0; }
  const std::string& Text() const { return text_; }
  bool IgnoreCase() const { return ignoreCase_; }

 private:
  char Fold(char c) const;

  std::string text_;
  bool ignoreCase_ = false;
  std::vector<size_t> failure_;  // longest proper border of text_[0..i]
  size_t matched_ = 0;
};

}  // namespace orv
