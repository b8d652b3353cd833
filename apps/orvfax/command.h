// File: apps/orvfax/command.h
//
// orvfax's commands register themselves: each cmd_*.cpp file defines its
// commands with a static OrvfaxCommandRegistrar, and main() dispatches on
// the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv::cli {

struct OrvfaxCommand {
  std::string name;     // "convert", "table"
  std::string summary;  // one line for "orvfax --help"
  std::string usage;    // shown by "orvfax NAME --help"
  // Runs with the arguments after the command's name; returns the exit status.
  std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<OrvfaxCommand>& Commands();

struct OrvfaxCommandRegistrar {
  explicit OrvfaxCommandRegistrar(OrvfaxCommand command) {
    Commands().push_back(std::move(command));
  }
};

// Prints "orvfax: <message>" on standard error and returns exit status 1.
int Fail(const std::string& message);

// True when the arguments ask for help ("--help" or "-h").
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace orv::cli
