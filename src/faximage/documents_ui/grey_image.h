// File: faximage/documents_ui/grey_image.h
//
// A Qt image as a grey page: each pixel's luminance, laid over white where
// the image is transparent.
#pragma once

#include <QImage>

#include "faximage/readers/grey_page.h"

namespace orv {

TGreyPage GreyPageFromImage(const QImage& image);

}  // namespace orv
