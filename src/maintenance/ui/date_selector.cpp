/*
 * Provides a modal date picker. A calendar holds the selected date, and a sunken panel below it
 * shows the date in long English form. Year and month step buttons and Today all move the
 * selection through SetDate. Every selection change refreshes the panel, and the first show fills
 * it once for the initial date. Ok, a double click or Enter on a day accepts.
 */
#include "maintenance/ui/date_selector.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

QString DatePanelText(const QDate& date) {
  // The C locale's names are the English ones, whatever the user's locale.
  return QLocale::c().toString(date, "dddd, MMMM d, yyyy");
}

TDateSelector::TDateSelector(QWidget* parent) : QDialog(parent) {
  setObjectName("TDateSelector");
  setWindowTitle("Select Date");
  auto* layout = new QVBoxLayout(this);
  Calendar1 = new QCalendarWidget(this);
  Calendar1->setObjectName("Calendar1");
  Calendar1->setFirstDayOfWeek(Qt::Sunday);
  Calendar1->setGridVisible(true);
  Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  layout->addWidget(Calendar1);
  Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  layout->addWidget(Panel1);

  auto makeButton = [this](QHBoxLayout* row, const char* name, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // Auto-default is turned off so that Enter does not go to whichever step button has focus.
    // Only Ok is the default.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
  };
  auto* steps = new QHBoxLayout;
  YearBackButton = makeButton(steps, "YearBackButton", "Year-");
  MonthBackButton = makeButton(steps, "MonthBackButton", "Month-");
  TodayButton = makeButton(steps, "TodayButton", "Today");
  MonthForwardButton = makeButton(steps, "MonthForwardButton", "Month +");
  YearForwardButton = makeButton(steps, "YearForwardButton", "Year+");
  layout->addLayout(steps);
  auto* answers = new QHBoxLayout;
  answers->addStretch();
  OkButton = makeButton(answers, "OkButton", "Ok");
  OkButton->setDefault(true);
  CancelButton = makeButton(answers, "CancelButton", "Cancel");
  layout->addLayout(answers);

  connect(YearBackButton, &QPushButton::clicked, this, [this] { Step(-1, 0); });
  connect(MonthBackButton, &QPushButton::clicked, this, [this] { Step(0, -1); });
  connect(MonthForwardButton, &QPushButton::clicked, this, [this] { Step(0, 1); });
  connect(YearForwardButton, &QPushButton::clicked, this, [this] { Step(1, 0); });
  connect(TodayButton, &QPushButton::clicked, this, [this] { SetDate(QDate::currentDate()); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(Calendar1, &QCalendarWidget::selectionChanged, this, [this] { Calendar1Change(); });
  // A double click on a day (or Enter) is "Ok".
  connect(Calendar1, &QCalendarWidget::activated, this, [this] { accept(); });
}

QDate TDateSelector::Date() const { return Calendar1->selectedDate(); }

void TDateSelector::SetDate(const QDate& date) {
  Calendar1->setSelectedDate(date);
  // The page is turned as well, so the shown month follows a date selected outside it.
  Calendar1->setCurrentPage(date.year(), date.month());
}

QString TDateSelector::PanelText() const { return Panel1->text(); }

// Years are applied before months. A day past the end of the new month is clamped: Jan 31 2024
// with Month + gives Feb 29 2024, and Feb 29 2024 with Year- gives Feb 28 2023.
void TDateSelector::Step(int years, int months) { SetDate(Date().addYears(years).addMonths(months)); }

void TDateSelector::Calendar1Change() {
  Calendar1->setCurrentPage(Date().year(), Date().month());
  Panel1->setText(DatePanelText(Date()));
}

void TDateSelector::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The panel is filled only on the first show, since the initial date may be set without a
  // selection change to update it.
  if (!firstActivation_) return;
  firstActivation_ = false;
  Panel1->setText(DatePanelText(Date()));
}

}  // namespace orv
