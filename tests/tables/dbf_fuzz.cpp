// Fuzz target: the input is a DBF file (with an empty memo file beside it).
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "memory_file_system.h"
#include "tables/memo_file.h"

using namespace orv::tables;

// Stores the fuzz bytes as an in-memory table beside a newly created memo file. It opens the
// table, reads every record and order, tries a FOR-filtered tag on the first field and reads
// again, then changes and packs. TableError is swallowed at each stage, so only other failures
// count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing::MemoryFileSystem fs;
  fs.Put("T.DBF", std::string(reinterpret_cast<const char*>(data), size));
  MemoFile::Create(fs, "T.FPT", 64);
  SetTableLog(nullptr);
  try {
    auto table = Table::Open("T.DBF", fs);
    testing::ReadEverything(*table);
    if (!table->Fields().empty()) {
      try {
        table->CreateTag("FIRST", table->Fields()[0].name, ".not. deleted()", true);
        testing::ReadEverything(*table);
      } catch (const TableError&) {
      }
    }
    testing::ChangeAndPack(*table);
  } catch (const TableError&) {
  }
  return 0;
}
