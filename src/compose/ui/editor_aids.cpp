/*
 * Gives the fax editor and the cover template editor the same setup around a TRichEdit: base
 * editor settings, a US Letter page, four extra toolbar buttons and a zoom menu. AddEditorButtons
 * creates the buttons and connects them to the click handlers here, each acting on the editor
 * passed in. MakeZoomMenu takes callbacks, so each dialog keeps its own zoom state.
 */
#include "compose/ui/editor_aids.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include "ui_base/modal.h"
#include "compose/ui/paragraph_prop_dlg.h"
#include "richtext/rich_edit.h"
#include "richtext/rich_edit_toolbar.h"
#include "spelling/ui/spell_check_dialog.h"
#include "ui_base/window_helpers.h"

namespace orv {

void PrepareEditor(TRichEdit& editor, TRichEditToolBar& toolbar) {
  toolbar.SetEditor(&editor);
  // The spell-check dialog is parented to the window that holds the editor that asked for it.
  editor.OnStartSpellCheck = [](TRichEdit* sender) { SpellCheckClick(*sender, sender->window()); };
  editor.setTabChangesFocus(false);
  editor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont base("Arial");
  base.setPixelSize(11);
  editor.document()->setDefaultFont(base);
  editor.SetZoom(100);
}

void SetLetterLayout(TRichEdit& editor) {
  TPageLayout layout;
  // At 1440 twips per inch, 12240 by 15840 twips is 8.5 by 11 inches, and 720 twips is half an
  // inch.
  layout.PaperWidth = 12240;
  layout.PaperHeight = 15840;
  layout.MarginLeft = layout.MarginRight = layout.MarginTop = layout.MarginBottom = 720;
  editor.SetPageLayout(layout);
  editor.Repaint();
}

void PageBreakClick(TRichEdit& editor) {
  if (!AskYesNoDefaultNo("Add a page break here?", "Page Break")) return;
  TParagraphAttributes attributes = editor.ParagraphAttributes();
  attributes.NewPage = true;
  editor.SetParagraphAttributes(attributes);
  // The editor is reformatted so that the new page start shows at once.
  editor.Reformat();
}

void WordWrapClick(TRichEdit& editor, QToolButton& button) {
  editor.SetWordWrap(!editor.WordWrap());
  button.setToolTip(editor.WordWrap() ? kWordWrapOffHint : kWordWrapOnHint);
  editor.Repaint();
  // The button has already toggled itself on click; setting its state from the editor keeps it in
  // step with the actual mode. The hint names the next action: with wrap on, it offers to turn
  // wrap off.
  button.setChecked(editor.WordWrap());
}

void SpellCheckClick(TRichEdit& editor, QWidget* parent) {
  TSpellCheckDialog dialog(editor, parent);
  CenterWindow(&dialog);
  ShowModal(dialog);
}

void ParagraphSetupClick(TRichEdit& editor, QWidget* parent) {
  TParagraphPropDlg dialog(editor, parent);
  CenterWindow(&dialog);
  ShowModal(dialog);
}

namespace {
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}
}  // namespace

TEditorButtons AddEditorButtons(TRichEditToolBar& toolbar, TRichEdit& editor, QWidget* owner,
                                const char* pageBreakName, const char* paragraphName, const char* wordWrapName,
                                const char* defFontName) {
  TEditorButtons b;
  b.PageBreak = ToolButton(&toolbar, pageBreakName, "Break", "Insert Page Break");
  b.Paragraph = ToolButton(&toolbar, paragraphName, "Para", "Paragraph properties");
  b.WordWrap = ToolButton(&toolbar, wordWrapName, "Wrap", kWordWrapOnHint);
  b.WordWrap->setCheckable(true);
  b.DefFont = ToolButton(&toolbar, defFontName, "Font", "Set the default font for the editor");
  // The default-font button is the only one without a spacer after it.
  for (QToolButton* button : {b.PageBreak, b.Paragraph, b.WordWrap}) {
    toolbar.AddButton(button);
    toolbar.AddSpacer(kToolbarSpacerWidth);
  }
  toolbar.AddButton(b.DefFont);
  TRichEdit* e = &editor;
  QToolButton* wrap = b.WordWrap;
  // The lambdas hold raw pointers to the editor and the wrap button. Using owner as the context
  // ties each connection to the owner's lifetime.
  QObject::connect(b.PageBreak, &QToolButton::clicked, owner, [e] { PageBreakClick(*e); });
  QObject::connect(b.Paragraph, &QToolButton::clicked, owner, [e, owner] { ParagraphSetupClick(*e, owner); });
  // clicked() after the button toggled itself: the handler sets the state.
  QObject::connect(b.WordWrap, &QToolButton::clicked, owner, [e, wrap] { WordWrapClick(*e, *wrap); });
  QObject::connect(b.DefFont, &QToolButton::clicked, owner, [] { ChooseDefaultFont(); });
  return b;
}

QMenu* MakeZoomMenu(QWidget* owner, std::function<void(int)> setZoom, std::function<int()> checkedZoom) {
  auto* menu = new QMenu(owner);
  menu->setObjectName("ZoomMenu");
  for (const int tag : {70, 80, 100}) {
    QAction* item = menu->addAction(ZoomCaption(tag));
    item->setCheckable(true);
    item->setProperty("tag", tag);
    QObject::connect(item, &QAction::triggered, owner, [setZoom, tag] { setZoom(tag); });
  }
  QObject::connect(menu, &QMenu::aboutToShow, owner, [menu, checkedZoom] {
    const int zoom = checkedZoom();
    // Only the item whose tag equals the current zoom is checked; a zoom such as 90 leaves none
    // checked.
    for (QAction* item : menu->actions()) item->setChecked(item->property("tag").toInt() == zoom);
  });
  return menu;
}

QString ZoomCaption(int zoom) { return QString::number(zoom) + "%"; }

}  // namespace orv
