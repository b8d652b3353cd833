/*
 * Writes a QTextDocument as RTF in two passes: CollectTables walks every block and fragment to
 * build the font and colour tables, then Write emits the header and each block, with \par between
 * blocks. Within a block, fragments whose attribute strings are equal merge into one braced run
 * through WriteRun and FlushRun, so runText_ and runAttributes_ carry state between calls and must
 * be flushed before anything else is written. A field marker opens a \field group whose \fldrslt
 * holds the runs tagged with its field, and CloseField ends it when the tag changes or the block
 * ends.
 */
#include "richtext/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "richtext/code_page.h"

namespace orv {

namespace {

class TRtfWriter {
 public:
  // font_ supplies the family and size that a format leaves unset.
  TRtfWriter(const QTextDocument& document, const TRtfDocumentInfo& info, const TLengthScale& scale)
      : document_(document), info_(info), scale_(scale), font_(document.defaultFont()) {}

  QByteArray Write();

 private:
  void CollectTables();
  void WriteHeader();
  void WriteBlock(const QTextBlock& block);
  void WriteParagraphAttributes(const QTextBlockFormat& format);
  QByteArray CharAttributes(const QTextCharFormat& format);
  // Runs whose written attributes are equal are written as one.
  void WriteRun(const QString& text, const QTextCharFormat& format);
  void FlushRun();
  void OpenField(int tag, const QTextCharFormat& markerFormat);
  void CloseField();
  // In the font table a literal ';' would end the entry: it goes as \'3b.
  void WriteText(const QString& text, bool inTable = false);

  // map::at throws for an uncollected family, so CollectTables must run first.
  int FontIndex(const QString& family) const { return fontIndex_.at(family); }
  int ColorIndex(const QColor& color) const;

  const QTextDocument& document_;
  const TRtfDocumentInfo& info_;
  TLengthScale scale_;
  QFont font_;
  // Table order; index 0 is an empty format's family, matching \deff0.
  std::vector<QString> fonts_;
  std::map<QString, int> fontIndex_;
  // First-seen order; the RTF index is position plus 1, since entry 0 is the empty automatic one.
  std::vector<QRgb> colors_;
  QByteArray out_;
  // Tag of the open \field, 0 when none is open.
  int openFieldTag_ = 0;
  QByteArray runAttributes_;
  QString runText_;
};

void AddUnique(std::vector<QRgb>& list, QRgb value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// \par goes between blocks, not after the last one.
QByteArray TRtfWriter::Write() {
  CollectTables();
  WriteHeader();
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    if (block != document_.begin()) out_ += "\\par\n";
    WriteBlock(block);
  }
  out_ += "}\n";
  return out_;
}

void TRtfWriter::CollectTables() {
  auto addFont = [&](const QTextCharFormat& f) {
    const QString family = FormatFamily(f, font_);
    if (fontIndex_.emplace(family, static_cast<int>(fonts_.size())).second) fonts_.push_back(family);
  };
  auto addColor = [&](const QTextCharFormat& f) {
    const QColor color = TrueColor(f);
    if (color.isValid()) AddUnique(colors_, color.rgb());
  };
  // The empty format goes first so its family gets index 0.
  addFont(QTextCharFormat());
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    // Block char formats are collected too, since WriteBlock writes them as the paragraph's
    // defaults.
    addFont(block.charFormat());
    addColor(block.charFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      addFont(it.fragment().charFormat());
      addColor(it.fragment().charFormat());
    }
  }
}

// An invalid or uncollected colour gives 0, so no \cf is written.
int TRtfWriter::ColorIndex(const QColor& color) const {
  if (!color.isValid()) return 0;
  const auto it = std::find(colors_.begin(), colors_.end(), color.rgb());
  return it == colors_.end() ? 0 : static_cast<int>(it - colors_.begin()) + 1;
}

void TRtfWriter::WriteHeader() {
  out_ += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  for (size_t i = 0; i < fonts_.size(); ++i) {
    out_ += "{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fnil\\fcharset0 ";
    WriteText(fonts_[i], true);
    out_ += ";}";
  }
  // The leading ';' writes the empty entry 0.
  out_ += "}\n{\\colortbl;";
  for (QRgb rgb : colors_) {
    out_ += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
            "\\blue" + QByteArray::number(qBlue(rgb)) + ";";
  }
  out_ += "}\n";
  const TPageLayout& l = info_.Layout;
  out_ += "\\paperw" + QByteArray::number(l.PaperWidth) + "\\paperh" +
          QByteArray::number(l.PaperHeight) + "\\margl" + QByteArray::number(l.MarginLeft) +
          "\\margr" + QByteArray::number(l.MarginRight) + "\\margt" +
          QByteArray::number(l.MarginTop) + "\\margb" + QByteArray::number(l.MarginBottom) + "\n";
  // Written as a \* destination so readers that do not know it skip it.
  if (info_.HiddenFieldMarkers) out_ += "{\\*\\orvhiddenmarkers}\n";
}

void TRtfWriter::WriteParagraphAttributes(const QTextBlockFormat& f) {
  // \pard resets everything, then every value is written out.
  out_ += "\\pard";
  if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) out_ += "\\pagebb";
  const Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
  // Only one alignment is written: center wins over justify, justify over right.
  if (align & Qt::AlignHCenter) out_ += "\\qc";
  else if (align & Qt::AlignJustify) out_ += "\\qj";
  else if (align & Qt::AlignRight) out_ += "\\qr";
  else out_ += "\\ql";
  const TBlockTwips t = BlockTwips(f, scale_);
  out_ += "\\fi" + QByteArray::number(t.First) + "\\li" + QByteArray::number(t.Left) + "\\ri" +
          QByteArray::number(t.Right) + "\\sb" + QByteArray::number(t.Before) + "\\sa" +
          QByteArray::number(t.After) + "\\sl" + QByteArray::number(t.Line) + "\\slmult" +
          QByteArray::number(t.LineMultiple ? 1 : 0);
  for (const QTextOption::Tab& tab : f.tabPositions()) {
    if (tab.type == QTextOption::RightTab) out_ += "\\tqr";
    else if (tab.type == QTextOption::CenterTab) out_ += "\\tqc";
    else if (tab.type == QTextOption::DelimiterTab) out_ += "\\tqdec";
    // Left stops need no type word.
    out_ += "\\tx" + QByteArray::number(BaseToTwips(tab.position, scale_));
  }
}

QByteArray TRtfWriter::CharAttributes(const QTextCharFormat& f) {
  // \plain makes each run self-contained rather than relying on the previous one's attributes.
  QByteArray a = "\\plain\\f" + QByteArray::number(FontIndex(FormatFamily(f, font_)));
  // Rounded to half points: 10.3 points is 20.6, written as \fs21.
  a += "\\fs" + QByteArray::number(static_cast<int>(std::lround(FormatPointSize(f, font_) * 2)));
  if (f.fontWeight() >= QFont::DemiBold) a += "\\b";
  if (f.fontItalic()) a += "\\i";
  if (f.fontUnderline()) a += "\\ul";
  if (const int color = ColorIndex(TrueColor(f)); color > 0) a += "\\cf" + QByteArray::number(color);
  return a;
}

void TRtfWriter::WriteBlock(const QTextBlock& block) {
  WriteParagraphAttributes(block.blockFormat());
  // The space ends the last control word before the runs.
  out_ += CharAttributes(block.charFormat()) + " ";
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat format = fragment.charFormat();
    const QString text = fragment.text();
    if (format.objectType() == kFieldMarkerObject) {
      // Each marker character opens its own field; several markers in one fragment leave all but
      // the last empty.
      for (qsizetype i = 0; i < text.size(); ++i) OpenField(format.intProperty(kPropMarkerTag), format);
      continue;
    }
    // A run not tagged with the open field's tag ends the field, so the result holds only the
    // tagged runs that follow.
    if (openFieldTag_ > 0 && format.intProperty(kPropFieldTag) != openFieldTag_) CloseField();
    WriteRun(text, format);
  }
  // Fields never span blocks.
  CloseField();
}

void TRtfWriter::FlushRun() {
  if (runText_.isEmpty()) return;
  out_ += "{" + runAttributes_ + " ";
  WriteText(runText_);
  out_ += "}";
  runText_.clear();
}

// The open field and pending run are closed first so earlier text does not land in the new field.
void TRtfWriter::OpenField(int tag, const QTextCharFormat& markerFormat) {
  CloseField();
  FlushRun();
  // The instruction has the form FieldTagOfInstruction matches.
  out_ += "{\\field" + CharAttributes(markerFormat) + "{\\*\\fldinst MERGEFIELD " +
          kFieldInstructionName + QByteArray::number(tag) + "}{\\fldrslt ";
  openFieldTag_ = tag;
}

void TRtfWriter::CloseField() {
  FlushRun();
  if (openFieldTag_ == 0) return;
  // Closes \fldrslt and then \field.
  out_ += "}}";
  openFieldTag_ = 0;
}

void TRtfWriter::WriteRun(const QString& text, const QTextCharFormat& format) {
  // Pictures and other objects are not saved, nor control characters.
  QString visible = text;
  visible.removeIf([](QChar c) {
    return c == kObjectChar || (c.unicode() < 0x20 && c != QChar('\t'));
  });
  if (visible.isEmpty()) return;
  const QByteArray attributes = CharAttributes(format);
  // Attributes are compared as written bytes, so formats that differ only in unwritten ways merge.
  if (attributes != runAttributes_) FlushRun();
  runAttributes_ = attributes;
  runText_ += visible;
}

void TRtfWriter::WriteText(const QString& text, bool inTable) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == ';' && inTable) {
      out_ += "\\'3b";
    } else if (u == '\\' || u == '{' || u == '}') {
      out_ += '\\';
      out_ += static_cast<char>(u);
    } else if (u == '\t') {
      out_ += "\\tab ";
    } else if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
      out_ += "\\line ";
    } else if (u == 0xA0) {
      out_ += "\\~";
    } else if (u >= 0x20 && u < 0x7F) {
      out_ += static_cast<char>(u);
    } else if (u < 0x20) {
      continue;  // control characters have no place in the text
    } else if (const int b = Cp1252Byte(c); b >= 0x80) {
      out_ += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
    } else {
      // The fallback '?' as \'3f: unrtf skips a whole following word after
      // a literal one.
      out_ += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + "\\'3f";
    }
  }
}

}  // namespace

QByteArray WriteRtf(const QTextDocument& document, const TRtfDocumentInfo& info,
                    const TLengthScale& scale) {
  return TRtfWriter(document, info, scale).Write();
}

}  // namespace orv
