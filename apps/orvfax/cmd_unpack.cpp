// orvfax unpack: OFA pages to BMP, PCX, DCX or PBM files.
#include <cstdio>
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/pbm_file.h"
#include "faximage/unpack/fax_unpacker.h"
#include "faximage/unpack/image_writers.h"
#include "base/error_text.h"

namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax unpack INPUT.ofa [-o OUTPUT] [--format bmp|pcx|dcx|pbm]\n"
    "         [--page N | --all] [--autoscale none|double-height|half-width]\n"
    "         [--whitespace FROM:TO] [--scale HM/HD,VM/VD]\n\n"
    "Writes fax pages as image files (page 1 and BMP by default). With --all\n"
    "every page is written, the page number added to the name (OUTPUT-2.bmp).\n"
    "Standard-resolution pages are shown at double height unless --autoscale\n"
    "says otherwise.";

// Accepts "M/D" only when both numbers parse and are positive, so "1/0" and "-1/2" are refused.
bool ParseRatio(const std::string& text, int& mult, int& div) {
  return std::sscanf(text.c_str(), "%d/%d", &mult, &div) == 2 && mult > 0 && div > 0;
}

// "out.bmp", page 2 -> "out-2.bmp".
std::string PageFileName(const std::string& base, int page, const std::string& format) {
  // A dot counts only after the last slash. "dir.v/out" has no extension and gives
  // "dir.v/out-2.bmp", while "out.bmp" gives "out-2.bmp"; the new extension is always the format.
  const size_t slash = base.find_last_of('/');
  const size_t dot = base.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasDot ? base.substr(0, dot) : base;
  return stem + "-" + std::to_string(page) + "." + format;
}

int Unpack(const std::vector<std::string>& args) {
  TArguments a({"all"}, {"output", "format", "page", "autoscale", "whitespace", "scale"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  if (a.Positionals().size() != 1) return Fail("unpack needs one OFA file (see --help)");
  TFxFaxUnpacker unpacker;
  unpacker.SetInFileName(a.Positionals()[0]);

  const std::string format = a.Value("format").value_or("bmp");
  if (format != "bmp" && format != "pcx" && format != "dcx" && format != "pbm")
    return Fail("--format is bmp, pcx, dcx or pbm");
  // "double-height" is accepted without a change, which leaves the unpacker's default in place.
  if (auto mode = a.Value("autoscale")) {
    if (*mode == "none") unpacker.AutoScaleMode = TAutoScaleMode::asNone;
    else if (*mode == "half-width") unpacker.AutoScaleMode = TAutoScaleMode::asHalfWidth;
    else if (*mode != "double-height") return Fail("--autoscale is none, double-height or half-width");
  }
  if (auto ws = a.Value("whitespace")) {
    // Both numbers are read straight into the unpacker's fields. Compression is switched on only
    // after both have parsed.
    if (std::sscanf(ws->c_str(), "%d:%d", &unpacker.WhitespaceFrom, &unpacker.WhitespaceTo) != 2)
      return Fail("--whitespace takes FROM:TO, for example 10:2");
    unpacker.WhitespaceCompression = true;
  }
  if (auto scale = a.Value("scale")) {
    int hm, hd, vm, vd;
    // The text is split at the first comma into the horizontal and vertical ratios, so "1/2,1/2"
    // halves both directions.
    const size_t comma = scale->find(',');
    if (comma == std::string::npos || !ParseRatio(scale->substr(0, comma), hm, hd) ||
        !ParseRatio(scale->substr(comma + 1), vm, vd))
      return Fail("--scale takes HM/HD,VM/VD, for example 1/2,1/2");
    unpacker.Scaling = true;
    unpacker.SetHorizMult(hm);
    unpacker.SetHorizDiv(hd);
    unpacker.SetVertMult(vm);
    unpacker.SetVertDiv(vd);
  }
  const int count = unpacker.PageCount();
  // A page count of 0 is reported as a file in a bad format.
  if (count == 0) return Fail(ErrorText(ecFaxBadFormat) + ": " + unpacker.InFileName());
  int first = 1, last = 1;
  // --all takes precedence over --page; with neither, only page 1 is written.
  if (a.Has("all")) {
    last = count;
  } else if (a.Has("page")) {
    if (!a.Int("page", first, error)) return Fail(error);
    if (first < 1 || first > count)
      return Fail("the file has " + std::to_string(count) + " page(s)");
    last = first;
  }

  std::string extension = format;
  // The default output name is the input's name with the format as an upper-case extension, for
  // example BMP.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string base = a.Value("output").value_or(ReplaceExtension(unpacker.InFileName(), extension));
  for (int page = first; page <= last; ++page) {
    std::string name = AddExtensionWhenMissing(base, format);
    // Page numbers are added only with --all and more than one page, so a one-page file keeps the
    // plain name.
    if (a.Has("all") && count > 1) name = PageFileName(base, page, format);
    TRasterBitmap bitmap;
    // Each page is decoded into a fresh bitmap. A zero code sends it on to the writer chosen by
    // the format.
    int rc = unpacker.DecodePage(page, TBitConvention::Fax, bitmap);
    if (rc == 0) {
      rc = format == "bmp"   ? WriteBmpFile(bitmap, name)
           : format == "pcx" ? WritePcxFile(bitmap, name)
           : format == "dcx" ? WriteDcxFile(bitmap, name)
                             : WritePbmFile(name, bitmap);
    }
    // A negative code from decoding or writing stops at that page; the files already written stay,
    // and their names have already been printed.
    if (rc < 0) return Fail(ErrorText(rc) + " (page " + std::to_string(page) + ")");
    std::cout << name << "\n";
  }
  return 0;
}

OrvfaxCommandRegistrar registrar({"unpack", "write OFA fax pages as BMP, PCX, DCX or PBM images",
                                  kUsage, Unpack});

}  // namespace
}  // namespace orv::cli
