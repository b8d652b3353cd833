// Fuzz target: the input is a CDX index, read on its own and as the
// production index of a small table (which must then repair or drop it).
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "memory_file_system.h"
#include "tables/cdx_format.h"

using namespace orv::tables;

namespace {

// One field of each type letter C, L, D, N and M, with N used both as a whole number and with two
// decimals.
const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 20, 0}, {"SENT", 'L', 1, 0}, {"SENTDATE", 'D', 8, 0},
    {"SENTTIME", 'C', 8, 0}, {"PAGES", 'N', 5, 0}, {"COST", 'N', 8, 2}, {"NOTES", 'M', 10, 0},
};

// Builds the 30-row table only once, into static strings, deleting rows 0, 5, 10 and so on (six in
// all), then copies the DBF and FPT into each fresh file system.
void FillTable(testing::MemoryFileSystem& fs) {
  static std::string dbf, fpt;
  if (dbf.empty()) {
    testing::MemoryFileSystem build;
    Table::Create("T.DBF", kFields, build);
    auto t = Table::Open("T.DBF", build);
    for (int i = 0; i < 30; ++i) {
      t->Append();
      t->SetString("NAME", std::string(1, static_cast<char>('A' + i % 26)) + "name");
      t->SetNumber("PAGES", i % 7);
      t->SetDate("SENTDATE", JulianFromYmd(2024, 1 + i % 12, 1 + i % 28));
      t->Post();
      if (i % 5 == 0) t->Delete();
    }
    t->Close();
    dbf = ReadWholeFile(build, "T.DBF");
    fpt = ReadWholeFile(build, "T.FPT");
  }
  fs.Put("T.DBF", dbf);
  fs.Put("T.FPT", fpt);
}

}  // namespace

// The input is first read on its own, with every tag tried under both fill bytes; the inner catch
// keeps one failing tag from stopping the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string cdx(reinterpret_cast<const char*>(data), size);
  try {
    const CdxDirectory directory = ReadCdxDirectory(cdx);
    for (const auto& tag : directory.tags) {
      for (char fill : {' ', '\0'}) {
        try {
          ReadCdxTagKeys(cdx, tag, fill);
        } catch (const TableError&) {
        }
      }
    }
  } catch (const TableError&) {
  }
  // Then it is placed as T.CDX beside a known table, which is opened, read through, changed and
  // packed; any TableError ends the run quietly.
  testing::MemoryFileSystem fs;
  FillTable(fs);
  fs.Put("T.CDX", cdx);
  SetTableLog(nullptr);
  try {
    auto table = Table::Open("T.DBF", fs);
    testing::ReadEverything(*table);
    testing::ChangeAndPack(*table);
  } catch (const TableError&) {
  }
  return 0;
}
