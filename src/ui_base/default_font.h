// File: ui_base/default_font.h
#pragma once

namespace orv {

class TRichEdit;

// Sets the editor's current character attributes to the default font of the
// settings (DefaultFontName, DefaultFontSize and the bold, italic and
// underline flags), so typing in a new cover sheet or document starts in it.
void ApplyDefaultFont(TRichEdit& editor);

}  // namespace orv
