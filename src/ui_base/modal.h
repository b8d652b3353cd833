// File: ui_base/modal.h
//
// Showing a dialog modally with the program's results: 1 for OK (Accept),
// 2 for Cancel or for closing the window by other means.
//
// Tests and the screenshot writer drive modal windows through a hook instead
// of a nested event loop: the hook gets the dialog, already shown, acts on it
// (fills fields, clicks buttons) and answers its result; the window is then
// closed as after exec().
#pragma once

#include <functional>

class QDialog;

namespace orv {

inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

// Shows `dialog` modally; answers 1 or 2.
int ShowModal(QDialog& dialog);
// Shows `dialog` modally and answers its result as it is, for windows with
// results of their own (the error window's 4 and -99).
int ShowModalResult(QDialog& dialog);

using TModalHook = std::function<int(QDialog& dialog)>;
// Installs a hook that stands in for the nested event loop (nullptr removes
// it). Hooks nest: a hook may install another while it runs and restores
// the previous one after. Answers the hook that was installed before.
TModalHook SetModalHook(TModalHook hook);

}  // namespace orv
