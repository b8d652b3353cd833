// File: richtext/rtf_reader.h
//
// Reads RTF into a QTextDocument: groups, control words with parameters,
// \'hh bytes in the font's or document's code page, \uN with \ucN skipping,
// the font and colour tables, character attributes (font, size, bold,
// italic, underline, colour), paragraph attributes (alignment, \fi \li \ri,
// \sb \sa \sl \slmult, \pagebb, tab stops), \tab, \line, \page, the page
// layout (\paperw \paperh \margl \margr \margt \margb) and fields. Fields
// whose instruction is our placeholder's become placeholder fields; other
// fields show their result text. Unknown destinations (\*), document parts
// that are not body text (headers, footnotes, style sheets, info) and
// pictures are skipped, \binN data included; table cells become text
// separated by tabs, one paragraph a row.
//
// The input is outside data: any byte string is read without crashing;
// nesting deeper than kMaxRtfDepth is refused with an error.
#pragma once

#include <QByteArray>
#include <QString>

#include "richtext/text_formats.h"

class QTextDocument;

namespace orv {

inline constexpr int kMaxRtfDepth = 512;
// The placeholder field instruction: " MERGEFIELD ORVFIELD<tag> ".
inline constexpr const char* kFieldInstructionName = "ORVFIELD";

struct TRtfDocumentInfo {
  TPageLayout Layout;
  bool HiddenFieldMarkers = false;
};

struct TRtfReadResult {
  bool Ok = true;
  QString Error;  // why the data could not be read
};

// Replaces the document's content with the RTF's. Data that does not start
// with "{\rtf" is read as plain UTF-8 text. On an error the document holds
// what was read before it.
TRtfReadResult ReadRtf(const QByteArray& data, QTextDocument& document, TRtfDocumentInfo& info,
                       const TLengthScale& scale);

// The tag of a field instruction of ours, or 0.
int FieldTagOfInstruction(const QString& instruction);

}  // namespace orv
