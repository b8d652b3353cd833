// File: core/ui/log_table_model.h
//
// A read-only table model over one xBase table, for the log grids: rows in
// the table's current order and filter, the visible columns with their titles
// and display widths, and calculated columns computed per row.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "tables/table.h"

namespace orv {

struct TLogColumn {
  std::string field;  // the table's field, or the calculated field's name
  QString title;
  int displayWidth = 0;  // characters; 0 for the field's own width
  // For calculated fields: the value of the current record.
  std::function<std::string(const tables::Table&)> calculate;
};

class TLogTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TLogTableModel(std::vector<TLogColumn> columns, QObject* parent = nullptr);

  // Binds the model to a table (nullptr when closed) and rereads its rows.
  void SetTable(tables::Table* table);
  // Rereads the rows in the table's current order and filter.
  void Refresh();
  // The record number shown in a row; 0 when out of range.
  uint32_t RecordAt(int row) const;
  // The row that shows a record; -1 when it is not shown.
  int RowOf(uint32_t record) const;
  const std::vector<TLogColumn>& Columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString Text(const TLogColumn& column) const;

  std::vector<TLogColumn> columns_;
  tables::Table* table_ = nullptr;
  std::vector<uint32_t> records_;
};

}  // namespace orv
