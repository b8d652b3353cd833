/*
 * Runs a modal spell check over a TRichEdit. The constructor builds the widgets and opens the
 * dictionaries, and the first show queues FormActivate, which starts the editor's walk through its
 * words. CheckNextWord is the step every button shares: it asks the editor for words until the
 * dictionary lacks one, then lists suggestions and marks that word, or ends the check when the
 * text runs out. FormClose is reached from done or from the destructor, and its work runs only
 * once.
 */
#include "spelling/ui/spell_check_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "core/program_folder.h"
#include "richtext/code_page.h"
#include "richtext/rich_edit.h"
#include "ui_base/window_helpers.h"

namespace orv {

std::string SpellText(const QString& text) {
  std::string out;
  // One byte is written for each UTF-16 unit, so the result is as long as the QString.
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    if (c == QChar(0x2019) || c == QChar(0x2018)) {
      out += '\'';
      continue;
    }
    const int byte = Cp1252Byte(c);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

QString SpellDisplay(const std::string& text) {
  return DecodeCodePage(QByteArray(text.data(), static_cast<qsizetype>(text.size())), kAnsiCodePage);
}

TSpellCheckDialog::TSpellCheckDialog(TRichEdit& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
  setObjectName("SpellCheckDialog");
  setWindowTitle("Spell Check");

  Label1 = new QLabel("Possible spelling error", this);
  Label2 = new QLabel("Replace with", this);
  Label3 = new QLabel("Possible replacements", this);
  Word = new QLineEdit(this);
  Word->setObjectName("Word");
  Word->setToolTip("The spell checker does not have this word in its dictionary");
  Word->setReadOnly(true);
  ReplaceAs = new QLineEdit(this);
  ReplaceAs->setObjectName("ReplaceAs");
  ReplaceAs->setToolTip("The spelling error will be replaced with this word if you click Replace");
  WordList = new QListWidget(this);
  WordList->setObjectName("WordList");
  WordList->setToolTip("Click one of these suggested replacements to move it into the Replace With box");
  Label1->setBuddy(Word);
  Label2->setBuddy(ReplaceAs);
  Label3->setBuddy(WordList);

  auto button = [this](const char* name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setToolTip(hint);
    // With autoDefault off, giving a button focus does not make it the default, so Enter keeps
    // triggering Replace.
    b->setAutoDefault(false);
    return b;
  };
  Replace = button("Replace", "Replace ", "Replace the word");
  Replace->setDefault(true);
  Cancelbutton = button("Cancelbutton", "Cancel", "Cancel the spell check");
  GetNextWordButton = button("GetNextWordButton", "&Skip Word", "Skip the word");
  Addbutton = button("Addbutton", "&Add Word", "Add the word to the user dictionary");

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(Word, 1, 0);
  fields->addWidget(Label2, 2, 0);
  fields->addWidget(ReplaceAs, 3, 0);
  fields->addWidget(Label3, 4, 0);
  fields->addWidget(WordList, 5, 0);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Replace);
  buttons->addWidget(GetNextWordButton);
  buttons->addWidget(Addbutton);
  buttons->addStretch(1);
  buttons->addWidget(Cancelbutton);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
  resize(380, 300);

  connect(Replace, &QPushButton::clicked, this, &TSpellCheckDialog::ReplaceClick);
  connect(GetNextWordButton, &QPushButton::clicked, this, &TSpellCheckDialog::GetNextWordButtonClick);
  connect(Addbutton, &QPushButton::clicked, this, &TSpellCheckDialog::AddbuttonClick);
  connect(Cancelbutton, &QPushButton::clicked, this, &TSpellCheckDialog::CancelbuttonClick);
  // A single click and a double click both only copy the suggestion into ReplaceAs; neither one
  // replaces the word.
  const auto pick = [this](QListWidgetItem* item) {
    if (item) ReplaceAs->setText(item->text());
  };
  connect(WordList, &QListWidget::itemClicked, this, pick);
  connect(WordList, &QListWidget::itemDoubleClicked, this, pick);

  // FormCreate comes last because it enables or disables Addbutton, which must already exist.
  FormCreate();
}

// If done has already run, closed_ makes this call do nothing.
TSpellCheckDialog::~TSpellCheckDialog() { FormClose(); }

// Opens the main dictionary and the user dictionary, creating the latter
// on the first spell check; "Add Word" needs the user dictionary.
void TSpellCheckDialog::FormCreate() {
  std::string main = FindDataFile("orv.dct");
  // When FindDataFile returns an empty path, the file in the program folder is opened instead.
  if (main.empty()) main = ProgramFolder() + "orv.dct";
  AcropSpell1.SetDictionaryName(main);
  AcropSpell1.OpenDictionary(main);
  const std::string user = ProgramFolder() + "orvu.dct";
  AcropSpell1.SetDictionaryUser(user);
  std::error_code ec;
  // The error_code overload of exists does not throw. On an error it yields false, so a new user
  // dictionary is created.
  userNumber_ = std::filesystem::exists(user, ec) ? AcropSpell1.OpenUserDictionary(user)
                                                 : AcropSpell1.CreateUserDictionary(user, {});
  // If opening or creating the user dictionary returns -1, Add Word is disabled, because
  // AddbuttonClick passes userNumber_ on to AddWord.
  Addbutton->setEnabled(userNumber_ != -1);
}

void TSpellCheckDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing the dialog again, for example after hide, does not restart the check.
  if (activated_) return;
  activated_ = true;
  // After the show has finished, as the first activation would.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TSpellCheckDialog::FormActivate() {
  // The timer can fire after done has already closed the dictionaries; in that case the check is
  // not started.
  if (closed_) return;
  editor_.SpellCheckStart();
  CheckNextWord();
}

void TSpellCheckDialog::CheckNextWord() {
  QString word;
  bool unknown = false;
  WordList->clear();
  // The editor yields words until it returns false. Known words are skipped without stopping the
  // walk.
  while (editor_.SpellCheckNextWord(word)) {
    if (AcropSpell1.IsWordKnown(SpellText(word))) continue;
    unknown = true;
    for (const std::string& s : AcropSpell1.Suggest(SpellText(word))) WordList->addItem(SpellDisplay(s));
    editor_.SpellCheckMarkWord();
    break;
  }
  // Word is cleared when no unknown word remains, whatever the last call left in word.
  Word->setText(unknown ? word : QString());
  // ReplaceAs gets the first suggestion. With no suggestions it gets the word itself, which is
  // empty once the check is finished.
  ReplaceAs->setText(WordList->count() == 0 ? Word->text() : WordList->item(0)->text());
  if (unknown) return;
  // The dialog is hidden first, so it does not stay on screen behind the completion message.
  hide();
  ShowInformation("Spell check complete");
  // Closed once the handler that got here has finished.
  QMetaObject::invokeMethod(
      this, [this] { done(kSpellCheckCancel); }, Qt::QueuedConnection);
}

void TSpellCheckDialog::ReplaceClick() {
  editor_.SpellCheckReplaceWord(ReplaceAs->text());
  CheckNextWord();
  // Repaint runs after CheckNextWord, so the screen shows both the replacement and the next marked
  // word.
  editor_.Repaint();
}

void TSpellCheckDialog::GetNextWordButtonClick() { CheckNextWord(); }

void TSpellCheckDialog::AddbuttonClick() {
  // After the last word Word is empty, so nothing is added and the button only moves the check on.
  if (!Word->text().isEmpty()) AcropSpell1.AddWord(SpellText(Word->text()), userNumber_);
  CheckNextWord();
}

void TSpellCheckDialog::CancelbuttonClick() { done(kSpellCheckCancel); }

// Every close goes through here, whether from Cancel, the end of the check or QDialog's reject, so
// the editor is cleared before the dialog finishes.
void TSpellCheckDialog::done(int result) {
  FormClose();
  QDialog::done(result);
}

// Removes the editor's mark and check position and closes the dictionaries.
void TSpellCheckDialog::FormClose() {
  // Both done and the destructor call FormClose, so closed_ keeps the editor and the dictionaries
  // from being cleared twice.
  if (closed_) return;
  closed_ = true;
  editor_.SpellCheckClear();
  AcropSpell1.CloseDictionaries();
}

}  // namespace orv
