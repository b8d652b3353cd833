/*
 * Shared helpers for the rich-text tests: a QApplication created on first use, a one-line-per-item
 * text dump of a document, file reading, sample paths and ink counting on a raster.
 * DocumentSignature walks every block, prints its paragraph attributes converted to twips with the
 * editor's scale, and then groups the block's fragments into runs of equal character signature. A
 * field marker always gets a run of its own, so two documents match only if their markers sit in
 * the same places. InkIn clips the requested region to the raster and reports the count and
 * inclusive bounds of the set pixels.
 */
#include "richtext_test_support.h"

#include <QApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <sstream>

namespace orv::testing {

// The static pointer makes every later call return at once; the platform variable is only set when
// the environment gives none, and it has to be set before QApplication is constructed.
void EnsureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication requires argc and argv to stay valid for its whole lifetime.
  static int argc = 1;
  static char arg0[] = "richtext_test";
  static char* argv[] = {arg0, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time static
  // destructors run.
  app = new QApplication(argc, argv);
}

namespace {

// Weight DemiBold or heavier counts as bold, and a colour is added only when TrueColor gives a
// valid one, so automatic colour leaves no trace; the marker and field suffixes keep marker
// characters and field content apart from plain text of the same font.
std::string CharSignature(const QTextCharFormat& f, const QFont& documentFont) {
  std::ostringstream s;
  s << FormatFamily(f, documentFont).toStdString() << "/" << FormatPointSize(f, documentFont)
    << (f.fontWeight() >= QFont::DemiBold ? "/b" : "") << (f.fontItalic() ? "/i" : "")
    << (f.fontUnderline() ? "/u" : "");
  const QColor color = TrueColor(f);
  if (color.isValid()) s << "/" << color.name().toStdString();
  if (f.objectType() == kFieldMarkerObject) s << "/marker" << f.intProperty(kPropMarkerTag);
  if (f.hasProperty(kPropFieldTag)) s << "/field" << f.intProperty(kPropFieldTag);
  return s.str();
}

// Tabs, line separators and the object character are spelled out so each run stays on one output
// line and a marker shows as <M>.
std::string Escaped(const QString& text) {
  std::string out;
  for (QChar c : text) {
    if (c == '\t') out += "\\t";
    else if (c == QChar::LineSeparator) out += "\\n";
    else if (c == kObjectChar) out += "<M>";
    else out += QString(c).toStdString();
  }
  return out;
}

}  // namespace

std::string DocumentSignature(const TRichEdit& editor) {
  const QTextDocument& document = *editor.document();
  const QFont font = document.defaultFont();
  std::ostringstream s;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat f = block.blockFormat();
    const TBlockTwips t = BlockTwips(f, editor.Scale());
    s << "P align=" << int(f.alignment() & Qt::AlignHorizontal_Mask) << " fi=" << t.First
      << " li=" << t.Left << " ri=" << t.Right << " sb=" << t.Before << " sa=" << t.After
      << " sl=" << t.Line << (t.LineMultiple ? "m" : "")
      << ((f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) ? " pagebb" : "") << " tabs=";
    for (const QTextOption::Tab& tab : f.tabPositions())
      s << BaseToTwips(tab.position, editor.Scale()) << ":" << tab.type << ",";
    // The block's own character format, which is the format of the paragraph mark, is listed apart
    // from the runs.
    s << " mark=" << CharSignature(block.charFormat(), font) << "\n";
    std::string run, runText;
    auto flush = [&] {
      if (!runText.empty()) s << "  [" << run << "] " << runText << "\n";
      runText.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const std::string sig = CharSignature(it.fragment().charFormat(), font);
      const bool marker = it.fragment().charFormat().objectType() == kFieldMarkerObject;
      // A run ends when the signature changes or a marker starts; the flush after the append
      // closes the marker's run too.
      if (sig != run || marker) flush();
      run = sig;
      runText += Escaped(it.fragment().text());
      if (marker) flush();
    }
    flush();
  }
  return s.str();
}

// An unreadable file gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QString SamplePath(const QString& name) {
  return QStringLiteral(ORV_RICHTEXT_TEST_DIR "/samples/") + name;
}

// The region is half-open, x0 to x1 and y0 to y1, and clipped to the raster; a region with no set
// pixels keeps Count 0 and every bound at -1.
TInk InkIn(const TRasterBitmap& raster, int x0, int y0, int x1, int y1) {
  TInk ink;
  for (int y = std::max(0, y0); y < std::min(y1, raster.height); ++y) {
    const auto row = raster.Row(y);
    for (int x = std::max(0, x0); x < std::min(x1, raster.width); ++x) {
      if (!PixelAt(row, x)) continue;
      ++ink.Count;
      // Right needs no first-ink test because -1 is below any x; rows are scanned top-down, so Top
      // is the first inked row and Bottom the last.
      if (ink.Left < 0 || x < ink.Left) ink.Left = x;
      if (x > ink.Right) ink.Right = x;
      if (ink.Top < 0) ink.Top = y;
      ink.Bottom = y;
    }
  }
  return ink;
}

}  // namespace orv::testing
