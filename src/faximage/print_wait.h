// File: faximage/print_wait.h
//
// A process-wide switch of the fax images layer. When set, the fax printer
// waits two timer ticks (letting the message loop run) before and after each
// band it draws, and the viewer lets pending messages run around each scaled
// copy of a page. Some printer drivers need the pause.
#pragma once

namespace orv {

bool ImposeWaitBeforePrinting();
void SetImposeWaitBeforePrinting(bool on);

}  // namespace orv
