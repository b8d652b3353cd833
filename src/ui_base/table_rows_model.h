// File: ui_base/table_rows_model.h
//
// The rows of a read-only grid over one xBase table: the record numbers in
// the table's current order and filter, reread on Refresh. The grids of the
// logs, the cover templates and the phone book derive from it and supply
// their columns.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "tables/table.h"

class QTableView;

namespace orv {

class TTableRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Binds the model to a table (nullptr when closed) and rereads its rows.
  void SetTable(tables::Table* table);
  // Rereads the rows in the table's current order and filter; the table's
  // current record stays where it was.
  void Refresh();
  // The record number shown in a row; 0 when out of range.
  uint32_t RecordAt(int row) const;
  // The row that shows a record; -1 when it is not shown.
  int RowOf(uint32_t record) const;
  // The record of the grid's current row, or of its first row when no row
  // is current; 0 when the grid is empty.
  uint32_t CurrentRecord(const QTableView& grid) const;
  // Makes the row that shows `record` the grid's current row, if it is shown.
  void SelectRecord(QTableView& grid, uint32_t record);

  int rowCount(const QModelIndex& parent = {}) const override;

 protected:
  explicit TTableRowsModel(QObject* parent) : QAbstractTableModel(parent) {}
  tables::Table* Table() const { return table_; }

 private:
  tables::Table* table_ = nullptr;
  std::vector<uint32_t> records_;
};

}  // namespace orv
