/*
 * Collects session log entries, skipping one equal to the last added, and writes them out as CR LF
 * text.
 */
#include "core/session_log.h"

#include <fstream>

namespace orv {

void TSessionLog::Add(const std::string& text) {
  if (text == lastLine_) return;
  lines_.push_back(text);
  lastLine_ = text;
}

std::string TSessionLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool TSessionLog::Save(const std::string& path, const std::string& timestamp) {
  // The Finish entry stays in the list even when the write then fails.
  Add("Finish: " + timestamp);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << Text();
  out.close();
  return static_cast<bool>(out);
}

}  // namespace orv
