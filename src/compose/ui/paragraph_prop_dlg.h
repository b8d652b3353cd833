// File: compose/ui/paragraph_prop_dlg.h
//
// TParagraphPropDlg, "Paragraph Properties": the indents (left, right, first
// line) in inches or centimetres and the spacings (before, after, line
// height) in points of the paragraph at the caret of an editor. Every length
// is held in twips while the dialog is open; an edit's text is read on every
// change, and text that is no number keeps the last good value and shows the
// conversion error below the edits. OK writes the spacing and then the
// indents to the editor.
#pragma once

#include <QDialog>

#include "compose/paragraph_units.h"
#include "richtext/rich_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace orv {

class TParagraphPropDlg : public QDialog {
  Q_OBJECT
 public:
  TParagraphPropDlg(TRichEdit& editor, QWidget* parent = nullptr);

  QLineEdit* LeftIndent = nullptr;
  QLineEdit* RightIndent = nullptr;
  QLineEdit* FirstIndent = nullptr;
  QLineEdit* SpaceBeforePts = nullptr;
  QLineEdit* SpaceAfterPts = nullptr;
  QLineEdit* LineHeightPts = nullptr;
  QComboBox* ComboBox1 = nullptr;          // "Inch", "Cm"
  QComboBox* FirstIndentCombo = nullptr;   // "Same as Left Indent", "Indented by"
  QLabel* ErrorLabel = nullptr;            // the last conversion error, or empty

  // The held values, in twips.
  const TParagraphAttributes& Values() const { return values_; }
  TIndentUnit Unit() const;

  void OKButtonClick();

 private:
  void ShowValues();
  void UnitChanged();
  void FirstIndentComboChanged();
  void Edited(QLineEdit* edit);

  TRichEdit& editor_;
  TParagraphAttributes values_;
};

}  // namespace orv
