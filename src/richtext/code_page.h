// File: richtext/code_page.h
//
// The Windows code pages RTF text comes in. 1252 is built in (it is what the
// editor writes); other pages are decoded through Qt's codecs when known,
// else read as 1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

inline constexpr int kAnsiCodePage = 1252;

// The code page of an RTF \fcharset number (0 for "the document's").
int CodePageOfCharset(int charset);
QString DecodeCodePage(const QByteArray& bytes, int codePage);
// The Windows-1252 byte of a character, or -1 when it has none.
int Cp1252Byte(QChar c);

}  // namespace orv
