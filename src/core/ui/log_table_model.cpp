#include "core/ui/log_table_model.h"

#include <QDate>
#include <QLocale>

#include "tables/xbase_value.h"

namespace orv {

TLogTableModel::TLogTableModel(std::vector<TLogColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TLogTableModel::SetTable(tables::Table* table) {
  table_ = table;
  Refresh();
}

void TLogTableModel::Refresh() {
  beginResetModel();
  records_.clear();
  if (table_) {
    const uint32_t current = table_->RecNo();
    table_->GoTop();
    while (!table_->Eof()) {
      records_.push_back(table_->RecNo());
      table_->Skip(1);
    }
    if (current >= 1 && current <= table_->RecCount()) table_->Go(current);
  }
  endResetModel();
}

uint32_t TLogTableModel::RecordAt(int row) const {
  return row >= 0 && row < static_cast<int>(records_.size()) ? records_[static_cast<size_t>(row)] : 0;
}

int TLogTableModel::RowOf(uint32_t record) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i] == record) return static_cast<int>(i);
  return -1;
}

int TLogTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int TLogTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString TLogTableModel::Text(const TLogColumn& column) const {
  if (column.calculate) return QString::fromStdString(column.calculate(*table_));
  const tables::Value v = table_->GetValue(column.field);
  switch (v.type) {
    case tables::ValueType::kDate: {
      if (v.julian == 0) return {};
      int y, m, d;
      tables::YmdFromJulian(v.julian, y, m, d);
      return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
    }
    case tables::ValueType::kNumeric:
      return QString::number(v.number);
    case tables::ValueType::kLogical:
      return v.logical ? "T" : "F";
    default:
      return QString::fromLatin1(QByteArray::fromStdString(v.text)).trimmed();
  }
}

QVariant TLogTableModel::data(const QModelIndex& index, int role) const {
  if (!table_ || !index.isValid() || role != Qt::DisplayRole) return {};
  const uint32_t record = RecordAt(index.row());
  if (record == 0 || !table_->Go(record)) return {};
  return Text(columns_[static_cast<size_t>(index.column())]);
}

QVariant TLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return {};  // the row indicator shows no numbers
  return columns_[static_cast<size_t>(section)].title;
}

}  // namespace orv
