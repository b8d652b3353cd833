// RTF reading and writing: our RTF reads back to the same document (every
// attribute, field and the page layout), word processors' RTF loads with its
// text, and damaged RTF is refused or read without harm.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "richtext/rich_edit.h"
#include "richtext/rtf_reader.h"
#include "richtext_test_support.h"

namespace orv {
namespace {

using testing::DocumentSignature;

class RtfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

// Builds TCharAttributes in field order: font, size, bold, italic, underline, colour. The default
// colour is a default-constructed QColor, which differs from the explicit black that
// BuildEverything uses.
TCharAttributes Chars(const QString& font, double size, bool b = false, bool i = false,
                      bool u = false, QColor color = {}) {
  return {font, size, b, i, u, color};
}

// Sets the attributes before inserting, so the inserted text takes them.
void Type(TRichEdit& e, const TCharAttributes& a, const QString& text) {
  e.SetCharAttributes(a);
  e.insertPlainText(text);
}

// The block is inserted first, so the paragraph attributes land on the new block and leave the one
// before it unchanged.
void NewParagraph(TRichEdit& e, const TParagraphAttributes& p) {
  e.textCursor().insertBlock();
  e.SetParagraphAttributes(p);
}

// A document that uses every attribute the editor saves.
void BuildEverything(TRichEdit& e) {
  // The six values come out as paperw, paperh, margl, margr, margt and margb, in that order.
  // WrittenRtfSpellsOutTheAttributes checks that string.
  e.SetPageLayout({11906, 16838, 1134, 1000, 900, 800});
  // The second value is an absolute first-line position, written relative to the left indent: 1080
  // - 360 gives \fi720. In the third paragraph, -200 - 400 gives \fi-600. The first value becomes
  // \pagebb and the last becomes \sl.
  e.SetParagraphAttributes({false, 1080, 360, 180, 120, 240, 300});
  e.SetParagraphAlignment(paCenter);
  Type(e, Chars("DejaVu Sans", 10), "Plain ");
  Type(e, Chars("DejaVu Sans", 10, true), "bold ");
  Type(e, Chars("DejaVu Sans", 10, false, true), "italic ");
  Type(e, Chars("DejaVu Sans", 10, false, false, true), "underline ");
  // Size 10.5 is written in half-points as \fs21, and the red comes out as \cf1.
  Type(e, Chars("DejaVu Serif", 10.5, true, true, true, QColor(200, 0, 0)), "all three in red ");
  Type(e, Chars("DejaVu Sans Mono", 24, false, false, false, QColor(Qt::black)), "black 24");
  Type(e, Chars("DejaVu Sans", 8), QString::fromUtf8("Caf\u00e9 \u20ac \u0416 \U0001F600 \\ { } ; \"'"));
  e.insertPlainText("\tafter tab");
  // A QChar::LineSeparator inside the block is written as \line, and the tab before it as \tab.
  e.textCursor().insertText(QString(QChar::LineSeparator));
  e.insertPlainText("after line break");

  NewParagraph(e, {true, 0, 0, 0, 0, 0, -400});
  e.SetParagraphAlignment(paRight);
  QTextBlockFormat tabs;
  // The stops at 1440, 2880, 4320 and 5760 twips are converted to the editor's base units at its
  // scale. They come back as plain \tx, \tqr, \tqc and \tqdec; the '.' delimiter tab is the
  // decimal tab that "1.5" lines up on.
  tabs.setTabPositions({QTextOption::Tab(TwipsToBase(1440, e.Scale()), QTextOption::LeftTab),
                        QTextOption::Tab(TwipsToBase(2880, e.Scale()), QTextOption::RightTab),
                        QTextOption::Tab(TwipsToBase(4320, e.Scale()), QTextOption::CenterTab),
                        QTextOption::Tab(TwipsToBase(5760, e.Scale()), QTextOption::DelimiterTab,
                                         QChar('.'))});
  e.textCursor().mergeBlockFormat(tabs);
  Type(e, Chars("DejaVu Sans", 12), "a\tb\tc\td 1.5");

  NewParagraph(e, {false, -200, 400, 0, 0, 60, 0});
  e.SetParagraphAlignment(paJustify);
  Type(e, Chars("DejaVu Sans", 12), "To ");
  const char* contents[] = {"[RECIPIENT]", "[FAX#]", "[SUBJECT]", "[DATE]", "[TIME]"};
  // Tags 1 to 5 each hold a bracketed placeholder and are written as MERGEFIELD ORVFIELD<tag>,
  // with the content as the field result.
  for (int tag = 1; tag <= 5; ++tag) {
    ASSERT_TRUE(e.InsertField(tag, contents[tag - 1]));
    e.insertPlainText(" ");
  }
  // A field whose content has a colour of its own, and an empty field.
  e.SetCharAttributes(Chars("DejaVu Sans", 14, true, false, false, QColor(0, 0, 255)));
  // These are the sixth and seventh fields, Fields()[5] and [6] after the round trip. One of them
  // has an empty result.
  ASSERT_TRUE(e.InsertField(3, "blue subject"));
  ASSERT_TRUE(e.InsertField(4, ""));

  NewParagraph(e, {});
  // The paragraph has no text, so the 24-point size can only survive through the block's own
  // character format.
  e.SetCharAttributes(Chars("DejaVu Serif", 24));  // an empty paragraph keeps its size
  NewParagraph(e, {});
  e.SetParagraphAlignment(paLeft);
  Type(e, Chars("DejaVu Sans", 10), "Last");
}

// For each setting of the field-marker flag, the editor saves, a fresh editor loads that output,
// and the test compares the signature, layout, flag, plain text and the seven fields; saving the
// copy must also give back the same bytes.
TEST_F(RtfTest, OurRtfReadsBackIdentically) {
  for (bool hidden : {false, true}) {
    TRichEdit original;
    BuildEverything(original);
    original.SetHideFieldMarkers(hidden);
    const QByteArray rtf = original.SaveRtf();

    TRichEdit copy;
    QString error;
    ASSERT_TRUE(copy.LoadRtf(rtf, &error)) << error.toStdString();
    EXPECT_EQ(DocumentSignature(copy), DocumentSignature(original)) << rtf.toStdString();
    EXPECT_EQ(copy.SaveRtf(), rtf);
    EXPECT_EQ(copy.PageLayout(), (TPageLayout{11906, 16838, 1134, 1000, 900, 800}));
    EXPECT_EQ(copy.HideFieldMarkers(), hidden);
    EXPECT_EQ(copy.PlainText(), original.PlainText());
    ASSERT_EQ(copy.Fields().size(), 7u);
    EXPECT_EQ(copy.Fields()[5].Content, "blue subject");
    EXPECT_EQ(copy.Fields()[6].Content, "");
  }
}

// Each fragment must appear somewhere in the RTF as one unbroken substring, so the order of
// control words inside a fragment matters.
TEST_F(RtfTest, WrittenRtfSpellsOutTheAttributes) {
  TRichEdit e;
  BuildEverything(e);
  const std::string rtf = e.SaveRtf().toStdString();
  for (const char* expected :
       {"\\paperw11906\\paperh16838\\margl1134\\margr1000\\margt900\\margb800",
        "\\pard\\qc\\fi720\\li360\\ri180\\sb120\\sa240\\sl300\\slmult0",
        "\\pard\\pagebb\\qr\\fi0\\li0\\ri0\\sb0\\sa0\\sl-400\\slmult0\\tx1440\\tqr\\tx2880\\tqc\\tx4320\\tqdec\\tx5760",
        "\\qj\\fi-600\\li400", "\\fs21\\b\\i\\ul\\cf1 all three in red",
        "{\\field\\plain", "{\\*\\fldinst MERGEFIELD ORVFIELD1}{\\fldrslt {\\plain",
        " [RECIPIENT]}}}", "Caf\\'e9 \\'80 \\u1046\\'3f \\u-10179\\'3f\\u-8704\\'3f \\\\ \\{ \\} ; \"'",
        "\\tab after tab\\line after line break", "\\fnil\\fcharset0 DejaVu Serif;}"}) {
    EXPECT_NE(rtf.find(expected), std::string::npos) << expected << "\n" << rtf;
  }
}

// \sl360\slmult1 means a multiple of single spacing: 360 / 240 = 1.5, so the block gets
// ProportionalHeight 150. \page splits text both inside a paragraph and between paragraphs, and
// each following block must start with PageBreak_AlwaysBefore. The spacing must be written back as
// \sl360\slmult1.
TEST_F(RtfTest, LineSpacingMultiplesAndPageBreaksFromOtherWriters) {
  TRichEdit e;
  ASSERT_TRUE(e.LoadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\sl360\\slmult1\\f0 one\\page two\\par "
                        "\\page\\pard three}"));
  EXPECT_EQ(e.PlainText(), "one\ntwo\nthree");
  const QTextBlock one = e.document()->begin();
  EXPECT_EQ(one.blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
  EXPECT_DOUBLE_EQ(one.blockFormat().lineHeight(), 150.0);
  EXPECT_TRUE(one.next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  EXPECT_TRUE(one.next().next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  const std::string rtf = e.SaveRtf().toStdString();
  EXPECT_NE(rtf.find("\\sl360\\slmult1"), std::string::npos) << rtf;
  TRichEdit copy;
  ASSERT_TRUE(copy.LoadRtf(e.SaveRtf()));
  EXPECT_EQ(DocumentSignature(copy), DocumentSignature(e));
}

struct TSample {
  const char* file;
  const char* text;
};

TEST_F(RtfTest, WordProcessorFilesLoadWithTheirText) {
  const TSample samples[] = {
      {"wordpad.rtf",
       "Dear Customer,\nBold and italic and underlined text.\nRed text and blue.\n"
       "Caf\u00e9 cr\u00e8me \u20ac price \u2013 5\n\u00b7\tBullet item\n\nCentered title\n\n"},
      {"libreoffice.rtf",
       "Plain first paragraph with \u201cquotes\u201d and \u0416 Cyrillic.\nBold red end.\n"
       "Cell one\tCell two\nAfter the table.\n\nLast line.\n"},
      {"word.rtf",
       "Visit our site today.\n\u041f\u0440\u0438\u0432\u0435\u0442\nEmoji \U0001F600 end\n"
       "Footnote here.\nTail\nnext\tcol\n"},
  };
  for (const TSample& sample : samples) {
    SCOPED_TRACE(sample.file);
    TRichEdit e;
    QString error;
    ASSERT_TRUE(e.LoadRtf(testing::ReadFile(testing::SamplePath(sample.file)), &error))
        << error.toStdString();
    // PlainText keeps \line breaks as QChar::LineSeparator, so they are mapped to '\n' before
    // comparing with the sample text.
    EXPECT_EQ(e.PlainText().replace(QChar::LineSeparator, '\n').toStdString(),
              QString::fromUtf8(sample.text).toStdString());
    // What we read, we write and read back unchanged.
    TRichEdit copy;
    ASSERT_TRUE(copy.LoadRtf(e.SaveRtf()));
    EXPECT_EQ(DocumentSignature(copy), DocumentSignature(e));
  }
}

TEST_F(RtfTest, WordProcessorAttributesArrive) {
  TRichEdit wordpad;
  ASSERT_TRUE(wordpad.LoadRtf(testing::ReadFile(testing::SamplePath("wordpad.rtf"))));
  const std::string sig = DocumentSignature(wordpad);
  // Each fragment must occur in the signature. The bullet paragraph is expected with a hanging
  // indent, fi=-360 under li=720.
  for (const char* expected : {"[Arial/11/b] Bold", "[Arial/11/i] italic", "[Arial/11/u] underlined",
                               "[Arial/11/#ff0000] Red text", "[Arial/11/#0000ff] blue",
                               "[Times New Roman/14] Centered title", "P align=4 fi=0",
                               "P align=1 fi=-360 li=720"}) {
    EXPECT_NE(sig.find(expected), std::string::npos) << expected << "\n" << sig;
  }
  EXPECT_EQ(wordpad.PageLayout(), TPageLayout{});  // no layout in the file: RTF's defaults

  TRichEdit office;
  ASSERT_TRUE(office.LoadRtf(testing::ReadFile(testing::SamplePath("libreoffice.rtf"))));
  // This file sets A4 paper with all four margins at 1134.
  EXPECT_EQ(office.PageLayout(), (TPageLayout{11906, 16838, 1134, 1134, 1134, 1134}));
  const std::string officeSig = DocumentSignature(office);
  EXPECT_NE(officeSig.find("[Liberation Serif/12/b] Bold"), std::string::npos) << officeSig;
  EXPECT_NE(officeSig.find("[Liberation Serif/12/#ff0000] red"), std::string::npos) << officeSig;
  EXPECT_NE(officeSig.find("pagebb"), std::string::npos) << officeSig;

  TRichEdit word;
  ASSERT_TRUE(word.LoadRtf(testing::ReadFile(testing::SamplePath("word.rtf"))));
  // Header and footnote text must not reach the body text, although the footnote reference line
  // does.
  EXPECT_FALSE(word.PlainText().contains("Header"));
  EXPECT_FALSE(word.PlainText().contains("Footnote text"));
  EXPECT_TRUE(word.Fields().empty());  // other fields show their result as plain text
  EXPECT_NE(DocumentSignature(word).find("[Arial/12/u/#0000ff] our site"), std::string::npos);
}

// Surrounding spaces and a quoted name are accepted. Only ORVFIELD1 to ORVFIELD5 give a tag; 0, 6,
// 12, other names, other instructions and an empty string all give 0.
TEST_F(RtfTest, PlaceholderInstructions) {
  const std::pair<const char*, int> cases[] = {
      {" MERGEFIELD ORVFIELD1 ", 1}, {"MERGEFIELD ORVFIELD5", 5}, {"MERGEFIELD \"ORVFIELD3\"", 3},
      {"MERGEFIELD ORVFIELD0", 0},   {"MERGEFIELD ORVFIELD6", 0}, {"MERGEFIELD ORVFIELD12", 0},
      {"MERGEFIELD Name", 0},        {"PAGE", 0},                 {"", 0},
  };
  for (const auto& [instruction, tag] : cases)
    EXPECT_EQ(FieldTagOfInstruction(instruction), tag) << instruction;
}

// ok is the expected return of LoadRtf. A null text skips the plain-text check.
struct THostileCase {
  const char* name;
  QByteArray data;
  bool ok;
  const char* text;  // nullptr: any
};

TEST_F(RtfTest, DamagedAndHostileInput) {
  // The \rtf1 group plus kMaxRtfDepth + 5 more opening braces goes past the depth limit, so
  // loading must fail with a non-empty error.
  const QByteArray deep = "{\\rtf1 " + QByteArray(kMaxRtfDepth + 5, '{') + "x";
  const THostileCase cases[] = {
      {"empty", "", true, ""},
      {"plain text", "just text\nsecond line", true, "just text\nsecond line"},
      {"unclosed groups", "{\\rtf1 {\\b bold {\\i more", true, "bold more"},
      {"extra closing braces", "{\\rtf1 a}}}} b", true, "a"},
      {"nesting too deep", deep, false, nullptr},
      {"binary beyond the end", "{\\rtf1 a{\\pict\\bin999999999 xy", true, "a"},
      {"negative binary", "{\\rtf1 a{\\pict\\bin-5 }b}", true, "ab"},
      {"hex cut short", "{\\rtf1 a\\'", true, "a"},
      {"hex one digit", "{\\rtf1 a\\'4}", true, "a"},
      {"huge parameters", "{\\rtf1 \\fs99999999999999\\li-99999999999\\sl77777777777 x}", true, "x"},
      {"unicode skip beyond group", "{\\rtf1\\uc5 {\\u65 ab}cd}", true, "Acd"},
      {"unicode negative", "{\\rtf1 \\u-3?}", true, "\xef\xbf\xbd"},
      {"control word too long", "{\\rtf1 \\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa x}", true, "x"},
      {"colour index out of range", "{\\rtf1{\\colortbl;\\red1;}\\cf99 x\\cf-3 y}", true, "xy"},
      {"field without result", "{\\rtf1 a{\\field{\\*\\fldinst MERGEFIELD ORVFIELD2}}b}", true, "ab"},
      {"result without field", "{\\rtf1 a{\\fldrslt b}{\\*\\fldinst c}d}", true, "abd"},
      {"font table entries without names", "{\\rtf1{\\fonttbl{\\f0;}\\f1;}\\f0 x\\f1 y\\f2 z}", true, "xyz"},
      {"nul bytes", QByteArray("{\\rtf1 a\0b}", 11), true, "ab"},
  };
  // Every case, including the refused ones, must then save RTF that loads again with the same
  // signature.
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRichEdit e;
    QString error;
    EXPECT_EQ(e.LoadRtf(c.data, &error), c.ok) << error.toStdString();
    if (!c.ok) {
      EXPECT_FALSE(error.isEmpty());
    }
    if (c.text) {
      EXPECT_EQ(e.PlainText().toStdString(), std::string(c.text));
    }
    TRichEdit copy;
    EXPECT_TRUE(copy.LoadRtf(e.SaveRtf()));
    EXPECT_EQ(DocumentSignature(copy), DocumentSignature(e));
  }
}

}  // namespace
}  // namespace orv
