// File: richtext/rtf_writer.h
//
// Writes a QTextDocument as RTF that ReadRtf reads back to the same
// document: a font table, a colour table, the page layout, and per
// paragraph \pard with its attributes, its paragraph-mark character
// attributes, then one group per run of equal character attributes.
// Placeholder fields are written as standard fields,
// {\field{\*\fldinst MERGEFIELD ORVFIELD<tag>}{\fldrslt <content>}}, so
// other RTF readers show their content. Text is 7-bit: Windows-1252
// characters as \'hh, others as \uN with \'3f ('?') for readers without Unicode.
#pragma once

#include <QByteArray>

#include "richtext/rtf_reader.h"

class QTextDocument;

namespace orv {

QByteArray WriteRtf(const QTextDocument& document, const TRtfDocumentInfo& info,
                    const TLengthScale& scale);

}  // namespace orv
