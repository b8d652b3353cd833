/*
 * Parses RTF bytes into a QTextDocument in a single pass over the byte array, with a stack of
 * per-group states. Each '{' pushes a copy of the parent's state and each '}' pops it, so
 * attribute changes end with their group. Literal bytes and \'hh escapes are buffered raw and
 * decoded in the code page of the active font, or of the document, only when a character, a
 * control word or a group boundary makes Flush run. Flush then sends the text, by the group's
 * destination, to the document, to the current font-table entry or to a field instruction. Font
 * and colour tables fill member containers that CharFormat reads for every run, and FinishDocument
 * formats the last block, which has no closing \par.
 */
#include "richtext/rtf_reader.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "richtext/code_page.h"

namespace orv {

namespace {

// Lengths beyond 22 inches and fonts beyond 1638 points are cut: they are
// damaged files, and Qt's layout would crawl over them.
constexpr int kMaxTwips = 31680;
// Sizes are kept in half points, so this is the 1638-point cap; \fs values are clamped to the
// range from 2 to this.
constexpr int kMaxHalfPoints = 3276;
// Tab stops beyond this count in one paragraph are parsed but dropped.
constexpr int kMaxTabStops = 64;
constexpr int kMaxUnicodeSkip = 16;
// Font names are cut to this many characters before they are used as a family.
constexpr int kMaxFontName = 128;

// Where a group's text goes: Text to the document, FontTable into the current entry's name,
// FieldInstruction into its field's instruction; ColorTable and Skip discard it.
enum class TDest { Text, Skip, FontTable, ColorTable, FieldInstruction };

struct TCharState {
  int font = -1;  // -1: the document's default font
  // 24 half points is 12 points, used when no \fs is given.
  int halfPoints = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  // Index into colors_; 0 leaves the foreground unset.
  int color = 0;
};

// Reset by \pard and applied to the block when \par, \row or the document's end closes it.
struct TParaState {
  Qt::Alignment alignment = Qt::AlignLeft;
  TBlockTwips twips;
  bool pageBreakBefore = false;
  QList<QTextOption::Tab> tabs;
  // Type for the next \tx or \tb stop; it goes back to LeftTab after each stop.
  QTextOption::TabType nextTabType = QTextOption::LeftTab;
};

struct TGroupState {
  TCharState chr;
  TParaState para;
  TDest dest = TDest::Text;
  int unicodeSkip = 1;
  int fieldTag = 0;     // > 0: text here is a placeholder field's content
  int fieldIndex = -1;  // the \field this group belongs to
  // True only in the group where \field appeared: children copy fieldIndex but not ownership, so
  // the field is finished when that one group closes.
  bool ownsField = false;
};

struct TFont {
  QString name;
  int codePage = 0;  // 0: the document's
};

struct TField {
  QString instruction;
  int tag = 0;
  // Guards against a second marker, since both \fldrslt and the closing of the field's group try
  // to insert one.
  bool markerInserted = false;
};

// Parameters are parsed as 64-bit values so clamping never overflows; e.g. Clamp(40000, 0, 31680)
// gives 31680.
int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

class TRtfReader {
 public:
  // Only references to the data, document and info are kept; they must outlive Read.
  TRtfReader(const QByteArray& data, QTextDocument& document, TRtfDocumentInfo& info,
             const TLengthScale& scale)
      : data_(data), document_(document), cursor_(&document), info_(info), scale_(scale) {}

  TRtfReadResult Read();

 private:
  // Tokens
  bool AtEnd() const { return pos_ >= data_.size(); }
  // Valid only when !AtEnd(); the unsigned cast makes bytes of 0x80 and above compare as 128 to
  // 255.
  uint8_t Peek() const { return static_cast<uint8_t>(data_[pos_]); }
  void ReadControl();
  void ControlWord(std::string_view word, bool hasParam, int param);
  void ControlSymbol(char symbol);
  void HexByte();
  void SkipBinary(int count);
  // Returns false when the depth limit is hit, which stops reading.
  bool OpenGroup();
  void CloseGroup();

  // Text
  void AddByte(uint8_t b);
  void EndTableEntry();
  void AddChar(QChar c);
  void DecodePendingBytes();
  void Flush();
  void EndParagraph();
  void FinishDocument();
  QTextCharFormat CharFormat(const TCharState& chr) const;
  QTextBlockFormat BlockFormat(const TParaState& para) const;
  int CodePage() const;
  bool Skipping(bool consume);

  void InsertFieldMarker(TField& field);
  void SetDestination(TDest dest) { state().dest = dest; }
  // Requires a non-empty stack; callers check stack_.empty() first.
  TGroupState& state() { return stack_.back(); }

  const QByteArray& data_;
  QTextDocument& document_;
  QTextCursor cursor_;
  TRtfDocumentInfo& info_;
  TLengthScale scale_;

  qsizetype pos_ = 0;
  std::vector<TGroupState> stack_;
  // Set by \* and consumed by the next control word, which then turns the group into a skipped
  // destination unless it is handled earlier.
  bool ignorableNext_ = false;
  int unicodeSkipLeft_ = 0;
  // Raw bytes are kept apart from pendingText_ so a multi-byte sequence split over several \'hh
  // escapes is decoded as a whole.
  QByteArray pendingBytes_;
  // Flush writes this with the current group's format, so any attribute change must flush first.
  QString pendingText_;
  int defaultFont_ = 0;
  int documentCodePage_ = kAnsiCodePage;
  // Keyed by the \fN number; fonts_[n] creates entries on demand.
  std::map<int, TFont> fonts_;
  // Set to -1 by ';' so bytes after an entry are ignored until the next \f.
  int tableFont_ = 0;  // the font whose entry the font table is reading
  std::vector<QColor> colors_;
  // -1 marks a component not given in the current entry; an entry with none of them becomes an
  // invalid colour.
  int red_ = -1, green_ = -1, blue_ = -1;
  std::vector<TField> fields_;
  int pendingCellTabs_ = 0;  // cells ended since the last text of the row
  // Lets FinishDocument format the last block after the document group has been popped.
  TGroupState lastState_;    // the document group's state when it ended
  // Set by \page and applied once, to the next block.
  bool nextBlockPageBreak_ = false;
  // Lets \page skip ending an empty paragraph, so "\par\page" adds no blank block.
  bool blockHasText_ = false;
  // Set when the document group closes; bytes after it are not read.
  bool done_ = false;
  QString error_;
};

const std::unordered_map<std::string_view, QChar>& SpecialCharacters() {
  // \line maps to a line separator, so it breaks the line without ending the block.
  static const std::unordered_map<std::string_view, QChar> table = {
      {"line", QChar::LineSeparator}, {"tab", QChar('\t')},      {"emdash", QChar(0x2014)},
      {"endash", QChar(0x2013)},      {"emspace", QChar(0x2003)}, {"enspace", QChar(0x2002)},
      {"qmspace", QChar(0x2005)},     {"bullet", QChar(0x2022)},  {"lquote", QChar(0x2018)},
      {"rquote", QChar(0x2019)},      {"ldblquote", QChar(0x201C)}, {"rdblquote", QChar(0x201D)},
  };
  return table;
}

// Destinations that are not body text.
bool IsSkippedDestination(std::string_view word) {
  // Used as a set; the values are not read.
  static const std::unordered_map<std::string_view, int> skipped = {
      {"info", 0},          {"stylesheet", 0}, {"pict", 0},        {"object", 0},
      {"objdata", 0},       {"header", 0},     {"headerl", 0},     {"headerr", 0},
      {"headerf", 0},       {"footer", 0},     {"footerl", 0},     {"footerr", 0},
      {"footerf", 0},       {"footnote", 0},   {"annotation", 0},  {"xe", 0},
      {"tc", 0},            {"txe", 0},        {"rxe", 0},         {"filetbl", 0},
      {"revtbl", 0},        {"listtable", 0},  {"listoverridetable", 0},
      {"rsidtbl", 0},       {"generator", 0},  {"nonshppict", 0},  {"themedata", 0},
      {"colorschememapping", 0}, {"latentstyles", 0}, {"datastore", 0}, {"pn", 0},
      {"template", 0},      {"bkmkstart", 0},  {"bkmkend", 0},     {"userprops", 0},
      {"docvar", 0},        {"fldtype", 0},    {"shpinst", 0},     {"atnid", 0},
      {"atnauthor", 0},     {"pgdsctbl", 0},   {"xmlnstbl", 0},    {"mmathPr", 0},
  };
  return skipped.count(word) > 0;
}

TRtfReadResult TRtfReader::Read() {
  // Document and info are reset before anything is read, so a failed read leaves only what came
  // before the error.
  document_.clear();
  cursor_ = QTextCursor(&document_);
  info_ = TRtfDocumentInfo{};
  stack_.reserve(64);
  while (!AtEnd() && !done_) {
    const uint8_t c = Peek();
    if (c == '{') {
      ++pos_;
      if (!OpenGroup()) break;
    } else if (c == '}') {
      ++pos_;
      CloseGroup();
    } else if (c == '\\') {
      ReadControl();
    } else if (c == '\r' || c == '\n') {
      ++pos_;
    } else {
      ++pos_;
      if (stack_.empty()) continue;  // bytes outside the document group
      if (Skipping(true)) continue;
      // ';' ends an entry only inside the font and colour tables; elsewhere it is ordinary text.
      if (c == ';' && (state().dest == TDest::FontTable || state().dest == TDest::ColorTable))
        EndTableEntry();
      else if (c == '\t') AddChar('\t');
      else if (c >= 0x20) AddByte(c);
    }
  }
  // Runs after an error or truncated input too, so the last block still gets a format.
  FinishDocument();
  if (!error_.isEmpty()) return {false, error_};
  return {};
}

// Flushing first writes pending text with the parent's attributes before the child can change
// them.
bool TRtfReader::OpenGroup() {
  unicodeSkipLeft_ = 0;
  Flush();
  if (stack_.size() >= kMaxRtfDepth) {
    error_ = QStringLiteral("RTF groups are nested deeper than %1 levels").arg(kMaxRtfDepth);
    return false;
  }
  // The first '{' creates the document group with default state.
  if (stack_.empty()) {
    stack_.emplace_back();
  } else {
    // The child starts with the parent's destination, attributes and field link.
    TGroupState next = stack_.back();
    next.ownsField = false;
    stack_.push_back(std::move(next));
  }
  ignorableNext_ = false;
  return true;
}

void TRtfReader::CloseGroup() {
  unicodeSkipLeft_ = 0;
  ignorableNext_ = false;
  // A '}' with no open group is ignored.
  if (stack_.empty()) return;
  // The closing group's own attributes still apply to the text it buffered.
  Flush();
  const TGroupState& closing = stack_.back();
  // A field with no \fldrslt still gets its marker here, e.g. "{\field{\*\fldinst MERGEFIELD
  // ...}}".
  if (closing.ownsField && closing.fieldIndex >= 0) {
    TField& field = fields_[static_cast<size_t>(closing.fieldIndex)];
    if (field.tag == 0) field.tag = FieldTagOfInstruction(field.instruction);
    if (field.tag > 0 && !field.markerInserted) InsertFieldMarker(field);
  }
  if (stack_.size() == 1) lastState_ = stack_.back();
  stack_.pop_back();
  if (stack_.empty()) done_ = true;  // the document group has ended
}

bool TRtfReader::Skipping(bool consume) {
  if (stack_.empty()) return true;
  if (unicodeSkipLeft_ > 0) {
    if (consume) --unicodeSkipLeft_;
    return true;
  }
  return state().dest == TDest::Skip;
}

// A run of letters forms the word, then an optional '-' and digits the parameter, and one
// following space is consumed as the delimiter.
void TRtfReader::ReadControl() {
  ++pos_;  // the backslash
  if (AtEnd()) return;
  const uint8_t c = Peek();
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    ++pos_;
    // The hex digits are read even when skipping, so they are never taken as text.
    if (c == '\'') {
      HexByte();
      return;
    }
    if (stack_.empty()) return;
    if (Skipping(true)) return;
    ControlSymbol(static_cast<char>(c));
    return;
  }
  const qsizetype start = pos_;
  while (!AtEnd() && ((Peek() >= 'a' && Peek() <= 'z') || (Peek() >= 'A' && Peek() <= 'Z'))) ++pos_;
  const std::string_view word(data_.constData() + start,
                              static_cast<size_t>(std::min<qsizetype>(pos_ - start, 32)));
  bool negative = false;
  bool hasParam = false;
  int64_t param = 0;
  if (!AtEnd() && Peek() == '-') {
    negative = true;
    ++pos_;
  }
  int digits = 0;
  while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
    // Only the first 10 digits accumulate, so the value stays well within int64 before it is
    // clamped to int.
    if (digits < 10) param = param * 10 + (Peek() - '0');
    ++digits;
    ++pos_;
    hasParam = true;
  }
  if (negative) param = -param;
  if (!AtEnd() && Peek() == ' ') ++pos_;  // the delimiter belongs to the word
  const int value = Clamp(param, INT32_MIN, INT32_MAX);
  // \bin's data are passed over before any destination check, because the raw bytes may hold
  // braces or backslashes that would otherwise be parsed.
  if (word == "bin") {  // raw data follows, also inside skipped groups
    SkipBinary(hasParam ? value : 0);
    return;
  }
  if (stack_.empty()) return;
  if (unicodeSkipLeft_ > 0) {
    --unicodeSkipLeft_;
    return;
  }
  ControlWord(word, hasParam, value);
}

// The count is clamped to the bytes left, and a negative count skips none; the data count as one
// fallback token.
void TRtfReader::SkipBinary(int count) {
  const qsizetype n = std::clamp<qsizetype>(count, 0, data_.size() - pos_);
  pos_ += n;
  if (unicodeSkipLeft_ > 0) --unicodeSkipLeft_;
}

// Reads up to two hex digits: \'e9 gives 0xE9, \'9 followed by a non-hex byte gives 9, and \' with
// no digit adds nothing.
void TRtfReader::HexByte() {
  int value = 0;
  int digits = 0;
  while (digits < 2 && !AtEnd()) {
    const uint8_t c = Peek();
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) break;
    value = value * 16 + v;
    ++digits;
    ++pos_;
  }
  if (stack_.empty() || Skipping(true)) return;
  if (digits == 0) return;
  AddByte(static_cast<uint8_t>(value));
}

void TRtfReader::ControlSymbol(char symbol) {
  switch (symbol) {
    case '*': ignorableNext_ = true; return;
    case '~': AddChar(QChar(0x00A0)); return;
    case '_': AddChar('-'); return;
    // Escaped specials are plain ASCII, so they go in as bytes with the surrounding text.
    case '\\': case '{': case '}': AddByte(static_cast<uint8_t>(symbol)); return;
    // A backslash before a line end breaks the paragraph like \par.
    case '\r': case '\n': Flush(); if (state().dest == TDest::Text) EndParagraph(); return;
    default: return;  // \- optional hyphen, \| \: and unknown symbols
  }
}

void TRtfReader::ControlWord(std::string_view w, bool hasParam, int p) {
  const bool ignorable = ignorableNext_;
  ignorableNext_ = false;
  TGroupState& s = state();

  if (s.dest == TDest::Skip) return;
  if (w == "u") {
    // A UTF-16 unit, then the fallback characters to skip.
    AddChar(QChar(static_cast<char16_t>(static_cast<uint16_t>(p))));
    unicodeSkipLeft_ = s.unicodeSkip;
    return;
  }

  // Destinations
  if (w == "fonttbl") { Flush(); SetDestination(TDest::FontTable); return; }
  // Clearing lets a second colour table replace the first.
  if (w == "colortbl") { Flush(); SetDestination(TDest::ColorTable); colors_.clear(); return; }
  if (w == "field") {
    Flush();
    fields_.push_back({});
    s.fieldIndex = static_cast<int>(fields_.size()) - 1;
    s.ownsField = true;
    return;
  }
  if (w == "fldinst") {
    Flush();
    // An instruction with no enclosing \field is skipped.
    SetDestination(s.fieldIndex >= 0 ? TDest::FieldInstruction : TDest::Skip);
    return;
  }
  // For a field of ours the marker goes in before the result, and fieldTag marks the result text
  // so Flush gives it FieldContentFormat.
  if (w == "fldrslt") {
    Flush();
    SetDestination(TDest::Text);
    if (s.fieldIndex >= 0) {
      TField& field = fields_[static_cast<size_t>(s.fieldIndex)];
      if (field.tag == 0) field.tag = FieldTagOfInstruction(field.instruction);
      if (field.tag > 0) {
        if (!field.markerInserted) InsertFieldMarker(field);
        s.fieldTag = field.tag;
      }
    }
    return;
  }
  if (w == "orvhiddenmarkers") {
    Flush();
    info_.HiddenFieldMarkers = true;
    // The group's content is skipped; only the flag is read.
    SetDestination(TDest::Skip);
    return;
  }
  // Child groups inherit Skip, so a whole skipped destination is dropped with everything nested in
  // it.
  if (ignorable || IsSkippedDestination(w)) {
    Flush();
    SetDestination(TDest::Skip);
    return;
  }

  // Text in the tables
  if (s.dest == TDest::FontTable && w == "f") {
    Flush();
    tableFont_ = p;
    // The entry exists even if no name follows.
    fonts_[p];
    return;
  }
  if (s.dest == TDest::FontTable && (w == "fcharset" || w == "cpg")) {
    // \cpg gives the code page directly; \fcharset is mapped to one.
    fonts_[tableFont_].codePage = w == "cpg" ? p : CodePageOfCharset(p);
    return;
  }
  // Other words inside the colour table are ignored.
  if (s.dest == TDest::ColorTable) {
    if (w == "red") red_ = Clamp(p, 0, 255);
    else if (w == "green") green_ = Clamp(p, 0, 255);
    else if (w == "blue") blue_ = Clamp(p, 0, 255);
    return;
  }

  // Document
  if (w == "ansicpg") { documentCodePage_ = p > 0 ? p : kAnsiCodePage; return; }
  if (w == "mac") { documentCodePage_ = 10000; return; }
  if (w == "pc") { documentCodePage_ = 437; return; }
  if (w == "pca") { documentCodePage_ = 850; return; }
  if (w == "deff") { defaultFont_ = p; return; }
  if (w == "uc") { s.unicodeSkip = Clamp(p, 0, kMaxUnicodeSkip); return; }
  TPageLayout& layout = info_.Layout;
  // Paper sizes are at least half an inch.
  if (w == "paperw") { layout.PaperWidth = Clamp(p, kTwipsPerInch / 2, kMaxTwips); return; }
  if (w == "paperh") { layout.PaperHeight = Clamp(p, kTwipsPerInch / 2, kMaxTwips); return; }
  if (w == "margl") { layout.MarginLeft = Clamp(p, 0, kMaxTwips); return; }
  if (w == "margr") { layout.MarginRight = Clamp(p, 0, kMaxTwips); return; }
  if (w == "margt") { layout.MarginTop = Clamp(p, 0, kMaxTwips); return; }
  if (w == "margb") { layout.MarginBottom = Clamp(p, 0, kMaxTwips); return; }

  // Characters
  if (w == "par") { Flush(); if (s.dest == TDest::Text) EndParagraph(); return; }
  // Cell ends are only counted; Flush prepends that many tabs to the row's next text, so trailing
  // cells add no tabs. E.g. "a\cell b\cell\row" gives the paragraph "a", a tab, then "b".
  if (w == "cell" || w == "nestcell") {
    Flush();
    pendingCellTabs_ = std::min(pendingCellTabs_ + 1, 256);
    return;
  }
  if (w == "row" || w == "nestrow") {
    Flush();
    // The pending tabs are dropped, and each row becomes one paragraph.
    pendingCellTabs_ = 0;
    if (s.dest == TDest::Text) EndParagraph();
    return;
  }
  if (w == "page") {
    Flush();
    if (s.dest != TDest::Text) return;
    if (blockHasText_) EndParagraph();
    nextBlockPageBreak_ = true;
    return;
  }
  if (auto it = SpecialCharacters().find(w); it != SpecialCharacters().end()) {
    AddChar(it->second);
    return;
  }

  // Character attributes
  const bool on = !hasParam || p != 0;
  TCharState& chr = s.chr;
  // Only a real change flushes, so a repeated attribute does not split a run.
  auto setChar = [&](auto& field, auto value) {
    if (field == value) return;
    Flush();
    field = value;
  };
  // Font -1 means the default font.
  if (w == "plain") { Flush(); chr = TCharState{}; return; }
  if (w == "f") { setChar(chr.font, p); return; }
  if (w == "fs") { setChar(chr.halfPoints, Clamp(hasParam ? p : 24, 2, kMaxHalfPoints)); return; }
  if (w == "b") { setChar(chr.bold, on); return; }
  if (w == "i") { setChar(chr.italic, on); return; }
  if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" ||
      w == "ulwave" || w == "uldashd" || w == "uldashdd") {
    setChar(chr.underline, on);
    return;
  }
  if (w == "ulnone") { setChar(chr.underline, false); return; }
  // A negative colour index becomes 0, the unset colour.
  if (w == "cf") { setChar(chr.color, std::max(0, p)); return; }

  // Paragraph attributes
  TParaState& para = s.para;
  // Resets paragraph attributes only; character attributes stay.
  if (w == "pard") { para = TParaState{}; return; }
  if (w == "ql") { para.alignment = Qt::AlignLeft; return; }
  if (w == "qr") { para.alignment = Qt::AlignRight; return; }
  if (w == "qc") { para.alignment = Qt::AlignHCenter; return; }
  if (w == "qj") { para.alignment = Qt::AlignJustify; return; }
  if (w == "fi") { para.twips.First = Clamp(p, -kMaxTwips, kMaxTwips); return; }
  if (w == "li" || w == "lin") { para.twips.Left = Clamp(p, -kMaxTwips, kMaxTwips); return; }
  if (w == "ri" || w == "rin") { para.twips.Right = Clamp(p, -kMaxTwips, kMaxTwips); return; }
  if (w == "sb") { para.twips.Before = Clamp(p, 0, kMaxTwips); return; }
  if (w == "sa") { para.twips.After = Clamp(p, 0, kMaxTwips); return; }
  if (w == "sl") { para.twips.Line = Clamp(p, -kMaxTwips, kMaxTwips); return; }
  if (w == "slmult") { para.twips.LineMultiple = on; return; }
  if (w == "pagebb") { para.pageBreakBefore = on; return; }
  if (w == "tqr") { para.nextTabType = QTextOption::RightTab; return; }
  if (w == "tqc") { para.nextTabType = QTextOption::CenterTab; return; }
  if (w == "tqdec") { para.nextTabType = QTextOption::DelimiterTab; return; }
  // Each stop takes the type set by a preceding \tqr, \tqc or \tqdec; decimal stops align on '.'.
  if (w == "tx" || w == "tb") {
    if (para.tabs.size() < kMaxTabStops) {
      QTextOption::Tab tab(TwipsToBase(Clamp(p, 0, kMaxTwips), scale_), para.nextTabType);
      if (para.nextTabType == QTextOption::DelimiterTab) tab.delimiter = QChar('.');
      para.tabs.append(tab);
    }
    para.nextTabType = QTextOption::LeftTab;
    return;
  }
}

// A ';' in the colour table appends the gathered colour, so the empty first entry of "\colortbl;"
// becomes the invalid index-0 colour; at most 4096 are kept.
void TRtfReader::EndTableEntry() {
  if (state().dest == TDest::ColorTable) {
    if (colors_.size() < 4096)
      colors_.push_back(red_ < 0 && green_ < 0 && blue_ < 0
                            ? QColor()
                            : QColor(std::max(0, red_), std::max(0, green_), std::max(0, blue_)));
    red_ = green_ = blue_ = -1;
  } else {
    // Pending name text goes into the entry before it is closed.
    Flush();
    tableFont_ = -1;
  }
}

// Bytes in the colour table and between font entries are dropped.
void TRtfReader::AddByte(uint8_t b) {
  TGroupState& s = state();
  if (s.dest == TDest::ColorTable) return;
  if (s.dest == TDest::FontTable && tableFont_ < 0) return;
  pendingBytes_.append(static_cast<char>(b));
}

void TRtfReader::AddChar(QChar c) {
  if (state().dest == TDest::ColorTable || state().dest == TDest::Skip) return;
  // Earlier bytes are decoded first so the text keeps its order.
  DecodePendingBytes();
  pendingText_.append(c);
}

// Names in the font table decode in their own entry's code page; body text in the current or
// default font's. A code page of 0 falls back to the document's.
int TRtfReader::CodePage() const {
  const TGroupState& s = stack_.back();
  const int font = s.dest == TDest::FontTable ? tableFont_ : (s.chr.font >= 0 ? s.chr.font : defaultFont_);
  if (auto it = fonts_.find(font); it != fonts_.end() && it->second.codePage > 0)
    return it->second.codePage;
  return documentCodePage_;
}

void TRtfReader::DecodePendingBytes() {
  if (pendingBytes_.isEmpty()) return;
  pendingText_ += DecodeCodePage(pendingBytes_, CodePage());
  pendingBytes_.clear();
}

void TRtfReader::Flush() {
  if (stack_.empty()) return;
  DecodePendingBytes();
  if (pendingText_.isEmpty()) return;
  QString text;
  text.swap(pendingText_);
  TGroupState& s = state();
  switch (s.dest) {
    case TDest::Text: {
      // Tabs from ended cells go in front of the first text after them.
      if (pendingCellTabs_ > 0) {
        text.prepend(QString(pendingCellTabs_, QChar('\t')));
        pendingCellTabs_ = 0;
      }
      // Paragraph marks arrive as \par; stray separators would split blocks.
      text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
      // Object characters are removed so the document holds only the markers InsertFieldMarker
      // adds.
      text.remove(kObjectChar);
      // Line separators are above 0x20 and stay.
      text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QChar('\t'); });
      if (text.isEmpty()) return;
      QTextCharFormat format = CharFormat(s.chr);
      if (s.fieldTag > 0) format = FieldContentFormat(s.fieldTag, format);
      cursor_.insertText(text, format);
      blockHasText_ = true;
      break;
    }
    case TDest::FontTable:
      if (tableFont_ >= 0) fonts_[tableFont_].name += text;
      break;
    case TDest::FieldInstruction:
      if (s.fieldIndex >= 0) {
        QString& instruction = fields_[static_cast<size_t>(s.fieldIndex)].instruction;
        // Instruction text is capped near 1024 characters.
        if (instruction.size() < 1024) instruction += text;
      }
      break;
    default: break;
  }
}

// Flushing first puts the marker after any text already read.
void TRtfReader::InsertFieldMarker(TField& field) {
  Flush();
  field.markerInserted = true;
  cursor_.insertText(QString(kObjectChar), FieldMarkerFormat(field.tag, CharFormat(state().chr)));
  blockHasText_ = true;
}

// The ending block gets its format before the new one is inserted; its block char format keeps an
// empty paragraph's font size.
void TRtfReader::EndParagraph() {
  pendingCellTabs_ = 0;
  const TGroupState& s = state();
  QTextBlockFormat format = BlockFormat(s.para);
  if (nextBlockPageBreak_) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  nextBlockPageBreak_ = false;
  cursor_.setBlockFormat(format);
  cursor_.setBlockCharFormat(CharFormat(s.chr));
  cursor_.insertBlock();
  blockHasText_ = false;
}

// The last block has no \par; it takes the innermost open group's state, or the document group's
// saved one once that has closed.
void TRtfReader::FinishDocument() {
  if (!stack_.empty()) Flush();
  TGroupState last = stack_.empty() ? lastState_ : state();
  QTextBlockFormat format = BlockFormat(last.para);
  if (nextBlockPageBreak_) format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  cursor_.setBlockFormat(format);
  cursor_.setBlockCharFormat(CharFormat(last.chr));
}

// The family comes from the table entry of the font number, using the default font for -1; an
// unknown number or an empty cleaned name sets no family. Size 21 half points becomes 10.5 points.
QTextCharFormat TRtfReader::CharFormat(const TCharState& chr) const {
  QTextCharFormat f;
  const int fontNumber = chr.font >= 0 ? chr.font : defaultFont_;
  if (auto it = fonts_.find(fontNumber); it != fonts_.end()) {
    QString name = it->second.name.left(kMaxFontName);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c == kObjectChar; });
    name = name.trimmed();
    if (!name.isEmpty()) SetFormatFamily(f, name);
  }
  f.setFontPointSize(chr.halfPoints / 2.0);
  f.setFontWeight(chr.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(chr.italic);
  f.setFontUnderline(chr.underline);
  // A colour is set only for an index above 0 that lies within the table and names a valid colour.
  if (chr.color > 0 && static_cast<size_t>(chr.color) < colors_.size() &&
      colors_[static_cast<size_t>(chr.color)].isValid())
    f.setForeground(colors_[static_cast<size_t>(chr.color)]);
  return f;
}

QTextBlockFormat TRtfReader::BlockFormat(const TParaState& para) const {
  QTextBlockFormat f;
  f.setAlignment(para.alignment);
  SetBlockTwips(f, para.twips, scale_);
  if (para.pageBreakBefore) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  if (!para.tabs.isEmpty()) f.setTabPositions(para.tabs);
  return f;
}

}  // namespace

// Matches e.g. " MERGEFIELD ORVFIELD12 " giving 12; the name may be quoted and must be followed by
// space or the end, and tags outside kMinFieldTag to kMaxFieldTag give 0.
int FieldTagOfInstruction(const QString& instruction) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*MERGEFIELD\\s+\"?%1(\\d{1,3})\"?(\\s|$)").arg(kFieldInstructionName));
  const QRegularExpressionMatch match = pattern.match(instruction);
  if (!match.hasMatch()) return 0;
  const int tag = match.captured(1).toInt();
  return tag >= kMinFieldTag && tag <= kMaxFieldTag ? tag : 0;
}

TRtfReadResult ReadRtf(const QByteArray& data, QTextDocument& document, TRtfDocumentInfo& info,
                       const TLengthScale& scale) {
  // RTF is recognised by "{\rtf" at the start of the first 64 bytes, after whitespace is trimmed.
  const QByteArray start = data.left(64).trimmed();
  if (!start.startsWith("{\\rtf")) {
    document.clear();
    info = TRtfDocumentInfo{};
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.removeIf([](QChar c) {
      return c == kObjectChar || (c.unicode() < 0x20 && c != QChar('\t') && c != QChar('\n'));
    });
    // Each "\n" left in the text starts a new block.
    QTextCursor(&document).insertText(text);
    return {};
  }
  TRtfReader reader(data, document, info, scale);
  return reader.Read();
}

}  // namespace orv
