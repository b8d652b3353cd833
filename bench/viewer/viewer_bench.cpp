// The fax viewer control (TFxFaxViewer) on a 20-page fine fax, offscreen, in
// an 800 x 600 window:
//  - opening the file and showing page 1: loading (page 1 decoded), building
//    the page and painting the window, at 100 % and at 50 % (the view
//    window's starting zoom for a window of that width);
//  - turning a page: the next page decoded, built and painted, at 100 % and
//    at 50 %;
//  - repainting the whole visible area at 50 % (nothing decoded or built).
// Goals: 50 ms to open, 20 ms to turn a page, 16 ms (one frame at 60 Hz) to
// repaint. The fax is made at start from the benchmark pages in
// tests/data/pages through the fax converter, as the program makes faxes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faximage/convert/fax_converter.h"
#include "faximage/pbm_file.h"
#include "faximage/ui/fax_viewer.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 20;
constexpr int kWindowWidth = 800, kWindowHeight = 600;

std::string WorkDir() {
  static const std::string dir = [] {
    const fs::path d = fs::temp_directory_path() / ("orv-viewer-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d.string();
  }();
  return dir;
}

// The 20-page fine fax: the text, letter, table and photo pages in turn.
const std::string& FaxFile() {
  static const std::string path = [] {
    const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
    std::vector<TRasterBitmap> corpus;
    for (const char* name : {"letter_fine", "text_fine", "table_fine", "photo_fine"}) {
      TRasterBitmap b;
      if (ReadPbmFile(dir + name + ".pbm", b) == 0) corpus.push_back(std::move(b));
    }
    if (corpus.empty()) return std::string();
    TFxFaxConverter cv;
    cv.SetInputDocumentType(idUser);
    cv.SetOptions(0);
    cv.SetLeftMargin(0);
    cv.SetResolution(frHigh);
    cv.SetDocumentFile(WorkDir() + "/twenty");
    int page = 0, y = 0;
    cv.OnReadUserLine = [&](TFxFaxConverter&, uint8_t* data, int& len, bool& eop, bool& more) {
      const TRasterBitmap& b = corpus[static_cast<size_t>(page) % corpus.size()];
      eop = y == b.height;
      more = false;
      if (eop) {
        more = ++page < kPages;
        y = 0;
        return;
      }
      std::copy_n(b.Row(y++).data(), b.Stride(), data);
      len = static_cast<int>(b.Stride());
    };
    return cv.Convert() == 0 ? cv.ResolvedOutFileName() : std::string();
  }();
  return path;
}

// A viewer control shown at the window size, as the view window holds it.
struct TShownViewer {
  TFxFaxViewer control;
  TShownViewer() {
    control.resize(kWindowWidth, kWindowHeight);
    control.show();
    QApplication::processEvents();
  }
  // The zoom of the view window: scaling on with the factors zoom/100.
  void SetZoom(int zoom) {
    control.BeginUpdate();
    control.SetScaling(zoom != 100);
    control.SetHorizMult(zoom);
    control.SetHorizDiv(100);
    control.SetVertMult(zoom);
    control.SetVertDiv(100);
    control.EndUpdate();
  }
  // Paints the whole visible area now.
  void Paint() { control.Viewer()->viewport()->repaint(); }
};

bool CheckFax(benchmark::State& state) {
  if (FaxFile().empty()) {
    state.SkipWithError("cannot make the 20-page fax from tests/data/pages");
    return false;
  }
  return true;
}

// Argument: zoom in percent.
void BM_OpenAndShowPage1(benchmark::State& state) {
  if (!CheckFax(state)) return;
  const int zoom = static_cast<int>(state.range(0));
  const QString file = QString::fromStdString(FaxFile());
  TShownViewer v;
  for (auto _ : state) {
    v.control.SetFileName(file);
    if (zoom != 100) v.SetZoom(zoom);
    v.Paint();
    state.PauseTiming();
    if (v.control.PageCount() != kPages) state.SkipWithError("the fax did not load");
    v.control.SetFileName({});
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(zoom) + " %");
}

// Argument: zoom in percent. Pages 1 to 20 in turn, then page 1 again.
void BM_TurnPage(benchmark::State& state) {
  if (!CheckFax(state)) return;
  const int zoom = static_cast<int>(state.range(0));
  TShownViewer v;
  v.control.SetFileName(QString::fromStdString(FaxFile()));
  v.SetZoom(zoom);
  v.Paint();
  for (auto _ : state) {
    if (v.control.PageNumber() == kPages)
      v.control.FirstPage();
    else
      v.control.NextPage();
    v.Paint();
  }
  state.SetLabel(std::to_string(zoom) + " %");
}

void BM_RepaintAt50(benchmark::State& state) {
  if (!CheckFax(state)) return;
  TShownViewer v;
  v.control.SetFileName(QString::fromStdString(FaxFile()));
  v.SetZoom(50);
  v.Paint();
  QWidget* viewport = v.control.Viewer()->viewport();
  for (auto _ : state) v.Paint();
  state.SetLabel(std::to_string(viewport->width()) + " x " + std::to_string(viewport->height()) + " pixels");
}

// The same through grab(): the control and its frame rendered to a pixmap.
void BM_GrabAt50(benchmark::State& state) {
  if (!CheckFax(state)) return;
  TShownViewer v;
  v.control.SetFileName(QString::fromStdString(FaxFile()));
  v.SetZoom(50);
  for (auto _ : state) {
    QPixmap pixmap = v.control.grab();
    benchmark::DoNotOptimize(pixmap.cacheKey());
  }
}

BENCHMARK(BM_OpenAndShowPage1)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnPage)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAt50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabAt50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  std::filesystem::remove_all(orv::WorkDir(), ec);
  return 0;
}
