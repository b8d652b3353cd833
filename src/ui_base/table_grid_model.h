// File: ui_base/table_grid_model.h
//
// A read-only grid model over one xBase table for the browsers of cover
// templates and phone book entries: rows in the table's current order and
// filter, the visible fields with their titles. Text fields are Windows-1252
// in the tables (TableText, FromTableText convert).
#pragma once

#include <string>
#include <vector>

#include "tables/table.h"
#include "ui_base/table_rows_model.h"

class QTableView;

namespace orv {

struct TGridColumn {
  std::string field;
  QString title;
  int displayWidth = 0;  // characters
};

// Table text (Windows-1252, blanks at the end removed) to QString and back;
// characters that Windows-1252 lacks become '?'.
QString FromTableText(const std::string& bytes);
std::string TableText(const QString& text);
QString FieldText(const tables::Table& table, const std::string& field);
// A field of the current record as a grid shows it: dates in the system's
// short format (blank when empty), numbers without padding, logicals as T or
// F, text as FieldText.
QString DisplayText(const tables::Table& table, const std::string& field);

class TTableGridModel : public TTableRowsModel {
  Q_OBJECT
 public:
  TTableGridModel(std::vector<TGridColumn> columns, QObject* parent = nullptr);

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // A read-only grid with titles, row indicator, resizable columns and
  // column and row lines over the model.
  QTableView* MakeGrid(QWidget* parent);

 private:
  std::vector<TGridColumn> columns_;
};

}  // namespace orv
