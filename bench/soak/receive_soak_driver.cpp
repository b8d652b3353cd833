// Receive mode of the desktop program taking many calls in a row on the
// built-in virtual fax line, offscreen; driven by bench/soak/receive_soak.py.
//
// The main window is made as the program makes it, COM1 is the device
// "virtual:" and receive mode is switched on once. The line's remote machine
// then calls in again and again with a two-page standard fax (made from the
// benchmark pages in tests/data/pages); every K-th call has a scripted fault
// that breaks it in the middle of a page. After each call the driver checks
// the outcome: a good fax stored in the receive folder with its row in the
// received log (ORVREC.DBF), a failed one leaving no file and no row. It
// prints one line a call and, after the calls asked for, the process's
// resident memory (VmRSS) and open file descriptors:
//   call N ok|failed|timeout SECONDS [FILE]
//   measure N rss_kb=R fds=F
//   problem TEXT
//   summary calls=N good=G failed=F problems=P wall_s=S
// The exit status is 0 only when every check held.
//
// Usage: receive_soak_driver [--calls N] [--fail-every K] [--time-scale X]
//                            [--measure 1,100,200] [--list-fds]
#include <unistd.h>

#include <QPushButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ui_base/modal.h"
#include "compose/ui/show_error_form.h"
#include "core/modem_helpers.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/ui/main_screen.h"
#include "core/ui/receive_mode.h"
#include "core/value_helpers.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/pbm_file.h"
#include "tables/xbase_value.h"
#include "ui_base/window_helpers.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A call at the time scales used here ends in seconds; the bound only keeps
// a broken build from hanging the run.
constexpr int kCallBoundMs = 300000;
constexpr int kFaxPages = 2;

// The faults of the failing calls, in turn: the far end hangs up in the
// middle of page 2, or of page 1.
const char* const kFaults[] = {"drop=3000@2", "drop=1200@1"};

struct TOptions {
  int calls = 200;
  int failEvery = 10;
  double timeScale = 20;
  std::set<int> measure{1, 100, 200};
  bool listFds = false;
};

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--calls" && hasValue) {
      o.calls = std::atoi(argv[++i]);
    } else if (a == "--fail-every" && hasValue) {
      o.failEvery = std::atoi(argv[++i]);
    } else if (a == "--time-scale" && hasValue) {
      o.timeScale = std::atof(argv[++i]);
    } else if (a == "--measure" && hasValue) {
      o.measure.clear();
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) o.measure.insert(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else if (a == "--list-fds") {
      o.listFds = true;
    } else {
      return false;
    }
  }
  return o.calls > 0 && o.failEvery >= 0 && o.timeScale > 0;
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Open descriptors, without the one the listing itself holds.
std::vector<std::string> OpenFds() {
  std::vector<std::string> fds;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (linkError) continue;  // the listing's own descriptor, gone by now
    fds.push_back(entry.path().filename().string() + " -> " + target.string());
  }
  return fds;
}

// The fax the remote machine sends: two standard pages of the benchmark set.
std::string MakeFax(const std::string& file) {
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  std::vector<TRasterBitmap> pages;
  for (const char* name : {"letter_std", "table_std"}) {
    TRasterBitmap b;
    if (ReadPbmFile(dir + name + ".pbm", b) != 0) return {};
    pages.push_back(std::move(b));
  }
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idUser);
  cv.SetOptions(0);
  cv.SetLeftMargin(0);
  cv.SetResolution(frNormal);
  cv.SetDocumentFile(file);
  cv.SetOutFileName(file);
  size_t page = 0;
  int y = 0;
  cv.OnReadUserLine = [&](TFxFaxConverter&, uint8_t* data, int& len, bool& eop, bool& more) {
    const TRasterBitmap& b = pages[page];
    eop = y == b.height;
    more = false;
    if (eop) {
      more = ++page < pages.size();
      y = 0;
      return;
    }
    std::copy_n(b.Row(y++).data(), b.Stride(), data);
    len = static_cast<int>(b.Stride());
  };
  return cv.Convert() == 0 ? cv.ResolvedOutFileName() : std::string();
}

// The received log's live rows: FAXFILE -> PAGES.
std::vector<std::pair<std::string, std::string>> Rows(TMainScreen& w) {
  std::vector<std::pair<std::string, std::string>> rows;
  tables::Table& t = *w.Tables().RecEngine.Data();
  for (uint32_t r = 1; r <= t.RecCount(); ++r) {
    t.Go(r);
    if (!t.Deleted()) rows.emplace_back(TrimSpaces(t.GetString("FAXFILE")), TrimSpaces(t.GetString("PAGES")));
  }
  return rows;
}

std::set<std::string> FolderFiles(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file()) files.insert(entry.path().filename().string());
  return files;
}

int Run(const TOptions& o) {
  int problems = 0;
  auto problem = [&problems](const std::string& text) {
    ++problems;
    std::printf("problem %s\n", text.c_str());
    std::fflush(stdout);
  };

  const std::string fax = MakeFax(ProgramFolder() + "soak-call.ofa");
  if (fax.empty()) {
    problem("cannot make the fax to send from tests/data/pages");
    return 1;
  }
  SetVirtualLineTimeScale(o.timeScale);
  // The reindex question of a fresh folder answered No; the failure window
  // closed as its button would close it.
  SetMessageResponder([](const QString&, const QString&) { return false; });
  SetModalHook([](QDialog& dialog) {
    if (auto* e = qobject_cast<TShowErrorForm*>(&dialog)) {
      e->BitBtn1->click();
      return dialog.result();
    }
    return kModalCancel;
  });

  TMainScreen w;
  w.show();
  Settings.ComPort = 0;
  Settings.PortDevices[0] = "virtual:";
  Settings.FaxClassReceive = 1;
  Settings.MaximumBpsReceive = 14400;
  Settings.AnswerOnRing = 1;
  Settings.DisableReceivingFaxesNotification = true;
  Settings.WavFile.clear();
  Settings.PrintOnReceipt = false;

  TReceiveMode& receive = w.Receiver();
  enum class TOutcome { None, Stored, Failed };
  TOutcome outcome = TOutcome::None;
  QString storedFile, failureText;
  QEventLoop* waiting = nullptr;
  QObject::connect(&receive, &TReceiveMode::FaxStored, &w, [&](const QString& file) {
    outcome = TOutcome::Stored;
    storedFile = file;
    if (waiting) waiting->quit();
  });
  QObject::connect(&receive, &TReceiveMode::ReceiveFailed, &w, [&](const QString& text) {
    outcome = TOutcome::Failed;
    failureText = text;
    if (waiting) waiting->quit();
  });

  w.ReceiveButtonClick();
  if (!w.ReceiveMode()) {
    problem("receive mode did not start");
    return 1;
  }
  const std::string folder = ResolveCaseInsensitive(ProgramFolder(), "receive") + "/";
  std::set<std::string> stored;
  int good = 0, failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int call = 1; call <= o.calls; ++call) {
    const bool faulty = o.failEvery > 0 && call % o.failEvery == 0;
    const std::string faults = faulty ? kFaults[(call / o.failEvery) % std::size(kFaults)] : "";
    const size_t rowsBefore = Rows(w).size();
    const std::set<std::string> filesBefore = FolderFiles(folder);
    outcome = TOutcome::None;
    const auto callStart = std::chrono::steady_clock::now();
    if (const std::string error = VirtualLineCallIn(fax, faults); !error.empty()) {
      problem("call " + std::to_string(call) + ": " + error);
      break;
    }
    QEventLoop loop;
    waiting = &loop;
    QTimer::singleShot(kCallBoundMs, &loop, &QEventLoop::quit);
    if (outcome == TOutcome::None) loop.exec();
    waiting = nullptr;
    // Let the queued work of the call's end (deferred deletes, the status
    // line) run before anything is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStart).count();

    const auto rows = Rows(w);
    const std::set<std::string> files = FolderFiles(folder);
    if (outcome == TOutcome::Stored) {
      ++good;
      const std::string name = fs::path(storedFile.toStdString()).filename().string();
      std::printf("call %d ok %.2f %s%s\n", call, seconds, name.c_str(), faulty ? " (the fault did not break it)" : "");
      if (!fs::is_regular_file(folder + name)) problem("call " + std::to_string(call) + ": " + name + " is missing");
      if (rows.size() != rowsBefore + 1 || rows.back().first != name || rows.back().second != std::to_string(kFaxPages))
        problem("call " + std::to_string(call) + ": no row FAXFILE " + name + " PAGES " + std::to_string(kFaxPages));
      if (!stored.insert(name).second) problem("call " + std::to_string(call) + ": " + name + " stored twice");
    } else if (outcome == TOutcome::Failed) {
      ++failed;
      std::printf("call %d failed %.2f %s (%s)\n", call, seconds, faults.c_str(), failureText.toStdString().c_str());
      if (!faulty) problem("call " + std::to_string(call) + " failed without a fault");
      if (files != filesBefore) problem("call " + std::to_string(call) + ": the failed call left a file");
      if (rows.size() != rowsBefore) problem("call " + std::to_string(call) + ": the failed call left a row");
    } else {
      std::printf("call %d timeout %.2f\n", call, seconds);
      problem("call " + std::to_string(call) + ": neither stored nor failed in time");
      break;
    }
    if (!w.ReceiveMode()) {
      problem("receive mode ended after call " + std::to_string(call));
      break;
    }
    if (o.measure.count(call)) {
      const std::vector<std::string> fds = OpenFds();
      std::printf("measure %d rss_kb=%ld fds=%zu\n", call, RssKb(), fds.size());
      if (o.listFds)
        for (const std::string& fd : fds) std::printf("  fd %s\n", fd.c_str());
    }
    std::fflush(stdout);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Every good fax is in the folder with one row; nothing else is.
  const auto rows = Rows(w);
  std::set<std::string> rowFiles;
  for (const auto& [file, pages] : rows)
    if (!rowFiles.insert(file).second) problem("two rows for " + file);
  if (rowFiles != stored) problem("the rows do not name the stored faxes");
  if (FolderFiles(folder) != stored) problem("the receive folder holds other files than the stored faxes");

  w.ReceiveButtonClick();
  std::printf("summary calls=%d good=%d failed=%d problems=%d wall_s=%.1f time_scale=%g\n", good + failed, good,
              failed, problems, wall, o.timeScale);
  SetModalHook(nullptr);
  SetMessageResponder(nullptr);
  return problems == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  orv::TOptions options;
  if (!orv::ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: receive_soak_driver [--calls N] [--fail-every K] [--time-scale X] "
                 "[--measure 1,100,200] [--list-fds]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char pattern[] = "/tmp/orv-soak-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  ::setenv("ORVELLE_HOME", home.c_str(), 1);
  orv::ResetProgramFolder();
  int rc;
  {
    QApplication app(argc, argv);
    rc = orv::Run(options);
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return rc;
}
