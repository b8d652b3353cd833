/*
 * Holds the list of record numbers a grid shows and maps between rows and records. Refresh fills
 * the list by walking the table, and subclasses read their cells through RecordAt.
 */
#include "ui_base/table_rows_model.h"

#include <QTableView>

namespace orv {

void TTableRowsModel::SetTable(tables::Table* table) {
  table_ = table;
  Refresh();
}

void TTableRowsModel::Refresh() {
  // The reset brackets tell attached views to requery all rows and drop their old indexes.
  beginResetModel();
  records_.clear();
  if (table_) {
    const uint32_t current = table_->RecNo();
    table_->GoTop();
    while (!table_->Eof()) {
      records_.push_back(table_->RecNo());
      table_->Skip(1);
    }
    // The walk leaves the table at end of file, so the earlier record is restored when it is a
    // valid record number.
    if (current >= 1 && current <= table_->RecCount()) table_->Go(current);
  }
  endResetModel();
}

uint32_t TTableRowsModel::RecordAt(int row) const {
  return row >= 0 && row < static_cast<int>(records_.size()) ? records_[static_cast<size_t>(row)] : 0;
}

int TTableRowsModel::RowOf(uint32_t record) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == record) return static_cast<int>(i);
  return -1;
}

uint32_t TTableRowsModel::CurrentRecord(const QTableView& grid) const {
  const QModelIndex current = grid.currentIndex();
  // With no current index row 0 is used, which gives the first record, or 0 when the list is
  // empty.
  return RecordAt(current.isValid() ? current.row() : 0);
}

void TTableRowsModel::SelectRecord(QTableView& grid, uint32_t record) {
  const int row = RowOf(record);
  if (row >= 0) grid.setCurrentIndex(index(row, 0));
}

int TTableRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

}  // namespace orv
