// Fuzz target: anything a DTE may write to the emulated modem. The first
// byte picks the far end (a second modem that answers, or the remote fax
// machine); the rest is fed in chunks whose sizes come from the data, with
// line time passing between chunks. The AT parser is fed each line too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/at_parser.h"
#include "modem_bench.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::emu;
  if (size == 0) return 0;
  const bool remoteEnd = data[0] & 1;
  TFaults faults;
  faults.corruptRate = (data[0] & 2) ? 0.3 : 0;
  orv::emu::test::TModemBench bench(faults, remoteEnd);
  if (!remoteEnd) bench.Write("ATS0=1;+FCLASS=1\r", 1);
  size_t pos = 1;
  while (pos < size) {
    const size_t chunk = 1 + data[pos] % 64;
    const size_t n = std::min(chunk, size - pos);
    const std::string bytes(reinterpret_cast<const char*>(data + pos), n);
    bench.Write(bytes);
    std::vector<TAtCommand> commands;
    ParseAtLine(bytes, commands);
    bench.Run(10.0 * (data[pos] % 32));
    pos += n;
  }
  bench.Run(2000);
  return 0;
}
