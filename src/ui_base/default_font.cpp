/*
 * Copies the default font from the settings into the editor's current character attributes,
 * starting from its present attributes so that the rest stay as they are.
 */
#include "ui_base/default_font.h"

#include <QString>

#include "core/settings.h"
#include "richtext/rich_edit.h"

namespace orv {

void ApplyDefaultFont(TRichEdit& editor) {
  TCharAttributes attributes = editor.CharAttributes();
  attributes.FontName = QString::fromStdString(Settings.DefaultFontName);
  // A size of zero or below leaves the editor's current size.
  if (Settings.DefaultFontSize > 0) attributes.Size = Settings.DefaultFontSize;
  attributes.Bold = Settings.DefaultFontBold;
  attributes.Italic = Settings.DefaultFontItalic;
  attributes.Underline = Settings.DefaultFontUnderline;
  editor.SetCharAttributes(attributes);
}

}  // namespace orv
