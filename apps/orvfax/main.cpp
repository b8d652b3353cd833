// orvfax: the command-line tool over Orvelle's engines, for scripts, servers
// and tests. Exit status 0 on success; otherwise the error's text on
// standard error.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "command.h"
#include "core/modem_helpers.h"
#include "core/settings.h"

namespace orv::cli {

std::vector<OrvfaxCommand>& Commands() {
  // A function-local static is built on first use. Registrars running in other files' static
  // initialisers can therefore append to it, whatever order those files are initialised in.
  static std::vector<OrvfaxCommand> commands;
  return commands;
}

int Fail(const std::string& message) {
  std::cerr << "orvfax: " << message << "\n";
  return 1;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

namespace {

void PrintHelp() {
  std::cout << "Usage: orvfax COMMAND [ARGS...]\n"
               "       orvfax --version\n\n"
               "Commands:\n";
  // A copy is sorted, so the registry keeps its registration order.
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& c : commands) {
    std::string name = c.name;
    // Names shorter than 12 characters are padded so the summaries line up; longer names are kept
    // whole.
    name.resize(std::max<size_t>(name.size(), 12), ' ');
    std::cout << "  " << name << "  " << c.summary << "\n";
  }
  std::cout << "\n\"orvfax COMMAND --help\" describes one command.\n";
}

}  // namespace
}  // namespace orv::cli

int main(int argc, char** argv) {
  using namespace orv::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // COM n through the [Ports] settings, and "virtual:" as the built-in line.
  orv::InstallComPortResolver();
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp();
    // A bare "orvfax" prints the help but exits with 2; an explicit help request exits with 0.
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "orvfax (Orvelle) " << orv::kVersionText << "\n";
    return 0;
  }
  for (const auto& command : Commands()) {
    if (command.name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Any "--help" or "-h" among the command's arguments shows its usage instead of running it.
    if (WantsHelp(rest)) {
      std::cout << command.usage << "\n";
      return 0;
    }
    try {
      return command.run(rest);
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  // Reached only when no registered name matches.
  return Fail("unknown command \"" + args[0] + "\" (see \"orvfax --help\")");
}
