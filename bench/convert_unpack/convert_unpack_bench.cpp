// Speed of the fax converter and unpacker on full pages:
//  - converting a 60-line text page, a 1664 x 2156 monochrome BMP (the size
//    the fax rendering produces) and a 24-bit colour BMP of that size;
//  - decoding a fine page (text, halftone) to a bitmap, plain, with double
//    height (on the standard page), and scaled 1:2, with the bitmap's bytes
//    reported as memory per decoded page.
// Pages come from the benchmark set in tests/data/pages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "faximage/convert/fax_converter.h"
#include "faximage/pbm_file.h"
#include "faximage/unpack/fax_unpacker.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(ORV_TEST_DATA_DIR) + "/pages/";

std::string WorkDir() {
  static const std::string dir = [] {
    const std::string d = fs::temp_directory_path() / ("orv-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Writes a bottom-up BMP of the first 1664 x 2156 pixels of a corpus page,
// 1 or 24 bits a pixel.
std::string MakeBmp(const std::string& corpusPage, int bits) {
  TRasterBitmap page;
  ReadPbmFile(kCorpus + corpusPage, page);
  const int w = 1664, h = 2156;
  const size_t stride = bits == 1 ? (w / 8 + 3) / 4 * 4 : (size_t(w) * 3 + 3) / 4 * 4;
  const uint32_t offset = bits == 1 ? 62 : 54;
  std::vector<uint8_t> file(offset + stride * h, 0);
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  file[26] = 1;
  file[28] = uint8_t(bits);
  if (bits == 1) file[58] = file[59] = file[60] = 0xFF;  // colour 1 white
  for (int y = 0; y < h; ++y) {
    const int sy = y % page.height;
    uint8_t* row = file.data() + offset + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const bool black = PixelAt(page.Row(sy), x);
      if (bits == 1) {
        if (!black) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      } else {
        const uint8_t v = black ? 0x10 : 0xF0;
        row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = uint8_t(v + (x % 7));
      }
    }
  }
  const std::string name = WorkDir() + "/page" + std::to_string(bits) + ".bmp";
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              std::streamsize(file.size()));
  return name;
}

std::string MakeText() {
  const std::string name = WorkDir() + "/page.txt";
  std::ofstream out(name);
  for (int i = 0; i < 60; ++i)
    out << "Line " << i << ": The quick brown fox jumps over the lazy dog, 0123456789 times.\n";
  return name;
}

void Convert(benchmark::State& state, TFaxInputDocumentType type, const std::string& input,
             TFaxResolution resolution) {
  TFxFaxConverter cv;
  cv.SetInputDocumentType(type);
  cv.SetResolution(resolution);
  cv.SetOptions(coYield);
  cv.SetDocumentFile(input);
  cv.SetOutFileName(WorkDir() + "/out.ofa");
  for (auto _ : state) {
    if (cv.Convert() != 0) state.SkipWithError("conversion failed");
  }
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertTextPage(benchmark::State& state) { Convert(state, idText, MakeText(), frNormal); }
void BM_ConvertMonoBmp(benchmark::State& state) {
  Convert(state, idBmp, MakeBmp("letter_fine.pbm", 1), frHigh);
}
void BM_ConvertColourBmp(benchmark::State& state) {
  Convert(state, idBmp, MakeBmp("letter_fine.pbm", 24), frHigh);
}

// Makes a one-page OFA file of a corpus page.
std::string MakeOfa(const std::string& corpusPage) {
  TRasterBitmap page;
  ReadPbmFile(kCorpus + corpusPage, page);
  TFxFaxConverter cv;
  cv.SetInputDocumentType(idUser);
  cv.SetOptions(0);
  cv.SetLeftMargin(0);
  cv.SetResolution(corpusPage.find("fine") != std::string::npos ? frHigh : frNormal);
  cv.SetDocumentFile(WorkDir() + "/" + corpusPage + ".ofa");
  int y = 0;
  cv.OnReadUserLine = [&](TFxFaxConverter&, uint8_t* data, int& len, bool& eop, bool& more) {
    more = false;
    eop = y == page.height;
    if (eop) return;
    std::copy_n(page.Row(y++).data(), page.Stride(), data);
    len = int(page.Stride());
  };
  cv.Convert();
  return cv.ResolvedOutFileName();
}

// Arguments: corpus page index, mode (0 plain, 1 double height, 2 scaled
// 1:2). The time column is the time a page takes.
void BM_DecodePage(benchmark::State& state) {
  static const char* kPages[] = {"text_fine.pbm", "photo_fine.pbm", "text_std.pbm"};
  const std::string page = kPages[state.range(0)];
  const std::string ofa = MakeOfa(page);
  TDecodeOptions options;
  options.pipeline.autoScale = state.range(1) == 1 ? TAutoScaleMode::asDoubleHeight : TAutoScaleMode::asNone;
  if (state.range(1) == 2) {
    options.scaling = true;
    options.horizDiv = options.vertDiv = 2;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    TDecodedPage out;
    if (DecodeOfaPage(ofa, 1, options, out) != 0) state.SkipWithError("decoding failed");
    bytes = out.bitmap.bits.size();
    benchmark::DoNotOptimize(out.bitmap.bits.data());
  }
  state.SetLabel(page + (state.range(1) == 1 ? " double height" : state.range(1) == 2 ? " 1:2" : ""));
  state.counters["bitmap KB"] = double(bytes) / 1024.0;
}

BENCHMARK(BM_ConvertTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMonoBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertColourBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePage)
    ->Args({0, 0})->Args({0, 2})->Args({1, 0})->Args({1, 2})->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
