// File: spelling/ui/spell_check_dialog.h
//
// TSpellCheckDialog ("Spell Check"): walks a rich-text editor's text word by
// word, stops at each word no dictionary knows, offers suggestions, and
// lets the user replace, skip or add the word to the user dictionary. The
// opener creates it for one editor, centres it, shows it modally and
// discards it. The main dictionary is "orv.dct" (program folder, then the
// data folders); the user dictionary is ProgramFolder + "orvu.dct", created
// on the first spell check.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "spelling/acrop_spell.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orv {

class TRichEdit;

// The modal result of Cancel and of closing after the last word.
inline constexpr int kSpellCheckCancel = 2;

// Windows-1252 text for the engine (typographic apostrophes become ', a
// character without a byte becomes '?'), and back.
std::string SpellText(const QString& text);
QString SpellDisplay(const std::string& text);

class TSpellCheckDialog : public QDialog {
  Q_OBJECT
 public:
  TSpellCheckDialog(TRichEdit& editor, QWidget* parent = nullptr);
  ~TSpellCheckDialog() override;

  QLabel* Label1 = nullptr;  // "Possible spelling error"
  QLabel* Label2 = nullptr;  // "Replace with"
  QLabel* Label3 = nullptr;  // "Possible replacements"
  QLineEdit* Word = nullptr;
  QLineEdit* ReplaceAs = nullptr;
  QListWidget* WordList = nullptr;
  QPushButton* Replace = nullptr;
  QPushButton* Cancelbutton = nullptr;
  QPushButton* GetNextWordButton = nullptr;
  QPushButton* Addbutton = nullptr;
  TAcropSpell AcropSpell1;

  int UserDictionaryNumber() const { return userNumber_; }

  void ReplaceClick();
  void GetNextWordButtonClick();
  void AddbuttonClick();
  void CancelbuttonClick();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormActivate();
  void FormClose();
  void CheckNextWord();

  TRichEdit& editor_;
  int userNumber_ = -1;
  bool activated_ = false;
  bool closed_ = false;
};

}  // namespace orv
