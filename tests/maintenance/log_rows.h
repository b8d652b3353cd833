// Sample outgoing and received log rows for the clean-up tests, written into
// the real tables of a TFaxLogTables in a temporary program folder.
#pragma once

#include <string>
#include <vector>

#include "core/fax_tables.h"
#include "tables/table.h"
#include "tables/xbase_value.h"

namespace orv::testing {

struct OutRow {
  std::string subject;
  std::string recipient;
  std::string phone;
  std::string dateSent;  // YYYYMMDD or "" for an unsent fax
};

struct RecRow {
  std::string from;
  std::string dateRec;  // YYYYMMDD or ""
  std::string faxFile;
};

inline void AddOutRows(TTableEngine& engine, const std::vector<OutRow>& rows) {
  tables::Table& t = *engine.Data();
  for (const OutRow& r : rows) {
    t.Append();
    t.SetString("SUBJECT", r.subject);
    t.SetString("RECIPIENT", r.recipient);
    t.SetString("PHONE", r.phone);
    if (!r.dateSent.empty()) {
      t.SetLogical("SENT", true);
      t.SetDate("DATESENT", tables::JulianFromDtos(r.dateSent));
      t.SetString("TIMESENT", "10:00");
    }
    t.Post();
  }
}

inline void AddRecRows(TTableEngine& engine, const std::vector<RecRow>& rows) {
  tables::Table& t = *engine.Data();
  for (const RecRow& r : rows) {
    t.Append();
    t.SetString("FROM", r.from);
    if (!r.dateRec.empty()) t.SetDate("DATEREC", tables::JulianFromDtos(r.dateRec));
    t.SetString("TIMEREC", "09:00");
    t.SetString("FAXFILE", r.faxFile);
    t.SetNumber("PAGES", 1);
    t.Post();
  }
}

// The outgoing rows every expression test runs against: dates in both
// centuries, an unsent fax, recipients around "smith".
inline const std::vector<OutRow>& SampleOutRows() {
  static const std::vector<OutRow> rows = {
      {"a", "John Smith", "555 0101", "19991231"},
      {"b", "SMITH", "555 0102", "20260105"},
      {"c", "  smith  ", "555-0103", ""},
      {"d", "Smithers & Co", "555 0104", "20001231"},
      {"e", "Ann \"Q\" Lee", "(555) 0105", "20010101"},
      {"f", "Bob", "555 0106", "19490601"},
      {"g", "smith", "555 0107", "20010102"},
  };
  return rows;
}

// The value of SUBJECT (outgoing) or FROM (received) of each row, in natural
// order, for which `matches` holds.
template <typename F>
std::string SubjectsWhere(TTableEngine& engine, const std::string& field, F matches) {
  tables::Table& t = *engine.Data();
  std::string out;
  for (uint32_t rec = 1; rec <= t.RecCount(); ++rec) {
    t.Go(rec);
    if (matches(t)) out += t.GetString(field);
  }
  return out;
}

inline std::string DeletedSubjects(TTableEngine& engine, const std::string& field = "SUBJECT") {
  return SubjectsWhere(engine, field, [](tables::Table& t) { return t.Deleted(); });
}

}  // namespace orv::testing
