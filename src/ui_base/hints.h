// File: ui_base/hints.h
//
// The program's hints (tool tips): switched on and off application-wide by
// "Show Hints", shown after a delay and for a display time of their own.
#pragma once

namespace orv {

void SetHintsEnabled(bool on);
bool HintsEnabled();
void SetHintTimes(int delayMs, int displayMs);

}  // namespace orv
