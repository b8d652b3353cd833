// String-table resources are read from bytes that may be damaged: any input
// must be refused cleanly or read into a table that writes back readably.
#include <cstdint>
#include <string>

#include "base/error_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::TStringTable table;
  std::string error;
  if (!orv::TStringTable::FromResource(data, size, table, error)) {
    if (error != "Invalid string resource") __builtin_trap();
    return 0;
  }
  auto again = table.ToResource();
  orv::TStringTable back;
  if (!orv::TStringTable::FromResource(again.data(), again.size(), back, error)) __builtin_trap();
  if (back.Count() != table.Count()) __builtin_trap();
  return 0;
}
