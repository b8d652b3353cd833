// File: maintenance/ui/date_selector.h
//
// The date selector, "Select Date": a month calendar whose weeks start on
// Sunday, a panel with the selected date as "dddd, mmmm d, yyyy", and the
// buttons "Year-", "Month-", "Today", "Month +", "Year+", "Ok" and "Cancel".
// Double-clicking a day is "Ok". The panel is first filled when the window
// first shows, then on every change of the calendar.
#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace orv {

// "dddd, mmmm d, yyyy" in English ("Monday, January 1, 2001").
QString DatePanelText(const QDate& date);

class TDateSelector : public QDialog {
  Q_OBJECT
 public:
  explicit TDateSelector(QWidget* parent = nullptr);

  QDate Date() const;
  void SetDate(const QDate& date);
  QString PanelText() const;

  QCalendarWidget* Calendar1 = nullptr;
  QLabel* Panel1 = nullptr;
  QPushButton* YearBackButton = nullptr;
  QPushButton* MonthBackButton = nullptr;
  QPushButton* TodayButton = nullptr;
  QPushButton* MonthForwardButton = nullptr;
  QPushButton* YearForwardButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Calendar1Change();
  void Step(int years, int months);
  bool firstActivation_ = true;
};

}  // namespace orv
