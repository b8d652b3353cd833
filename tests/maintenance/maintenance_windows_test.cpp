// The log clean-up windows offscreen, driven through the modal hook and the
// message responder, on real tables in a temporary program folder: the main
// window's "Fax Log Cleanup" with the Rebuild Indexes that follows a change,
// the menus and tab captions of an empty log, the date selector, the
// condition dialog with exact and partial matches, and deleting the current
// entry.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <deque>
#include <functional>

#include "../core/temp_home.h"
#include "../support/modal_steps.h"
#include "ui_base/modal.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "log_rows.h"
#include "maintenance/ui/date_selector.h"
#include "maintenance/ui/delete_for_conditions.h"
#include "maintenance/ui/dm_form.h"
#include "maintenance/ui/dm_grid_model.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

using testing::As;
using testing::ModalSteps;
// Records the message boxes ("caption: text") and answers the questions
// with Yes unless a test says otherwise.
using Answers = testing::MessageBoxes;

// Asserting visibility first makes a hidden button fail the test with its object name, instead of
// the click going unnoticed.
void Click(QPushButton* button) {
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Each test starts with the shared test application and a temporary program folder. Every message
// box is recorded as "caption: text" and answered Yes unless a test sets answer to false.
class CleanupWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }
  testing::TempHome home_;
  Answers answers_{true};
};

TEST_F(CleanupWindowsTest, AnEmptyLogHasItsNoneCaptionADisabledGridAndNoActions) {
  TFaxLogTables tables;
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  // One unsent outgoing row and an empty received log, so the two tabs show the populated and the
  // empty states.
  testing::AddOutRows(tables.FaxEngine, {{"one", "A", "1", ""}});
  TDMForm form(tables.EngineEnv, tables.RecEngine, tables.FaxEngine);
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), "Fax Log Cleanup Utility");
  // While the form is shown the filter is empty. The first grid column reports each row's deleted
  // flag as text, here "No " with a trailing space.
  EXPECT_EQ(tables.FaxEngine.Filter(), "");  // cleared while the window is up
  EXPECT_EQ(form.PageControl1->tabText(0), "Outgoing Faxes");
  // An empty log gets "(none)" appended to its tab caption.
  EXPECT_EQ(form.PageControl1->tabText(1), "Incoming Faxes (none)");
  EXPECT_EQ(form.CurrentKind(), TLogKind::Outgoing);
  EXPECT_TRUE(form.FaxGrid->isEnabled());
  EXPECT_EQ(form.FaxGrid->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_TRUE(form.ActionsMenu->menuAction()->isEnabled());
  EXPECT_TRUE(form.Action("mnuDeleteSent")->isVisible());
  EXPECT_FALSE(form.Action("mnuDeleteArchived")->isVisible());
  EXPECT_EQ(form.Model(TLogKind::Outgoing).headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Deleted?");
  EXPECT_EQ(form.Model(TLogKind::Outgoing).data(form.Model(TLogKind::Outgoing).index(0, 0), Qt::DisplayRole),
            "No ");

  // On the empty tab the grid is disabled and has no context menu. The Actions menu and
  // delete-current are disabled, so the shortcut cannot act. The outgoing-only actions are hidden.
  form.SelectTab(TLogKind::Received);
  EXPECT_FALSE(form.RecGrid->isEnabled());
  EXPECT_EQ(form.RecGrid->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(form.ActionsMenu->menuAction()->isEnabled());
  EXPECT_FALSE(form.Action("mnuDeleteCurrent")->isEnabled());  // Ctrl+X does not act either
  EXPECT_FALSE(form.Action("mnuDeleteSent")->isVisible());
  EXPECT_FALSE(form.Action("mnuDeleteNotSent")->isVisible());

  // Deleting the only outgoing entry empties that log too.
  form.SelectTab(TLogKind::Outgoing);
  // The question is answered Yes, so the only row is deleted and the outgoing tab switches to its
  // empty state.
  form.mnuDeleteCurrentClick();
  EXPECT_EQ(answers_.captioned, QStringList{"DELETE: Delete this fax? (action is permanent)"});
  EXPECT_EQ(form.PageControl1->tabText(0), "OutGoing Faxes (none)");
  EXPECT_FALSE(form.ActionsMenu->menuAction()->isEnabled());
  form.close();
  // Closing the form restores the not-deleted filter on both logs.
  EXPECT_EQ(tables.FaxEngine.Filter(), kNotDeletedFilter);  // put back on closing
  EXPECT_EQ(tables.RecEngine.Filter(), kNotDeletedFilter);
}

TEST_F(CleanupWindowsTest, BeforeADateFromTheMainWindowKeepsUndatedEntriesAndRebuilds) {
  TMainScreen main;
  testing::AddOutRows(main.Tables().FaxEngine, testing::SampleOutRows());
  main.FaxModel().Refresh();
  // TagArea returns 0 while the DATEND tag has not been written, which makes the later rebuild
  // detectable.
  ASSERT_EQ(main.Tables().FaxEngine.TagArea("DATEND"), 0);
  QString panel;
  ModalSteps steps;
  // ModalSteps hands each modal dialog, in the order it opens, to the next queued step. The outer
  // step drives the clean-up form. The inner queue serves the date selector that mnuDeleteBefore
  // opens from inside it.
  steps.Then([&](QDialog& d) {
    TDMForm& form = As<TDMForm>(d);
    ModalSteps inner;
    inner.Then([&](QDialog& s) {
      TDateSelector& selector = As<TDateSelector>(s);
      EXPECT_EQ(selector.windowTitle(), "Delete all before...");
      // The selector opens on today's date.
      EXPECT_EQ(selector.Date(), QDate::currentDate());
      selector.SetDate(QDate(2001, 1, 1));
      panel = selector.PanelText();
      Click(selector.OkButton);
    });
    form.Action("mnuDeleteBefore")->trigger();
    form.close();
  });
  main.FaxlogCleanup1Click();
  EXPECT_EQ(panel, "Monday, January 1, 2001");
  // The panel text is checked in a fixed English form, while the question uses the locale's long
  // date format, so the expected question is built with QLocale.
  const QString longDate = QLocale().toString(QDate(2001, 1, 1), QLocale::LongFormat);
  EXPECT_EQ(answers_.captioned, (QStringList{"DELETE: Delete all outgoing faxes prior to " + longDate +
                                             " (action is permanent)?",
                                         "Information: 3 deleted."}));
  // 1999, 2000 and 1949 went; 2026, 2001 and the unsent fax stayed. The
  // rebuild that followed packed them out and wrote the DATEND tag.
  TTableEngine& fax = main.Tables().FaxEngine;
  // A rebuild ran: DATEND is present, the three deleted rows are packed out, and the survivors b,
  // c, e and g remain in natural order.
  EXPECT_NE(fax.TagArea("DATEND"), 0);
  EXPECT_EQ(fax.RecCount(), 4u);
  EXPECT_EQ(testing::SubjectsWhere(fax, "SUBJECT", [](tables::Table&) { return true; }), "bceg");
  EXPECT_EQ(fax.Filter(), kNotDeletedFilter);
  // The main window's model is refreshed to the four rows that remain.
  EXPECT_EQ(main.FaxModel().rowCount(), 4);
}

TEST_F(CleanupWindowsTest, ZeroMatchesShowZeroDeletedAndNoRebuild) {
  TMainScreen main;
  testing::AddOutRows(main.Tables().FaxEngine, {{"one", "A", "1", "20050101"}});
  ModalSteps steps;
  steps.Then([&](QDialog& d) {
    TDMForm& form = As<TDMForm>(d);
    // The only row was sent, so nothing matches; the count box still appears and shows 0.
    form.mnuDeleteNotSentClick();
    form.close();
  });
  main.FaxlogCleanup1Click();
  EXPECT_EQ(answers_.captioned,
            (QStringList{"DELETE: Delete all outgoing faxes which have NOT been sent? (action is permanent)",
                         "Information: 0 deleted."}));
  // With nothing deleted, Rebuild Indexes is skipped and DATEND stays absent.
  EXPECT_EQ(main.Tables().FaxEngine.TagArea("DATEND"), 0);  // Rebuild Indexes did not run
}

TEST_F(CleanupWindowsTest, TheCleanupIsRefusedInReceiveMode) {
  TMainScreen main;
  main.SetReceiveMode(true);
  // In receive mode only the notice box appears; a TDMForm opening would reach the modal hook with
  // no step queued.
  main.FaxlogCleanup1Click();  // no window: the modal hook would fail the test
  EXPECT_EQ(answers_.captioned, QStringList{QString("Information: ") + kReceiveModeNotice});
  main.SetReceiveMode(false);
}

TEST_F(CleanupWindowsTest, ConditionDialogMatchesExactlyOrPartly) {
  TFaxLogTables tables;
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  testing::AddOutRows(tables.FaxEngine, testing::SampleOutRows());
  // Record order makes grid row 6 sample row g, whose recipient and phone fill the dialog.
  tables.FaxEngine.SelectOrder("");  // record order: the grid's rows are the sample rows
  TDMForm form(tables.EngineEnv, tables.RecEngine, tables.FaxEngine);
  form.show();
  QCoreApplication::processEvents();
  form.FaxGrid->setCurrentIndex(form.Model(TLogKind::Outgoing).index(6, 1));  // "smith", 555 0107
  ModalSteps steps;
  steps.Then([&](QDialog& d) {
    TDeleteForConditions& dialog = As<TDeleteForConditions>(d);
    EXPECT_EQ(dialog.windowTitle(), "Delete Faxes Where....");
    // The From field belongs to the received log, so it is disabled for outgoing faxes.
    EXPECT_FALSE(dialog.FromRadio->isEnabled());
    EXPECT_FALSE(dialog.FromEdit->isEnabled());
    EXPECT_TRUE(dialog.RecipientRadio->isChecked());
    EXPECT_EQ(dialog.RecipientEdit->text(), "smith");
    EXPECT_EQ(dialog.PhoneEdit->text(), "555 0107");
    EXPECT_TRUE(dialog.ExactCheck->isChecked());
    Click(dialog.OkButton);
  });
  // The second run trims "  Smith " and matches it partly. a and d are new matches, while b, c and
  // g are already deleted and not counted.
  steps.Then([&](QDialog& d) {
    TDeleteForConditions& dialog = As<TDeleteForConditions>(d);
    dialog.RecipientEdit->setText("  Smith ");
    dialog.ExactCheck->setChecked(false);
    Click(dialog.OkButton);
  });
  // Each click opens the condition dialog once, served by the queued steps in order: first the
  // exact default, then the edited partial match.
  form.mnuDeleteConditionsClick();
  EXPECT_EQ(testing::DeletedSubjects(tables.FaxEngine), "bcg");
  form.mnuDeleteConditionsClick();
  EXPECT_EQ(testing::DeletedSubjects(tables.FaxEngine), "abcdg");
  const QString verify = "VERIFY DELETE: Are you sure you wish to delete all faxes matching this criteria?";
  // Each run asks for confirmation and then reports the count: 3 for the exact match, 2 for the
  // partial one.
  EXPECT_EQ(answers_.captioned,
            (QStringList{verify, "Information: 3 deleted.", verify, "Information: 2 deleted."}));
  EXPECT_TRUE(form.DeletedAnything());
  form.close();
}

TEST_F(CleanupWindowsTest, ConditionDialogAsksForAValueAndStaysOpen) {
  TDeleteForConditions dialog;
  // For the received log only the From choice is enabled, and its value is shown trimmed.
  dialog.Setup(TLogKind::Received, "", "", "  +1 555 0177 ");
  dialog.show();
  EXPECT_TRUE(dialog.FromRadio->isChecked());
  EXPECT_FALSE(dialog.RecipientEdit->isEnabled());
  EXPECT_FALSE(dialog.PhoneRadio->isEnabled());
  EXPECT_EQ(dialog.FromEdit->text(), "+1 555 0177");
  dialog.FromEdit->setText("   ");
  // A blank value shows "Please enter a value" and leaves the dialog open with result 0.
  Click(dialog.OkButton);
  EXPECT_EQ(answers_.captioned, QStringList{"Information: Please enter a value"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
  answers_.answer = false;  // No to the confirmation keeps it open too
  dialog.FromEdit->setText("acme");
  // No to the confirmation keeps the dialog open.
  Click(dialog.OkButton);
  EXPECT_TRUE(dialog.isVisible());
  answers_.answer = true;
  // Yes accepts the dialog. The expression is the exact, upper-cased match on FROM.
  Click(dialog.OkButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(dialog.Expression(), "ALLTRIM(UPPER(FROM))==\"ACME\"");
}

TEST_F(CleanupWindowsTest, DeletingTheLastEntryLeavesAValidPositionAndDoubleClickDeletes) {
  TFaxLogTables tables;
  ASSERT_TRUE(tables.OpenFaxDBF());
  ASSERT_TRUE(tables.OpenRecFaxDBF());
  testing::AddRecRows(tables.RecEngine, {{"first", "20010101", ""}, {"second", "20010102", ""}});
  tables.RecEngine.SelectOrder("");
  TDMForm form(tables.EngineEnv, tables.RecEngine, tables.FaxEngine);
  form.show();
  QCoreApplication::processEvents();
  form.SelectTab(TLogKind::Received);
  TDMGridModel& model = form.Model(TLogKind::Received);
  // Selects the second and last row, so deleting it tests the move to the new last entry.
  form.RecGrid->setCurrentIndex(model.index(1, 2));
  form.mnuDeleteCurrentClick();
  // The table is left on "first", the new last entry, and the grid's current row follows it to row
  // 0.
  EXPECT_EQ(tables.RecEngine.Data()->GetString("FROM"), "first");  // the new last entry
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(form.RecGrid->currentIndex().row(), 0);
  EXPECT_EQ(testing::DeletedSubjects(tables.RecEngine, "FROM"), "second");
  // A double click on a cell of another column does nothing; on "Deleted?"
  // it deletes the current entry.
  emit form.RecGrid->doubleClicked(model.index(0, 3));
  EXPECT_EQ(testing::DeletedSubjects(tables.RecEngine, "FROM"), "second");
  emit form.RecGrid->doubleClicked(model.index(0, 0));
  EXPECT_EQ(testing::DeletedSubjects(tables.RecEngine, "FROM"), "firstsecond");
  // With both rows deleted the received tab shows its "(none)" caption.
  EXPECT_EQ(form.PageControl1->tabText(1), "Incoming Faxes (none)");
  EXPECT_EQ(answers_.captioned, (QStringList{"DELETE: Delete this fax? (action is permanent)",
                                         "DELETE: Delete this fax? (action is permanent)"}));
  form.close();
}

TEST_F(CleanupWindowsTest, DateSelectorStepsAndTakesADoubleClickAsOk) {
  TDateSelector selector;
  selector.SetDate(QDate(2024, 1, 31));
  selector.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(selector.windowTitle(), "Select Date");
  EXPECT_EQ(selector.Calendar1->firstDayOfWeek(), Qt::Sunday);
  EXPECT_EQ(selector.PanelText(), "Wednesday, January 31, 2024");
  // A month forward from January 31 gives February 29, the last day of that leap month.
  Click(selector.MonthForwardButton);
  EXPECT_EQ(selector.Date(), QDate(2024, 2, 29));
  EXPECT_EQ(selector.PanelText(), "Thursday, February 29, 2024");
  Click(selector.YearForwardButton);
  // A year forward from February 29 clamps to February 28, 2025.
  EXPECT_EQ(selector.Date(), QDate(2025, 2, 28));
  Click(selector.YearBackButton);
  Click(selector.MonthBackButton);
  // Going back keeps the clamped day, so January 31 does not come back: a year back gives
  // 2024-02-28, then a month back gives 2024-01-28.
  EXPECT_EQ(selector.Date(), QDate(2024, 1, 28));
  Click(selector.TodayButton);
  EXPECT_EQ(selector.Date(), QDate::currentDate());
  const QPushButton* buttons[] = {selector.YearBackButton,    selector.MonthBackButton, selector.TodayButton,
                                  selector.MonthForwardButton, selector.YearForwardButton, selector.OkButton,
                                  selector.CancelButton};
  QStringList texts;
  for (const QPushButton* b : buttons) texts << b->text();
  // The button captions are compared exactly, uneven spacing included.
  EXPECT_EQ(texts, (QStringList{"Year-", "Month-", "Today", "Month +", "Year+", "Ok", "Cancel"}));
  // Activating a date on the calendar, as a double click does, accepts the selector with result 1.
  emit selector.Calendar1->activated(QDate::currentDate());
  EXPECT_FALSE(selector.isVisible());
  EXPECT_EQ(selector.result(), 1);
}

}  // namespace
}  // namespace orv
