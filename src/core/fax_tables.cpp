/*
 * Creates, opens, reopens and packs the program's four tables through the table engine, and
 * derives the logs' calculated fields. Field lists and tag lists are function-local statics built
 * on first use and shared by creation, opening and rebuilding. Opening creates a missing table
 * through its Make function, builds the first tag when the table's index file is missing, and
 * applies the not-deleted filter. Rebuild work runs through PackAndRebuild, which reports each
 * step's text through the caller's progress callback.
 */
#include "core/fax_tables.h"

#include <filesystem>

#include "core/program_folder.h"

namespace orv {
namespace {

using tables::FieldSpec;

// Errors are swallowed: a path that cannot be checked counts as absent.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Empty strings when there is no table or it is past its last record; SENT is read only for the
// outgoing log.
TFaxCalcFields CalcFields(TTableEngine& engine, bool withSent) {
  TFaxCalcFields fields;
  const tables::Table* table = engine.Data();
  if (!table || table->Eof()) return fields;
  if (withSent) fields.SentYesNo = SentYesNo(table->GetValue("SENT").logical);
  fields.ISDELETED = IsDeletedText(table->Deleted());
  return fields;
}

}  // namespace

// The tag built at open for the outgoing log, descending on date then time.
const TableTagSpec kFaxFirstTag = {"DATESENT", "DTOS(DATESENT)+TIMESENT", true};

const std::vector<FieldSpec>& FaxTableFields() {
  static const std::vector<FieldSpec> fields = {
      {"SUBJECT", 'C', 50, 0},    {"SENT", 'L', 1, 0},   {"DATESENT", 'D', 8, 0}, {"TIMESENT", 'C', 5, 0},
      {"RECIPIENT", 'C', 35, 0},  {"PHONE", 'C', 25, 0}, {"PAGES", 'N', 2, 0},    {"LASTRESULT", 'C', 100, 0},
      {"RTFCOVER", 'M', 10, 0},   {"RTFDOC", 'M', 10, 0},
  };
  return fields;
}

const std::vector<FieldSpec>& RecTableFields() {
  static const std::vector<FieldSpec> fields = {
      {"DATEREC", 'D', 8, 0}, {"TIMEREC", 'C', 5, 0},  {"FROM", 'C', 20, 0},
      {"PAGES", 'N', 2, 0},   {"FAXFILE", 'C', 12, 0}, {"NOTES", 'C', 60, 0},
  };
  return fields;
}

const std::vector<FieldSpec>& CoverTableFields() {
  static const std::vector<FieldSpec> fields = {{"DESCRIPT", 'C', 35, 0}, {"COVER", 'M', 10, 0}};
  return fields;
}

const std::vector<FieldSpec>& PhoneTableFields() {
  static const std::vector<FieldSpec> fields = {{"NAME", 'C', 35, 0}, {"PHONE", 'C', 25, 0}};
  return fields;
}

// Rebuild recreates DATESENT keyed on the date alone and adds DATEND, ascending on date plus time.
const std::vector<TableTagSpec>& FaxRebuildTags() {
  static const std::vector<TableTagSpec> tags = {
      {"DATESENT", "datesent", true},
      {"DATEND", "DTOS(DATESENT)+TIMESENT", false},
      {"SUBJECT", "UPPER(SUBJECT)", false},
      {"RECIPIENT", "UPPER(RECIPIENT)", false},
  };
  return tags;
}

const std::vector<TableTagSpec>& RecRebuildTags() {
  static const std::vector<TableTagSpec> tags = {
      {"DATETIME", "DTOS(DATEREC)+TIMEREC", true},
      {"DATEND", "DTOS(DATEREC)+TIMEREC", false},
      {"FROM", "UPPER(FROM)", true},
  };
  return tags;
}

const std::vector<TableTagSpec>& CoverRebuildTags() {
  static const std::vector<TableTagSpec> tags = {{"DESCRIPT", "DESCRIPT", false}};
  return tags;
}

const std::vector<TableTagSpec>& PhoneRebuildTags() {
  static const std::vector<TableTagSpec> tags = {{"NAME", "UPPER(NAME)", false}};
  return tags;
}

// For "ORV.DBF" the stem is "ORV.", giving ProgramFolder + "ORV.CDX"; a name shorter than three
// characters gives just "CDX".
std::string IndexFileName(const std::string& tableFileName) {
  const std::string stem = tableFileName.size() >= 3 ? tableFileName.substr(0, tableFileName.size() - 3) : "";
  return ProgramFolder() + stem + "CDX";
}

std::string SentYesNo(bool sent) { return sent ? "Yes" : "No "; }
std::string IsDeletedText(bool deleted) { return deleted ? "Yes" : "No "; }

std::string CheckTableEngine() {
  return TTableEngine::Version().empty() ? TTableEngine::kMissingEngineText : std::string();
}

TFaxLogTables::TFaxLogTables() { EngineEnv.SetDeleted(true); }

// Any exception from the engine gives false; otherwise success means the file exists after the
// engine closes it, so the table is left closed.
bool TFaxLogTables::MakeTable(TTableEngine& engine, const char* fileName,
                              const std::vector<FieldSpec>& fields, int fieldRoom) {
  const std::string path = ProgramFolder() + fileName;
  try {
    engine.CreateNew(path, fieldRoom);
    for (const auto& f : fields) engine.CreateField(f.name, f.type, f.length, f.decimals);
    engine.CreateExec();
    engine.Close();
  } catch (...) {
    return false;
  }
  return FileExists(path);
}

bool TFaxLogTables::MakeFaxDBF() { return MakeTable(FaxEngine, kFaxTableName, FaxTableFields(), kFaxTableFieldRoom); }
bool TFaxLogTables::MakeRecFaxDBF() {
  // The received, cover and phone tables get room for exactly their field count; the outgoing log
  // uses kFaxTableFieldRoom.
  return MakeTable(RecEngine, kRecTableName, RecTableFields(), static_cast<int>(RecTableFields().size()));
}
bool TFaxLogTables::MakeCoverDBF() {
  return MakeTable(CoverEngine, kCoverTableName, CoverTableFields(), static_cast<int>(CoverTableFields().size()));
}
bool TFaxLogTables::MakePhoneDBF(TTableEngine& engine) {
  return MakeTable(engine, kPhoneTableName, PhoneTableFields(), static_cast<int>(PhoneTableFields().size()));
}

// Shared by the outgoing, received and cover tables; the phone table has its own opener because
// its Make takes an engine and cannot be passed as `make`.
bool TFaxLogTables::OpenTable(TTableEngine& engine, const char* fileName, bool (TFaxLogTables::*make)(),
                              const TableTagSpec& firstTag, bool selectFirstTag, bool closeFirst) {
  const std::string path = ProgramFolder() + fileName;
  // A missing table is created first; failure to create or to open stops with false before any
  // index work.
  if (!FileExists(path) && !(this->*make)()) return false;
  if (closeFirst) engine.Close();
  if (!engine.Use(path)) return false;
  // Only the first tag is built here, and only when no index file exists; an existing index file
  // is used as it is.
  if (!FileExists(IndexFileName(fileName)))
    engine.IndexTag(firstTag.name, firstTag.key, 0, firstTag.descending, kNotDeletedFilter);
  if (selectFirstTag) engine.SelectOrder(firstTag.name);
  // Every opener ends by filtering out deleted records.
  engine.Query(kNotDeletedFilter);
  return true;
}

bool TFaxLogTables::OpenFaxDBF() {
  // The grid hook runs only after a successful open.
  if (!OpenTable(FaxEngine, kFaxTableName, &TFaxLogTables::MakeFaxDBF, kFaxFirstTag, false, true)) return false;
  if (OnFaxGridRefresh) OnFaxGridRefresh();
  return true;
}

bool TFaxLogTables::OpenRecFaxDBF() {
  return OpenTable(RecEngine, kRecTableName, &TFaxLogTables::MakeRecFaxDBF, RecRebuildTags().front(), false, true);
}

bool TFaxLogTables::OpenCoverDBF() {
  // Among the OpenTable callers, only the cover table selects its tag at open and leaves the
  // engine unclosed before Use.
  return OpenTable(CoverEngine, kCoverTableName, &TFaxLogTables::MakeCoverDBF, CoverRebuildTags().front(), true,
                   false);
}

bool TFaxLogTables::OpenPhoneDBF(TTableEngine& engine) {
  const std::string path = ProgramFolder() + kPhoneTableName;
  if (!FileExists(path) && !MakePhoneDBF(engine)) return false;
  if (!engine.Use(path)) return false;
  const TableTagSpec& tag = PhoneRebuildTags().front();
  if (!FileExists(IndexFileName(kPhoneTableName))) engine.IndexTag(tag.name, tag.key, 0, tag.descending, kNotDeletedFilter);
  engine.SelectOrder(tag.name);
  engine.Query(kNotDeletedFilter);
  return true;
}

bool TFaxLogTables::CloseAndOpen(TTableEngine& engine, const char* fileName) {
  // The current record number is kept so the reopened table can return to it.
  const uint32_t rec = engine.RecNo();
  if (OnFreezeDisplay) OnFreezeDisplay(engine, true);
  engine.Close();
  // Window messages run while the table is closed, with its display frozen.
  if (ProcessMessages) ProcessMessages();
  const bool opened = engine.Use(ProgramFolder() + fileName);
  if (opened) {
    engine.Query(kNotDeletedFilter);
    engine.Go(rec);  // a record that is gone is no error
  }
  // The display is unfrozen whether or not the reopen worked.
  if (OnFreezeDisplay) OnFreezeDisplay(engine, false);
  return opened;
}

bool TFaxLogTables::FaxTableCloseAndOpen() { return CloseAndOpen(FaxEngine, kFaxTableName); }
bool TFaxLogTables::RecTableCloseAndOpen() { return CloseAndOpen(RecEngine, kRecTableName); }

TFaxCalcFields TFaxLogTables::FaxTableCalcFields() { return CalcFields(FaxEngine, true); }
TFaxCalcFields TFaxLogTables::RecTableCalcFields() { return CalcFields(RecEngine, false); }

void TFaxLogTables::PackAndRebuild(TTableEngine& engine, const char* fileName, const std::string& removingText,
                                   const std::string& rebuildingText, const std::vector<TableTagSpec>& tags,
                                   const std::function<void(const std::string&)>& progress,
                                   bool deleteIndexBeforeText) {
  // Indexes are closed before the index file is removed; removal errors are ignored.
  auto closeAndDeleteIndex = [&] {
    engine.CloseIndexes();
    std::error_code ec;
    std::filesystem::remove(IndexFileName(fileName), ec);
  };
  // For the received, phone and cover tables the index goes before the removing text is reported;
  // for the outgoing log it goes just after.
  if (deleteIndexBeforeText) closeAndDeleteIndex();
  if (progress) progress(removingText);
  if (!deleteIndexBeforeText) closeAndDeleteIndex();
  if (!engine.Pack()) engine.Pack();  // a second failure is ignored
  if (progress) progress(rebuildingText);
  // Each tag is rebuilt with the not-deleted filter, then the first tag becomes the order, so
  // every tag list passed here must be non-empty.
  for (const auto& tag : tags) engine.IndexTag(tag.name, tag.key, 0, tag.descending, kNotDeletedFilter);
  engine.SelectOrder(tags.front().name);
}

// FaxEngine and RecEngine are packed as they are, without being opened here; the phone and cover
// tables are opened, packed and closed again, and each is skipped when its open fails.
void TFaxLogTables::RebuildIndexes(const std::function<void(const std::string&)>& progress) {
  PackAndRebuild(FaxEngine, kFaxTableName, "Removing FAX file records marked for deletion",
                 "Rebuilding FAX file indexes", FaxRebuildTags(), progress, false);
  PackAndRebuild(RecEngine, kRecTableName, "Removing Received FAX records marked for deletion",
                 "Rebuilding Received FAX indexes", RecRebuildTags(), progress, true);
  if (OpenPhoneDBF(PhoneEngine)) {
    PackAndRebuild(PhoneEngine, kPhoneTableName, "Removing PHONE file records marked for deletion",
                   "Rebuilding PHONE file indexes", PhoneRebuildTags(), progress, true);
    PhoneEngine.Close();
  }
  if (!OpenCoverDBF()) return;
  PackAndRebuild(CoverEngine, kCoverTableName, "Removing COVER file records marked for deletion",
                 "Rebuilding COVER file indexes", CoverRebuildTags(), progress, true);
  CoverEngine.Close();
}

}  // namespace orv
