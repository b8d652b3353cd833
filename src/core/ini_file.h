// File: core/ini_file.h
//
// A Windows-style profile file (ORV.INI): "[Section]" lines, then
// "Key=Value" lines. Every operation opens the file, does its work and
// closes it again, so the file is never held open and another program may
// edit it between two calls. Section and key names match without regard to
// letter case, as the profile calls did.
//
// Value encodings:
//   string   stored as is; a value read back is cut at 1023 characters.
//   integer  written in decimal; read as decimal, or as hexadecimal when the
//            text is longer than two characters and starts with "0x"/"0X".
//            Text that does not parse yields the caller's default.
//   boolean  written as "1" or "0"; read as an integer with default 1 or 0,
//            any non-zero value being true.
//
// Writing rewrites the whole file into a temporary file in the same folder
// and renames it over the original, so a crash never leaves a truncated
// file. Lines the program does not know (other keys, sections, comments) are
// kept as they were.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace orv {

// Raised when the profile file cannot be written: "Unable to write to %s".
class EIniWriteError : public std::runtime_error {
 public:
  explicit EIniWriteError(const std::string& path);
};

class TIniFile {
 public:
  static constexpr size_t kMaxValueLength = 1023;

  explicit TIniFile(std::string path) : path_(std::move(path)) {}
  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  bool SectionExists(const std::string& section) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  // One value to write; WriteEntries writes many in one rewrite of the file,
  // so a whole save lands at once or not at all.
  struct Entry {
    std::string section, key, value;
  };
  void WriteEntries(const std::vector<Entry>& entries);

 private:
  std::string path_;
};

// Parses an integer value the way the profile reader does; false when the
// text is not a number.
bool ParseIniInteger(const std::string& text, int& value);

}  // namespace orv
