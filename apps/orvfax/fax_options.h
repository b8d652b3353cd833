// File: apps/orvfax/fax_options.h
//
// What the fax commands (send, receive, classes) share: opening the port
// named by --port N or --device PATH, the --class names, and Ctrl-C.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include "arguments.h"
#include "faxmodem/port/com_port.h"
#include "faxmodem/session/abstract_fax.h"
#include "faxmodem/session/event_marshaller.h"

namespace orv::cli {

// Opens the port named by --port or --device, tracing its traffic when
// --trace FILE is given; false with a message.
bool OpenPortFromArguments(const TArguments& a, TFxComPort& port, std::string& error);
// Writes the trace of --trace FILE, when given.
void WriteTraceFromArguments(const TArguments& a, TFxComPort& port);

// --bps N: the highest speed the session may use. Without it the session may
// use the fastest speed of the speed table, so that the modem's own
// capabilities (which the fax engines ask for) are the limit, rather than the
// components' default of 9600. False with a message for a bad number.
bool SetSpeedFromArguments(const TArguments& a, TFxAbstractFax& fax, std::string& error);

// "auto", "1", "2", "2.0"; false for anything else.
bool FaxClassFromName(const std::string& name, TFaxClass& faxClass);

// "Negotiated 14400 bps, fine resolution, 2-D coding" (1-D, 2-D or MMR), with
// ", ECM" when error correction is on; empty before the speed is known.
std::string NegotiatedLine(const TFxCustomAbstractFax& fax);

// Starts a session with `begin` (BeginTransmit or BeginReceive) and runs the
// event loop until the finish event, cancelling the session once on Ctrl-C.
// Returns 0 with `result` set to the finish code, or 1 after saying why the
// session could not start. `interrupted` tells whether Ctrl-C came.
int RunFaxSession(TFxCustomAbstractFax& fax, TEventLoop& loop, const std::function<void()>& begin,
                  int& result, bool& interrupted);

}  // namespace orv::cli
