// File: maintenance/log_cleanup.h
//
// Deleting entries of the two fax logs, one at a time or every entry for
// which a condition expression is true. Works on the main window's own table
// engines and engine environment (borrowed, never owned). A received entry
// takes its fax image file in the receive folder with it. Every deletion is
// a soft delete (the deleted mark); Rebuild Indexes removes the rows later.
#pragma once

#include <cstdint>
#include <string>

#include "maintenance/cleanup_conditions.h"
#include "tables/table_engine.h"

namespace orv {

class TLogCleanup {
 public:
  // `receiveFolder` "" means the program folder's "receive" folder, found
  // without regard to letter case when it is needed.
  TLogCleanup(TTableEngineEnv& env, TTableEngine& faxEngine, TTableEngine& recEngine,
              std::string receiveFolder = {});

  TTableEngine& Engine(TLogKind kind) { return kind == TLogKind::Outgoing ? faxEngine_ : recEngine_; }

  // Notes each log's filter and clears it, so every entry the engine lets
  // through is listed; RestoreFilters puts the noted filters back.
  void SaveAndClearFilters();
  void RestoreFilters();

  // True when the log, as the engine shows it, has at least one entry.
  bool HasEntries(TLogKind kind);

  // Deletes the current entry; for a received entry first the file named by
  // FAXFILE in the receive folder (failures to delete the file ignored).
  // Sets the deleted-anything flag. False when the engine refused.
  bool DeleteEntry(TLogKind kind);

  // "Delete Current Fax": deletes the current entry, then moves to the entry
  // that followed it, or to the new last entry when it was the last, or to
  // the end when the log is now empty.
  bool DeleteCurrent(TLogKind kind);

  // Deletes, in natural record order and with deleted rows shown, every
  // entry not yet deleted for which `expression` is true; then puts back the
  // "deleted" switch and the index order and returns to the entry that was
  // current (the first entry when that one is gone). Answers the count, or
  // -1 when the expression cannot be used (LastError says why; nothing is
  // deleted then).
  int DeleteWhere(TLogKind kind, const std::string& expression);

  bool DeletedAnything() const { return deletedAnything_; }
  const std::string& LastError() const { return lastError_; }
  // Full path of a received fax's file; "" when the name is blank or is not
  // a plain file name (so no folder is ever removed).
  std::string ReceivedFilePath(const std::string& faxFile) const;

 private:
  TTableEngineEnv& env_;
  TTableEngine& faxEngine_;
  TTableEngine& recEngine_;
  std::string receiveFolder_;
  std::string savedFaxFilter_;
  std::string savedRecFilter_;
  bool filtersSaved_ = false;
  bool deletedAnything_ = false;
  std::string lastError_;
};

}  // namespace orv
