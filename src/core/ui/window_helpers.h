// File: core/ui/window_helpers.h
//
// Helpers every window uses: placement saved per window class in ORV.INI,
// centring dialogs, the standard message boxes, popping a menu below a
// button, and choosing the default font for new documents.
#pragma once

#include <QString>

class QWidget;
class QMenu;

namespace orv {

// The window's class name as stored in ORV.INI ("TMainScreen"): its Qt
// object class name.
QString WindowClassName(const QWidget* form);

void SaveWindowPlacement(QWidget* form);
void RestoreWindowPlacement(QWidget* form);
void CenterWindow(QWidget* form);

void ShowInformation(const QString& text);
bool AskYesNo(const QString& text, const QString& caption);
bool AskYesNoDefaultNo(const QString& text, const QString& caption);
void ShowProblemSolver();

void ShowMenuBelow(QWidget* button, QMenu* menu);

// Opens the font dialog preset with the default font; on OK stores the
// choice in Settings and saves them.
void ChooseDefaultFont();

}  // namespace orv
