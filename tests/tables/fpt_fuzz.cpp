// Fuzz target: the input is an FPT memo file read through a table whose
// records point at blocks 0 to 40, then appended to.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"
#include "memory_file_system.h"

using namespace orv::tables;

namespace {

const std::string& TableBytes() {
  static const std::string bytes = [] {
    testing::MemoryFileSystem fs;
    Table::Create("T.DBF", {{"NOTES", 'M', 10, 0}, {"RAW", 'C', 4, 0}}, fs);
    auto t = Table::Open("T.DBF", fs);
    for (int block = 0; block <= 40; ++block) {
      t->Append();
      t->Post();
    }
    t->Close();
    std::string dbf = ReadWholeFile(fs, "T.DBF");
    // Point record n's memo field at block n - 1 directly in the bytes.
    const size_t header = static_cast<uint8_t>(dbf[8]) | (static_cast<uint8_t>(dbf[9]) << 8);
    for (int block = 0; block <= 40; ++block) {
      char ref[16];
      std::snprintf(ref, sizeof ref, "%10d", block);
      dbf.replace(header + static_cast<size_t>(block) * 15 + 1, 10, ref);
    }
    return dbf;
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::MemoryFileSystem fs;
  fs.Put("T.DBF", TableBytes());
  fs.Put("T.FPT", std::string(reinterpret_cast<const char*>(data), size));
  SetTableLog(nullptr);
  try {
    auto table = Table::Open("T.DBF", fs);
    testing::ReadEverything(*table);
    table->Go(1);
    table->SetMemo("NOTES", std::string(300, 'm'));
    table->Post();
    if (table->GetMemo("NOTES") != std::string(300, 'm')) __builtin_trap();
    testing::ChangeAndPack(*table);
  } catch (const TableError&) {
  }
  return 0;
}
