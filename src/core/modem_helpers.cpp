/*
 * Opens the serial port with user-facing failure texts, sends modem commands that wait for OK, and
 * runs one shared virtual fax line per process. The virtual line and its time scale live behind
 * one mutex; StartVirtualLine creates the line once, and InstallComPortResolver routes port
 * lookups and "virtual:" devices through it before each open.
 */
#include "core/modem_helpers.h"

#include <memory>
#include <mutex>

#include "emulator/virtual_fax_line.h"

#include <algorithm>
#include <cctype>

#include "core/program_folder.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "base/error_codes.h"
#include "base/error_text.h"
#include "base/fx_exception.h"

namespace orv {
namespace {

bool WaitForOk(TFxComPort& port) { return port.AwaitText("OK", kOkWaitTicks, false, true); }

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Lets `ms` pass on the port's clock while window messages run.
void PauseWithMessages(TFxComPort& port, uint32_t ms) {
  // Elapsed time is taken as an unsigned difference, so it stays right when the millisecond
  // counter wraps.
  const TTickClock& clock = port.Clock();
  const uint32_t start = clock.Milliseconds();
  while (clock.Milliseconds() - start < ms) {
    YieldToApplication();
    // Sleeps at most 10 ms per pass and never past the end of the pause.
    clock.Sleep(std::min<uint32_t>(10, ms - (clock.Milliseconds() - start)));
  }
}

std::string InUseMessage(int n) {
  return "The communications port is in use ( Com " + std::to_string(n) + " )" + "\r\n\r\n" +
         "Please make sure that all communication " +
         "programs (internet, AOL, etc) are closed, and then try " + "again.";
}

std::string UnableToOpen(int n) {
  return "Unable to open the specified communications port ( Com" + std::to_string(n) + " )";
}

}  // namespace

namespace {
std::mutex virtualLineMutex;
std::unique_ptr<emu::TVirtualFaxLine> virtualLine;  // guarded by virtualLineMutex
double virtualLineTimeScale = 1.0;                    // guarded by virtualLineMutex
}  // namespace

void SetVirtualLineTimeScale(double scale) {
  std::lock_guard lock(virtualLineMutex);
  virtualLineTimeScale = scale;
}

std::string StartVirtualLine(std::string& error) {
  std::lock_guard lock(virtualLineMutex);
  // The line is created once; a time scale set afterward does not change a line already running.
  if (!virtualLine) virtualLine = emu::TVirtualFaxLine::Start(ProgramFolder() + "virtual-line/", error, virtualLineTimeScale);
  return virtualLine ? virtualLine->DevicePath() : std::string();
}

std::string VirtualLineCallIn(const std::string& ofaFile, const std::string& faults) {
  std::string error;
  if (StartVirtualLine(error).empty()) return error;
  // The lock is taken again because StartVirtualLine released it on return.
  std::lock_guard lock(virtualLineMutex);
  return virtualLine->CallIn(ofaFile, faults);
}

void InstallComPortResolver() {
  // COM numbers start at 1 and device indexes at 0: COM 1 resolves through ComPortDevice(0).
  SetComDeviceResolver([](int comNumber) { return ComPortDevice(comNumber - 1); });
  SetVirtualDeviceHook([](const std::string&, std::string& error) { return StartVirtualLine(error); });
}

bool OpenComPort(TFxComPort& port, std::string& message) {
  message.clear();
  InstallComPortResolver();
  // A port with no file folder is given the program folder.
  if (port.FileFolder().empty()) port.SetFileFolder(ProgramFolder());
  try {
    port.SetOpen(true);
    return true;
  } catch (const EFxException& e) {
    const int n = port.ComNumber();
    const int code = e.ErrorCode();
    // Port-in-use and already-open share one message; a bad id gets the bare open failure; other
    // codes add the library's text when one exists.
    if (code == ecPortInUse || code == ecAlreadyOpen)
      message = InUseMessage(n);
    else if (code == ecBadId)
      message = UnableToOpen(n);
    else if (code != 0 && HasErrorText(code))
      message = UnableToOpen(n) + "\r\n" + "Error message: " + ErrorText(code);
    else
      message = UnableToOpen(n) + "\r\n" + "Error message: Unknown error";
  } catch (const std::exception& e) {
    message = "Unable to open the specified communications port( Com" + std::to_string(port.ComNumber()) +
              " )" + "\r\n" + "Error message: " + e.what();
  }
  return false;
}

bool ResetModem(TFxComPort& port) {
  try {
    port.QueueText("AT&F\r");
    return WaitForOk(port);
  } catch (...) {
    return false;
  }
}

bool SendModemCommand(TFxComPort& port, std::string& text) {
  try {
    // "&F" becomes "AT&F"; "atz" is left alone, since its upper-cased form contains "AT" anywhere.
    if (UpperCase(text).find("AT") == std::string::npos) text = "AT" + text;
    port.QueueText(text + "\r");
    return WaitForOk(port);
  } catch (...) {
    return false;
  }
}

bool ModemResponds(TFxComPort& port) {
  try {
    PauseWithMessages(port, kModemRespondsPauseMs);
    port.QueueText("AT\r");
    if (WaitForOk(port)) return true;
    // A blank ResetString means no second try.
    if (TrimSpaces(Settings.ResetString).empty()) return false;
    port.QueueText(Settings.ResetString + "\r");
    return WaitForOk(port);
  } catch (...) {
    return false;
  }
}

}  // namespace orv
