// File: richtext/rich_edit_toolbar.h
//
// The editor's toolbar: font name and size lists (sizes from 8), the style
// buttons normal, bold, italic, underline, the four alignments, copy, cut,
// paste and spell check. Owners append their own buttons at the right end
// with AddButton / AddSpacer (or QToolBar's own add functions).
#pragma once

#include <QToolBar>

class QComboBox;
class QFontComboBox;
class QAbstractButton;

namespace orv {

class TRichEdit;

class TRichEditToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit TRichEditToolBar(QWidget* parent = nullptr);

  TRichEdit* Editor() const { return editor_; }
  void SetEditor(TRichEdit* editor);

  // Appends a button (or any widget) at the right end; the toolbar shows it.
  QAction* AddButton(QWidget* button);
  // Appends an empty gap `width` pixels wide.
  QAction* AddSpacer(int width);

  QFontComboBox* FontNameList = nullptr;
  QComboBox* FontSizeList = nullptr;
  QAction* NormalAction = nullptr;
  QAction* BoldAction = nullptr;
  QAction* ItalicAction = nullptr;
  QAction* UnderlineAction = nullptr;
  QAction* AlignLeftAction = nullptr;
  QAction* AlignRightAction = nullptr;
  QAction* AlignJustifyAction = nullptr;
  QAction* AlignCenterAction = nullptr;
  QAction* CopyAction = nullptr;
  QAction* CutAction = nullptr;
  QAction* PasteAction = nullptr;
  QAction* SpellCheckAction = nullptr;

  static QList<int> FontSizes();  // 8 and up

 private:
  void ShowAttributes();

  TRichEdit* editor_ = nullptr;
  QMetaObject::Connection attributes_;
  bool showing_ = false;
};

}  // namespace orv
