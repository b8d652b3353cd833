// Speed of the table engine on a 100,000-row outgoing fax log with its four
// rebuilt tags (2,000 rows marked deleted): appends with every tag
// maintained, opening and reading the first screen in DATESENT order, a full
// scan in each tag's order, and Rebuild Indexes (pack + four tags). After the
// benchmarks, the same bulk operations are timed once here and by python3-dbf
// (bench/tables/python_dbf_bench.py) on a copy of the same table, and the
// ratios printed. Set ORV_BENCH_NO_PYTHON=1 to leave the comparison out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "core/fax_tables.h"
#include "core/program_folder.h"
#include "tables/engine_switches.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
constexpr uint32_t kRows = 100000;
// Record numbers 50, 100, ... 100,000 are marked deleted, which makes 2,000 rows.
constexpr uint32_t kDeletedEvery = 50;

// FillRow indexes these with i % 8 and i % 6, so the arrays must keep eight and six entries.
const char* kWords[] = {"Invoice", "Quote", "Order", "Contract", "Reminder", "Report", "Schedule", "Offer"};
const char* kNames[] = {"Smith & Co", "ACME Corp", "Zeta Labs", "Gamma Ltd", "Delta Freight", "Beta Bank"};

// Every later open of a log goes to the folder set here; the benchmarks call it before creating
// their TFaxLogTables.
void UseFolder(const std::string& folder) {
  ::setenv("ORVELLE_HOME", folder.c_str(), 1);
  ResetProgramFolder();
}

// For i = 7: SUBJECT "Offer 55433", SENT true, DATESENT 2022-08-08, TIMESENT "07:49", RECIPIENT
// "ACME Corp 7", PHONE "+1 555 1007", PAGES 7; rows with i % 5 == 0 are unsent and get no date or
// time.
void FillRow(tables::Table& t, uint32_t i) {
  t.SetString("SUBJECT", std::string(kWords[i % 8]) + " " + std::to_string(i * 7919 % 100000));
  t.SetLogical("SENT", i % 5 != 0);
  if (i % 5 != 0) {
    t.SetDate("DATESENT", tables::JulianFromYmd(2015 + static_cast<int>(i % 11), 1 + static_cast<int>(i % 12),
                                                1 + static_cast<int>(i * 13 % 28)));
    char time[8];
    std::snprintf(time, sizeof time, "%02u:%02u", i % 24, i * 7 % 60);
    t.SetString("TIMESENT", time);
  }
  t.SetString("RECIPIENT", std::string(kNames[i % 6]) + " " + std::to_string(i % 977));
  t.SetString("PHONE", "+1 555 " + std::to_string(1000 + i % 9000));
  t.SetNumber("PAGES", i % 90);
  t.SetString("LASTRESULT", i % 5 ? "Fax sent successfully" : "Busy");
  t.SetMemo("RTFDOC", "{\\rtf1\\ansi Fax body number " + std::to_string(i) + "\\par}");
}

// The base log, built once per run: 100,000 rows, rebuilt tags, 2% deleted.
const std::string& BaseFolder() {
  // The lambda runs on the first call only, so the 100,000 rows are built once per process and
  // every benchmark shares them.
  static const std::string folder = [] {
    char pattern[] = "/tmp/orvelle-tables-bench-XXXXXX";
    const std::string path = ::mkdtemp(pattern);
    UseFolder(path);
    TFaxLogTables tables;
    tables.OpenFaxDBF();
    tables.OpenRecFaxDBF();
    tables.FaxEngine.CloseIndexes();  // build the rows first, the tags afterwards
    tables::Table& t = *tables.FaxEngine.Data();
    for (uint32_t i = 0; i < kRows; ++i) {
      t.Append();
      FillRow(t, i);
      t.Post();
    }
    tables.RebuildIndexes(nullptr);
    tables::Switches().deleted = false;
    for (uint32_t rec = kDeletedEvery; rec <= kRows; rec += kDeletedEvery) {
      t.Go(rec);
      t.Delete();
    }
    // Both tables are closed before the path is returned, so every later benchmark works on the
    // folder through its own fresh TFaxLogTables.
    tables.FaxEngine.Close();
    tables.RecEngine.Close();
    return path;
  }();
  return folder;
}

// Builds a sibling folder named after the base plus a suffix and switches ORVELLE_HOME to it; any
// earlier copy is removed first, so each caller starts from the unchanged base.
std::string CopyOfBase(const std::string& name) {
  const std::string folder = BaseFolder() + "-" + name;
  fs::remove_all(folder);
  fs::copy(BaseFolder(), folder);
  UseFolder(folder);
  return folder;
}

void BM_AppendWithFourTags(benchmark::State& state) {
  const std::string folder = CopyOfBase("append");
  TFaxLogTables tables;
  tables.OpenFaxDBF();
  tables::Table& t = *tables.FaxEngine.Data();
  // Numbering continues from kRows, so the appended rows follow on from the base rows instead of
  // repeating their values.
  uint32_t i = kRows;
  for (auto _ : state) {
    t.Append();
    FillRow(t, i++);
    t.Post();
  }
  state.SetItemsProcessed(state.iterations());
  tables.FaxEngine.Close();
  fs::remove_all(folder);
}
BENCHMARK(BM_AppendWithFourTags)->Unit(benchmark::kMicrosecond);

// What the main window does at start: open the log, select the DATESENT tag
// and fill the first screen of the grid (50 rows, calculated fields too).
void OpenAndFirstScreen(TFaxLogTables& tables) {
  tables.OpenFaxDBF();
  tables.FaxEngine.SelectOrder("DATESENT");
  tables::Table& t = *tables.FaxEngine.Data();
  t.GoTop();
  // Memo fields are skipped; the calculated fields are read once per row, as a grid row would need
  // them.
  for (int row = 0; row < 50 && !t.Eof(); ++row, t.Skip()) {
    for (const auto& f : t.Fields())
      if (f.type != 'M') benchmark::DoNotOptimize(t.GetString(f.name));
    benchmark::DoNotOptimize(tables.FaxTableCalcFields());
  }
  // Closing at the end means every benchmark iteration pays for a full open.
  tables.FaxEngine.Close();
}

void BM_OpenAndFirstScreen(benchmark::State& state) {
  // Only reads, so it uses the base folder itself and takes no copy.
  UseFolder(BaseFolder());
  TFaxLogTables tables;
  for (auto _ : state) OpenAndFirstScreen(tables);
}
BENCHMARK(BM_OpenAndFirstScreen)->Unit(benchmark::kMillisecond);

uint32_t ScanInOrder(tables::Table& t, int order) {
  // Orders count from 1; the benchmark passes 1 to 4, one for each tag.
  t.SetOrder(order);
  uint32_t rows = 0;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    benchmark::DoNotOptimize(t.GetString("SUBJECT"));
    ++rows;
  }
  return rows;
}

void BM_FullScanInTagOrder(benchmark::State& state) {
  UseFolder(BaseFolder());
  TFaxLogTables tables;
  tables.OpenFaxDBF();
  tables::Table& t = *tables.FaxEngine.Data();
  const int order = static_cast<int>(state.range(0));
  // Tags() is indexed from 0, hence order - 1 for the label.
  state.SetLabel(t.Tags()[static_cast<size_t>(order - 1)].name);
  uint32_t rows = 0;
  for (auto _ : state) rows = ScanInOrder(t, order);
  // Items count every row visited, so the rate is rows a second over all scans.
  state.SetItemsProcessed(static_cast<int64_t>(rows) * state.iterations());
  tables.FaxEngine.Close();
}
BENCHMARK(BM_FullScanInTagOrder)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_RebuildIndexes(benchmark::State& state) {
  for (auto _ : state) {
    // Copy, open, close and delete are left out of the timing; each iteration needs its own copy
    // because the rebuild packs the table and changes it.
    state.PauseTiming();
    const std::string folder = CopyOfBase("rebuild");
    TFaxLogTables tables;
    tables.OpenFaxDBF();
    tables.OpenRecFaxDBF();
    state.ResumeTiming();
    tables.RebuildIndexes(nullptr);
    state.PauseTiming();
    tables.FaxEngine.Close();
    tables.RecEngine.Close();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
}
// Fixed at five iterations, since each one copies the whole 100,000-row folder.
BENCHMARK(BM_RebuildIndexes)->Unit(benchmark::kMillisecond)->Iterations(5);

// ----------------------------------------------------------------------------
// The comparison with python3-dbf: the same bulk operations, timed once.

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times each bulk operation once: appends on a copy including the close, opening and the first
// screen and one full scan in tag 1 order on the base, and the rebuild on another copy.
std::map<std::string, double> OwnFigures(uint32_t appends) {
  std::map<std::string, double> figures;
  {
    const std::string folder = CopyOfBase("own-append");
    TFaxLogTables tables;
    tables.OpenFaxDBF();
    tables::Table& t = *tables.FaxEngine.Data();
    const double s = Seconds([&] {
      for (uint32_t i = 0; i < appends; ++i) {
        t.Append();
        FillRow(t, kRows + i);
        t.Post();
      }
      tables.FaxEngine.Close();  // the index is written whole on close
    });
    // Rows a second, for example 5,000 appends in 0.5 s give 10,000.
    figures["append_rows_per_second"] = appends / s;
    fs::remove_all(folder);
  }
  UseFolder(BaseFolder());
  TFaxLogTables tables;
  figures["open_first_screen_seconds"] = Seconds([&] { OpenAndFirstScreen(tables); });
  tables.OpenFaxDBF();
  figures["full_scan_seconds"] = Seconds([&] { ScanInOrder(*tables.FaxEngine.Data(), 1); });
  tables.FaxEngine.Close();
  const std::string folder = CopyOfBase("own-rebuild");
  TFaxLogTables rebuild;
  rebuild.OpenFaxDBF();
  rebuild.OpenRecFaxDBF();
  figures["rebuild_seconds"] = Seconds([&] { rebuild.RebuildIndexes(nullptr); });
  rebuild.FaxEngine.Close();
  rebuild.RecEngine.Close();
  fs::remove_all(folder);
  return figures;
}

// Runs the script with the base table, a work folder and the append count, and reads "name value"
// pairs from its output until the first line that does not match; names are limited to 63
// characters by %63s.
std::map<std::string, double> PythonFigures(uint32_t appends) {
  std::map<std::string, double> figures;
  const std::string work = BaseFolder() + "-python";
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string command = std::string("/usr/bin/python3 ") + ORV_PYTHON_DBF_BENCH + " " + BaseFolder() +
                              "/ORV.DBF " + work + " " + std::to_string(appends);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  char name[64];
  double value;
  while (std::fscanf(pipe, "%63s %lf", name, &value) == 2) {
    figures[name] = value;
    std::printf("  python3-dbf %s %g\n", name, value);
    std::fflush(stdout);
  }
  pclose(pipe);
  fs::remove_all(work);
  return figures;
}

void CompareWithPython() {
  constexpr uint32_t kAppends = 5000;
  std::cout << "\nSame bulk operations, " << kRows << "-row outgoing log, engine vs python3-dbf"
            << " (appends: " << kAppends << " rows; python3-dbf keeps no CDX and indexes in memory)\n";
  const auto own = OwnFigures(kAppends);
  const auto python = PythonFigures(kAppends);
  // Four figures are expected, one for each name that OwnFigures fills; the loop below looks them
  // up with at.
  if (python.size() < 4) {
    std::cout << "python3-dbf comparison failed (its error is above)\n";
    return;
  }
  std::printf("%-28s %14s %14s %10s\n", "figure", "engine", "python3-dbf", "ratio");
  for (const auto& [name, value] : own) {
    const double other = python.at(name);
    // The ratio is always engine over python3-dbf in speed: 20,000 against 4,000 rows a second
    // gives 5.0x, and 0.5 s against 2 s for a timed figure gives 4.0x.
    const bool higherIsBetter = name == "append_rows_per_second";
    std::printf("%-28s %14.4f %14.4f %9.1fx\n", name.c_str(), value, other,
                higherIsBetter ? value / other : other / value);
  }
  std::cout << "(ratio: how many times faster the engine is)\n";
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::tables::SetTableLog(nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* noPython = std::getenv("ORV_BENCH_NO_PYTHON");
  // Only the exact value "1" skips the comparison; any other value runs it.
  if (!noPython || std::string(noPython) != "1") orv::CompareWithPython();
  // Calling BaseFolder here builds the base folder if no benchmark has built it yet, before it is
  // removed.
  std::filesystem::remove_all(orv::BaseFolder());
  return 0;
}
