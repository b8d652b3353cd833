/*
 * Turns RTF code-page text into QString, and maps characters back to Windows-1252 bytes. Page
 * 1252, and any page of 0 or below, is decoded by this file's own table walk. Other pages use a
 * cached Qt decoder, and fall back to 1252 when Qt has none.
 */
#include "richtext/code_page.h"

#include <QStringDecoder>
#include <array>
#include <map>
#include <memory>

#include "base/text_encoding.h"

namespace orv {

namespace {

QChar Cp1252Char(uint8_t b) {
  const char32_t cp = CodePointFromCp1252(b);
  // A byte the table maps to 0 is kept as the character with the byte's own value.
  return cp ? QChar(static_cast<char16_t>(cp)) : QChar(b);
}

QString DecodeCp1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) out += Cp1252Char(static_cast<uint8_t>(c));
  return out;
}

// Decoders by code page; a null entry when Qt does not know the page.
QStringDecoder* DecoderFor(int codePage) {
  // One cache per thread, because each decoder keeps its own state. A page Qt lacks is stored as
  // null, so it is not looked up again.
  static thread_local std::map<int, std::unique_ptr<QStringDecoder>> decoders;
  auto it = decoders.find(codePage);
  if (it != decoders.end()) return it->second.get();
  std::unique_ptr<QStringDecoder> decoder;
  // The "windows-" name is tried first, then the "cp" name.
  for (const QByteArray& name : {QByteArray("windows-") + QByteArray::number(codePage),
                                 QByteArray("cp") + QByteArray::number(codePage)}) {
    auto candidate = std::make_unique<QStringDecoder>(name.constData());
    if (candidate->isValid()) {
      decoder = std::move(candidate);
      break;
    }
  }
  if (decoders.size() > 64) decoders.clear();  // hostile files naming many pages
  return decoders.emplace(codePage, std::move(decoder)).first->second.get();
}

}  // namespace

int CodePageOfCharset(int charset) {
  // Charset 0 means the document's default page, so it maps to 1252. An unknown charset gives 0,
  // and DecodeCodePage reads that as 1252.
  switch (charset) {
    case 0: return kAnsiCodePage;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

QString DecodeCodePage(const QByteArray& bytes, int codePage) {
  if (codePage == kAnsiCodePage || codePage <= 0) return DecodeCp1252(bytes);
  QStringDecoder* decoder = DecoderFor(codePage);
  if (!decoder) return DecodeCp1252(bytes);
  // The decoder is shared between calls, so leftover state from an unfinished multibyte sequence
  // must be cleared first.
  decoder->resetState();
  return decoder->decode(bytes);
}

int Cp1252Byte(QChar c) {
  const auto byte = Cp1252FromCodePoint(c.unicode());
  // A character with no 1252 byte gives -1, never 0.
  return byte ? *byte : -1;
}

}  // namespace orv
