// File: ui_base/window_helpers.h
//
// Helpers every window uses: placement saved per window class in ORV.INI,
// centring dialogs, the standard message boxes, popping a menu below a
// button, and choosing the default font for new documents.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class QMenu;
class QPushButton;

namespace orv {

// The window's class name as stored in ORV.INI ("TMainScreen"): its Qt
// object class name.
QString WindowClassName(const QWidget* form);

void SaveWindowPlacement(QWidget* form);
void RestoreWindowPlacement(QWidget* form);
void CenterWindow(QWidget* form);

void ShowInformation(const QString& text);
// The same box under a caption of the window's own.
void ShowInformation(const QString& text, const QString& caption);
bool AskYesNo(const QString& text, const QString& caption);
bool AskYesNoDefaultNo(const QString& text, const QString& caption);
void ShowProblemSolver();

void ShowMenuBelow(QWidget* button, QMenu* menu);

// A push button with an object name (tests and hints find it by name) and a
// tool tip, which does not become the default button when it gets focus.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint);

// The platform's beep, for commands on an empty log. Tests count beeps
// through the hook.
void Beep();
void SetBeepHook(std::function<void()> hook);

// Answers the message boxes above without showing them (tests, screenshots
// and timed start-ups): the responder gets each text and caption and gives
// the answer of a question. Pass nullptr to show boxes again.
using TMessageResponder = std::function<bool(const QString& text, const QString& caption)>;
void SetMessageResponder(TMessageResponder responder);

// Opens the font dialog preset with the default font; on OK stores the
// choice in Settings and saves them.
void ChooseDefaultFont();

}  // namespace orv
