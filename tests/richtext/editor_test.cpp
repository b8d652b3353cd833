// The editor control: fields, merging, spell-check walk, attributes at the
// caret, zoom and word wrap, emptiness, the toolbar and ApplyDefaultFont.
#include <gtest/gtest.h>

#include <QFontComboBox>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include "core/settings.h"
#include "ui_base/default_font.h"
#include "richtext/rich_edit.h"
#include "richtext/rich_edit_toolbar.h"
#include "richtext_test_support.h"

namespace orv {
namespace {

class EditorTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; the editor and toolbar widgets need the application
  // object to exist.
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

TEST_F(EditorTest, FieldsAreInsertedAtTheCaretWithTagsOneToFive) {
  TRichEdit e;
  e.insertPlainText("Dear , bye");
  QTextCursor c = e.textCursor();
  c.setPosition(5);
  e.setTextCursor(c);
  // Tags outside 1 to 5 are refused, and the text is left as it was.
  EXPECT_FALSE(e.InsertField(0, "[NONE]"));
  EXPECT_FALSE(e.InsertField(6, "[NONE]"));
  EXPECT_FALSE(e.InsertField(-1, "[NONE]"));
  EXPECT_EQ(e.PlainText(), "Dear , bye");
  // The caret is at 5, just after "Dear ". PlainText leaves out the marker, while document
  // positions count it as one character.
  ASSERT_TRUE(e.InsertField(1, "[RECIPIENT]"));
  EXPECT_EQ(e.PlainText(), "Dear [RECIPIENT], bye");
  e.insertPlainText("!");  // typing after a field is not part of it
  ASSERT_EQ(e.Fields().size(), 1u);
  EXPECT_EQ(e.Fields()[0].Tag, 1);
  EXPECT_EQ(e.Fields()[0].Content, "[RECIPIENT]");
  EXPECT_EQ(e.Fields()[0].Position, 5);
  // Content shows red; the text after it does not.
  QTextCursor at(e.document());
  // charFormat gives the format of the character before the position: 8 lies inside the bracketed
  // content, which runs from 6 to 16 after the marker at 5; the character before 18 is the "!"
  // typed at 17.
  at.setPosition(8);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(Qt::red));
  at.setPosition(18);
  EXPECT_NE(at.charFormat().foreground().color(), QColor(Qt::red));
}

TEST_F(EditorTest, TypingInsideAFieldExtendsItsContent) {
  TRichEdit e;
  ASSERT_TRUE(e.InsertField(3, "[SUBJECT]"));
  QTextCursor c = e.textCursor();
  // Position 1 is right after the marker at 0, so "x" becomes the first character of the content.
  c.setPosition(1);  // just after the marker
  e.setTextCursor(c);
  e.insertPlainText("x");
  // The marker takes 0, "x" takes 1 and "[SU" takes 2 to 4, so "y" goes in before "BJECT]".
  c.setPosition(5);
  e.setTextCursor(c);
  e.insertPlainText("y");
  ASSERT_EQ(e.Fields().size(), 1u);
  EXPECT_EQ(e.Fields()[0].Content, "x[SUyBJECT]");
}

TEST_F(EditorTest, MergeAsksTheOwnerForEveryTag) {
  TRichEdit e;
  const char* contents[] = {"[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"};
  for (int tag = 1; tag <= 5; ++tag) {
    e.insertPlainText(QString("%1:").arg(tag));
    ASSERT_TRUE(e.InsertField(tag, contents[tag - 1]));
    e.textCursor().insertBlock();
  }
  // A sixth field reuses tag 1, so that tag is asked for twice.
  ASSERT_TRUE(e.InsertField(1, "again"));
  std::vector<int> asked;
  // The callback runs once per field; the order of the calls is not checked, hence the sort.
  e.OnGetTextToInsert = [&](TRichEdit* sender, int tag, QString& value) {
    EXPECT_EQ(sender, &e);
    asked.push_back(tag);
    if (tag == 1) value = "Alice Example";
    if (tag == 2) value = "+1 555 0100";
    if (tag == 4) value = "12/12/26";
    // 3 and 5 stay empty: the bracketed text goes away
  };
  e.MergeFields();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<int>{1, 1, 2, 3, 4, 5}));
  EXPECT_EQ(e.PlainText(), "1:Alice Example\n2:+1 555 0100\n3:\n4:12/12/26\n5:\nAlice Example");
  // The markers stay, so a second merge replaces the values again.
  ASSERT_EQ(e.Fields().size(), 6u);
  // Every field now gets a new value, including those that were emptied by the first merge.
  e.OnGetTextToInsert = [](TRichEdit*, int tag, QString& value) { value = QString("<%1>").arg(tag); };
  e.MergeFields();
  EXPECT_EQ(e.PlainText(), "1:<1>\n2:<2>\n3:<3>\n4:<4>\n5:<5>\n<1>");
}

TEST_F(EditorTest, HiddenMarkersTakeNoSpace) {
  TRichEdit e;
  // Given a real size so the layout gives the caret rectangles a meaningful width.
  e.resize(600, 400);
  e.insertPlainText("a");
  ASSERT_TRUE(e.InsertField(2, "[FAX#]"));
  // With "a" at 0 and the marker at 1, the gap between the caret rectangles at 1 and 2 is the
  // marker's drawn width.
  auto markerWidth = [&] {
    QTextCursor before(e.document());
    before.setPosition(1);
    QTextCursor after(e.document());
    after.setPosition(2);
    return e.cursorRect(after).x() - e.cursorRect(before).x();
  };
  EXPECT_GT(markerWidth(), 0);
  e.SetHideFieldMarkers(true);
  EXPECT_EQ(markerWidth(), 0);
  EXPECT_TRUE(e.HideFieldMarkers());
  e.SetHideFieldMarkers(false);
  EXPECT_GT(markerWidth(), 0);
  e.SetHideFieldMarkers(true);
  // Clear also turns hiding off.
  e.Clear();  // a new text shows its markers again
  EXPECT_FALSE(e.HideFieldMarkers());
}

TEST_F(EditorTest, SpellCheckWalksWordsMarksAndReplaces) {
  TRichEdit e;
  // The walk has to skip "2nd", keep the apostrophe in "it's", treat the accented "café" as one
  // word and go on across the paragraph break.
  e.insertPlainText("Helo wrld, it's the 2nd tst.");
  e.textCursor().insertBlock();
  e.insertPlainText("caf\u00e9 end");
  e.SpellCheckStart();
  QString word;
  ASSERT_TRUE(e.SpellCheckNextWord(word));
  EXPECT_EQ(word, "Helo");
  e.SpellCheckMarkWord();
  EXPECT_EQ(e.textCursor().selectedText(), "Helo");
  // Replacing the marked word lets the walk go on from after the new text.
  e.SpellCheckReplaceWord("Hello");
  ASSERT_TRUE(e.SpellCheckNextWord(word));
  EXPECT_EQ(word, "wrld");
  e.SpellCheckMarkWord();
  EXPECT_EQ(e.textCursor().selectedText(), "wrld");
  e.SpellCheckReplaceWord("world");
  std::vector<QString> rest;
  while (e.SpellCheckNextWord(word)) rest.push_back(word);
  EXPECT_EQ(rest, (std::vector<QString>{"it's", "the", "tst", QString::fromUtf8("caf\u00e9"), "end"}));
  EXPECT_EQ(e.PlainText(), QString::fromUtf8("Hello world, it's the 2nd tst.\ncaf\u00e9 end"));
  // After the last word the call returns false and empties the word.
  EXPECT_FALSE(e.SpellCheckNextWord(word));
  EXPECT_TRUE(word.isEmpty());
  e.SpellCheckClear();
  EXPECT_FALSE(e.textCursor().hasSelection());
  // After SpellCheckClear the walk starts over from the beginning and finds the already replaced
  // "Hello".
  ASSERT_TRUE(e.SpellCheckNextWord(word));  // no check position: from the start again
  EXPECT_EQ(word, "Hello");
}

TEST_F(EditorTest, SpellCheckRequestComesFromTheToolbar) {
  TRichEdit e;
  TRichEditToolBar bar;
  bar.SetEditor(&e);
  TRichEdit* requested = nullptr;
  e.OnStartSpellCheck = [&](TRichEdit* sender) { requested = sender; };
  // The toolbar action only asks the owner, through OnStartSpellCheck, with the editor as sender.
  bar.SpellCheckAction->trigger();
  EXPECT_EQ(requested, &e);
}

TEST_F(EditorTest, ParagraphAttributesAtTheCaret) {
  TRichEdit e;
  e.insertPlainText("one");
  e.textCursor().insertBlock();
  e.insertPlainText("two");
  const TParagraphAttributes set{true, 1080, 720, 360, 120, 240, -300};
  e.SetParagraphAttributes(set);
  EXPECT_EQ(e.ParagraphAttributes(), set);
  e.moveCursor(QTextCursor::Start);
  // The first paragraph was never set, so it reads back as the default attributes.
  EXPECT_EQ(e.ParagraphAttributes(), TParagraphAttributes{});
  // The first-line indent is absolute: equal to the left indent means none.
  e.SetParagraphAttributes({false, 720, 720, 0, 0, 0, 0});
  EXPECT_EQ(e.document()->begin().blockFormat().textIndent(), 0.0);
  // RTF stores the first-line indent relative to the left one: first 720 with left 720 writes
  // \fi0, and first 360 with left 720 writes \fi-360.
  EXPECT_NE(e.SaveRtf().indexOf("\\fi0\\li720"), -1);
  e.SetParagraphAttributes({false, 360, 720, 0, 0, 0, 0});
  EXPECT_NE(e.SaveRtf().indexOf("\\fi-360\\li720"), -1);

  for (TParagraphAlignment a : {paRight, paJustify, paCenter, paLeft}) {
    e.SetParagraphAlignment(a);
    EXPECT_EQ(e.ParagraphAlignment(), a);
  }
}

TEST_F(EditorTest, CharacterAttributesOfTheSelectionAndTyping) {
  TRichEdit e;
  e.insertPlainText("abc def");
  QTextCursor c = e.textCursor();
  // Selects "def", which spans positions 4 to 7.
  c.setPosition(4);
  c.setPosition(7, QTextCursor::KeepAnchor);
  e.setTextCursor(c);
  const TCharAttributes bold{"DejaVu Serif", 14, true, false, true, QColor(0, 128, 0)};
  e.SetCharAttributes(bold);
  EXPECT_EQ(e.CharAttributes(), bold);
  c.setPosition(2);
  e.setTextCursor(c);
  EXPECT_FALSE(e.CharAttributes().Bold);
  // At the end the caret takes the attributes of the last selected character, "f".
  e.moveCursor(QTextCursor::End);
  EXPECT_EQ(e.CharAttributes(), bold);
  // Clears bold, italic and underline for the text typed next, but keeps the font name and size.
  e.SetNormalStyle();
  e.insertPlainText("x");
  const TCharAttributes typed = e.CharAttributes();
  EXPECT_FALSE(typed.Bold || typed.Italic || typed.Underline);
  EXPECT_EQ(typed.FontName, "DejaVu Serif");
  EXPECT_EQ(typed.Size, 14);
  // An invalid QColor means automatic colour, and text typed after it keeps no colour.
  e.SetCharAttributes({"DejaVu Serif", 14, false, false, false, QColor()});  // automatic colour
  e.insertPlainText("y");
  EXPECT_FALSE(e.CharAttributes().Color.isValid());
}

TEST_F(EditorTest, ApplyDefaultFontUsesTheSettings) {
  // Settings is global, so it is copied here and put back at the end.
  const TSettings saved = Settings;
  Settings.DefaultFontName = "DejaVu Sans Mono";
  Settings.DefaultFontSize = 13;
  Settings.DefaultFontBold = true;
  Settings.DefaultFontItalic = false;
  Settings.DefaultFontUnderline = true;
  TRichEdit e;
  ApplyDefaultFont(e);
  e.insertPlainText("typed");
  const TCharAttributes a = e.CharAttributes();
  EXPECT_EQ(a.FontName, "DejaVu Sans Mono");
  EXPECT_EQ(a.Size, 13);
  EXPECT_TRUE(a.Bold);
  EXPECT_FALSE(a.Italic);
  EXPECT_TRUE(a.Underline);
  // RTF counts sizes in half-points: 13 points is written as \fs26.
  EXPECT_NE(e.SaveRtf().indexOf("\\fs26\\b\\ul typed"), -1) << e.SaveRtf().toStdString();
  Settings = saved;
}

TEST_F(EditorTest, ZoomScalesTheLayoutAgainstTheScreen) {
  TRichEdit e;
  // The sizes are in twips: 12240 by 15840 is 8.5 by 11 inches, and 720 is a half-inch margin.
  e.SetPageLayout({12240, 15840, 720, 720, 720, 720});
  e.insertPlainText("text");
  // A 1440-twip left indent is one inch, so at 100% its pixel margin equals the screen dpi.
  e.SetParagraphAttributes({false, 1440, 1440, 0, 0, 0, 0});
  const int screen = ScreenDpi();
  EXPECT_EQ(e.RenderDpi(), screen);
  EXPECT_EQ(e.lineWrapMode(), QTextEdit::FixedPixelWidth);  // word wrap off: the page's width
  const int width100 = e.lineWrapColumnOrWidth();
  EXPECT_NEAR(e.document()->begin().blockFormat().leftMargin(), screen, 0.01);

  e.SetZoom(200);
  EXPECT_EQ(e.Zoom(), 200);
  EXPECT_EQ(e.RenderDpi(), 2 * screen);
  // Only the part of the wrap width above 8 pixels is expected to double with the zoom.
  EXPECT_NEAR(e.lineWrapColumnOrWidth() - 8, 2 * (width100 - 8), 2);
  EXPECT_NEAR(e.document()->begin().blockFormat().leftMargin(), 2 * screen, 0.01);
  EXPECT_EQ(e.ParagraphAttributes().LeftIndent, 1440);  // twips do not change

  // The zoom that makes the rendering 200 dpi: on a 96 dpi screen 200.0 / 96 * 100 truncates to
  // 208, and 96 * 2.08 gives about 199.7.
  const int fax = static_cast<int>(200.0 / screen * 100);
  e.SetZoom(fax);
  EXPECT_NEAR(e.RenderDpi(), 200, 1);

  e.SetWordWrap(true);
  EXPECT_TRUE(e.WordWrap());
  // With word wrap on, lines follow the widget's width; with it off, they wrap at the page's fixed
  // pixel width.
  EXPECT_EQ(e.lineWrapMode(), QTextEdit::WidgetWidth);
  e.SetWordWrap(false);
  EXPECT_EQ(e.lineWrapMode(), QTextEdit::FixedPixelWidth);
}

TEST_F(EditorTest, EmptinessLengthAndLines) {
  TRichEdit e;
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.TextLength(), 0);
  // A field with empty content leaves only its marker in the document.
  ASSERT_TRUE(e.InsertField(4, ""));
  EXPECT_TRUE(e.IsEmpty());  // a marker is not text
  e.Clear();
  e.insertPlainText("  ");
  e.textCursor().insertBlock();
  e.textCursor().insertText(QString("x") + QChar(QChar::LineSeparator) + "y");
  EXPECT_FALSE(e.IsEmpty());
  // The count is 6: two spaces, one for the paragraph break, then "x", the line separator and "y".
  EXPECT_EQ(e.TextLength(), 6);
  // Both paragraph breaks and line separators start a new entry.
  EXPECT_EQ(e.Lines(), (QStringList{"  ", "x", "y"}));
  e.Clear();
  EXPECT_TRUE(e.IsEmpty());
}

TEST_F(EditorTest, FilesRoundTrip) {
  TRichEdit e;
  e.insertPlainText("saved");
  const QString path = QDir::tempPath() + "/richtext-files-test.rtf";
  QString error;
  ASSERT_TRUE(e.SaveToFile(path, &error)) << error.toStdString();
  TRichEdit f;
  ASSERT_TRUE(f.LoadFromFile(path, &error)) << error.toStdString();
  EXPECT_EQ(f.PlainText(), "saved");
  QFile::remove(path);
  // Once the file is gone, loading fails and fills in the error text.
  EXPECT_FALSE(f.LoadFromFile(path, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(EditorTest, ToolbarFollowsTheCaretAndDrivesTheEditor) {
  TRichEdit e;
  TRichEditToolBar bar;
  bar.SetEditor(&e);
  EXPECT_EQ(TRichEditToolBar::FontSizes().first(), 8);
  EXPECT_EQ(bar.FontSizeList->itemText(0), "8");

  // Setting the attributes in the editor updates the toolbar, which follows the caret's format.
  e.SetCharAttributes({"DejaVu Serif", 18, true, true, false, QColor()});
  EXPECT_TRUE(bar.BoldAction->isChecked());
  EXPECT_TRUE(bar.ItalicAction->isChecked());
  EXPECT_FALSE(bar.UnderlineAction->isChecked());
  EXPECT_EQ(bar.FontSizeList->currentText(), "18");
  EXPECT_EQ(bar.FontNameList->currentFont().family(), "DejaVu Serif");

  e.insertPlainText("word");
  e.selectAll();
  bar.UnderlineAction->trigger();
  EXPECT_TRUE(e.CharAttributes().Underline);
  bar.NormalAction->trigger();
  EXPECT_FALSE(e.CharAttributes().Bold);
  // Only setting the text of the size box changes nothing; a size is applied on editingFinished or
  // textActivated.
  bar.FontSizeList->setCurrentText("1");  // typing on the way to "16" changes nothing
  EXPECT_EQ(e.CharAttributes().Size, 18);
  bar.FontSizeList->setCurrentText("16");
  emit bar.FontSizeList->lineEdit()->editingFinished();
  EXPECT_EQ(e.CharAttributes().Size, 16);
  emit bar.FontSizeList->textActivated("9");
  EXPECT_EQ(e.CharAttributes().Size, 9);
  bar.AlignCenterAction->trigger();
  EXPECT_EQ(e.ParagraphAlignment(), paCenter);
  bar.AlignRightAction->trigger();
  EXPECT_EQ(e.ParagraphAlignment(), paRight);

  // Extra buttons go to the right end, in the order added.
  auto* pageBreak = new QToolButton(&bar);
  auto* wrap = new QToolButton(&bar);
  // The spacer sits between the two buttons and adds one action, so pageBreak's action ends up
  // third from the end.
  bar.AddButton(pageBreak);
  bar.AddSpacer(2);
  QAction* last = bar.AddButton(wrap);
  // AddButton returns the action that holds the widget, and that action is appended last.
  EXPECT_EQ(bar.actions().last(), last);
  EXPECT_EQ(bar.widgetForAction(last), wrap);
  EXPECT_EQ(bar.widgetForAction(bar.actions()[bar.actions().size() - 3]), pageBreak);
}

}  // namespace
}  // namespace orv
