// File: base/error_text.h
//
// The fax library's three string tables and the lookups over them:
//   - the error and state table: error texts by the absolute value of the
//     code (2 "File not found", 2001 "ie_BadId - ...", 8062 "Modems failed
//     to train"), plus the dispatch log's type (15001-15020) and subtype
//     (15101-15129) names;
//   - the fax progress table (codes 1-43);
//   - the table manager's own texts (lookup failures, bad resources).
// Each table can also be written and read as an "STR0" resource: "STR0", a
// 32-bit count, per string (id, byte offset from the resource start, length
// in UTF-16 units) as 32-bit little-endian values, then the UTF-16LE texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Ids of the table manager's texts.
inline constexpr int kStrNotFound = 1;             // "String not found: %d"
inline constexpr int kStrCannotLock = 2;           // "Cannot lock resource"
inline constexpr int kStrResourceNotFound = 3;     // "String resource not found: %s"
inline constexpr int kStrUnableToOpen = 4;         // "Unable to open string resource: %s"
inline constexpr int kStrInvalidResource = 5;      // "Invalid string resource"

// First rows of the dispatch log's type and subtype names.
inline constexpr int kLogTypeNameBase = 15001;
inline constexpr int kLogSubTypeNameBase = 15101;

class TStringTable {
 public:
  TStringTable() = default;
  explicit TStringTable(std::map<int, std::string> rows) : rows_(std::move(rows)) {}

  // The text of row `id`, or nothing when the table has no such row.
  std::optional<std::string> Find(int id) const;
  bool Has(int id) const { return rows_.count(id) != 0; }
  size_t Count() const { return rows_.size(); }
  const std::map<int, std::string>& Rows() const { return rows_; }

  // The table as an "STR0" resource (texts are UTF-8 here, UTF-16LE there).
  std::vector<uint8_t> ToResource() const;
  // Reads an "STR0" resource. On a malformed resource returns false and sets
  // `error` to the table manager's "Invalid string resource".
  static bool FromResource(const uint8_t* data, size_t size, TStringTable& table,
                           std::string& error);

 private:
  std::map<int, std::string> rows_;
};

const TStringTable& ErrorStringTable();
const TStringTable& ProgressStringTable();
const TStringTable& ManagerStringTable();

// The message of an error code: the error table's text for |code|; without a
// row, the operating system's message for that number with control
// characters turned into spaces and runs of spaces collapsed.
std::string ErrorText(int code);

// True when the error table has a row for |code|.
bool HasErrorText(int code);

// The status text of a fax progress code; empty outside 1..43 or without a row.
std::string ProgressText(int code);

// The manager's text `id` with its %d/%s filled; "String not found: <id>"
// when even the manager has no such row.
std::string ManagerText(int id, std::string_view argument = {});

// The operating system's message for error number `number`, cleaned as
// ErrorText describes.
std::string SystemMessage(int number);

// Control characters to spaces, runs of spaces to one, no leading or
// trailing space.
std::string CollapseSpaces(std::string_view text);

}  // namespace orv
