// File: maintenance/ui/dm_grid_model.h
//
// The read-only grid model of the log clean-up window: one xBase log in its
// current order, with the calculated column ISDELETED ("Yes" or "No ") in
// front of the log's fields. Dates in the system's short format, text from
// the table's Windows-1252.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "tables/table.h"

namespace orv {

struct TDMColumn {
  std::string field;  // "ISDELETED" or a field of the table
  QString title;
};

class TDMGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDMGridModel(QObject* parent = nullptr);

  // Sets the columns and binds the table (nullptr: none); rereads the rows.
  void SetColumns(std::vector<TDMColumn> columns);
  void SetTable(tables::Table* table);
  // Rereads the rows the table shows in its current order, keeping the
  // table's current record.
  void Refresh();
  uint32_t RecordAt(int row) const;
  int RowOf(uint32_t record) const;
  const std::vector<TDMColumn>& Columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TDMColumn> columns_;
  tables::Table* table_ = nullptr;
  std::vector<uint32_t> records_;
};

}  // namespace orv
