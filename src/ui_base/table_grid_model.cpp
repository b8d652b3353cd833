/*
 * Converts table text between Windows-1252 bytes and QString, formats field values for display,
 * and supplies the columns of a grid model on top of TTableRowsModel's record list. data reads one
 * cell by moving the table to the row's record and back, and headerData gives the column titles.
 * MakeGrid builds the read-only view over the model and sizes its columns from their display
 * widths.
 */
#include "ui_base/table_grid_model.h"

#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

#include "richtext/code_page.h"
#include "tables/xbase_value.h"

namespace orv {

QString FromTableText(const std::string& bytes) {
  QString text = DecodeCodePage(QByteArray::fromStdString(bytes), kAnsiCodePage);
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

std::string TableText(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (const QChar c : text) {
    const int b = Cp1252Byte(c);
    // Cp1252Byte answers a negative value for a character without a Windows-1252 byte, which then
    // becomes '?'.
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

QString FieldText(const tables::Table& table, const std::string& field) {
  return FromTableText(table.GetString(field));
}

QString DisplayText(const tables::Table& table, const std::string& field) {
  const tables::Value v = table.GetValue(field);
  switch (v.type) {
    case tables::ValueType::kDate: {
      // Julian 0 is the blank date.
      if (v.julian == 0) return {};
      int y, m, d;
      tables::YmdFromJulian(v.julian, y, m, d);
      return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
    }
    case tables::ValueType::kNumeric:
      // QString::number uses the 'g' form with six significant digits, so 12.50 shows as 12.5.
      return QString::number(v.number);
    case tables::ValueType::kLogical:
      return v.logical ? "T" : "F";
    default:
      return FieldText(table, field);
  }
}

TTableGridModel::TTableGridModel(std::vector<TGridColumn> columns, QObject* parent)
    : TTableRowsModel(parent), columns_(std::move(columns)) {}

int TTableGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TTableGridModel::data(const QModelIndex& index, int role) const {
  tables::Table* table = Table();
  // Only display text is answered, and cells show FieldText, the trimmed raw text, not
  // DisplayText.
  if (!table || !index.isValid() || role != Qt::DisplayRole) return {};
  const uint32_t record = RecordAt(index.row());
  if (record == 0) return {};
  // Reading a row moves the table; the current record is kept for the window.
  const uint32_t current = table->RecNo();
  QVariant value;
  if (table->Go(record)) value = FieldText(*table, columns_[static_cast<size_t>(index.column())].field);
  // The earlier record is restored only when it is a real record number; otherwise the table stays
  // on the record just read.
  if (current >= 1 && current <= table->RecCount()) table->Go(current);
  return value;
}

QVariant TTableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation == Qt::Vertical) return {};
  return columns_[static_cast<size_t>(section)].title;
}

QTableView* TTableGridModel::MakeGrid(QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setModel(this);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setShowGrid(true);
  grid->verticalHeader()->setVisible(true);
  grid->verticalHeader()->setMinimumWidth(14);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->horizontalHeader()->setStretchLastSection(true);
  const int charWidth = grid->fontMetrics().averageCharWidth();
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A column without a width gets 20 characters; e.g. 10 characters at an average width of 7
    // pixels give 10 * 7 + 16 = 86 pixels.
    const int chars = columns_[i].displayWidth ? columns_[i].displayWidth : 20;
    grid->setColumnWidth(static_cast<int>(i), chars * charWidth + 16);
  }
  return grid;
}

}  // namespace orv
