/*
 * Shows one table's rows as a read-only grid. The columns are set as field and title pairs, and
 * rows map to record numbers through TTableRowsModel.
 */
#include "maintenance/ui/dm_grid_model.h"

#include "core/fax_tables.h"
#include "ui_base/table_grid_model.h"

namespace orv {

TDMGridModel::TDMGridModel(QObject* parent) : TTableRowsModel(parent) {}

void TDMGridModel::SetColumns(std::vector<TDMColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

int TDMGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDMGridModel::data(const QModelIndex& index, int role) const {
  tables::Table* table = Table();
  // Only display text is given, and nothing at all without a table.
  if (!table || !index.isValid() || role != Qt::DisplayRole) return {};
  const uint32_t record = RecordAt(index.row());
  if (record == 0) return {};
  // Reading a row moves the table; the current record (or the end of the
  // table) is put back after.
  const bool atEnd = table->Eof();
  const uint32_t current = table->RecNo();
  QVariant result;
  if (table->Go(record)) {
    const TDMColumn& column = columns_[static_cast<size_t>(index.column())];
    result = column.field == "ISDELETED" ? QString::fromStdString(IsDeletedText(table->Deleted()))
                                         : DisplayText(*table, column.field);
  }
  if (atEnd) {
    table->GoBottom();
    table->Skip(1);
  } else {
    table->Go(current);
  }
  return result;
}

QVariant TDMGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get no text.
  if (role != Qt::DisplayRole || orientation == Qt::Vertical) return {};
  return columns_[static_cast<size_t>(section)].title;
}

}  // namespace orv
