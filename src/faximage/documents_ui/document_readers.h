// File: faximage/documents_ui/document_readers.h
//
// The converter's readers of documents that need Qt: images (whatever
// QImageReader offers: PNG, JPEG, GIF, WebP, ...), PDF through poppler and
// RTF through the rich-text rendering of the fax editor. Each makes pages of
// the fax line's width at the conversion's resolution:
//  - images: EXIF orientation applied; black and white per region
//    (GreyToMono); an image narrower than the fax line less 64 pixels keeps
//    its pixels, which count as square (TInputReader::SquarePixels), and the
//    converter's centring, margin and double width apply as to a bitmap; a
//    wider one is scaled to the whole line keeping its shape (half the rows
//    at standard resolution) and coded without margin;
//  - PDF: every page rendered at 204 x 196 (fine) or 204 x 98 dpi, pages
//    wider than the fax line rendered at the resolution that fits them (A4
//    and Letter keep their shape, larger pages are scaled down, never
//    cropped), text and line art without anti-aliasing, centred on the line
//    and made black and white per region;
//  - RTF: the pages the fax editor paints (1664 x 2156 at 200 dpi, the text
//    49 pixels in, a dot at the lower right corner), placed 50 pixels from
//    the left of the line as the editor's conversion does; at standard
//    resolution every two rows are joined.
// Refusals: ecDocumentEncrypted (a PDF that needs a password),
// ecDocumentDamaged (a PDF poppler cannot open or render, RTF that cannot be
// read), ecImageTooLarge (an image above the pixel limit, a PDF page that
// would render above kMaxRenderedPagePixels), -8002 (an image Qt cannot
// read).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "faximage/convert/fax_converter.h"
#include "faximage/readers/input_reader.h"

namespace orv {

inline constexpr uint64_t kMaxImagePixels = 50'000'000;
inline constexpr uint64_t kMaxRenderedPagePixels = 40'000'000;

std::unique_ptr<TInputReader> MakeImageReader(int pageWidth, bool fine, uint64_t maxPixels = kMaxImagePixels);
// `threads`: pages rendered at once, ahead of the converter (0: one a core,
// at most 4).
std::unique_ptr<TInputReader> MakePdfReader(int pageWidth, bool fine, int threads = 0);
std::unique_ptr<TInputReader> MakeRichTextReader(int pageWidth, bool fine);

// The converter's DocumentReader: the reader above for idImage, idPdf and
// idRtf, null for other types.
std::unique_ptr<TInputReader> MakeDocumentReader(TFaxInputDocumentType type, int pageWidth, bool fine);

// DocumentTypeOfFile, and for a file it does not place, idImage when one of
// Qt's image readers recognises its content.
TFaxInputDocumentType DocumentTypeWithImages(const std::string& fileName);

}  // namespace orv
