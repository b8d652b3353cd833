// Fuzz target for the readers of the system files and logs the configuration
// report takes in: os-release, cpuinfo, meminfo, process status and command
// lines, session logs. Each must accept any bytes, keep within its bounds and
// give lines without control characters (tabs aside in logs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "diagnostics/system_facts.h"

using namespace orv::diagnostics;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
bool Clean(const std::string& text, bool tabs) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && !(tabs && c == '\t')) || c == 0x7f) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string os = ParseOsRelease(text);
  Check(os.size() <= kMaxLineLength && Clean(os, false));
  const TCpuFacts cpu = ParseCpuInfo(text);
  Check(cpu.Model.size() <= kMaxLineLength && Clean(cpu.Model, false) && cpu.Processors >= 0);
  const TMemoryFacts memory = ParseMemInfo(text);
  if (const auto load = MemoryLoad(memory)) Check(*load >= 0 && *load <= 100);
  (void)ParseStatusUid(text);
  const std::string command = CommandLineText(text);
  Check(command.size() <= kMaxLineLength && Clean(command, false));
  const auto lines = SplitLogLines(text);
  Check(lines.size() <= kMaxLines);
  for (const auto& line : lines) Check(line.size() <= kMaxLineLength && Clean(line, true));
  return 0;
}
