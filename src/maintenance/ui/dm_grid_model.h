// File: maintenance/ui/dm_grid_model.h
//
// The read-only grid model of the log clean-up window: one xBase log in its
// current order, with the calculated column ISDELETED ("Yes" or "No ") in
// front of the log's fields. Dates in the system's short format, text from
// the table's Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "tables/table.h"
#include "ui_base/table_rows_model.h"

namespace orv {

struct TDMColumn {
  std::string field;  // "ISDELETED" or a field of the table
  QString title;
};

class TDMGridModel : public TTableRowsModel {
  Q_OBJECT
 public:
  explicit TDMGridModel(QObject* parent = nullptr);

  // Sets the columns; SetTable binds the table and rereads the rows.
  void SetColumns(std::vector<TDMColumn> columns);
  const std::vector<TDMColumn>& Columns() const { return columns_; }

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TDMColumn> columns_;
};

}  // namespace orv
