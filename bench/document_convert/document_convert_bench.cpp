// A 10-page text PDF (A4, 60 lines of 10-point type a page, made by
// Ghostscript's pdfwrite from a generated PostScript program) converted into
// a fine OFA file, side by side with Ghostscript's own tiffg3 device making
// the same pages (204 x 196 dpi, Group 3 1-D) from the same PDF. The "per
// page" counter is the time for one page. Ghostscript's figure includes
// starting it, as a conversion through it would. The conversion runs with one
// page rendered at a time (/1) and with one a core (/0); on a busy machine
// the second gains little.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "faximage/convert/fax_converter.h"
#include "faximage/documents_ui/document_readers.h"
#include "faximage/readers/postscript_reader.h"

namespace orv {
namespace {

constexpr int kPages = 10;

std::string Scratch(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("orv-document-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// The text PDF, made once.
const std::string& TextPdf() {
  static const std::string pdf = [] {
    const std::string ps = Scratch("text.ps"), out = Scratch("text.pdf");
    std::ofstream f(ps);
    f << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
    const char* fonts[] = {"Times-Roman", "Helvetica", "Courier"};
    for (int page = 0; page < kPages; ++page) {
      f << "/" << fonts[page % 3] << " findfont 10 scalefont setfont\n";
      for (int line = 0; line < 60; ++line)
        f << "72 " << 780 - line * 12 << " moveto (Line " << line + 1 << " of page " << page + 1
          << ": the quick brown fox jumps over the lazy dog, 0123456789.) show\n";
      f << "showpage\n";
    }
    f.close();
    const std::string command =
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + out + " " + ps + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    return out;
  }();
  return pdf;
}

void BM_PdfToOfaFine(benchmark::State& state) {
  if (TextPdf().empty()) {
    state.SkipWithError("Ghostscript could not make the PDF");
    return;
  }
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idPdf);
  cv.SetResolution(frHigh);
  cv.SetDocumentFile(TextPdf());
  cv.SetOutFileName(Scratch("text.ofa"));
  const int threads = int(state.range(0));
  cv.DocumentReader = [threads](TFaxInputDocumentType, int width, bool fine) {
    return MakePdfReader(width, fine, threads);
  };
  for (auto _ : state)
    if (cv.Convert() < 0) state.SkipWithError("conversion failed");
  state.counters["per page"] =
      benchmark::Counter(double(state.iterations()) * kPages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Argument: pages rendered at once (0: one a core).
BENCHMARK(BM_PdfToOfaFine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_GhostscriptTiffG3Fine(benchmark::State& state) {
  if (TextPdf().empty()) {
    state.SkipWithError("Ghostscript could not make the PDF");
    return;
  }
  const std::vector<std::string> arguments =
      GhostscriptArguments(TextPdf(), Scratch("text-%02d.tif"), "tiffg3", true);
  for (auto _ : state)
    if (RunInterpreter(arguments, 600) < 0) state.SkipWithError("Ghostscript failed");
  state.counters["per page"] =
      benchmark::Counter(double(state.iterations()) * kPages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GhostscriptTiffG3Fine)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(orv::Scratch("x")).parent_path(), ec);
  return 0;
}
