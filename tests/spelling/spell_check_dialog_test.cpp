// The spell-check dialog driven with QTest over a rich-text editor, on a
// small main dictionary in a fresh program folder: replace, pick from the
// list, skip, add, cancel, "Spell check complete" on clean text, and the
// cover editor's toolbar button opening it.
#include <gtest/gtest.h>

#include "../support/test_application.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../core/temp_home.h"
#include "compose/ui/cover_browse.h"
#include "compose/ui/editor_aids.h"
#include "ui_base/modal.h"
#include "richtext/rich_edit.h"
#include "richtext/rich_edit_toolbar.h"
#include "spell_test_support.h"
#include "spelling/ui/spell_check_dialog.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

class SpellCheckDialogTest : public ::testing::Test {
 protected:
  SpellCheckDialogTest() {
    // The program folder is searched first for "orv.dct".
    test::WriteBytes(home_.File("orv.dct"),
                     CompileMainDictionary({"the", "fax", "is", "ready", "then", "receive"}, "T\r\n").Bytes);
    SetMessageResponder([this](const QString& text, const QString&) {
      messages_.push_back(text);
      return true;
    });
  }
  ~SpellCheckDialogTest() override {
    SetMessageResponder(nullptr);
    SetModalHook(nullptr);
  }

  // Runs the spell check on the editor; `drive` acts on the dialog once its
  // first word is shown.
  void Run(TRichEdit& editor, const std::function<void(TSpellCheckDialog&)>& drive) {
    SetModalHook([&](QDialog& d) {
      auto& dialog = dynamic_cast<TSpellCheckDialog&>(d);
      QCoreApplication::processEvents();
      if (drive) drive(dialog);
      // Let the posted close after the last word run.
      for (int i = 0; i < 10 && dialog.isVisible(); ++i) QCoreApplication::processEvents();
      return dialog.isVisible() ? 0 : dialog.result();
    });
    SpellCheckClick(editor, nullptr);
    SetModalHook(nullptr);
  }

  testing::TempHome home_;
  std::vector<QString> messages_;
};

TEST_F(SpellCheckDialogTest, CleanTextReportsCompleteAndCreatesTheUserDictionary) {
  TRichEdit editor;
  editor.setPlainText("The fax is ready. I x");  // single letters are never reported
  bool sawWord = true;
  Run(editor, [&](TSpellCheckDialog& dialog) {
    sawWord = !dialog.Word->text().isEmpty();
    EXPECT_TRUE(dialog.Addbutton->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Spell Check");
  });
  EXPECT_FALSE(sawWord);
  EXPECT_EQ(messages_, std::vector<QString>{"Spell check complete"});
  EXPECT_TRUE(std::filesystem::exists(home_.File("orvu.dct")));
}

TEST_F(SpellCheckDialogTest, ReplacePickSkipAndAdd) {
  TRichEdit editor;
  editor.setPlainText("Teh fax is redy. Orvelle is ThEN Orvelle's.");
  Run(editor, [&](TSpellCheckDialog& dialog) {
    // Teh: the first suggestion in the typed word's case pattern.
    EXPECT_EQ(dialog.Word->text(), "Teh");
    ASSERT_GE(dialog.WordList->count(), 1);
    EXPECT_EQ(dialog.WordList->item(0)->text(), "The");
    EXPECT_EQ(dialog.ReplaceAs->text(), "The");
    EXPECT_EQ(editor.textCursor().selectedText(), "Teh");  // marked
    QTest::mouseClick(dialog.Replace, Qt::LeftButton);
    EXPECT_TRUE(editor.toPlainText().startsWith("The fax is redy."));

    // redy: a click on a suggestion moves it into Replace with; skipped.
    EXPECT_EQ(dialog.Word->text(), "redy");
    dialog.ReplaceAs->setText("something");
    QListWidgetItem* ready = dialog.WordList->item(0);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->text(), "ready");
    QTest::mouseClick(dialog.WordList->viewport(), Qt::LeftButton, {},
                      dialog.WordList->visualItemRect(ready).center());
    EXPECT_EQ(dialog.ReplaceAs->text(), "ready");
    QTest::mouseClick(dialog.GetNextWordButton, Qt::LeftButton);

    // Orvelle: no suggestions, so Replace with holds the word itself. Once
    // added it is known at once: its second use (with 's) is not reported.
    EXPECT_EQ(dialog.Word->text(), "Orvelle");
    EXPECT_EQ(dialog.ReplaceAs->text(), "Orvelle");
    QTest::mouseClick(dialog.Addbutton, Qt::LeftButton);
    EXPECT_TRUE(dialog.isHidden());
  });
  EXPECT_EQ(editor.toPlainText(), "The fax is redy. Orvelle is ThEN Orvelle's.");
  EXPECT_EQ(messages_, std::vector<QString>{"Spell check complete"});
  EXPECT_FALSE(editor.textCursor().hasSelection());  // the mark is gone

  // The next run starts at the beginning again and knows the added word.
  std::vector<QString> reported;
  Run(editor, [&](TSpellCheckDialog& dialog) {
    while (dialog.isVisible() && !dialog.Word->text().isEmpty()) {
      reported.push_back(dialog.Word->text());
      QTest::mouseClick(dialog.GetNextWordButton, Qt::LeftButton);
    }
  });
  EXPECT_EQ(reported, std::vector<QString>{"redy"});
}

TEST_F(SpellCheckDialogTest, CancelEndsTheCheckAndClearsTheMark) {
  TRichEdit editor;
  editor.setPlainText("faxx is ready");
  bool visibleAfter = true;
  Run(editor, [&](TSpellCheckDialog& dialog) {
    EXPECT_EQ(dialog.Word->text(), "faxx");
    EXPECT_EQ(dialog.ReplaceAs->text(), "fax");
    QTest::mouseClick(dialog.Cancelbutton, Qt::LeftButton);
    visibleAfter = dialog.isVisible();
    EXPECT_EQ(dialog.result(), kSpellCheckCancel);
  });
  EXPECT_FALSE(visibleAfter);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(editor.toPlainText(), "faxx is ready");
  EXPECT_FALSE(editor.textCursor().hasSelection());
}

TEST_F(SpellCheckDialogTest, UserDictionaryThatCannotBeCreatedDisablesAdd) {
  std::filesystem::create_directory(home_.File("orvu.dct"));  // a folder where the file would go
  TRichEdit editor;
  editor.setPlainText("faxx");
  bool addEnabled = true;
  Run(editor, [&](TSpellCheckDialog& dialog) {
    addEnabled = dialog.Addbutton->isEnabled();
    QTest::mouseClick(dialog.Cancelbutton, Qt::LeftButton);
  });
  EXPECT_FALSE(addEnabled);
}

TEST_F(SpellCheckDialogTest, CoverEditorToolbarButtonOpensTheDialog) {
  TCoverEditor cover;
  cover.WPCover->setPlainText("Teh");
  QString word;
  SetModalHook([&](QDialog& d) {
    QCoreApplication::processEvents();
    if (auto* dialog = dynamic_cast<TSpellCheckDialog*>(&d)) {
      word = dialog->Word->text();
      QTest::mouseClick(dialog->Cancelbutton, Qt::LeftButton);
    }
    return kModalCancel;
  });
  ASSERT_TRUE(cover.WPToolBar1->SpellCheckAction->isEnabled());
  cover.WPToolBar1->SpellCheckAction->trigger();
  EXPECT_EQ(word, "Teh");
}

}  // namespace
}  // namespace orv
