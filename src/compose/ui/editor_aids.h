// File: compose/ui/editor_aids.h
//
// What the fax editor and the cover template editor share around a rich-text
// editor: the extra toolbar buttons (page break, paragraph properties, word
// wrap, default font) with their behaviour, the zoom button and its menu,
// the editors' base settings and the US Letter page layout of every new
// document.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace orv {

class TRichEdit;
class TRichEditToolBar;

inline constexpr const char* kWordWrapOnHint = "Toggle word wrap on";
inline constexpr const char* kWordWrapOffHint = "Toggle word wrap off";
inline constexpr int kToolbarSpacerWidth = 2;

// Tabs accepted, both scroll bars, base font Arial 11 pixels, zoom 100; the
// toolbar's spell-check button opens the spell-check dialog for the editor.
void PrepareEditor(TRichEdit& editor, TRichEditToolBar& toolbar);
// US Letter, 12240 by 15840 twips, four margins of 720 twips; repaints.
void SetLetterLayout(TRichEdit& editor);

// Asks "Add a page break here?" ("Page Break"); on Yes the paragraph at the
// caret starts a new page and the editor is reformatted.
void PageBreakClick(TRichEdit& editor);
// Flips word wrap, sets the button's hint and down state to the new mode.
void WordWrapClick(TRichEdit& editor, QToolButton& button);
// The spell-check dialog for the editor, centred, modal, then discarded.
void SpellCheckClick(TRichEdit& editor, QWidget* parent);
// The paragraph properties dialog for the editor, centred, modal.
void ParagraphSetupClick(TRichEdit& editor, QWidget* parent);

// The buttons that AddEditorButtons appended, by role.
struct TEditorButtons {
  QToolButton* PageBreak = nullptr;
  QToolButton* Paragraph = nullptr;
  QToolButton* WordWrap = nullptr;
  QToolButton* DefFont = nullptr;
};

// Appends page break, paragraph and word wrap buttons, each followed by a
// 2-pixel spacer, then the default-font button, named as given (object
// names), wired to the functions above and ChooseDefaultFont.
TEditorButtons AddEditorButtons(TRichEditToolBar& toolbar, TRichEdit& editor, QWidget* owner,
                                const char* pageBreakName, const char* paragraphName, const char* wordWrapName,
                                const char* defFontName);

// The zoom menu: "70%", "80%", "100%" with tags 70, 80, 100 (the action's
// "tag" property); `setZoom` gets the tag of the chosen item, `checkedZoom`
// answers the zoom to check when the menu opens.
QMenu* MakeZoomMenu(QWidget* owner, std::function<void(int)> setZoom, std::function<int()> checkedZoom);
QString ZoomCaption(int zoom);

}  // namespace orv
