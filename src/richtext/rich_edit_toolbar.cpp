/*
 * Builds the formatting toolbar: font name and size boxes, bold, italic and underline toggles, an
 * exclusive alignment group, and clipboard and spell-check buttons. Each of them forwards to the
 * attached editor_ and does nothing while none is attached. SetEditor connects the editor's
 * AttributesChanged to ShowAttributes, which copies the caret's attributes into the widgets. While
 * it does so, showing_ is set, so the box signals it causes are not applied back to the editor.
 */
#include "richtext/rich_edit_toolbar.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QWidget>
#include <cmath>

#include "richtext/rich_edit.h"

namespace orv {

namespace {

// Adds a checkable action whose checked state triggered passes on as `on`.
QAction* AddCheckable(QToolBar* bar, const QString& text, const QString& hint) {
  QAction* action = bar->addAction(text);
  action->setCheckable(true);
  action->setToolTip(hint);
  return action;
}

}  // namespace

QList<int> TRichEditToolBar::FontSizes() {
  // Preset choices only; the size box is editable, so other sizes can be typed.
  return {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
}

TRichEditToolBar::TRichEditToolBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("RichEditToolBar");
  FontNameList = new QFontComboBox(this);
  FontNameList->setToolTip(tr("Font"));
  addWidget(FontNameList);
  FontSizeList = new QComboBox(this);
  FontSizeList->setEditable(true);
  FontSizeList->setToolTip(tr("Font size"));
  for (int size : FontSizes()) FontSizeList->addItem(QString::number(size));
  addWidget(FontSizeList);
  addSeparator();

  // Not checkable: it turns bold, italic and underline off at once.
  NormalAction = addAction(tr("N"));
  NormalAction->setToolTip(tr("Normal"));
  BoldAction = AddCheckable(this, tr("B"), tr("Bold"));
  ItalicAction = AddCheckable(this, tr("I"), tr("Italic"));
  UnderlineAction = AddCheckable(this, tr("U"), tr("Underline"));
  // Each style button shows its label in its own style.
  QFont bold = font();
  bold.setBold(true);
  BoldAction->setFont(bold);
  QFont italic = font();
  italic.setItalic(true);
  ItalicAction->setFont(italic);
  QFont underline = font();
  underline.setUnderline(true);
  UnderlineAction->setFont(underline);
  addSeparator();

  // A QActionGroup is exclusive by default, so exactly one alignment shows as checked.
  auto* alignments = new QActionGroup(this);
  AlignLeftAction = AddCheckable(this, tr("Left"), tr("Align left"));
  AlignRightAction = AddCheckable(this, tr("Right"), tr("Align right"));
  AlignJustifyAction = AddCheckable(this, tr("Justify"), tr("Justify"));
  AlignCenterAction = AddCheckable(this, tr("Center"), tr("Center"));
  for (QAction* a : {AlignLeftAction, AlignRightAction, AlignJustifyAction, AlignCenterAction})
    alignments->addAction(a);
  AlignLeftAction->setIcon(QIcon::fromTheme("format-justify-left"));
  AlignRightAction->setIcon(QIcon::fromTheme("format-justify-right"));
  AlignJustifyAction->setIcon(QIcon::fromTheme("format-justify-fill"));
  AlignCenterAction->setIcon(QIcon::fromTheme("format-justify-center"));
  addSeparator();

  CopyAction = addAction(QIcon::fromTheme("edit-copy"), tr("Copy"));
  CutAction = addAction(QIcon::fromTheme("edit-cut"), tr("Cut"));
  PasteAction = addAction(QIcon::fromTheme("edit-paste"), tr("Paste"));
  SpellCheckAction = addAction(QIcon::fromTheme("tools-check-spelling"), tr("Spell"));
  SpellCheckAction->setToolTip(tr("Check spelling"));
  addSeparator();

  connect(FontNameList, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    // The guard matters because setCurrentFont in ShowAttributes emits currentFontChanged, which
    // would otherwise reapply the font to the selection.
    if (editor_ && !showing_) editor_->SetFontName(f.family());
  });
  // A size applies when picked from the list or when its typing is done, not
  // at every keystroke ("1" on the way to "12").
  auto applySize = [this](const QString& text) {
    bool ok = false;
    const double size = text.toDouble(&ok);
    // Text that is not a number, or is zero or below, is ignored.
    if (editor_ && !showing_ && ok && size > 0) editor_->SetFontSize(size);
  };
  // textActivated fires when a size is picked or Enter is pressed; editingFinished also covers
  // leaving the field.
  connect(FontSizeList, &QComboBox::textActivated, this, applySize);
  connect(FontSizeList->lineEdit(), &QLineEdit::editingFinished, this,
          [this, applySize] { applySize(FontSizeList->currentText()); });
  connect(NormalAction, &QAction::triggered, this, [this] { if (editor_) editor_->SetNormalStyle(); });
  connect(BoldAction, &QAction::triggered, this, [this](bool on) { if (editor_) editor_->SetBold(on); });
  connect(ItalicAction, &QAction::triggered, this, [this](bool on) { if (editor_) editor_->SetItalic(on); });
  connect(UnderlineAction, &QAction::triggered, this,
          [this](bool on) { if (editor_) editor_->SetUnderline(on); });
  const std::pair<QAction*, TParagraphAlignment> alignActions[] = {
      {AlignLeftAction, paLeft}, {AlignRightAction, paRight},
      {AlignJustifyAction, paJustify}, {AlignCenterAction, paCenter}};
  // Each action captures its own alignment value.
  for (auto [action, alignment] : alignActions) {
    connect(action, &QAction::triggered, this,
            [this, a = alignment] { if (editor_) editor_->SetParagraphAlignment(a); });
  }
  connect(CopyAction, &QAction::triggered, this, [this] { if (editor_) editor_->copy(); });
  connect(CutAction, &QAction::triggered, this, [this] { if (editor_) editor_->cut(); });
  connect(PasteAction, &QAction::triggered, this, [this] { if (editor_) editor_->paste(); });
  connect(SpellCheckAction, &QAction::triggered, this, [this] { if (editor_) editor_->RequestSpellCheck(); });
}

void TRichEditToolBar::SetEditor(TRichEdit* editor) {
  // The old editor's connection is dropped first, so it no longer drives the toolbar. A null
  // editor leaves the widgets as they were.
  disconnect(attributes_);
  editor_ = editor;
  if (editor_) {
    attributes_ = connect(editor_, &TRichEdit::AttributesChanged, this, [this] { ShowAttributes(); });
    ShowAttributes();
  }
}

QAction* TRichEditToolBar::AddButton(QWidget* button) { return addWidget(button); }

QAction* TRichEditToolBar::AddSpacer(int width) {
  auto* gap = new QWidget(this);
  gap->setFixedWidth(width);
  return addWidget(gap);
}

void TRichEditToolBar::ShowAttributes() {
  if (!editor_) return;
  showing_ = true;
  const TCharAttributes chars = editor_->CharAttributes();
  FontNameList->setCurrentFont(QFont(chars.FontName));
  const double rounded = std::round(chars.Size);
  // Whole sizes show without decimals: 12.0 gives "12", 10.5 gives "10.5".
  FontSizeList->setCurrentText(rounded == chars.Size ? QString::number(static_cast<int>(rounded))
                                                     : QString::number(chars.Size));
  // setChecked does not emit triggered, so these calls do not write back to the editor.
  BoldAction->setChecked(chars.Bold);
  ItalicAction->setChecked(chars.Italic);
  UnderlineAction->setChecked(chars.Underline);
  switch (editor_->ParagraphAlignment()) {
    case paLeft: AlignLeftAction->setChecked(true); break;
    case paRight: AlignRightAction->setChecked(true); break;
    case paJustify: AlignJustifyAction->setChecked(true); break;
    case paCenter: AlignCenterAction->setChecked(true); break;
  }
  showing_ = false;
}

}  // namespace orv
