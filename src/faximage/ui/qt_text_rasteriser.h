// File: faximage/ui/qt_text_rasteriser.h
//
// Draws lines of text with a real font for the converter's enhanced text
// input. Text is drawn without anti-aliasing, so every pixel is plainly black
// or white at fax resolution.
#pragma once

#include <QFont>
#include <memory>

#include "faximage/readers/text_reader.h"

namespace orv {

class TQtTextLineRasteriser : public TTextLineRasteriser {
 public:
  explicit TQtTextLineRasteriser(const QFont& font);
  int LineHeight() const override;
  void Render(const std::string& utf8Text, int width, std::vector<uint8_t>& bits) override;

 private:
  QFont font_;
};

// The factory the converter's EnhFontRasteriser takes: the font as given at
// normal resolution, at twice its size at fine resolution.
std::function<std::unique_ptr<TTextLineRasteriser>(bool fine)> EnhFontRasteriserFor(
    const QFont& font);

}  // namespace orv
