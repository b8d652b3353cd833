// orvfax demo: a fax sent and a fax received over the built-in virtual fax
// line, with no modem and no display. It runs the same converter, sender and
// receiver as the desktop program.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "arguments.h"
#include "command.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"

namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax demo\n\n"
    "Writes a two-page sample fax, sends it over the virtual fax line to its\n"
    "simulated fax machine (which keeps what it receives in the program\n"
    "folder's virtual-line/), then lets that machine call back and receives\n"
    "the fax into the program folder's receive/ folder.";

int RunCommand(const std::string& name, const std::vector<std::string>& args) {
  for (const auto& c : Commands())
    if (c.name == name) return c.run(args);
  return Fail("the " + name + " command is not in this build");
}

std::string WriteSampleText(const std::string& folder) {
  const std::string path = folder + "demo-fax.txt";
  std::ofstream out(path);
  out << "Orvelle demo fax\n\n"
         "This page was written as text, converted to a fax file and sent\n"
         "over the virtual fax line to a simulated fax machine.\n\f"
         "Page two.\n\nThe simulated machine calls back and sends this fax\n"
         "to Orvelle's receiver.\n";
  return path;
}

int Demo(const std::vector<std::string>& args) {
  TArguments a({}, {});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  const std::string folder = ProgramFolder();
  std::cout << "Program folder: " << folder << "\n\n1. Writing a two-page sample fax\n";
  const std::string fax = folder + "demo-fax.ofa";
  if (int rc = RunCommand("convert", {WriteSampleText(folder), "-o", fax, "--fine"}); rc != 0) return rc;

  std::cout << "\n2. Sending it over the virtual fax line\n";
  if (int rc = RunCommand("send", {"--device", "virtual:", "--number", "5550100", "--class", "1", fax});
      rc != 0)
    return rc;
  std::cout << "   The simulated fax machine stored it in " << folder << "virtual-line/\n";

  std::cout << "\n3. The simulated fax machine calls back; Orvelle answers\n";
  std::string lineError;
  if (StartVirtualLine(lineError).empty()) return Fail(lineError);
  std::string callError;
  std::thread caller([&fax, &callError] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    callError = VirtualLineCallIn(fax);
  });
  const int rc = RunCommand("receive", {"--device", "virtual:", "--dir", folder + "receive", "--once",
                                        "--class", "1"});
  caller.join();
  if (!callError.empty()) return Fail("the virtual fax machine could not call: " + callError);
  if (rc != 0) return rc;
  std::cout << "\nDone: one fax sent and one received without a modem.\n";
  return 0;
}

OrvfaxCommandRegistrar registrar({"demo", "send and receive a fax over the built-in virtual fax line",
                                  kUsage, Demo});

}  // namespace
}  // namespace orv::cli
