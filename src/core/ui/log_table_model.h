// File: core/ui/log_table_model.h
//
// A read-only table model over one xBase table, for the log grids: rows in
// the table's current order and filter, the visible columns with their titles
// and display widths, and calculated columns computed per row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tables/table.h"
#include "ui_base/table_rows_model.h"

namespace orv {

struct TLogColumn {
  std::string field;  // the table's field, or the calculated field's name
  QString title;
  int displayWidth = 0;  // characters; 0 for the field's own width
  // For calculated fields: the value of the current record.
  std::function<std::string(const tables::Table&)> calculate;
};

class TLogTableModel : public TTableRowsModel {
  Q_OBJECT
 public:
  TLogTableModel(std::vector<TLogColumn> columns, QObject* parent = nullptr);

  const std::vector<TLogColumn>& Columns() const { return columns_; }

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString Text(const TLogColumn& column) const;

  std::vector<TLogColumn> columns_;
};

}  // namespace orv
