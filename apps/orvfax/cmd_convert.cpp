// orvfax convert: documents and images to OFA fax files.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <strings.h>

#include "arguments.h"
#include "command.h"
#include "enhanced_font.h"
#include "faximage/convert/fax_converter.h"
#include "base/error_text.h"


namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax convert INPUT [-o OUTPUT.ofa] [--type text|textex|tiff|pcx|dcx|bmp]\n"
    "         [--fine] [--wide] [--font standard|small] [--enh-font \"FAMILY,SIZE\"]\n"
    "         [--lines-per-page N] [--left-margin N] [--top-margin N] [--tab N]\n"
    "         [--station ID] [--double-width] [--half-height] [--center]\n\n"
    "Converts a text file or an image into an OFA fax file. Without --type the\n"
    "type comes from the content (TIFF, DCX, BMP, PCX), else from the extension.\n"
    "--double-width, --half-height and\n"
    "--center set the image options; without any of them the defaults apply\n"
    "(double width and centring where the image is narrow enough).";

bool TypeFromName(const std::string& name, TFaxInputDocumentType& type) {
  const std::pair<const char*, TFaxInputDocumentType> table[] = {
      {"text", idText}, {"txt", idText}, {"textex", idTextEx}, {"tiff", idTiff},
      {"tif", idTiff},  {"pcx", idPcx},  {"dcx", idDcx},       {"bmp", idBmp}};
  for (const auto& [n, t] : table)
    if (strcasecmp(n, name.c_str()) == 0) {
      type = t;
      return true;
    }
  return false;
}

// The type of a file from its first bytes, for the image formats that carry
// a signature; empty when the content does not say (text, for one).
std::string TypeFromContent(const std::string& path) {
  unsigned char head[8] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                 (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
    return "tiff";
  if (n >= 4 && head[0] == 0xB1 && head[1] == 0x68 && head[2] == 0xDE && head[3] == 0x3A) return "dcx";
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return "bmp";
  if (n >= 4 && head[0] == 10 && head[1] <= 5 && head[2] == 1 && head[3] == 1) return "pcx";
  return "";
}

int Convert(const std::vector<std::string>& args) {
  TArguments a({"fine", "wide", "double-width", "half-height", "center"},
               {"output", "type", "font", "enh-font", "lines-per-page", "left-margin",
                "top-margin", "tab", "station"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  if (a.Positionals().size() != 1) return Fail("convert needs one input file (see --help)");
  const std::string input = a.Positionals()[0];

  TFxFaxConverter cv;
  TFaxInputDocumentType type = idNone;
  std::string typeName = a.Value("type").value_or(TypeFromContent(input));
  if (typeName.empty()) typeName = input.substr(input.find_last_of('.') + 1);
  if (!TypeFromName(typeName, type))
    return Fail("cannot tell the type of \"" + input + "\": give --type");
  cv.SetInputDocumentType(type);
  cv.SetDocumentFile(input);
  if (auto out = a.Value("output")) cv.SetOutFileName(*out);
  cv.SetResolution(a.Has("fine") ? frHigh : frNormal);
  cv.SetWidth(a.Has("wide") ? fwWide : fwNormal);
  if (auto font = a.Value("font")) {
    if (*font == "small") cv.SetFontType(TFaxFont::ffSmall);
    else if (*font != "standard") return Fail("--font is standard or small");
  }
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
  if (auto station = a.Value("station")) cv.SetStationId(*station);
  if (a.Has("double-width") || a.Has("half-height") || a.Has("center"))
  {
    TFaxCvtOptions options = coYield;
    if (a.Has("double-width")) options |= coDoubleWidth;
    if (a.Has("half-height")) options |= coHalfHeight;
    if (a.Has("center")) options |= coCenterImage;
    cv.SetOptions(options);
  }

  TEnhancedFont enhancedFont;
  if (type == idTextEx) {
    std::string fontError;
    if (!enhancedFont.Start(a.Value("enh-font").value_or(""), fontError)) return Fail(fontError);
    cv.EnhFontRasteriser = enhancedFont.Rasteriser();
  }

  const bool terminal = ::isatty(STDERR_FILENO);
  cv.OnStatus = [terminal](TFxFaxConverter&, const TConvertStatus& s, bool&) {
    if (terminal && !s.Starting)
      std::fprintf(stderr, "\rpage %d, line %d%s", s.PagesConverted, s.LinesConverted,
                   s.Ending ? "\n" : "");
  };
  const int rc = cv.Convert();
  if (rc < 0) return Fail(ErrorText(rc));
  std::cout << cv.ResolvedOutFileName() << "\n";
  return 0;
}

OrvfaxCommandRegistrar registrar({"convert", "convert a text file or image into an OFA fax file",
                                  kUsage, Convert});

}  // namespace
}  // namespace orv::cli
