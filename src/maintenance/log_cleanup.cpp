/*
 * Deletes fax log entries through the borrowed table engines, either the current one or all that
 * match a compiled condition. DeleteEntry is the single point that marks a row and removes a
 * received entry's image file. DeleteCurrent and DeleteWhere both note the position they start
 * from and restore it around their DeleteEntry calls. lastError_ and deletedAnything_ collect the
 * outcome across calls.
 */
#include "maintenance/log_cleanup.h"

#include <filesystem>

#include "core/program_folder.h"
#include "tables/table.h"
#include "tables/table_error.h"

namespace orv {

TLogCleanup::TLogCleanup(TTableEngineEnv& env, TTableEngine& faxEngine, TTableEngine& recEngine,
                         std::string receiveFolder)
    : env_(env), faxEngine_(faxEngine), recEngine_(recEngine), receiveFolder_(std::move(receiveFolder)) {}

void TLogCleanup::SaveAndClearFilters() {
  // Filters are noted even for engines that are not open. Only the open ones are cleared and moved
  // to their first entry.
  savedFaxFilter_ = faxEngine_.Filter();
  savedRecFilter_ = recEngine_.Filter();
  filtersSaved_ = true;
  for (TTableEngine* engine : {&faxEngine_, &recEngine_}) {
    if (!engine->Active()) continue;
    engine->SetFilter("");
    engine->Data()->GoTop();
  }
}

void TLogCleanup::RestoreFilters() {
  // The flag makes a second restore, or one without a save, do nothing.
  if (!filtersSaved_) return;
  filtersSaved_ = false;
  if (faxEngine_.Active()) faxEngine_.SetFilter(savedFaxFilter_);
  if (recEngine_.Active()) recEngine_.SetFilter(savedRecFilter_);
}

bool TLogCleanup::HasEntries(TLogKind kind) {
  TTableEngine& engine = Engine(kind);
  if (!engine.Active()) return false;
  // Counted, not judged by the current record, which may be a hidden one.
  return engine.Data()->VisibleCount() > 0;
}

std::string TLogCleanup::ReceivedFilePath(const std::string& faxFile) const {
  const size_t first = faxFile.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const std::string name = faxFile.substr(first, faxFile.find_last_not_of(' ') - first + 1);
  // ".", ".." and any name with a separator give "", so only a plain file name inside the folder
  // can be removed.
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
  std::string folder = receiveFolder_.empty() ? ResolveCaseInsensitive(ProgramFolder(), "RECEIVE") : receiveFolder_;
  // A separator is added only when the folder lacks one.
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

bool TLogCleanup::DeleteEntry(TLogKind kind) {
  TTableEngine& engine = Engine(kind);
  if (!engine.Active() || engine.Data()->Eof()) return false;
  if (kind == TLogKind::Received) {
    // The image file is removed before the row is marked. A blank or unusable FAXFILE simply skips
    // the file.
    const std::string path = ReceivedFilePath(engine.Data()->GetString("FAXFILE"));
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
  }
  if (!engine.Delete()) {
    // lastError_ is set only on refusal. A later success leaves it as it was.
    lastError_ = engine.LastError();
    return false;
  }
  deletedAnything_ = true;
  return true;
}

bool TLogCleanup::DeleteCurrent(TLogKind kind) {
  TTableEngine& engine = Engine(kind);
  if (!engine.Active()) return false;
  tables::Table& table = *engine.Data();
  if (table.Eof() || table.Deleted()) return false;  // no entry, or one already deleted
  const uint32_t current = table.RecNo();
  uint32_t next = 0;
  try {
    // The following entry is noted now, since it cannot be found by skipping once the current row
    // is marked. 0 means there is none.
    table.Skip(1);
    if (!table.Eof()) next = table.RecNo();
  } catch (const tables::TableError&) {
    next = 0;
  }
  // Back to the entry the user chose: it is the one deleted.
  if (!engine.Go(current)) return false;
  const bool deleted = DeleteEntry(kind);
  try {
    if (next != 0 && table.Go(next)) return deleted;
    table.GoBottom();  // the deleted entry was the last: its predecessor, or the end
  } catch (const tables::TableError&) {
    // A failure to reposition is ignored; the delete itself stands.
  }
  return deleted;
}

int TLogCleanup::DeleteWhere(TLogKind kind, const std::string& expression) {
  TTableEngine& engine = Engine(kind);
  lastError_.clear();
  if (!engine.Active()) {
    lastError_ = "the log is not open";
    return -1;
  }
  tables::Table& table = *engine.Data();
  tables::Expression condition;
  try {
    condition = table.Compile(expression);
  } catch (const tables::TableError& e) {
    lastError_ = e.what();
    return -1;
  }
  if (condition.ResultType() != tables::ValueType::kLogical) {
    lastError_ = "the condition \"" + expression + "\" is not logical";
    return -1;
  }
  // 0 means there was no current entry, which leads to the first entry afterwards.
  const uint32_t noted = table.Eof() ? 0 : table.RecNo();
  const std::string order = table.OrderName();
  const bool hideDeleted = env_.Deleted();
  int count = 0;
  try {
    // Natural order and shown deleted rows keep each row just marked in sequence, so Skip(1)
    // reaches the one after it. Rows already marked are passed over by the Deleted check.
    table.SetOrder(0);
    env_.SetDeleted(false);
    table.GoTop();
    while (!table.Eof()) {
      if (!table.Deleted() && table.Evaluate(condition).logical && DeleteEntry(kind)) ++count;
      table.Skip(1);
    }
  } catch (const tables::TableError& e) {
    // An error in mid-scan keeps the count of rows deleted so far instead of answering -1.
    lastError_ = e.what();
  }
  env_.SetDeleted(hideDeleted);
  // Putting back the order and the position: failures are ignored.
  try {
    table.SetOrder(order);
    if (noted != 0) table.Go(noted);
    // If the noted entry is now deleted and deleted rows are hidden again, the position moves to
    // the first entry.
    if (noted == 0 || (hideDeleted && table.Deleted())) table.GoTop();
  } catch (const tables::TableError&) {
  }
  return count;
}

}  // namespace orv
