/*
 * Serves the bound table's rows as display text: data() moves the table to the row's record, then
 * reads a plain field or runs the column's calculation on that record.
 */
#include "core/ui/log_table_model.h"

#include "ui_base/table_grid_model.h"

namespace orv {

TLogTableModel::TLogTableModel(std::vector<TLogColumn> columns, QObject* parent)
    : TTableRowsModel(parent), columns_(std::move(columns)) {}

int TLogTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString TLogTableModel::Text(const TLogColumn& column) const {
  // The calculation sees the table already positioned by data().
  if (column.calculate) return QString::fromStdString(column.calculate(*Table()));
  return DisplayText(*Table(), column.field);
}

QVariant TLogTableModel::data(const QModelIndex& index, int role) const {
  if (!Table() || !index.isValid() || role != Qt::DisplayRole) return {};
  const uint32_t record = RecordAt(index.row());
  // Record 0 or a failed move gives an empty cell instead of another row's values.
  if (record == 0 || !Table()->Go(record)) return {};
  return Text(columns_[static_cast<size_t>(index.column())]);
}

QVariant TLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return {};  // the row indicator shows no numbers
  return columns_[static_cast<size_t>(section)].title;
}

}  // namespace orv
