// File: faxmodem/port/poll_on_idle.h
//
// A process-wide switch of the serial layer. When set, a port's dispatch
// thread, which waits up to 50 ms for a communications event, also reads and
// dispatches received data each time that wait times out. Some modems fail to
// signal received data reliably; polling works around them.
#pragma once

namespace orv {

bool PollOnIdle();
void SetPollOnIdle(bool on);

}  // namespace orv
