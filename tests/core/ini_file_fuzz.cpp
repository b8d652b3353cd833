// ORV.INI is read from disk and may have been edited by hand: any content
// must read without a crash, and a write must keep reading consistently.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/orv-ini-fuzz-" + std::to_string(::getpid()) + ".ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  orv::TIniFile ini(path);
  ini.ReadString("Modem", "InitString", "");
  ini.ReadInteger("Modem", "ComPort", -1);
  ini.ReadBool("Hints", "On", true);
  ini.WriteInteger("Modem", "ComPort", 4);
  if (ini.ReadInteger("Modem", "ComPort", -1) != 4) __builtin_trap();
  return 0;
}
