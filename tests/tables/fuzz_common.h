// Shared by the table fuzz targets: exercise an opened table the way the
// program does (every field and memo of every record, every order both ways,
// a change and a pack), swallowing the engine's clear errors.
#pragma once

#include "tables/table.h"
#include "tables/table_error.h"

namespace orv::tables::testing {

inline void ReadEverything(Table& t) {
  for (uint32_t rec = 1; rec <= t.RecCount(); ++rec) {
    t.Go(rec);
    for (size_t f = 0; f < t.Fields().size(); ++f) {
      try {
        t.GetValue(static_cast<int>(f));
      } catch (const TableError&) {
      }
    }
  }
  for (int order = 0; order <= static_cast<int>(t.Tags().size()); ++order) {
    try {
      t.SetOrder(order);
      for (t.GoTop(); !t.Eof(); t.Skip()) {
      }
      for (t.GoBottom(); !t.Bof(); t.Skip(-1)) {
      }
    } catch (const TableError&) {
    }
  }
}

inline void ChangeAndPack(Table& t) {
  try {
    t.Append();
    t.Post();
    t.GoTop();
    if (!t.Eof()) t.Delete();
    t.Pack();
    t.Close();
  } catch (const TableError&) {
  }
}

}  // namespace orv::tables::testing
