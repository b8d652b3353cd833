// orvfax convert: documents and images to OFA fax files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <strings.h>

#include "arguments.h"
#include "command.h"
#include "compose/fax_files.h"
#include "enhanced_font.h"
#include "faximage/convert/document_type.h"
#include "faximage/convert/fax_converter.h"
#include "base/error_text.h"

#ifdef ORV_WITH_QT
#include "faximage/documents_ui/document_readers.h"
#endif

namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax convert INPUT... [-o OUTPUT.ofa]\n"
    "         [--type text|textex|tiff|pcx|dcx|bmp|pdf|ps|rtf|image]\n"
    "         [--fine] [--wide] [--font standard|small] [--enh-font \"FAMILY,SIZE\"]\n"
    "         [--lines-per-page N] [--left-margin N] [--top-margin N] [--tab N]\n"
    "         [--station ID] [--double-width] [--half-height] [--center]\n"
    "         [--time-limit SECONDS]\n\n"
    "Converts text files, images and documents into one OFA fax file, the\n"
    "pages of each input after those of the one before. Inputs: text, TIFF\n"
    "(fax TIFF in Group 3 or 4 too), PCX, DCX, BMP, PDF, PostScript (through\n"
    "Ghostscript, stopped after --time-limit seconds, 120 by default), RTF,\n"
    "and the images Qt reads (PNG, JPEG, GIF, WebP, ...). Without --type each\n"
    "input's type comes from its content, else from its extension. The output\n"
    "is the first input's name with .OFA unless -o gives one; when an input\n"
    "fails, no output is left.\n"
    "--double-width, --half-height and\n"
    "--center set the image options; without any of them the defaults apply\n"
    "(double width and centring where the image is narrow enough).";

// Matches a --type name to its document type ignoring case, so "PDF" and "pdf" both give idPdf; an
// unknown name returns false and leaves type untouched.
bool TypeFromName(const std::string& name, TFaxInputDocumentType& type) {
  const std::pair<const char*, TFaxInputDocumentType> table[] = {
      {"text", idText}, {"txt", idText}, {"textex", idTextEx}, {"tiff", idTiff},
      {"tif", idTiff},  {"pcx", idPcx},  {"dcx", idDcx},       {"bmp", idBmp},
      {"pdf", idPdf},   {"ps", idPostScript}, {"postscript", idPostScript},
      {"rtf", idRtf},   {"image", idImage}};
  for (const auto& [n, t] : table)
    if (strcasecmp(n, name.c_str()) == 0) {
      type = t;
      return true;
    }
  return false;
}

// Builds with Qt ask DocumentTypeWithImages, others DocumentTypeOfFile; an answer of idNone makes
// Convert ask for --type.
TFaxInputDocumentType TypeOfFile(const std::string& path) {
#ifdef ORV_WITH_QT
  return DocumentTypeWithImages(path);
#else
  return DocumentTypeOfFile(path);
#endif
}

int Convert(const std::vector<std::string>& args) {
  TArguments a({"fine", "wide", "double-width", "half-height", "center"},
               {"output", "type", "font", "enh-font", "lines-per-page", "left-margin",
                "top-margin", "tab", "station", "time-limit"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  const std::vector<std::string>& inputs = a.Positionals();
  if (inputs.empty()) return Fail("convert needs an input file (see --help)");

  // Every input's type is settled before any conversion starts, so a bad --type or an input of
  // unknown type fails before a file is written. A given --type applies to all inputs alike.
  std::vector<TFaxInputDocumentType> types;
  for (const std::string& input : inputs) {
    TFaxInputDocumentType type = idNone;
    if (auto given = a.Value("type")) {
      if (!TypeFromName(*given, type)) return Fail("unknown --type \"" + *given + "\"");
    } else {
      type = TypeOfFile(input);
    }
    if (type == idNone) return Fail("cannot tell the type of \"" + input + "\": give --type");
    types.push_back(type);
  }

  TFxFaxConverter cv;
  cv.SetResolution(a.Has("fine") ? frHigh : frNormal);
  cv.SetWidth(a.Has("wide") ? fwWide : fwNormal);
  if (auto font = a.Value("font")) {
    if (*font == "small") cv.SetFontType(TFaxFont::ffSmall);
    else if (*font != "standard") return Fail("--font is standard or small");
  }
  // The table gives the four numeric options one shared parse and non-negative check, then calls
  // the matching setter through its member pointer: --tab 8 calls SetTabStop(8), while --tab -1
  // fails.
  int value = 0;
  const std::pair<const char*, void (TFxFaxConverter::*)(int)> numbers[] = {
      {"lines-per-page", &TFxFaxConverter::SetLinesPerPage},
      {"left-margin", &TFxFaxConverter::SetLeftMargin},
      {"top-margin", &TFxFaxConverter::SetTopMargin},
      {"tab", &TFxFaxConverter::SetTabStop}};
  for (const auto& [name, setter] : numbers) {
    if (!a.Has(name)) continue;
    if (!a.Int(name, value, error)) return Fail(error);
    if (value < 0) return Fail(std::string("--") + name + " cannot be negative");
    (cv.*setter)(value);
  }
  // Handled apart because its lower bound is 1, not 0, and it sets a field instead of calling a
  // setter.
  if (a.Has("time-limit")) {
    if (!a.Int("time-limit", value, error)) return Fail(error);
    if (value < 1) return Fail("--time-limit is at least 1 second");
    cv.InterpreterTimeLimit = value;
  }
  if (auto station = a.Value("station")) cv.SetStationId(*station);
  // The image options replace the converter's defaults only when at least one of the three flags
  // is given; the set then starts from coYield and adds each flag's bit.
  if (a.Has("double-width") || a.Has("half-height") || a.Has("center"))
  {
    TFaxCvtOptions options = coYield;
    if (a.Has("double-width")) options |= coDoubleWidth;
    if (a.Has("half-height")) options |= coHalfHeight;
    if (a.Has("center")) options |= coCenterImage;
    cv.SetOptions(options);
  }

  TEnhancedFont enhancedFont;
  std::unique_ptr<TOffscreenGui> gui;
  // Each helper starts at most once, on the first input that needs it: the enhanced-font
  // rasteriser for textex, and with Qt an offscreen GUI for image, PDF and RTF inputs. Both are
  // locals of Convert, so they outlive every conversion below.
  for (TFaxInputDocumentType type : types) {
    if (type == idTextEx && !cv.EnhFontRasteriser) {
      std::string fontError;
      if (!enhancedFont.Start(a.Value("enh-font").value_or(""), fontError)) return Fail(fontError);
      cv.EnhFontRasteriser = enhancedFont.Rasteriser();
    }
#ifdef ORV_WITH_QT
    if ((type == idImage || type == idPdf || type == idRtf) && !gui) {
      gui = std::make_unique<TOffscreenGui>();
      cv.DocumentReader = MakeDocumentReader;
    }
#endif
  }

  // Progress goes to stderr only when it is a terminal, rewriting one line with \r until the
  // ending status adds the newline. This leaves stdout for the output name alone.
  const bool terminal = ::isatty(STDERR_FILENO);
  cv.OnStatus = [terminal](TFxFaxConverter&, const TConvertStatus& s, bool&) {
    if (terminal && !s.Starting)
      std::fprintf(stderr, "\rpage %d, line %d%s", s.PagesConverted, s.LinesConverted,
                   s.Ending ? "\n" : "");
  };

  // The first input makes the output file; every further one a scratch file
  // whose pages are appended to it. Any failure removes them all.
  cv.SetDocumentFile(inputs[0]);
  // ResolvedOutFileName is asked after SetDocumentFile(inputs[0]) and any -o, so the name it gives
  // can depend on both.
  if (auto out = a.Value("output")) cv.SetOutFileName(*out);
  const std::string output = cv.ResolvedOutFileName();
  std::error_code ec;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Input 0 converts straight into the output file. Each later input goes to OUTPUT.part, which
    // is appended to the output and then removed whether or not the append worked.
    const std::string target = i == 0 ? output : output + ".part";
    cv.SetInputDocumentType(types[i]);
    cv.SetDocumentFile(inputs[i]);
    cv.SetOutFileName(target);
    int rc = cv.Convert();
    if (rc >= 0 && i > 0) {
      rc = AppendFaxFile(output, target);
      std::filesystem::remove(target, ec);
    }
    // After a failure past the first input, the partly built output is deleted as well; with
    // several inputs the message is prefixed by the failing input's name.
    if (rc < 0) {
      if (i > 0) std::filesystem::remove(output, ec);
      const std::string where = inputs.size() > 1 ? inputs[i] + ": " : std::string();
      return Fail(where + ErrorText(rc));
    }
  }
  // On success stdout carries only the output path, one line.
  std::cout << output << "\n";
  return 0;
}

// A namespace-scope object, so it is constructed before main runs.
OrvfaxCommandRegistrar registrar({"convert", "convert text files, images and documents into an OFA fax file",
                                  kUsage, Convert});

}  // namespace
}  // namespace orv::cli
