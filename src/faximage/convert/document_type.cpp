/*
 * Picks the converter input type of a file. It matches the first bytes against fixed signatures in
 * a set order and falls back to the file name's extension when none matches. DocumentTypeOfFile
 * reads at most 16 bytes and combines both checks.
 */
#include "faximage/convert/document_type.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace orv {

namespace {

// Compares the signature at offset at; a head too short for it gives false, so no check reads past
// the span.
bool StartsWith(std::span<const uint8_t> head, const char* signature, size_t at = 0) {
  const size_t n = std::strlen(signature);
  return head.size() >= at + n && std::memcmp(head.data() + at, signature, n) == 0;
}

}  // namespace

TFaxInputDocumentType DocumentTypeFromContent(std::span<const uint8_t> h) {
  const size_t n = h.size();
  // Both byte orders of the TIFF header are accepted.
  if (n >= 4 && ((h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0) ||
                 (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42)))
    return idTiff;
  if (n >= 4 && h[0] == 0xB1 && h[1] == 0x68 && h[2] == 0xDE && h[3] == 0x3A) return idDcx;
  if (StartsWith(h, "%PDF-")) return idPdf;
  if (StartsWith(h, "%!")) return idPostScript;
  // A second four-byte signature that also maps to PostScript.
  if (n >= 4 && h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6) return idPostScript;
  if (StartsWith(h, "{\\rtf")) return idRtf;
  // WebP needs "RIFF" at 0 and "WEBP" at 8, so 12 bytes; other RIFF files fall through.
  if (StartsWith(h, "\x89PNG\r\n\x1a\n") || StartsWith(h, "GIF87a") || StartsWith(h, "GIF89a") ||
      (StartsWith(h, "RIFF") && StartsWith(h, "WEBP", 8)) ||
      (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF))
    return idImage;
  // Only two bytes are tested, so any file starting "BM" counts as BMP once the longer signatures
  // have failed.
  if (n >= 2 && h[0] == 'B' && h[1] == 'M') return idBmp;
  // The second byte may be anything from 0 to 5.
  if (n >= 4 && h[0] == 10 && h[1] <= 5 && h[2] == 1 && h[3] == 1) return idPcx;
  return idNone;
}

TFaxInputDocumentType DocumentTypeFromExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: "dir.v2/readme" has slash 6 and dot 3,
  // giving idNone.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return idNone;
  // "name." yields an empty extension, which matches no entry.
  const std::string extension = fileName.substr(dot + 1);
  static const std::pair<const char*, TFaxInputDocumentType> table[] = {
      {"txt", idText},  {"tif", idTiff},        {"tiff", idTiff},       {"pcx", idPcx},
      {"dcx", idDcx},   {"bmp", idBmp},         {"pdf", idPdf},         {"ps", idPostScript},
      {"eps", idPostScript}, {"rtf", idRtf},    {"png", idImage},       {"jpg", idImage},
      {"jpeg", idImage}, {"gif", idImage},      {"webp", idImage}};
  // Case-insensitive, so "PDF" and "pdf" both map to idPdf.
  for (const auto& [name, type] : table)
    if (strcasecmp(name, extension.c_str()) == 0) return type;
  return idNone;
}

TFaxInputDocumentType DocumentTypeOfFile(const std::string& fileName) {
  // Zeroed so an unopenable or empty file gives n 0; content then says idNone and the extension
  // decides.
  uint8_t head[16] = {};
  size_t n = 0;
  if (std::FILE* f = std::fopen(fileName.c_str(), "rb")) {
    n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
  }
  const TFaxInputDocumentType type = DocumentTypeFromContent({head, n});
  return type != idNone ? type : DocumentTypeFromExtension(fileName);
}

}  // namespace orv
