// Enhanced text for orvfax commands: lines drawn with a real font through
// Qt's font rendering on the offscreen platform.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "faximage/readers/text_reader.h"

namespace orv::cli {

using TRasteriserFactory = std::function<std::unique_ptr<TTextLineRasteriser>(bool fine)>;

// The offscreen GUI application that Qt's font rendering and the document
// readers (images, PDF, rich text) need; started once, living as long as the
// first object that started it.
class TOffscreenGui {
 public:
  TOffscreenGui();
  ~TOffscreenGui();

 private:
  struct TApp;
  std::unique_ptr<TApp> app_;
};

// The font "FAMILY,POINTS" (an empty spec: "DejaVu Sans,10"). Starting it
// starts the offscreen GUI application the rendering needs, which lives as
// long as this object.
class TEnhancedFont {
 public:
  TEnhancedFont();
  ~TEnhancedFont();
  // False (with the reason) when this build has no font rendering.
  bool Start(const std::string& spec, std::string& error);
  // Rasterisers of the font, at twice its size for fine resolution.
  TRasteriserFactory Rasteriser() const { return factory_; }

 private:
  std::unique_ptr<TOffscreenGui> gui_;
  TRasteriserFactory factory_;
};

}  // namespace orv::cli
