// orvfax export: OFA fax files to TIFF-F or PDF.
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "faximage/convert/fax_converter.h"
#include "faximage/export/fax_export.h"
#include "base/error_text.h"

namespace orv::cli {
namespace {

const char* kUsage =
    "Usage: orvfax export INPUT.ofa [--format tiff|pdf] [-o OUTPUT]\n\n"
    "Writes every page of a fax file as one TIFF fax file (TIFF-F: Group 3\n"
    "1-D, one page per image directory) or one PDF file (one page per fax\n"
    "page at its true size). TIFF is the default; the output name is the\n"
    "input's with the extension .tif or .pdf unless -o gives one.";

// Exports exactly one OFA file. --format accepts tiff, tif or pdf, with tiff the default. Without
// -o, the output is the input name passed through ReplaceExtension with "tif" or "pdf".
int Export(const std::vector<std::string>& args) {
  TArguments a({}, {"output", "format"});
  std::string error;
  if (!a.Parse(args, error)) return Fail(error);
  if (a.Positionals().size() != 1) return Fail("export needs one OFA file (see --help)");
  const std::string input = a.Positionals()[0];
  const std::string format = a.Value("format").value_or("tiff");
  TExportFormat kind;
  if (format == "tiff" || format == "tif") kind = TExportFormat::Tiff;
  else if (format == "pdf") kind = TExportFormat::Pdf;
  else return Fail("--format is tiff or pdf");
  // value_or evaluates its argument first, so ReplaceExtension runs even when -o is given.
  const std::string output =
      a.Value("output").value_or(ReplaceExtension(input, kind == TExportFormat::Tiff ? "tif" : "pdf"));
  // A negative code is an error, reported as its text followed by the input path; on success only
  // the output path is printed.
  if (int rc = ExportOfaFile(input, kind, output); rc < 0) {
    std::string message = ErrorText(rc);
    message += ": ";
    message += input;
    return Fail(message);
  }
  std::cout << output << "\n";
  return 0;
}

OrvfaxCommandRegistrar registrar({"export", "write an OFA fax file as a TIFF fax file or a PDF file",
                                  kUsage, Export});

}  // namespace
}  // namespace orv::cli
