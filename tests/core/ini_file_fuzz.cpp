// ORV.INI is read from disk and may have been edited by hand: any content
// must read without a crash, and a write must keep reading consistently.
#include <cstdint>
#include <string>

#include "../fuzz/fuzz_scratch_file.h"

#include "core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFuzzScratchFile file("orv-ini-fuzz.ini");
  if (!file.Write(data, size)) return 0;
  orv::TIniFile ini(file.Path());
  ini.ReadString("Modem", "InitString", "");
  ini.ReadInteger("Modem", "ComPort", -1);
  ini.ReadBool("Hints", "On", true);
  ini.WriteInteger("Modem", "ComPort", 4);
  if (ini.ReadInteger("Modem", "ComPort", -1) != 4) __builtin_trap();
  return 0;
}
