#include "fax_options.h"

#include <utility>

#include "core/modem_helpers.h"

namespace orv::cli {

volatile std::sig_atomic_t interrupted = 0;

namespace {
void OnInterrupt(int) { interrupted = 1; }
}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool OpenPortFromArguments(const TArguments& a, TFxComPort& port, std::string& error) {
  port.SetPromptForPort(false);
  if (auto device = a.Value("device")) {
    port.SetDevicePath(*device);
  } else if (a.Has("port")) {
    int n = 0;
    if (!a.Int("port", n, error)) return false;
    if (n < 1 || n > 99) {
      error = "--port is a COM number from 1";
      return false;
    }
    InstallComPortResolver();
    port.SetComNumber(static_cast<uint16_t>(n));
  } else {
    error = "give --port N or --device PATH";
    return false;
  }
  return OpenComPort(port, error);
}

bool FaxClassFromName(const std::string& name, TFaxClass& faxClass) {
  const std::pair<const char*, TFaxClass> table[] = {
      {"auto", fcDetect}, {"1", fcClass1}, {"2", fcClass2}, {"2.0", fcClass2_0}};
  for (const auto& [n, c] : table)
    if (name == n) {
      faxClass = c;
      return true;
    }
  return false;
}

}  // namespace orv::cli
