// File: core/session_log.h
//
// The plain-text log of one fax session, "Lastsend.log" for a send and
// "Lastrec.log" for receive mode: entries in order, CR LF lines, rewritten
// whole when the session ends.
#pragma once

#include <string>
#include <vector>

namespace orv {

// An entry equal to the one added just before it is not added again; the
// last entry is remembered across sessions (Clear empties only the entries),
// so a second attempt does not repeat the first one's last line.
class TSessionLog {
 public:
  void Clear() { lines_.clear(); }
  void Add(const std::string& text);
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& LastLine() const { return lastLine_; }
  // The entries as the file's text: each line ended by CR LF.
  std::string Text() const;
  // Adds "Finish: " + `timestamp` and rewrites the file whole; false on a
  // write error (which the callers ignore: the log is only for support).
  bool Save(const std::string& path, const std::string& timestamp);

 private:
  std::vector<std::string> lines_;
  std::string lastLine_;
};

}  // namespace orv
