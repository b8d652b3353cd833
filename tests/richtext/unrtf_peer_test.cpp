// unrtf reads the RTF the editor writes and finds the same text, field
// contents included: in its text mode (Latin-1 output) for Western text, in
// its HTML mode for text beyond Latin-1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include "richtext/rich_edit.h"
#include "richtext_test_support.h"

namespace orv {
namespace {

class UnrtfPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void SetUp() override {
    if (QStandardPaths::findExecutable("unrtf").isEmpty()) GTEST_SKIP() << "unrtf is not installed";
  }

  QByteArray Unrtf(const TRichEdit& editor, const char* mode) {
    const QString path = QDir::tempPath() + QString("/richtext-unrtf-%1.rtf").arg(::getpid());
    QString error;
    EXPECT_TRUE(editor.SaveToFile(path, &error)) << error.toStdString();
    QProcess unrtf;
    unrtf.start("unrtf", {mode, path});
    EXPECT_TRUE(unrtf.waitForFinished(30000));
    EXPECT_EQ(unrtf.exitCode(), 0) << unrtf.readAllStandardError().toStdString();
    QFile::remove(path);
    return unrtf.readAllStandardOutput();
  }
};

// Words only: the peer lays out tabs, line breaks and paragraphs its own way.
QString Words(QString text) {
  return text.replace(QChar(0xA0), ' ').simplified();
}

// unrtf --text writes a banner, a rule of dashes, then the text.
QString TextModeBody(const QByteArray& out) {
  const QString all = QString::fromLatin1(out);
  const qsizetype rule = all.indexOf("-----------------\n");
  return rule < 0 ? all : all.mid(rule + 18);
}

void BuildLetter(TRichEdit& e, const QString& special) {
  e.SetCharAttributes({"DejaVu Sans", 12, true, false, false, QColor()});
  e.insertPlainText("Fax cover sheet");
  e.textCursor().insertBlock();
  e.SetCharAttributes({"DejaVu Serif", 10, false, true, true, QColor(0, 0, 200)});
  e.insertPlainText("To: ");
  e.InsertField(1, "[RECIPIENT]");
  e.insertPlainText("\tFax: ");
  e.InsertField(2, "[FAX#]");
  e.textCursor().insertText(QString(QChar::LineSeparator) + "Subject: ");
  e.InsertField(3, "[SUBJECT]");
  e.textCursor().insertBlock();
  e.SetParagraphAttributes({true, 720, 360, 0, 120, 120, 0});
  e.insertPlainText("Braces {and} back\\slash; " + special);
}

TEST_F(UnrtfPeerTest, TextModeFindsTheSameText) {
  TRichEdit e;
  BuildLetter(e, QString::fromUtf8("Stra\u00dfe, caf\u00e9, na\u00efve, \u00bd"));
  EXPECT_EQ(Words(TextModeBody(Unrtf(e, "--text"))).toStdString(), Words(e.PlainText()).toStdString());
}

TEST_F(UnrtfPeerTest, HtmlModeFindsTextBeyondLatin1) {
  TRichEdit e;
  BuildLetter(e, QString::fromUtf8("\u20ac 5, \u041f\u0440\u0438\u0432\u0435\u0442, \u2013 \u201cq\u201d"));
  e.OnGetTextToInsert = [](TRichEdit*, int tag, QString& value) {
    value = QString::fromUtf8("\u00c5sa \u0416") + QString::number(tag);
  };
  e.MergeFields();
  QTextDocument html;
  html.setHtml(QString::fromUtf8(Unrtf(e, "--html")));
  EXPECT_EQ(Words(html.toPlainText()).toStdString(), Words(e.PlainText()).toStdString());
}

}  // namespace
}  // namespace orv
