// File: apps/orvfax/fax_options.h
//
// What the fax commands (send, receive, classes) share: opening the port
// named by --port N or --device PATH, the --class names, and Ctrl-C.
#pragma once

#include <csignal>
#include <string>

#include "arguments.h"
#include "faxmodem/port/com_port.h"
#include "faxmodem/session/abstract_fax.h"

namespace orv::cli {

// Opens the port named by --port or --device; false with a message.
bool OpenPortFromArguments(const TArguments& a, TFxComPort& port, std::string& error);

// "auto", "1", "2", "2.0"; false for anything else.
bool FaxClassFromName(const std::string& name, TFaxClass& faxClass);

// Set by SIGINT and SIGTERM once InstallInterruptHandler has run.
extern volatile std::sig_atomic_t interrupted;
void InstallInterruptHandler();

}  // namespace orv::cli
