// File: tables/table_error.h
//
// Every failure of the xBase engine (a damaged file, a malformed expression,
// a table held by another process) is thrown as a TableError whose text says
// what went wrong and where.
#pragma once

#include <stdexcept>
#include <string>

namespace orv::tables {

class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The table is opened exclusively by someone else (another process, or
// another open of the same file in this process).
class TableLockedError : public TableError {
 public:
  using TableError::TableError;
};

}  // namespace orv::tables
