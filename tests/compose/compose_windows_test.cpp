// The composing windows, offscreen, driven through the modal hook: the fax
// editor from the main window's New, Clone and Edit (with attached files),
// loading a cover
// template with its five fields, the template browser, the phone book and
// its import, and the paragraph properties dialog.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../core/temp_home.h"
#include "../support/modal_steps.h"
#include "compose/contact_files.h"
#include "compose/fax_attachments.h"
#include "faximage/ofa_file.h"
#include "compose/ui/cover_browse.h"
#include "compose/ui/fax_editor.h"
#include "compose/ui/fax_rendering.h"
#include "ui_base/modal.h"
#include "compose/ui/paragraph_prop_dlg.h"
#include "compose/ui/phone_book.h"
#include "ui_base/table_grid_model.h"
#include "core/fax_tables.h"
#include "core/ui/log_table_model.h"
#include "core/ui/main_screen.h"
#include "tables/xbase_value.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

using testing::As;
using testing::ModalSteps;
// Records the questions asked ("caption: text") and answers them with No
// unless a test says otherwise.
using Answers = testing::MessageBoxes;

// Sends real key events one character at a time, so the widget's validators and change signals run
// just as they do for typing, unlike setText.
void Type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

// A hidden button fails the check instead of being clicked. Because this is an ASSERT inside a
// helper, a failure ends only this helper: the calling test goes on to its next line.
void Click(QPushButton* button) {
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// The plain text of a memo of the table's current record.
QString MemoText(TTableEngine& engine, const std::string& field) {
  TRichEdit editor;
  LoadRichText(editor, field, engine);
  return editor.PlainText();
}

// Reads a field of the engine's current record as text, so move to the wanted record first.
std::string Text(TTableEngine& engine, const std::string& field) {
  return FieldText(*engine.Data(), field).toStdString();
}

// ---------------------------------------------------------------- fax editor from the main window

class MainWindowTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  Answers answers_;
};

// Each Then queues one step, and the step runs on the next modal dialog that opens. NewbuttonClick
// opens the editor, and the first step fills it in and presses OK.
TEST_F(MainWindowTest, NewFaxStoresCoverDocumentAndFieldsAndCancelWritesNothing) {
  TMainScreen w;
  TTableEngine& fax = w.Tables().FaxEngine;
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    EXPECT_EQ(e.windowTitle(), "Fax Editor");
    EXPECT_TRUE(e.Recipient->text().isEmpty() && e.Subject->text().isEmpty() && e.FaxNumber->text().isEmpty());
    Type(e.Recipient, "Ann Example");
    Type(e.FaxNumber, "555 0100");
    Type(e.Subject, "Invoice");
    // Typing goes to whichever editor is showing, so the cover and document buttons switch editors
    // before each text is typed.
    e.CoverButtonClick();
    Type(e.WPCover, "Cover words");
    e.DocumentButtonClick();
    Type(e.WPDoc, "Document words");
    Click(e.OKButton);
  });
  w.NewbuttonClick();
  // QueryRecCount is checked here and RecCount after Cancel. The test treats RecCount as also
  // counting deleted rows, so the second check also rules out a row that was appended and then
  // deleted.
  ASSERT_EQ(fax.QueryRecCount(), 1u);
  fax.Data()->GoTop();
  EXPECT_EQ(Text(fax, "RECIPIENT"), "Ann Example");
  EXPECT_EQ(Text(fax, "PHONE"), "555 0100");
  EXPECT_EQ(Text(fax, "SUBJECT"), "Invoice");
  EXPECT_EQ(MemoText(fax, "RTFCOVER"), "Cover words");
  EXPECT_EQ(MemoText(fax, "RTFDOC"), "Document words");
  EXPECT_EQ(w.FaxModel().rowCount(), 1) << "the grid shows the reopened log";

  // The first step was used up by the first dialog, so the second New needs a step of its own.
  steps.Then([](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    Type(e.Recipient, "Nobody");
    Type(e.WPDoc, "never stored");
    Click(e.CancelButton);
  });
  w.NewbuttonClick();
  EXPECT_EQ(fax.QueryRecCount(), 1u);
  EXPECT_EQ(fax.RecCount(), 1u) << "Cancel appends nothing, not even a deleted row";
  w.close();
}

// Writes a finished, sent fax straight into the table. Refresh and SetButtons are needed so the
// grid and the Clone/Edit commands see the new row rather than an empty log.
void AddSentFax(TMainScreen& w, const std::string& subject) {
  tables::Table& t = *w.Tables().FaxEngine.Data();
  t.Append();
  t.SetString("SUBJECT", subject);
  t.SetString("RECIPIENT", "Bob Sample");
  t.SetString("PHONE", "555 0199");
  t.SetLogical("SENT", true);
  t.SetDate("DATESENT", tables::JulianFromYmd(2024, 3, 5));
  t.SetString("TIMESENT", "10:20");
  t.SetNumber("PAGES", 3);
  t.SetString("LASTRESULT", "Fax sent successfully");
  t.Post();
  w.FaxModel().Refresh();
  w.SetButtons();
}

// Each case gets its own home and main window, so every clone is record 2 of a log holding only
// the sent fax. Worked example: the subject "Invoice" becomes "[clone]Invoice", and the empty
// subject becomes just "[clone]".
TEST(MainWindow, CloneMarksTheSubject) {
  Answers answers;
  struct Case {
    std::string subject;
    QString cloned;
  };
  const Case cases[] = {{"Invoice", "[clone]Invoice"}, {"", "[clone]"}};
  for (const Case& c : cases) {
    testing::TempHome home;
    TMainScreen w;
    TTableEngine& fax = w.Tables().FaxEngine;
    AddSentFax(w, c.subject);
    ModalSteps steps;
    steps.Then([&c](QDialog& d) {
      auto& e = As<TFaxEditor>(d);
      EXPECT_EQ(e.Subject->text(), c.cloned);
      EXPECT_EQ(e.Recipient->text(), "Bob Sample");
      EXPECT_EQ(e.FaxNumber->text(), "555 0199");
      Click(e.OKButton);
    });
    w.mnuCloneClick();
    // The clone request flag must be reset once the editor closes, or a later New or Edit would be
    // taken for a clone.
    EXPECT_FALSE(w.CloneRequest()) << "cleared after the editor closed";
    ASSERT_EQ(fax.QueryRecCount(), 2u);
    // The clone is appended after the original, so it is record 2.
    fax.Go(2);
    EXPECT_EQ(QString::fromStdString(Text(fax, "SUBJECT")), c.cloned);
    EXPECT_FALSE(fax.Data()->GetValue("SENT").logical) << "a clone is a new, unsent fax";
    w.close();
  }
}

// Edit rewrites only the fields shown in the editor; the send results (SENT, DATESENT, TIMESENT,
// PAGES, LASTRESULT) must stay untouched.
TEST_F(MainWindowTest, EditKeepsTheSubjectAndTheSendResults) {
  TMainScreen w;
  TTableEngine& fax = w.Tables().FaxEngine;
  AddSentFax(w, "Invoice");
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    EXPECT_EQ(e.Subject->text(), "Invoice");
    // setText replaces the recipient; Type would add to "Bob Sample".
    e.Recipient->setText("Carla Test");
    Click(e.OKButton);
  });
  w.EditButtonClick();
  ASSERT_EQ(fax.QueryRecCount(), 1u);
  fax.Go(1);
  const tables::Table& t = *fax.Data();
  EXPECT_EQ(Text(fax, "RECIPIENT"), "Carla Test");
  EXPECT_EQ(Text(fax, "SUBJECT"), "Invoice");
  EXPECT_TRUE(t.GetValue("SENT").logical);
  EXPECT_EQ(t.GetValue("DATESENT").julian, tables::JulianFromYmd(2024, 3, 5));
  EXPECT_EQ(Text(fax, "TIMESENT"), "10:20");
  EXPECT_EQ(t.GetValue("PAGES").number, 3);
  EXPECT_EQ(Text(fax, "LASTRESULT"), "Fax sent successfully");
  w.close();
}

// Picks files in the attach dialog as a user types their names.
void PickFiles(QDialog& d, const QString& folder, const QString& names) {
  auto& files = As<QFileDialog>(d);
  EXPECT_EQ(files.objectName(), "AttachDialog");
  files.setDirectory(folder);
  auto* edit = files.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(names);
  files.setResult(kModalOk);
}

// Lists the file names in the order the attachment list shows them.
QStringList ListedNames(const TFaxEditor& e) {
  QStringList names;
  for (int i = 0; i < e.AttachmentList->count(); ++i) names << e.AttachmentList->item(i)->text();
  return names;
}

// A file that fails to open gives -1, which no page count can equal.
int OfaPages(const QString& file) {
  TOfaReader reader;
  return reader.Open(file.toStdString()) == 0 ? reader.Header().pageCount : -1;
}

// Checks that the fax keeps its own copy of each attached file, so New, Edit, Clone and rendering
// still work once the original files are gone.
TEST_F(MainWindowTest, AttachmentsAreKeptThroughEditAndCloneAfterTheOriginalMoves) {
  const std::string docs = home_.File("docs");
  std::filesystem::create_directories(docs);
  // The PostScript file has two showpage calls, so it has two pages.
  std::ofstream(docs + "/two.ps") << "%!PS\n72 400 200 100 rectfill showpage 300 200 150 300 rectfill showpage\n";
  // Converts the PostScript into a two-page PDF with Ghostscript. The test needs gs on the path
  // and stops here if the command fails.
  std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=";
  command += docs;
  command += "/two.pdf ";
  command += docs;
  command += "/two.ps >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Bytes that neither format's converter can read, for the refusal case.
  std::ofstream(docs + "/notes.bin", std::ios::binary) << std::string("\x00\x01\x02\xff\xfe", 5);
  const QString folder = QString::fromStdString(docs);

  TMainScreen w;
  TTableEngine& fax = w.Tables().FaxEngine;
  ModalSteps steps;
  // Steps run in the order dialogs open. The editor comes first. Its first Attach opens the file
  // dialog that takes the second step (both files), and its second Attach takes the third step
  // (notes.bin).
  steps.Then([&](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    e.DocumentButtonClick();
    Type(e.WPDoc, "Document words");
    EXPECT_FALSE(e.RemoveAttachmentButton->isEnabled()) << "nothing to remove";
    Click(e.AttachButton);
    EXPECT_EQ(ListedNames(e), QStringList({"two.pdf", "two.ps"}));
    // A file the converter cannot read is refused with a message.
    Click(e.AttachButton);
    EXPECT_EQ(ListedNames(e), QStringList({"two.pdf", "two.ps"}));
    // Row 1 is two.ps, so only the PDF stays attached.
    e.AttachmentList->setCurrentRow(1);
    Click(e.RemoveAttachmentButton);
    EXPECT_EQ(ListedNames(e), QStringList({"two.pdf"}));
    Click(e.OKButton);
  });
  steps.Then([&](QDialog& d) { PickFiles(d, folder, "\"two.pdf\" \"two.ps\""); });
  steps.Then([&](QDialog& d) { PickFiles(d, folder, "notes.bin"); });
  w.NewbuttonClick();
  // The refusal of notes.bin is the only message box in the whole run.
  ASSERT_EQ(answers_.texts.size(), 1);
  EXPECT_TRUE(answers_.texts[0].contains("notes.bin")) << answers_.texts[0].toStdString();
  ASSERT_EQ(fax.QueryRecCount(), 1u);
  fax.Go(1);
  EXPECT_EQ(MemoText(fax, "RTFDOC"), "Document words") << "the list is not part of the text";

  // The original goes away: the fax keeps its own copy.
  std::filesystem::rename(docs, home_.File("moved"));
  steps.Then([](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    EXPECT_EQ(ListedNames(e), QStringList({"two.pdf"}));
    Click(e.OKButton);
  });
  w.EditButtonClick();
  fax.Go(1);
  // The stored list names a kept copy, and that copy must exist as a regular file.
  const QStringList kept = LoadAttachments("RTFDOC", fax);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(IsKeptAttachment(kept[0].toStdString())) << kept[0].toStdString();
  EXPECT_TRUE(std::filesystem::is_regular_file(AttachmentPath(kept[0].toStdString())));
  // Renders the current row into a fax file. Worked example: one page of document text plus the
  // PDF's two pages gives 3. two.ps was removed before OK, so its two pages must not be counted.
  const auto expectThreePages = [&w](const char* row) {
    const QString file = w.CreateFaxFile();
    EXPECT_EQ(OfaPages(file), 3) << "the document page and the PDF's two, " << row;
    QFile::remove(file);
  };
  expectThreePages("edited row");

  steps.Then([](QDialog& d) {
    auto& e = As<TFaxEditor>(d);
    EXPECT_EQ(ListedNames(e), QStringList({"two.pdf"}));
    Click(e.OKButton);
  });
  w.mnuCloneClick();
  ASSERT_EQ(fax.QueryRecCount(), 2u);
  // After the clone's OK the clone is the current row, so this renders the clone.
  expectThreePages("clone");  // the clone is the current row
  // The original and the clone must both list the same kept copy.
  for (uint32_t record : {1u, 2u}) {
    fax.Go(record);
    EXPECT_EQ(LoadAttachments("RTFDOC", fax), kept) << record;
  }
  w.close();
}

// On an empty log, Clone and Edit only beep, which gives 2 beeps. In receive mode, each of the
// four composing commands must show a box whose caption names the mode, rather than open its
// window.
TEST_F(MainWindowTest, ComposingCommandsRefuseInReceiveModeAndBeepOnAnEmptyLog) {
  int beeps = 0;
  SetBeepHook([&beeps] { ++beeps; });
  TMainScreen w;
  w.mnuCloneClick();
  w.EditButtonClick();
  EXPECT_EQ(beeps, 2);
  w.SetReceiveMode(true);
  // No steps are queued: none of the four commands is expected to open a modal dialog.
  ModalSteps none;
  for (const auto& command : {&TMainScreen::NewbuttonClick, &TMainScreen::mnuCoverClick,
                              &TMainScreen::mnuPhoneBookClick, &TMainScreen::EditButtonClick})
    (w.*command)();
  EXPECT_EQ(answers_.captioned.size(), 4);
  for (const QString& asked : answers_.captioned) EXPECT_TRUE(asked.contains("Fax Receive mode")) << asked.toStdString();
  // The hook refers to a local counter, so it has to be removed before the test ends.
  SetBeepHook(nullptr);
  w.close();
}

// ---------------------------------------------------------------- templates

class TemplateTest : public ::testing::Test {
 protected:
  // A failure in SetUp skips the test body, so no test runs without the cover table.
  void SetUp() override { ASSERT_TRUE(tables_.OpenCoverDBF()); }
  void TearDown() override { tables_.CoverEngine.Close(); }

  // Appends a template; its text is `before`, then each field followed by a blank.
  void AddTemplate(const QString& description, const QString& text, bool allFields) {
    TRichEdit editor;
    editor.textCursor().insertText(text);
    if (allFields) {
      for (int tag = 1; tag <= 5; ++tag) {
        editor.textCursor().insertText(" ");
        ASSERT_TRUE(editor.InsertField(tag, QString::fromStdString(
                                                 std::string("[") + (tag == 2 ? "FAX#" : "X") + "]")));
      }
    }
    tables::Table& t = *tables_.CoverEngine.Data();
    t.Append();
    t.SetString("DESCRIPT", TableText(description));
    SaveRichText(editor, "COVER", tables_.CoverEngine);
    t.Post();
  }

  testing::TempHome home_;
  Answers answers_;
  TFaxLogTables tables_;
};

// A template is saved through the template editor's Insert menu, and then loaded into the fax
// editor with a fixed clock. The five fields must take the recipient, number and subject as they
// were at that moment, plus that moment's date and time.
TEST_F(TemplateTest, LoadedTemplateShowsTheValuesOfTheMomentOfLoading) {
  // A template made in the template editor, with the five fields of its Insert menu.
  {
    TCoverEditor editor;
    editor.WPCover->textCursor().insertText("To:");
    for (const char* item : {"Recipient", "Fax Number", "Subject", "Date", "Time"})
      editor.InsertMenuItemClick(item);
    std::vector<QString> contents;
    for (const TFieldInfo& f : editor.WPCover->Fields()) contents.push_back(f.Content);
    EXPECT_EQ(contents, (std::vector<QString>{"[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"}));
    tables::Table& t = *tables_.CoverEngine.Data();
    t.Append();
    t.SetString("DESCRIPT", "All fields");
    SaveRichText(*editor.WPCover, "COVER", tables_.CoverEngine);
    t.Post();
  }
  // The table is closed here because loading a template opens the table itself; the check below
  // sees it closed again afterwards.
  tables_.CoverEngine.Close();

  // The expected date and time use the same locale formats as the editor, so the test passes in
  // any locale.
  const QDateTime loading(QDate(2024, 7, 1), QTime(14, 5, 9));
  const QString date = QLocale().toString(loading.date(), QLocale::ShortFormat);
  const QString time = QLocale().toString(loading.time(), QLocale::LongFormat);
  // 150 characters, which the merge must cut to 100.
  const QString longName(150, 'N');
  struct Case {
    QString recipient, number, subject;
    std::vector<QString> expected;
  };
  const Case cases[] = {
      {"Ann Example", "555 0100", "Invoice", {"Ann Example", "555 0100", "Invoice", date, time}},
      {"", "", "", {"", "", "", date, time}},
      {longName, "1", "S", {longName.left(100), "1", "S", date, time}},
  };
  for (const Case& c : cases) {
    TFaxEditor e(&tables_);
    // Replaces the editor's clock, so the date and time fields are fixed.
    e.Now = [loading] { return loading; };
    e.Recipient->setMaxLength(200);  // the value cut is the merge's, not the edit's
    e.Recipient->setText(c.recipient);
    e.FaxNumber->setText(c.number);
    e.Subject->setText(c.subject);
    ModalSteps steps;
    steps.Then([](QDialog& d) {
      auto& b = As<TCoverBrowse>(d);
      EXPECT_TRUE(b.Acceptbutton->isVisible() && b.CancelButton->isVisible());
      EXPECT_FALSE(b.CloseButton->isVisible());
      Click(b.Acceptbutton);
    });
    e.LoadCoverButtonClick();
    std::vector<QString> values;
    for (const TFieldInfo& f : e.WPCover->Fields()) values.push_back(f.Content);
    EXPECT_EQ(values, c.expected);
    // Once the fields are filled, their bracketed names no longer appear in the text.
    EXPECT_TRUE(e.WPCover->HideFieldMarkers());
    EXPECT_FALSE(e.WPCover->PlainText().contains("[RECIPIENT]"));
    EXPECT_FALSE(tables_.CoverEngine.Active()) << "the template table is closed again";
    e.Recipient->setText("Changed later");
    // Fields hold the values from loading; later edits to the recipient do not reach the cover.
    EXPECT_EQ(e.WPCover->Fields()[0].Content, c.expected[0]) << "the merge is not repeated";
  }
}

// Clone opens the editor with "[clone]" before the description and the original text, and leaves
// the original row as it was. New starts with the "{description}" placeholder and an empty text.
// Declining the delete question leaves all rows.
TEST_F(TemplateTest, CloneNewAndDeclinedDelete) {
  AddTemplate("Letterhead", "Original text", false);
  TTableEngine& cover = tables_.CoverEngine;
  TCoverBrowse browser(tables_);
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& e = As<TCoverEditor>(d);
    EXPECT_EQ(e.CoverDescription->text(), "[clone]Letterhead");
    EXPECT_EQ(e.WPCover->PlainText(), "Original text");
    e.WPCover->moveCursor(QTextCursor::End);
    Type(e.WPCover, " changed");
    Click(e.OKbutton);
  });
  browser.CloneButtonClick();
  EXPECT_FALSE(browser.CloneRequest());
  ASSERT_EQ(cover.QueryRecCount(), 2u);
  cover.Go(1);
  EXPECT_EQ(Text(cover, "DESCRIPT"), "Letterhead");
  EXPECT_EQ(MemoText(cover, "COVER"), "Original text");
  cover.Go(2);
  EXPECT_EQ(Text(cover, "DESCRIPT"), "[clone]Letterhead");
  EXPECT_EQ(MemoText(cover, "COVER"), "Original text changed");

  steps.Then([](QDialog& d) {
    auto& e = As<TCoverEditor>(d);
    EXPECT_EQ(e.CoverDescription->text(), "{description}");
    EXPECT_TRUE(e.WPCover->IsEmpty());
    // 40 characters, to show the description cut to the field width.
    e.CoverDescription->setText(QString(40, 'D'));
    Click(e.OKbutton);
  });
  browser.NewButtonClick();
  ASSERT_EQ(cover.QueryRecCount(), 3u);
  cover.Go(3);
  EXPECT_EQ(Text(cover, "DESCRIPT"), std::string(35, 'D')) << "cut to the field's 35 characters";

  answers_.answer = false;
  // RowOf maps record 1 to its grid row, so the current row is the "Letterhead" template.
  browser.CoverGrid->setCurrentIndex(browser.Model->index(browser.Model->RowOf(1), 0));
  browser.DeleteButtonClick();
  ASSERT_EQ(answers_.captioned.size(), 1);
  // The recorder joins caption and text with ": ". The question and the description are separated
  // by "\r".
  EXPECT_EQ(answers_.captioned[0], "Delete: Delete the current cover template?:\rLetterhead");
  EXPECT_EQ(cover.QueryRecCount(), 3u);
  EXPECT_EQ(browser.Model->rowCount(), 3);
}

// On an empty template table, Modify, Clone and Delete each beep once, giving 3 beeps, and none of
// them asks a question.
TEST_F(TemplateTest, EditDeleteAndCloneBeepOnAnEmptyTable) {
  int beeps = 0;
  SetBeepHook([&beeps] { ++beeps; });
  TCoverBrowse browser(tables_);
  ModalSteps none;
  browser.ModifyButtonClick();
  browser.CloneButtonClick();
  browser.DeleteButtonClick();
  EXPECT_EQ(beeps, 3);
  EXPECT_TRUE(answers_.captioned.isEmpty());
  SetBeepHook(nullptr);
}

// ---------------------------------------------------------------- phone book

class PhoneBookTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  Answers answers_;
  TFaxLogTables tables_;
};

// Modify, Delete and OK are disabled while the book is empty and enabled after the first entry.
// Picking an entry replaces both the typed name and the typed number, even with an empty number.
// Deleting the last entry disables the three buttons again.
TEST_F(PhoneBookTest, ButtonsFollowTheEntriesAndAPickReplacesNameAndNumber) {
  TFaxEditor fax(&tables_);
  fax.Recipient->setText("Typed before");
  fax.FaxNumber->setText("999");
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& book = As<TPhoneBook>(d);
    EXPECT_FALSE(book.Closebutton->isVisible());
    const auto states = [&book] {
      return std::vector<bool>{book.Modifybutton->isEnabled(), book.Deletebutton->isEnabled(),
                               book.OKButton->isEnabled()};
    };
    EXPECT_EQ(states(), std::vector<bool>(3, false)) << "an empty phone book";
    // A ModalSteps made inside the phone book's step serves the entry editor that AddbuttonClick
    // opens over the book.
    ModalSteps entry;
    entry.Then([](QDialog& e) {
      auto& editor = As<TPhoneBookEditor>(e);
      EXPECT_EQ(editor.Name->maxLength(), 35);
      EXPECT_EQ(editor.Number->maxLength(), 25);
      Type(editor.Name, "Carla Test");  // no number
      Click(editor.OKButton);
    });
    book.AddbuttonClick();
    EXPECT_EQ(states(), std::vector<bool>(3, true)) << "after the first New";
    Click(book.OKButton);
  });
  fax.AddressButtonClick();
  EXPECT_EQ(fax.Recipient->text(), "Carla Test");
  EXPECT_EQ(fax.FaxNumber->text(), "") << "an empty number replaces the typed one";
  // The editor's phone book closes the phone table when it is done.
  EXPECT_FALSE(tables_.PhoneEngine.Active());

  TPhoneBook book;
  // A phone book built on its own needs its table opened and TableOpened called before its model
  // has rows.
  ASSERT_TRUE(tables_.OpenPhoneDBF(book.PhoneEngine));
  book.TableOpened();
  book.SetPickMode(true);
  ASSERT_EQ(book.Model->rowCount(), 1);
  answers_.answer = false;
  book.DeletebuttonClick();
  EXPECT_EQ(book.Model->rowCount(), 1) << "declined";
  // value(0) gives an empty string when nothing was asked, so a missing question fails the
  // comparison instead of reading past the list.
  EXPECT_EQ(answers_.captioned.value(0), "Delete: Delete the current phone book entry?:\rCarla Test");
  answers_.answer = true;
  book.DeletebuttonClick();
  EXPECT_EQ(book.Model->rowCount(), 0);
  EXPECT_FALSE(book.Modifybutton->isEnabled());
  EXPECT_FALSE(book.Deletebutton->isEnabled());
  EXPECT_FALSE(book.OKButton->isEnabled()) << "after deleting the last entry";
}

TEST_F(PhoneBookTest, ImportPreviewsNewEntriesSkipsDuplicatesAndExportReadsBack) {
  TPhoneBook book;
  ASSERT_TRUE(tables_.OpenPhoneDBF(book.PhoneEngine));
  book.TableOpened();
  {
    tables::Table& t = *book.PhoneEngine.Data();
    t.Append();
    t.SetString("NAME", "Ann Example");
    t.SetString("PHONE", "555 0100");
    t.Post();
    book.Model->Refresh();
  }
  home_.Write("contacts.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nTEL;TYPE=fax:555 0100\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\nTEL;TYPE=work:555 0101\r\n"
              "TEL;TYPE=work,fax:555 0102\r\nEND:VCARD\r\n"
              "garbage line\r\n");
  ModalSteps steps;
  steps.Then([](QDialog& d) {
    auto& preview = As<TPhoneImportPreview>(d);
    EXPECT_EQ(preview.Entries->count(), 1);
    EXPECT_EQ(preview.Entries->item(0)->text(), QString::fromUtf8("Jürgen Müller\t555 0102"));
    EXPECT_TRUE(preview.Summary->text().contains("1 duplicates")) << preview.Summary->text().toStdString();
    ASSERT_EQ(preview.Problems->count(), 1);
    EXPECT_EQ(preview.Problems->item(0)->text(), "line 12: text outside BEGIN:VCARD ... END:VCARD");
    Click(preview.OKButton);
  });
  // ImportClick returns the number of entries added: Ann is skipped and Jürgen added, which gives
  // 1.
  EXPECT_EQ(book.ImportClick(QString::fromStdString(home_.File("contacts.vcf"))), 1);
  EXPECT_EQ(book.Model->rowCount(), 2);

  for (const char* name : {"out.vcf", "out.csv"}) {
    EXPECT_EQ(book.ExportClick(QString::fromStdString(home_.File(name))), 2);
    const std::string bytes = home_.Read(name);
    const TContactReadResult back = ReadContacts(bytes, GuessContactFormat(name, bytes));
    EXPECT_TRUE(back.Problems.empty()) << name;
    EXPECT_EQ(back.Contacts, book.Entries()) << name;
  }
}

// ---------------------------------------------------------------- paragraph dialog

TEST(ParagraphDialog, ShowsConvertsAndFollowsTheLeftIndent) {
  TRichEdit editor;
  editor.textCursor().insertText("A paragraph");
  TParagraphAttributes start;
  start.LeftIndent = 720;
  start.FirstIndent = 720;
  start.RightIndent = 1440;
  start.SpaceBefore = 240;
  start.SpaceAfter = 250;
  start.LineSpacing = 0;
  editor.SetParagraphAttributes(start);

  TParagraphPropDlg dialog(editor);
  EXPECT_EQ(dialog.windowTitle(), "Paragraph Properties");
  EXPECT_EQ(dialog.FirstIndentCombo->currentText(), "Same as Left Indent");
  EXPECT_FALSE(dialog.FirstIndent->isEnabled());
  // Display in each unit: indents with two decimals, points whole.
  struct Shown {
    int unit;
    QString left, right, before, after;
    QString hintWord;
  };
  // Unit index 0 is inches and 1 is centimetres. The loop leaves centimetres selected for the
  // entries below.
  const Shown shown[] = {{0, "0.50", "1.00", "12", "13", "inches"}, {1, "1.27", "2.54", "12", "13", "centimeters"}};
  for (const Shown& s : shown) {
    dialog.ComboBox1->setCurrentIndex(s.unit);
    EXPECT_EQ(dialog.LeftIndent->text(), s.left);
    EXPECT_EQ(dialog.RightIndent->text(), s.right);
    EXPECT_EQ(dialog.SpaceBeforePts->text(), s.before);
    EXPECT_EQ(dialog.SpaceAfterPts->text(), s.after);
    EXPECT_EQ(dialog.LeftIndent->toolTip(), "Specify left indent for the paragraph in " + s.hintWord);
  }
  // Entries, each read on every change; in centimetres now.
  struct Entry {
    QLineEdit* edit;
    QString text;
    // A pointer to the member of Values() that the entry must change.
    int TParagraphAttributes::*field;
    int twips;
  };
  // Worked examples in centimetres and points: 2 cm × 567 = 1134, 6 pt × 20 = 120, 14.5 pt × 20 =
  // 290. An empty entry gives 0.
  const Entry entries[] = {{dialog.LeftIndent, "2", &TParagraphAttributes::LeftIndent, 1134},
                           {dialog.RightIndent, "", &TParagraphAttributes::RightIndent, 0},
                           {dialog.SpaceBeforePts, "6", &TParagraphAttributes::SpaceBefore, 120},
                           {dialog.LineHeightPts, "14.5", &TParagraphAttributes::LineSpacing, 290}};
  for (const Entry& e : entries) {
    e.edit->clear();
    Type(e.edit, e.text);
    // Typing an empty string sends no key, so an "x" is typed and deleted to make a change that
    // leaves the text empty.
    if (e.text.isEmpty()) Type(e.edit, "x"), QTest::keyClick(e.edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.Values().*e.field, e.twips) << e.edit->objectName().toStdString();
  }
  // With "Same as Left Indent", the first indent copies the left indent's text and its twips.
  EXPECT_EQ(dialog.FirstIndent->text(), "2") << "Same as Left Indent follows the left indent";
  EXPECT_EQ(dialog.Values().FirstIndent, 1134);

  // Text that is no number keeps the last good value.
  dialog.SpaceAfterPts->clear();
  Type(dialog.SpaceAfterPts, "9x");
  EXPECT_EQ(dialog.Values().SpaceAfter, 180);
  EXPECT_EQ(dialog.ErrorLabel->text(), "'9x' is not a valid floating point value");

  // "Indented by" frees the first indent. 3 cm gives 1701, which then stays put while the left
  // indent changes to 1 cm, which is 567.
  dialog.FirstIndentCombo->setCurrentIndex(1);  // "Indented by"
  EXPECT_TRUE(dialog.FirstIndent->isEnabled());
  dialog.FirstIndent->clear();
  Type(dialog.FirstIndent, "3");
  dialog.LeftIndent->clear();
  Type(dialog.LeftIndent, "1");
  EXPECT_EQ(dialog.Values().FirstIndent, 1701) << "no longer follows";

  // OK must write every value back to the editor's paragraph, with the OK result.
  dialog.OKButtonClick();
  EXPECT_EQ(dialog.result(), kModalOk);
  const TParagraphAttributes written = editor.ParagraphAttributes();
  EXPECT_EQ(written.LeftIndent, 567);
  EXPECT_EQ(written.FirstIndent, 1701);
  EXPECT_EQ(written.RightIndent, 0);
  EXPECT_EQ(written.SpaceBefore, 120);
  EXPECT_EQ(written.SpaceAfter, 180);
  EXPECT_EQ(written.LineSpacing, 290);
}

// ---------------------------------------------------------------- fax editor itself

TEST(FaxEditor, PagesZoomWordWrapAndToolbars) {
  testing::TempHome home;
  TFaxEditor e(nullptr);
  e.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(e.Recipient->maxLength(), 35);
  EXPECT_EQ(e.FaxNumber->maxLength(), 25);
  EXPECT_EQ(e.Subject->maxLength(), 50);
  EXPECT_EQ(e.WPDoc->PageLayout().MarginLeft, 720);
  EXPECT_FALSE(e.Zoombutton->isVisible());
  e.CoverButtonClick();
  // The zoom button appears only with the cover or the document showing, and it shows the zoom of
  // the editor that is showing.
  EXPECT_TRUE(e.Zoombutton->isVisible());
  e.SetZoom(70);
  EXPECT_EQ(e.WPCover->Zoom(), 70);
  e.DocumentButtonClick();
  EXPECT_EQ(e.Zoombutton->text(), "100%") << "the document editor's own zoom";
  e.SetZoom(80);
  EXPECT_EQ(e.WPDoc->Zoom(), 80);
  e.RecipientButtonClick();
  EXPECT_FALSE(e.Zoombutton->isVisible());
  e.SetZoom(100);
  EXPECT_EQ(e.WPCover->Zoom(), 100) << "the zoom menu acts on the cover unless the document button is down";
  EXPECT_EQ(e.WPDoc->Zoom(), 80);

  // The word wrap button is a checked toggle whose tool tip names the next action. It affects only
  // the document.
  EXPECT_EQ(e.DocButtons.WordWrap->toolTip(), "Toggle word wrap on");
  e.DocButtons.WordWrap->click();
  EXPECT_TRUE(e.WPDoc->WordWrap());
  EXPECT_EQ(e.DocButtons.WordWrap->toolTip(), "Toggle word wrap off");
  EXPECT_TRUE(e.DocButtons.WordWrap->isChecked());
  EXPECT_FALSE(e.WPCover->WordWrap());

  // The appended buttons in order, with 2-pixel spacers after the first three.
  QStringList names;
  for (QAction* a : e.WPToolCover->actions()) {
    QWidget* w = e.WPToolCover->widgetForAction(a);
    if (w && !w->objectName().isEmpty() && (w->objectName().contains("Cover") || w->objectName() == "LoadCoverButton"))
      names << w->objectName();
    else if (w && w->width() == 2)
      names << "|";
  }
  EXPECT_EQ(names.join(" "),
            "CoverDocPageBreakButton | CoverParagraphSetupbutton | CoverDocWordWrapButton | CoverDefFontbutton "
            "LoadCoverButton");
  EXPECT_TRUE(e.WPToolDoc->SpellCheckAction->isEnabled());  // the spelling dialog is there

  // Enter in a recipient field moves on and does not accept the window.
  e.Recipient->setFocus();
  QTest::keyClick(e.Recipient, Qt::Key_Return);
  EXPECT_TRUE(e.isVisible());

  // Answers Yes, so the page break question is accepted and the paragraph at the end of the
  // document becomes a new page.
  Answers answers;
  answers.answer = true;
  e.WPDoc->moveCursor(QTextCursor::End);
  e.DocButtons.PageBreak->click();
  EXPECT_EQ(answers.captioned.value(0), "Page Break: Add a page break here?");
  EXPECT_TRUE(e.WPDoc->ParagraphAttributes().NewPage);
  // Closes the editor that was shown without modal steps.
  e.done(kModalCancel);
}

}  // namespace
}  // namespace orv
