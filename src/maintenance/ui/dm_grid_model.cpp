#include "maintenance/ui/dm_grid_model.h"

#include <QDate>
#include <QLocale>

#include "ui_base/table_grid_model.h"
#include "core/fax_tables.h"
#include "tables/xbase_value.h"

namespace orv {

TDMGridModel::TDMGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDMGridModel::SetColumns(std::vector<TDMColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  endResetModel();
}

void TDMGridModel::SetTable(tables::Table* table) {
  table_ = table;
  Refresh();
}

void TDMGridModel::Refresh() {
  beginResetModel();
  records_.clear();
  if (table_) {
    const bool atEnd = table_->Eof();
    const uint32_t current = table_->RecNo();
    for (table_->GoTop(); !table_->Eof(); table_->Skip(1)) records_.push_back(table_->RecNo());
    if (!atEnd) table_->Go(current);
  }
  endResetModel();
}

uint32_t TDMGridModel::RecordAt(int row) const {
  return row >= 0 && row < static_cast<int>(records_.size()) ? records_[static_cast<size_t>(row)] : 0;
}

int TDMGridModel::RowOf(uint32_t record) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == record) return static_cast<int>(i);
  return -1;
}

int TDMGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int TDMGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDMGridModel::data(const QModelIndex& index, int role) const {
  if (!table_ || !index.isValid() || role != Qt::DisplayRole) return {};
  const uint32_t record = RecordAt(index.row());
  if (record == 0) return {};
  // Reading a row moves the table; the current record is put back after.
  const bool atEnd = table_->Eof();
  const uint32_t current = table_->RecNo();
  QVariant result;
  if (table_->Go(record)) {
    const TDMColumn& column = columns_[static_cast<size_t>(index.column())];
    if (column.field == "ISDELETED") {
      result = QString::fromStdString(IsDeletedText(table_->Deleted()));
    } else {
      const tables::Value v = table_->GetValue(column.field);
      if (v.type == tables::ValueType::kDate) {
        if (v.julian != 0) {
          int y, m, d;
          tables::YmdFromJulian(v.julian, y, m, d);
          result = QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
        } else {
          result = QString();
        }
      } else if (v.type == tables::ValueType::kNumeric) {
        result = QString::number(v.number);
      } else {
        result = FieldText(*table_, column.field);
      }
    }
  }
  if (atEnd) {
    table_->GoBottom();
    table_->Skip(1);
  } else {
    table_->Go(current);
  }
  return result;
}

QVariant TDMGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation == Qt::Vertical) return {};
  return columns_[static_cast<size_t>(section)].title;
}

}  // namespace orv
