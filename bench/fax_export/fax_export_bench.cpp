// Documents in and out, on a 10-page fine fax made of the sample pages in
// tests/data/pages: OFA to TIFF-F, OFA to PDF (both from the stored coded
// lines), the same for a fax stored as raw data (decoded and coded again),
// and a 10-page Group 4 TIFF file converted into an OFA file. The "per page"
// counter is the time for one page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faximage/convert/fax_converter.h"
#include "faximage/export/fax_export.h"
#include "faximage/ofa_file.h"
#include "faximage/pbm_file.h"
#include "faximage/t4_coder.h"

namespace orv {
namespace {

constexpr int kPages = 10;

std::string Scratch(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("orv-export-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::vector<TRasterBitmap> SamplePages() {
  std::vector<TRasterBitmap> pages;
  const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
  // Not bayer_fine: its rows of 1728 one-pixel runs are more than libtiff's
  // Group 3 decoder takes (it refuses its own coding of them too), and the
  // Group 4 import below goes through libtiff.
  const char* names[] = {"letter_fine", "text_fine", "table_fine", "photo_fine"};
  for (int i = 0; i < kPages; ++i) {
    TRasterBitmap b;
    if (ReadPbmFile(dir + names[i % 4] + ".pbm", b) == 0) pages.push_back(std::move(b));
  }
  return pages;
}

// The 10-page fax, as line records or as raw coded data.
const std::string& FaxFile(bool records) {
  static std::string paths[2];
  std::string& path = paths[records ? 1 : 0];
  if (!path.empty()) return path;
  path = Scratch(records ? "records.ofa" : "raw.ofa");
  TOfaWriter writer;
  writer.Create(path);
  uint8_t coded[kMaxCodedLineBytes];
  for (const TRasterBitmap& page : SamplePages()) {
    writer.StartPage(uint16_t(pfFine | (records ? pfLineRecords : 0)));
    std::vector<uint8_t> stream;
    for (int y = 0; y < page.height; ++y) {
      const size_t n = CodeRasterLine(page.Row(y), {page.width, 0, false}, coded);
      if (records) writer.WriteLineRecord({coded, n});
      else stream.insert(stream.end(), coded, coded + n);
    }
    if (!records) {
      stream.insert(stream.end(), std::begin(kT4EndOfPage), std::end(kT4EndOfPage));
      writer.WriteData(stream);
    }
    writer.EndPage();
  }
  writer.Finish("bench");
  return path;
}

void Export(benchmark::State& state, bool records, TExportFormat format) {
  const std::string& in = FaxFile(records);
  const std::string out = Scratch(format == TExportFormat::Tiff ? "out.tif" : "out.pdf");
  for (auto _ : state)
    if (ExportOfaFile(in, format, out) != 0) state.SkipWithError("export failed");
  state.counters["per page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes"] = double(std::filesystem::file_size(out));
}

void BM_OfaToTiffF(benchmark::State& state) { Export(state, true, TExportFormat::Tiff); }
void BM_OfaToPdf(benchmark::State& state) { Export(state, true, TExportFormat::Pdf); }
void BM_RawOfaToTiffF(benchmark::State& state) { Export(state, false, TExportFormat::Tiff); }
void BM_RawOfaToPdf(benchmark::State& state) { Export(state, false, TExportFormat::Pdf); }

// A 10-page Group 4 TIFF (libtiff's tiffcp of the TIFF-F export) into OFA.
void BM_G4TiffToOfa(benchmark::State& state) {
  const std::string tiffF = Scratch("in-g3.tif"), g4 = Scratch("in-g4.tif"), ofa = Scratch("in.ofa");
  if (ExportOfaFile(FaxFile(true), TExportFormat::Tiff, tiffF) != 0 ||
      std::system(("tiffcp -c g4 " + tiffF + " " + g4 + " 2>/dev/null").c_str()) != 0) {
    state.SkipWithError("tiffcp missing");
    return;
  }
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idTiff);
  cv.SetDocumentFile(g4);
  cv.SetOutFileName(ofa);
  cv.SetResolution(frHigh);
  for (auto _ : state)
    if (cv.Convert() != 0) state.SkipWithError("convert failed");
  state.counters["per page"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OfaToTiffF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfaToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOfaToTiffF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOfaToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4TiffToOfa)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
