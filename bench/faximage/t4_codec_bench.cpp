// Coding and decoding speed of the T.4 (Modified Huffman) codec on the
// benchmark pages, side by side with libtiff's CCITT Group 3 one-dimensional
// codec and spandsp's T.4 coder, in one run. After the runs a table gives, per
// page, our speed over theirs (a ratio above 1 means we are faster).
//
//   t4_codec_bench [google benchmark flags]
//   t4_codec_bench --callgrind CODEC PAGE   (CODEC: orvelle, libtiff, spandsp)
//       codes PAGE once inside the function <codec>_encode_page, for
//       valgrind --tool=callgrind --collect-atstart=no
//                --toggle-collect='*_encode_page' (see callgrind.sh).
//   t4_codec_bench --callgrind-decode CODEC PAGE   (orvelle, libtiff)
//       the same for decoding, inside <codec>_decode_page.
//   t4_codec_bench --callgrind-2d OP CODING CODEC PAGE
//       OP encode or decode, CODING mr or mmr, CODEC orvelle or libtiff: the
//       same inside <codec>_<op>2d_page (see callgrind.sh --2d).
//
// What each side does per page:
//   orvelle  CodeRasterLine for every row into one buffer (the coded-line form
//            of OFA line records: byte-aligned EOL, runs, zero fill); decoding
//            feeds the page's coded stream to TT4Decoder, rows copied into a
//            page bitmap.
//   libtiff  TIFFWriteEncodedStrip of the whole page as one strip, COMPRESSION
//            CCITTFAX3 with GROUP3OPTIONS 0 (1-D, an EOL before each row), its
//            native bit order (MSB2LSB), into memory; the TIFF open and close
//            around it are counted too (a few microseconds). Decoding is
//            TIFFReadEncodedStrip of that strip from memory, the handle open.
//   spandsp  t4_tx_start_page with T4_COMPRESSION_ITU_T4_1D and rows given by a
//            row-read handler from memory, then t4_tx_get_chunk until the page
//            is out.
// Two-dimensional codings (EncodeMR, EncodeMMR, DecodeMR, DecodeMMR), ours
// against libtiff's only:
//   orvelle  TT4TwoDimCoder::PutRow for every row into one buffer, then Finish
//            (RTC or EOFB); MR with K = 2 at standard and 4 at fine. Decoding
//            feeds that stream whole to TT4TwoDimDecoder and calls Finish,
//            rows copied into a page bitmap.
//   libtiff  as for MH, with GROUP3OPTIONS 2-D (libtiff picks K = 2 or 4 from
//            the vertical resolution, as we do) or COMPRESSION_CCITTFAX4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <spandsp.h>
#include <tiffio.h>

#include "faximage/pbm_file.h"
#include "faximage/t4_2d_coder.h"
#include "faximage/t4_2d_decoder.h"
#include "faximage/t4_coder.h"
#include "faximage/t4_decoder.h"
#include "faximage/t4_repacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TBenchPage {
  std::string name;
  bool fine = false;
  orv::TRasterBitmap bitmap;
  Bytes orvCoded;   // our coded stream (line records' payloads joined)
  Bytes tiffImage;  // the page as an in-memory G3 TIFF
  Bytes orvMr, orvMmr;        // our two-dimensional streams
  Bytes tiffMr, tiffMmr;      // the page as in-memory G3 2-D and G4 TIFFs
  std::string spandspTiff;  // uncompressed TIFF file spandsp opens
};

// ---- in-memory TIFF -------------------------------------------------------

struct TMemFile {
  Bytes data;
  toff_t pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<TMemFile*>(h);
  const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), f->data.size() > f->pos ? f->data.size() - f->pos : 0);
  std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<tsize_t>(n);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<TMemFile*>(h);
  if (f->pos + static_cast<toff_t>(size) > f->data.size()) f->data.resize(f->pos + static_cast<toff_t>(size));
  std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
  f->pos += static_cast<toff_t>(size);
  return size;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<TMemFile*>(h);
  f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->data.size() + off;
  return f->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<TMemFile*>(h)->data.size(); }
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* MemOpen(TMemFile& f, const char* mode) {
  f.pos = 0;
  return TIFFClientOpen("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

void SetFaxFields(TIFF* tif, const orv::TRasterBitmap& page, uint16_t compression, bool fine,
                  uint32_t group3Options = 0) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// ---- one coding call per codec (named for callgrind) -----------------------

size_t OrvelleEncode(const orv::TRasterBitmap& page, Bytes& out) {
  const size_t room = static_cast<size_t>(page.height) * orv::kMaxCodedLineBytes;
  if (out.size() < room) out.resize(room);
  orv::TCodeLineOptions options;
  options.width = page.width;
  size_t at = 0;
  for (int y = 0; y < page.height; ++y) at += orv::CodeRasterLine(page.Row(y), options, out.data() + at);
  return at;
}

size_t LibtiffEncode(TBenchPage& page, TMemFile& file) {
  file.data.clear();
  TIFF* tif = MemOpen(file, "w");
  SetFaxFields(tif, page.bitmap, COMPRESSION_CCITTFAX3, page.fine);
  TIFFWriteEncodedStrip(tif, 0, page.bitmap.bits.data(), static_cast<tmsize_t>(page.bitmap.bits.size()));
  TIFFClose(tif);
  return file.data.size();
}

// Two-dimensional coding: MR (K by resolution) or MMR.
size_t OrvelleEncode2D(const orv::TRasterBitmap& page, orv::TT4Coding coding, bool fine, Bytes& out) {
  orv::TT4TwoDimCoder coder(coding, page.width, orv::T4MrK(fine));
  const size_t room = static_cast<size_t>(page.height + 1) * coder.MaxRowBytes();
  if (out.size() < room) out.resize(room);
  size_t at = 0;
  for (int y = 0; y < page.height; ++y) at += coder.PutRow(page.Row(y), out.data() + at);
  return at + coder.Finish(out.data() + at);
}

size_t LibtiffEncode2D(const TBenchPage& page, bool mmr, TMemFile& file) {
  file.data.clear();
  TIFF* tif = MemOpen(file, "w");
  SetFaxFields(tif, page.bitmap, mmr ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3, page.fine,
               GROUP3OPT_2DENCODING);
  TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(page.bitmap.bits.data()),
                        static_cast<tmsize_t>(page.bitmap.bits.size()));
  TIFFClose(tif);
  return file.data.size();
}

extern "C" __attribute__((noinline)) size_t orvelle_encode2d_page(const orv::TRasterBitmap& page, orv::TT4Coding coding,
                                                                  bool fine, Bytes& out) {
  return OrvelleEncode2D(page, coding, fine, out);
}

extern "C" __attribute__((noinline)) size_t libtiff_encode2d_page(const TBenchPage& page, bool mmr, TMemFile& file) {
  return LibtiffEncode2D(page, mmr, file);
}

extern "C" __attribute__((noinline)) size_t orvelle_encode_page(const orv::TRasterBitmap& page, Bytes& out) {
  return OrvelleEncode(page, out);
}

extern "C" __attribute__((noinline)) size_t libtiff_encode_page(TBenchPage& page, TMemFile& file) {
  return LibtiffEncode(page, file);
}

struct TSpandspRows {
  const orv::TRasterBitmap* page;
  int row = 0;
};

int SpandspReadRow(void* user, uint8_t buf[], size_t len) {
  auto* rows = static_cast<TSpandspRows*>(user);
  if (rows->row >= rows->page->height) return 0;
  std::memcpy(buf, rows->page->Row(rows->row++).data(), len);
  return static_cast<int>(len);
}

size_t SpandspEncode(t4_tx_state_t* s, TSpandspRows& rows) {
  rows.row = 0;
  t4_tx_start_page(s);
  uint8_t chunk[4096];
  size_t total = 0;
  for (;;) {
    const int n = t4_tx_get_chunk(s, chunk, sizeof chunk);
    total += static_cast<size_t>(n);
    if (n < static_cast<int>(sizeof chunk)) break;
  }
  return total;
}

extern "C" __attribute__((noinline)) size_t spandsp_encode_page(t4_tx_state_t* s, TSpandspRows& rows) {
  return SpandspEncode(s, rows);
}

// ---- pages ------------------------------------------------------------------

std::vector<TBenchPage>& Pages() {
  static std::vector<TBenchPage> pages = [] {
    std::vector<TBenchPage> out;
    const std::string dir = std::string(ORV_TEST_DATA_DIR) + "/pages/";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".pbm") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      TBenchPage page;
      page.name = name;
      page.fine = name.find("fine") != std::string::npos;
      if (orv::ReadPbmFile(dir + name + ".pbm", page.bitmap) != 0) continue;
      Bytes coded;
      coded.resize(OrvelleEncode(page.bitmap, coded));
      coded.insert(coded.end(), std::begin(orv::kT4EndOfPage), std::end(orv::kT4EndOfPage));
      page.orvCoded = coded;
      TMemFile tiff;
      LibtiffEncode(page, tiff);
      page.tiffImage = tiff.data;
      Bytes twoDim;
      twoDim.resize(OrvelleEncode2D(page.bitmap, orv::TT4Coding::Mr, page.fine, twoDim));
      page.orvMr = twoDim;
      twoDim.clear();
      twoDim.resize(OrvelleEncode2D(page.bitmap, orv::TT4Coding::Mmr, page.fine, twoDim));
      page.orvMmr = twoDim;
      LibtiffEncode2D(page, false, tiff);
      page.tiffMr = tiff.data;
      LibtiffEncode2D(page, true, tiff);
      page.tiffMmr = tiff.data;
      page.spandspTiff = "/tmp/orv-bench-" + std::to_string(::getpid()) + "-" + name + ".tif";
      TIFF* tif = TIFFOpen(page.spandspTiff.c_str(), "w");
      SetFaxFields(tif, page.bitmap, COMPRESSION_NONE, page.fine);
      TIFFWriteEncodedStrip(tif, 0, page.bitmap.bits.data(), static_cast<tmsize_t>(page.bitmap.bits.size()));
      TIFFClose(tif);
      out.push_back(std::move(page));
    }
    return out;
  }();
  return pages;
}

void SetCounters(benchmark::State& state, const TBenchPage& page) {
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * page.bitmap.width * page.bitmap.height / 1e6, benchmark::Counter::kIsRate);
}

void EncodeOrvelle(benchmark::State& state, TBenchPage* page) {
  Bytes out;
  for (auto _ : state) benchmark::DoNotOptimize(orvelle_encode_page(page->bitmap, out));
  SetCounters(state, *page);
}

// The sender's re-packing of the stored coded lines for the line (no
// minimum scan-line length); the ratio table has no peer for it.
void RepackOrvelle(benchmark::State& state, TBenchPage* page) {
  std::string out;
  out.reserve(page->orvCoded.size());
  orv::TT4LineRepacker repacker;
  for (auto _ : state) {
    out.clear();
    repacker.Reset(0);
    repacker.Put(page->orvCoded, out);
    repacker.Finish(out);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, *page);
  state.counters["stored/line bytes"] = static_cast<double>(page->orvCoded.size()) / static_cast<double>(out.size());
}

void EncodeLibtiff(benchmark::State& state, TBenchPage* page) {
  TMemFile file;
  for (auto _ : state) benchmark::DoNotOptimize(libtiff_encode_page(*page, file));
  SetCounters(state, *page);
}

void EncodeSpandsp(benchmark::State& state, TBenchPage* page) {
  t4_tx_state_t* s = t4_tx_init(nullptr, page->spandspTiff.c_str(), -1, -1);
  if (!s) {
    state.SkipWithError("spandsp cannot open the page");
    return;
  }
  t4_tx_set_tx_encoding(s, T4_COMPRESSION_ITU_T4_1D);
  t4_tx_set_min_bits_per_row(s, 0);
  TSpandspRows rows{&page->bitmap};
  t4_tx_set_row_read_handler(s, SpandspReadRow, &rows);
  for (auto _ : state) benchmark::DoNotOptimize(spandsp_encode_page(s, rows));
  if (rows.row != page->bitmap.height) state.SkipWithError("spandsp did not take the rows from the handler");
  t4_tx_free(s);
  SetCounters(state, *page);
}

struct TPageSink : orv::TRowSink {
  TPageSink(orv::TRasterBitmap* p) : page(p) {}
  orv::TRasterBitmap* page;
  int row = 0;
  bool PutRow(std::span<const uint8_t> r) override {
    if (row < page->height) std::memcpy(page->Row(row++).data(), r.data(), r.size());
    return true;
  }
};

int OrvelleDecode(const TBenchPage& page, orv::TRasterBitmap& out) {
  TPageSink sink(&out);
  orv::TT4Decoder decoder(sink);
  decoder.Feed(page.orvCoded);
  return sink.row;
}

extern "C" __attribute__((noinline)) int orvelle_decode_page(const TBenchPage& page, orv::TRasterBitmap& out) {
  return OrvelleDecode(page, out);
}

tmsize_t LibtiffDecode(TIFF* tif, Bytes& out) {
  return TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size()));
}

extern "C" __attribute__((noinline)) tmsize_t libtiff_decode_page(TIFF* tif, Bytes& out) {
  return LibtiffDecode(tif, out);
}

void DecodeOrvelle(benchmark::State& state, TBenchPage* page) {
  orv::TRasterBitmap out;
  out.Resize(page->bitmap.width, page->bitmap.height);
  for (auto _ : state) benchmark::DoNotOptimize(OrvelleDecode(*page, out));
  if (!(out == page->bitmap)) state.SkipWithError("decoded page differs");
  SetCounters(state, *page);
}

// libtiff decoding one of the page's TIFF images (MH, MR or MMR).
void DecodeLibtiffImage(benchmark::State& state, TBenchPage* page, const Bytes& image) {
  TMemFile file;
  file.data = image;
  TIFF* tif = MemOpen(file, "r");
  Bytes out(page->bitmap.bits.size());
  for (auto _ : state) benchmark::DoNotOptimize(LibtiffDecode(tif, out));
  TIFFClose(tif);
  if (out != page->bitmap.bits) state.SkipWithError("libtiff decoded page differs");
  SetCounters(state, *page);
}

void DecodeLibtiff(benchmark::State& state, TBenchPage* page) { DecodeLibtiffImage(state, page, page->tiffImage); }

void EncodeOrvelle2D(benchmark::State& state, TBenchPage* page, orv::TT4Coding coding) {
  Bytes out;
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = OrvelleEncode2D(page->bitmap, coding, page->fine, out));
  SetCounters(state, *page);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void EncodeLibtiff2D(benchmark::State& state, TBenchPage* page, bool mmr) {
  TMemFile file;
  for (auto _ : state) benchmark::DoNotOptimize(LibtiffEncode2D(*page, mmr, file));
  SetCounters(state, *page);
  state.counters["bytes"] = static_cast<double>(file.data.size());
}

int OrvelleDecode2D(const Bytes& data, orv::TT4Coding coding, orv::TRasterBitmap& out) {
  TPageSink sink(&out);
  orv::TT4TwoDimDecoder decoder(sink);
  decoder.Reset(coding, out.width);
  decoder.Feed(data);
  return decoder.Finish() == 0 ? sink.row : -1;
}

extern "C" __attribute__((noinline)) int orvelle_decode2d_page(const Bytes& data, orv::TT4Coding coding,
                                                              orv::TRasterBitmap& out) {
  return OrvelleDecode2D(data, coding, out);
}

extern "C" __attribute__((noinline)) tmsize_t libtiff_decode2d_page(TIFF* tif, Bytes& out) {
  return LibtiffDecode(tif, out);
}

void DecodeOrvelle2D(benchmark::State& state, TBenchPage* page, orv::TT4Coding coding) {
  orv::TRasterBitmap out;
  out.Resize(page->bitmap.width, page->bitmap.height);
  const Bytes& data = coding == orv::TT4Coding::Mr ? page->orvMr : page->orvMmr;
  for (auto _ : state) benchmark::DoNotOptimize(OrvelleDecode2D(data, coding, out));
  if (!(out == page->bitmap)) state.SkipWithError("decoded page differs");
  SetCounters(state, *page);
}

void DecodeLibtiff2D(benchmark::State& state, TBenchPage* page, bool mmr) {
  DecodeLibtiffImage(state, page, mmr ? page->tiffMmr : page->tiffMr);
}

// Collects each run's time a page, then prints our speed over the peers'.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSpeed ratios per page (their CPU time / ours; 0.00x: that side failed):\n");
    std::printf("%-12s %14s %14s %14s\n", "page", "code/libtiff", "code/spandsp", "decode/libtiff");
    for (const TBenchPage& page : Pages()) {
      auto ratio = [&](const char* op, const char* peer) {
        const auto ours = seconds_.find(std::string(op) + "/orvelle/" + page.name);
        const auto theirs = seconds_.find(std::string(op) + "/" + peer + "/" + page.name);
        return ours == seconds_.end() || theirs == seconds_.end() ? 0.0 : theirs->second / ours->second;
      };
      std::printf("%-12s %13.2fx %13.2fx %13.2fx\n", page.name.c_str(), ratio("Encode", "libtiff"),
                  ratio("Encode", "spandsp"), ratio("Decode", "libtiff"));
    }
    std::printf("\nTwo-dimensional coding against libtiff (their CPU time / ours):\n");
    std::printf("%-12s %14s %14s %14s %14s\n", "page", "MR code", "MR decode", "MMR code", "MMR decode");
    for (const TBenchPage& page : Pages())
      std::printf("%-12s %13.2fx %13.2fx %13.2fx %13.2fx\n", page.name.c_str(), ratio(page, "EncodeMR"),
                  ratio(page, "DecodeMR"), ratio(page, "EncodeMMR"), ratio(page, "DecodeMMR"));
  }

 private:
  double ratio(const TBenchPage& page, const char* op) const {
    const auto ours = seconds_.find(std::string(op) + "/orvelle/" + page.name);
    const auto theirs = seconds_.find(std::string(op) + "/libtiff/" + page.name);
    return ours == seconds_.end() || theirs == seconds_.end() ? 0.0 : theirs->second / ours->second;
  }

  std::map<std::string, double> seconds_;
};

// One counted call of a two-dimensional codec, after one uncounted call.
int RunCallgrind2DOnce(const std::string& op, const std::string& codingName, const std::string& codec,
                       const std::string& name) {
  const bool mmr = codingName == "mmr";
  const orv::TT4Coding coding = mmr ? orv::TT4Coding::Mmr : orv::TT4Coding::Mr;
  for (TBenchPage& page : Pages()) {
    if (page.name != name) continue;
    long result = 0;
    if (op == "encode" && codec == "orvelle") {
      Bytes out;
      OrvelleEncode2D(page.bitmap, coding, page.fine, out);
      result = static_cast<long>(orvelle_encode2d_page(page.bitmap, coding, page.fine, out));
    } else if (op == "encode" && codec == "libtiff") {
      TMemFile file;
      LibtiffEncode2D(page, mmr, file);
      result = static_cast<long>(libtiff_encode2d_page(page, mmr, file));
    } else if (op == "decode" && codec == "orvelle") {
      orv::TRasterBitmap out;
      out.Resize(page.bitmap.width, page.bitmap.height);
      const Bytes& data = mmr ? page.orvMmr : page.orvMr;
      OrvelleDecode2D(data, coding, out);
      result = orvelle_decode2d_page(data, coding, out);
    } else if (op == "decode" && codec == "libtiff") {
      TMemFile file;
      file.data = mmr ? page.tiffMmr : page.tiffMr;
      TIFF* tif = MemOpen(file, "r");
      Bytes out(page.bitmap.bits.size());
      LibtiffDecode(tif, out);
      result = static_cast<long>(libtiff_decode2d_page(tif, out));
      TIFFClose(tif);
    } else {
      return 2;
    }
    std::printf("%s %s %s %s: %ld\n", op.c_str(), codingName.c_str(), codec.c_str(), name.c_str(), result);
    return 0;
  }
  return 2;
}

int RunCallgrindDecodeOnce(const std::string& codec, const std::string& name) {
  for (TBenchPage& page : Pages()) {
    if (page.name != name) continue;
    if (codec == "orvelle") {
      orv::TRasterBitmap out;
      out.Resize(page.bitmap.width, page.bitmap.height);
      OrvelleDecode(page, out);
      std::printf("%s %s: %d rows\n", codec.c_str(), name.c_str(), orvelle_decode_page(page, out));
    } else if (codec == "libtiff") {
      TMemFile file;
      file.data = page.tiffImage;
      TIFF* tif = MemOpen(file, "r");
      Bytes out(page.bitmap.bits.size());
      LibtiffDecode(tif, out);
      std::printf("%s %s: %ld bytes\n", codec.c_str(), name.c_str(), static_cast<long>(libtiff_decode_page(tif, out)));
      TIFFClose(tif);
    } else {
      return 2;
    }
    return 0;
  }
  return 2;
}

int RunCallgrindOnce(const std::string& codec, const std::string& name) {
  for (TBenchPage& page : Pages()) {
    if (page.name != name) continue;
    size_t bytes = 0;
    // Each codec runs once before the counted call, so one-time table set-up
    // and buffer growth are not counted.
    if (codec == "orvelle") {
      Bytes out;
      OrvelleEncode(page.bitmap, out);
      bytes = orvelle_encode_page(page.bitmap, out);
    } else if (codec == "libtiff") {
      TMemFile file;
      LibtiffEncode(page, file);
      bytes = libtiff_encode_page(page, file);
    } else if (codec == "spandsp") {
      t4_tx_state_t* s = t4_tx_init(nullptr, page.spandspTiff.c_str(), -1, -1);
      t4_tx_set_tx_encoding(s, T4_COMPRESSION_ITU_T4_1D);
      t4_tx_set_min_bits_per_row(s, 0);
      TSpandspRows rows{&page.bitmap};
      t4_tx_set_row_read_handler(s, SpandspReadRow, &rows);
      SpandspEncode(s, rows);
      bytes = spandsp_encode_page(s, rows);
      t4_tx_free(s);
    } else {
      std::fprintf(stderr, "unknown codec %s\n", codec.c_str());
      return 2;
    }
    std::printf("%s %s: %zu bytes\n", codec.c_str(), name.c_str(), bytes);
    return 0;
  }
  std::fprintf(stderr, "no page %s\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TIFFSetWarningHandler(nullptr);
  int status = 0;
  if (argc == 4 && std::string(argv[1]) == "--callgrind") {
    status = RunCallgrindOnce(argv[2], argv[3]);
  } else if (argc == 6 && std::string(argv[1]) == "--callgrind-2d") {
    status = RunCallgrind2DOnce(argv[2], argv[3], argv[4], argv[5]);
  } else if (argc == 4 && std::string(argv[1]) == "--callgrind-decode") {
    status = RunCallgrindDecodeOnce(argv[2], argv[3]);
  } else {
    for (TBenchPage& page : Pages()) {
      benchmark::RegisterBenchmark(("Encode/orvelle/" + page.name).c_str(), EncodeOrvelle, &page);
      benchmark::RegisterBenchmark(("Encode/libtiff/" + page.name).c_str(), EncodeLibtiff, &page);
      benchmark::RegisterBenchmark(("Encode/spandsp/" + page.name).c_str(), EncodeSpandsp, &page);
      benchmark::RegisterBenchmark(("Decode/orvelle/" + page.name).c_str(), DecodeOrvelle, &page);
      benchmark::RegisterBenchmark(("Decode/libtiff/" + page.name).c_str(), DecodeLibtiff, &page);
      benchmark::RegisterBenchmark(("Repack/orvelle/" + page.name).c_str(), RepackOrvelle, &page);
      for (const orv::TT4Coding coding : {orv::TT4Coding::Mr, orv::TT4Coding::Mmr}) {
        const bool mmr = coding == orv::TT4Coding::Mmr;
        // Names are appended piece by piece (gcc 12 warns falsely on "lit" + string at -O3).
        auto named = [&](const char* op, const char* codec) {
          std::string name = op;
          name += mmr ? "MMR/" : "MR/";
          name += codec;
          name += "/";
          name += page.name;
          return name;
        };
        benchmark::RegisterBenchmark(named("Encode", "orvelle").c_str(), EncodeOrvelle2D, &page, coding);
        benchmark::RegisterBenchmark(named("Encode", "libtiff").c_str(), EncodeLibtiff2D, &page, mmr);
        benchmark::RegisterBenchmark(named("Decode", "orvelle").c_str(), DecodeOrvelle2D, &page, coding);
        benchmark::RegisterBenchmark(named("Decode", "libtiff").c_str(), DecodeLibtiff2D, &page, mmr);
      }
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
  }
  for (const TBenchPage& page : Pages()) std::remove(page.spandspTiff.c_str());
  return status;
}
