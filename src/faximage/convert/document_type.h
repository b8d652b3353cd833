// File: faximage/convert/document_type.h
//
// Which of the converter's input types a file is: from its first bytes where
// the format has a signature (so a file under any name converts), else from
// its name's extension.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "faximage/convert/fax_converter.h"

namespace orv {

// idTiff, idDcx, idBmp, idPcx, idPdf, idPostScript (also DOS EPS), idRtf,
// idImage (PNG, JPEG, GIF, WebP), or idNone when the bytes do not say.
TFaxInputDocumentType DocumentTypeFromContent(std::span<const uint8_t> head);
// From the extension (txt, tif/tiff, pcx, dcx, bmp, pdf, ps/eps, rtf, png,
// jpg/jpeg, gif, webp), or idNone.
TFaxInputDocumentType DocumentTypeFromExtension(const std::string& fileName);
// Content first, then the extension; idNone when neither says.
TFaxInputDocumentType DocumentTypeOfFile(const std::string& fileName);

}  // namespace orv
