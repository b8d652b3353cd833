// File: core/fax_tables.h
//
// The program's four xBase tables in the program folder: the outgoing fax
// log ORV.DBF, the received fax log ORVREC.DBF, the cover-sheet templates
// ORVCOV.DBF and the phone book ORVPB.DBF. This holds their schemas and index
// tags, how each is opened or created, the calculated fields of the logs,
// closing and reopening a log, and the Rebuild Indexes procedure. The main
// window owns one TFaxLogTables; dialogs borrow its engines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tables/table_engine.h"

namespace orv {

inline constexpr const char* kFaxTableName = "ORV.DBF";
inline constexpr const char* kRecTableName = "ORVREC.DBF";
inline constexpr const char* kCoverTableName = "ORVCOV.DBF";
inline constexpr const char* kPhoneTableName = "ORVPB.DBF";
inline constexpr int kFaxTableFieldRoom = 11;  // the outgoing log is created with room for 11 fields
inline constexpr const char* kNotDeletedFilter = ".not. deleted()";

struct TableTagSpec {
  const char* name;
  const char* key;
  bool descending;
};

// The fields of each table, in file order.
const std::vector<tables::FieldSpec>& FaxTableFields();
const std::vector<tables::FieldSpec>& RecTableFields();
const std::vector<tables::FieldSpec>& CoverTableFields();
const std::vector<tables::FieldSpec>& PhoneTableFields();

// The tags Rebuild Indexes creates, in order; the first tag of the received
// log, cover and phone tables is also the one created at open. The outgoing
// log's tag created at open is kFaxFirstTag (DATESENT on date and time).
const std::vector<TableTagSpec>& FaxRebuildTags();
const std::vector<TableTagSpec>& RecRebuildTags();
const std::vector<TableTagSpec>& CoverRebuildTags();
const std::vector<TableTagSpec>& PhoneRebuildTags();
extern const TableTagSpec kFaxFirstTag;

// ProgramFolder + the table's name without its last three characters + "CDX".
std::string IndexFileName(const std::string& tableFileName);

// "Yes" or "No " (three characters, trailing blank).
std::string SentYesNo(bool sent);
std::string IsDeletedText(bool deleted);

struct TFaxCalcFields {
  std::string SentYesNo;
  std::string ISDELETED;
};

// Empty when the table engine is usable; else the text to show.
std::string CheckTableEngine();

class TFaxLogTables {
 public:
  TFaxLogTables();  // sets the engine's "deleted" switch: deleted rows are hidden

  TTableEngineEnv EngineEnv;
  TTableEngine FaxEngine;
  TTableEngine RecEngine;
  TTableEngine CoverEngine;
  TTableEngine PhoneEngine;

  // The window's hooks: refresh the outgoing log's grid after it opens, let
  // pending window messages run, freeze or unfreeze a table's display.
  std::function<void()> OnFaxGridRefresh;
  std::function<void()> ProcessMessages;
  std::function<void(TTableEngine&, bool frozen)> OnFreezeDisplay;

  bool OpenFaxDBF();
  bool OpenRecFaxDBF();
  bool OpenCoverDBF();
  bool OpenPhoneDBF(TTableEngine& engine);

  bool MakeFaxDBF();
  bool MakeRecFaxDBF();
  bool MakeCoverDBF();
  bool MakePhoneDBF(TTableEngine& engine);

  bool FaxTableCloseAndOpen();
  bool RecTableCloseAndOpen();

  TFaxCalcFields FaxTableCalcFields();
  TFaxCalcFields RecTableCalcFields();

  // The work of the Rebuild Indexes dialog: packs each table (retrying a
  // failed pack once) and recreates its tags, reporting each step's text
  // ("Removing FAX file records marked for deletion", ...) as it starts.
  void RebuildIndexes(const std::function<void(const std::string&)>& progress);

 private:
  bool OpenTable(TTableEngine& engine, const char* fileName, bool (TFaxLogTables::*make)(),
                 const TableTagSpec& firstTag, bool selectFirstTag, bool closeFirst);
  bool MakeTable(TTableEngine& engine, const char* fileName, const std::vector<tables::FieldSpec>& fields,
                 int fieldRoom);
  bool CloseAndOpen(TTableEngine& engine, const char* fileName);
  void PackAndRebuild(TTableEngine& engine, const char* fileName, const std::string& removingText,
                      const std::string& rebuildingText, const std::vector<TableTagSpec>& tags,
                      const std::function<void(const std::string&)>& progress, bool deleteIndexBeforeText);
};

}  // namespace orv
