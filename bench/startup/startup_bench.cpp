// Time from process start to the main window shown, with 10,000 rows in each
// log: the program is launched offscreen with --quit-after-show, which exits
// after the first paint.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/fax_tables.h"
#include "core/program_folder.h"
#include "tables/xbase_value.h"

// posix_spawn gets this process's environment, so the child sees the ORVELLE_HOME and
// QT_QPA_PLATFORM that PrepareHome set.
extern char** environ;

namespace orv {
namespace {

// Fills both logs in a new temporary folder with the given number of rows each, rebuilds their
// indexes and closes them, so every launched program opens a ready folder.
std::string PrepareHome(int rows) {
  char pattern[] = "/tmp/orv-startup-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  ::setenv("ORVELLE_HOME", home.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ResetProgramFolder();
  TFaxLogTables tables;
  tables.OpenFaxDBF();
  tables.OpenRecFaxDBF();
  tables::Table& out = *tables.FaxEngine.Data();
  tables::Table& rec = *tables.RecEngine.Data();
  // For i = 5: SENT is true (5 % 3 is 2), both dates are today minus 5, RECIPIENT is "Recipient
  // 5", FROM "+1 555 1005" and FAXFILE "FAX5.OFA"; i % 400 spreads the dates over 400 days.
  for (int i = 0; i < rows; ++i) {
    out.Append();
    out.SetString("SUBJECT", "Subject " + std::to_string(i));
    out.SetString("RECIPIENT", "Recipient " + std::to_string(i % 97));
    out.SetLogical("SENT", i % 3 != 0);
    out.SetDate("DATESENT", tables::TodayJulian() - i % 400);
    out.SetString("TIMESENT", "10:00");
    out.Post();
    rec.Append();
    rec.SetDate("DATEREC", tables::TodayJulian() - i % 400);
    rec.SetString("TIMEREC", "09:30");
    rec.SetString("FROM", "+1 555 " + std::to_string(1000 + i % 900));
    rec.SetString("FAXFILE", "FAX" + std::to_string(i) + ".OFA");
    rec.Post();
  }
  tables.RebuildIndexes([](const std::string&) {});
  // Closed here, so the spawned program is the only one that has the tables open while it runs.
  tables.FaxEngine.Close();
  tables.RecEngine.Close();
  return home;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  // Static, so the folder is built once per process; the range is read only on that first call.
  static const std::string home = PrepareHome(static_cast<int>(state.range(0)));
  char program[] = ORV_ORVELLE_PROGRAM;
  char flag[] = "--quit-after-show";
  // posix_spawn takes non-const char pointers, hence the writable arrays instead of string
  // literals.
  char* argv[] = {program, flag, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start orvelle");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A failed run marks the benchmark with an error, but the loop still goes on to the next
    // launch.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("orvelle failed");
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows in each log");
}

// Real time is needed because the child's work is not CPU time of this process; ten launches are
// fixed.
BENCHMARK(BM_StartupToFirstPaint)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
