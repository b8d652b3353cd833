// Helpers of the rich-text editor tests: the application object, a
// description of a document's text and attributes for comparing two
// documents, and file helpers.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "faximage/raster.h"
#include "richtext/rich_edit.h"

namespace orv::testing {

// Creates the QApplication once (offscreen when no platform is set).
void EnsureApplication();

// Every paragraph's attributes and every run of equal character attributes
// with its text, one line each.
std::string DocumentSignature(const TRichEdit& editor);

QByteArray ReadFile(const QString& path);
QString SamplePath(const QString& name);

// Black pixels of a raster region, and the bounding box of the ink.
struct TInk {
  int Count = 0;
  int Left = -1, Top = -1, Right = -1, Bottom = -1;  // inclusive; -1 when no ink
};
TInk InkIn(const TRasterBitmap& raster, int x0, int y0, int x1, int y1);

}  // namespace orv::testing
