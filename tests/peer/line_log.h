// One log file for everything on the line: spandsp's T.30 and T.31 messages
// and the bytes between the DTE and the modem, each stamped with line time.
#pragma once

#include <cstdint>
#include <string>

struct logging_state_s;

namespace orv::peer {

class LineLog {
 public:
  // Opens the file (no-op for an empty name). Returns false when it cannot.
  static bool Open(const std::string& path);
  static void Close();
  static bool Enabled();
  // Line time for the stamps, in samples at 8 kHz.
  static void SetLineSamples(int64_t samples);
  // Sends a spandsp logging context's messages to the file under `tag`.
  static void Attach(logging_state_s* logging, const char* tag);
  // Logs bytes that passed between DTE and modem; direction "DTE>" or "<DTE".
  static void Bytes(const char* direction, const char* data, int length);
  // Collects bytes from the modem to the DTE and logs them as one line at
  // FlushToDte() (the modem hands them over a few at a time).
  static void ToDte(const char* data, int length);
  static void FlushToDte();
  static void Note(const std::string& text);
};

}  // namespace orv::peer
