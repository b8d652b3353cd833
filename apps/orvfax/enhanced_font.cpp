/*
 * Starts the offscreen Qt GUI that font rendering needs and builds a line-rasteriser factory from
 * a "FAMILY,POINTS" spec; a build without Qt only reports that it cannot. Start creates a
 * TOffscreenGui before the QFont and keeps it, so the GUI lives as long as the TEnhancedFont.
 */
#include "enhanced_font.h"

#ifdef ORV_WITH_QT
#include <QFont>
#include <QGuiApplication>

#include "faximage/ui/qt_text_rasteriser.h"
#endif

namespace orv::cli {

#ifdef ORV_WITH_QT
struct TOffscreenGui::TApp {
  TApp() {
    // The offscreen platform is forced only when the environment names none, so a caller's choice
    // is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A later TApp reuses an existing application instead of creating another.
    if (!QGuiApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
  }
  // Static so that argc and argv stay valid as long as the application, as Qt requires.
  static inline int argc = 1;
  static inline char arg0[] = "orvfax";
  static inline char* argv[] = {arg0, nullptr};
  std::unique_ptr<QGuiApplication> app;
};
#else
struct TOffscreenGui::TApp {};
#endif

TOffscreenGui::TOffscreenGui() : app_(std::make_unique<TApp>()) {}
TOffscreenGui::~TOffscreenGui() = default;

TEnhancedFont::TEnhancedFont() = default;
TEnhancedFont::~TEnhancedFont() = default;

bool TEnhancedFont::Start(const std::string& spec, std::string& error) {
#ifdef ORV_WITH_QT
  error.clear();
  // Created before the QFont, since Qt fonts need a GUI application.
  gui_ = std::make_unique<TOffscreenGui>();
  const QString text = QString::fromStdString(spec.empty() ? "DejaVu Sans,10" : spec);
  QFont font(text.section(',', 0, 0).trimmed());
  // A missing or unparsable size gives 0 and falls back to 10 points. "Serif" and "Serif,x" both
  // give 10, and "Serif,12.5" gives 12.5.
  const double points = text.section(',', 1, 1).trimmed().toDouble();
  font.setPointSizeF(points > 0 ? points : 10.0);
  factory_ = EnhFontRasteriserFor(font);
  return true;
#else
  (void)spec;
  error = "enhanced text needs the build with the user interface";
  return false;
#endif
}

}  // namespace orv::cli
