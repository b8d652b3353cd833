// File: tables/table_engine.h
//
// The thin adapter the program uses: one TTableEngine per table (its work
// area) with exactly the table engine operations the program relies on, and
// one TTableEngineEnv for the engine-wide switches. Operations catch the
// engine's TableError, keep its text in LastError() and report failure by
// their result; the open table itself (Data()) offers the field access and
// navigation of the table's data set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/table.h"

namespace orv {

class TTableEngineEnv {
 public:
  bool Exact() const;
  void SetExact(bool value);
  bool Century() const;
  void SetCentury(bool value);
  std::string DateFormat() const;
  void SetDateFormat(const std::string& value);
  int LockTimeout() const;
  void SetLockTimeout(int value);
  int MemoBlockSize() const;
  void SetMemoBlockSize(int value);
  bool SoftSeek() const;
  void SetSoftSeek(bool value);
  // True hides rows that carry the deleted mark, in every table.
  bool Deleted() const;
  void SetDeleted(bool value);
};

class TTableEngine {
 public:
  static constexpr int kReplaceFromFile = 8192;  // db_Replace's "from file" kind
  static constexpr int kDriverCdx = 2;

  TTableEngine();
  ~TTableEngine();
  TTableEngine(const TTableEngine&) = delete;
  TTableEngine& operator=(const TTableEngine&) = delete;

  // start-up: the engine's version text (never empty for this engine).
  static std::string Version();
  static constexpr const char* kMissingEngineText =
      "The table engine library is missing or too old; version 2.40.00 or later is required.";

  // Properties of the component.
  std::string Filter() const { return filter_; }
  bool SetFilter(const std::string& expression) { return Query(expression); }
  bool ExtraIndexes = false;
  bool TurboRead = false;

  // open: exclusive, production CDX opened with the table.
  bool Use(const std::string& path);
  bool Active() const { return table_ != nullptr; }
  const std::string& Alias() const { return alias_; }
  void Close();

  // create: CreateNew, CreateField per field, CreateExec, Close.
  bool CreateNew(const std::string& path, int fieldCount);
  void CreateField(const std::string& name, char type, int width, int decimals);
  bool CreateExec();

  // index tag in the production CDX; the tag becomes the order.
  bool IndexTag(const std::string& tag, const std::string& keyExpression, int option, bool descending,
                const std::string& condition);
  int TagArea(const std::string& tag) const;  // order number, 0 when missing
  bool SelectOrder(const std::string& tag);   // "" selects record order
  void CloseIndexes();

  bool Query(const std::string& expression);
  uint32_t QueryRecCount();

  bool Delete();
  bool Deleted() const;
  bool Recall();
  bool Pack();

  bool Go(uint32_t rec);
  uint32_t RecNo() const;
  uint32_t RecCount() const;
  int IndexOrd() const;

  bool BlobToFile(const std::string& field, const std::string& path);
  bool Replace(const std::string& field, int kind, const std::string& path);

  // db_SysProp(1009, 0) at start-up: accepted, no effect for this engine.
  int SysProp(int property, int value);

  tables::Table* Data() { return table_.get(); }
  const tables::Table* Data() const { return table_.get(); }
  const std::string& LastError() const { return lastError_; }

 private:
  template <typename F>
  bool Guard(F&& action);

  std::unique_ptr<tables::Table> table_;
  std::string alias_;
  std::string filter_;
  std::string lastError_;
  std::string createPath_;
  std::vector<tables::FieldSpec> createFields_;
};

// The work-area alias for a table file: the name without folder and
// extension, at most 8 characters, "~", "-" and blanks made "_", then "_1",
// "_2" ... appended while the alias is taken.
std::string MakeAlias(const std::string& path, const std::vector<std::string>& taken);

}  // namespace orv
