// File: ui_base/help.h
//
// The program's help: HTML pages shipped in the data folder "help/", one page
// per help context number, listed in help/contexts.txt ("1009 contents.html").
// OpenHelpContext shows the page in the system's browser.
#pragma once

#include <QString>

namespace orv {

inline constexpr int kHelpContents = 1009;
inline constexpr int kHelpFaq = 911;
inline constexpr int kHelpTechnicalSupport = 1025;
inline constexpr int kHelpProblemSolver = 10000;

// The help page (absolute path, possibly with "#anchor") for a context;
// empty when the help folder or the context is missing.
QString HelpPageForContext(int context);
// Opens the page; false when there is none or no browser could show it.
bool OpenHelpContext(int context);

}  // namespace orv
