/*
 * Keeps a twips copy of the editor's paragraph attributes in values_ while the dialog is open; the
 * edits only display and feed that copy. Typing in an edit goes to Edited, which parses the text
 * and stores it. A change of unit goes to UnitChanged, which rewrites every edit from the twips.
 * The first-line combo ties FirstIndent to LeftIndent. OKButtonClick copies the six held values
 * into the editor's current attributes.
 */
#include "compose/ui/paragraph_prop_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_base/modal.h"

namespace orv {

namespace {
// Positions of the two items added to FirstIndentCombo; the constructor, FirstIndentComboChanged
// and Edited all compare the current index against these.
constexpr int kSameAsLeft = 0;
constexpr int kIndentedBy = 1;
}  // namespace

TParagraphPropDlg::TParagraphPropDlg(TRichEdit& editor, QWidget* parent)
    : QDialog(parent), editor_(editor), values_(editor.ParagraphAttributes()) {
  setObjectName("TParagraphPropDlg");
  setWindowTitle("Paragraph Properties");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItems({"Inch", "Cm"});
  ComboBox1->setToolTip("Change unit of measurement to inches or centimeters");
  form->addRow("Units", ComboBox1);

  // Builds one labelled line edit and sends its textEdited signal to Edited. That signal fires
  // only on user typing, not on setText, so ShowValues and the first-indent mirroring never parse
  // their own output again.
  const auto edit = [this, form](const char* name, const char* label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    form->addRow(label, e);
    connect(e, &QLineEdit::textEdited, this, [this, e] { Edited(e); });
    return e;
  };
  LeftIndent = edit("LeftIndent", "Left Indent");
  RightIndent = edit("RightIndent", "Right Indent");
  FirstIndentCombo = new QComboBox(this);
  FirstIndentCombo->setObjectName("FirstIndentCombo");
  FirstIndentCombo->addItems({"Same as Left Indent", "Indented by"});
  FirstIndentCombo->setToolTip("Specify special handling for first line indent");
  form->addRow("First Line", FirstIndentCombo);
  FirstIndent = edit("FirstIndent", "First Indent");
  SpaceBeforePts = edit("SpaceBeforePts", "Space before (pts)");
  SpaceAfterPts = edit("SpaceAfterPts", "Space after (pts)");
  LineHeightPts = edit("LineHeightPts", "Line Height (pts)");

  ErrorLabel = new QLabel(this);
  ErrorLabel->setObjectName("ErrorLabel");
  ErrorLabel->setStyleSheet("QLabel { color: #b00000; }");
  layout->addWidget(ErrorLabel);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKButtonClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kModalCancel); });

  // A first indent equal to the left indent (for example both 720 twips) starts as "Same as Left
  // Indent"; any difference starts as "Indented by".
  FirstIndentCombo->setCurrentIndex(values_.FirstIndent != values_.LeftIndent ? kIndentedBy : kSameAsLeft);
  FirstIndent->setEnabled(FirstIndentCombo->currentIndex() == kIndentedBy);
  // The combo handlers are connected only after the start state is set. UnitChanged is then called
  // directly to fill the edits and tooltips for inches.
  ComboBox1->setCurrentIndex(0);
  UnitChanged();
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { UnitChanged(); });
  connect(FirstIndentCombo, &QComboBox::currentIndexChanged, this, [this] { FirstIndentComboChanged(); });
}

// Index 1 is "Cm"; every other index counts as inches.
TIndentUnit TParagraphPropDlg::Unit() const { return ComboBox1->currentIndex() == 1 ? iuCm : iuInch; }

// The texts are always regenerated from the held twips. Switching units therefore converts the
// stored values, and it replaces any unparsed text the user left in an edit.
void TParagraphPropDlg::ShowValues() {
  const TIndentUnit unit = Unit();
  LeftIndent->setText(QString::fromStdString(IndentText(values_.LeftIndent, unit)));
  RightIndent->setText(QString::fromStdString(IndentText(values_.RightIndent, unit)));
  FirstIndent->setText(QString::fromStdString(IndentText(values_.FirstIndent, unit)));
  SpaceBeforePts->setText(QString::fromStdString(PointsText(values_.SpaceBefore)));
  SpaceAfterPts->setText(QString::fromStdString(PointsText(values_.SpaceAfter)));
  LineHeightPts->setText(QString::fromStdString(PointsText(values_.LineSpacing)));
}

void TParagraphPropDlg::UnitChanged() {
  ShowValues();
  const QString word = UnitHintWord(Unit());
  LeftIndent->setToolTip("Specify left indent for the paragraph in " + word);
  RightIndent->setToolTip("Specify right indent for the paragraph in " + word);
  FirstIndent->setToolTip("Specify first line indent for the paragraph in " + word);
}

// Choosing "Same" copies both the left indent's text and its twips. Choosing "Indented by" only
// enables the edit and keeps the current first-indent value.
void TParagraphPropDlg::FirstIndentComboChanged() {
  const bool same = FirstIndentCombo->currentIndex() == kSameAsLeft;
  FirstIndent->setEnabled(!same);
  if (same) {
    FirstIndent->setText(LeftIndent->text());
    values_.FirstIndent = values_.LeftIndent;
  }
}

// The three spacing edits are parsed as points and the three indent edits in the current unit.
// Both paths yield twips or nothing.
void TParagraphPropDlg::Edited(QLineEdit* edit) {
  const std::string text = edit->text().toStdString();
  const bool points = edit == SpaceBeforePts || edit == SpaceAfterPts || edit == LineHeightPts;
  const std::optional<int> twips = points ? PointsTwips(text) : IndentTwips(text, Unit());
  if (!twips) {
    // The held value stays the last good one.
    ErrorLabel->setText(QString::fromStdString(ConversionErrorText(text)));
    return;
  }
  ErrorLabel->clear();
  if (edit == LeftIndent) {
    values_.LeftIndent = *twips;
    // With "Same" selected, the first indent follows every valid left-indent change, both on
    // screen and in values_.
    if (FirstIndentCombo->currentIndex() == kSameAsLeft) {
      FirstIndent->setText(LeftIndent->text());
      values_.FirstIndent = values_.LeftIndent;
    }
  } else if (edit == RightIndent) {
    values_.RightIndent = *twips;
  } else if (edit == FirstIndent) {
    values_.FirstIndent = *twips;
  } else if (edit == SpaceBeforePts) {
    values_.SpaceBefore = *twips;
  } else if (edit == SpaceAfterPts) {
    values_.SpaceAfter = *twips;
  } else if (edit == LineHeightPts) {
    values_.LineSpacing = *twips;
  }
}

void TParagraphPropDlg::OKButtonClick() {
  // Spacing (before, line height, after) and then the indents (first, left,
  // right), in one write of the paragraph's attributes.
  TParagraphAttributes attributes = editor_.ParagraphAttributes();
  // The attributes are re-read from the editor at OK time, so any attribute the dialog does not
  // hold keeps the editor's current value.
  attributes.SpaceBefore = values_.SpaceBefore;
  attributes.LineSpacing = values_.LineSpacing;
  attributes.SpaceAfter = values_.SpaceAfter;
  attributes.FirstIndent = values_.FirstIndent;
  attributes.LeftIndent = values_.LeftIndent;
  attributes.RightIndent = values_.RightIndent;
  editor_.SetParagraphAttributes(attributes);
  done(kModalOk);
}

}  // namespace orv
