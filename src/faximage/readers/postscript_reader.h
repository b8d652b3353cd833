// File: faximage/readers/postscript_reader.h
//
// PostScript input through Ghostscript, run as a child process: no shell,
// "-dSAFER -dBATCH -dNOPAUSE", GS_OPTIONS removed from its environment, its
// standard streams on /dev/null. It renders every page as a raw grey map
// (pgmraw) at the fax resolution (204 x 196 or 204 x 98 dpi) into a scratch
// folder, anti-aliased; each page is then read (ParsePgm), scaled down when
// wider than the fax line (never cropped), centred on the line and made black
// and white per region (GreyToMono). The pages are whole fax lines, coded as
// they are.
//
// Errors, each leaving no output: Ghostscript not installed
// (ecInterpreterNotFound), failing or producing no page
// (ecInterpreterFailed), running longer than the time limit, after which it
// is killed (ecInterpreterTimeout), and pages that are not sound grey maps
// (-8002).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faximage/readers/input_reader.h"

namespace orv {

// The Ghostscript command for a document: program name first, then its
// arguments (exposed for the tests and the benchmark's side-by-side run).
std::vector<std::string> GhostscriptArguments(const std::string& document, const std::string& outputPattern,
                                              const std::string& device, bool fine);

// Runs a program without a shell and waits at most timeLimitSeconds:
// 0 when it exited with status 0, ecInterpreterFailed for another exit
// status or a signal, ecInterpreterTimeout (the program killed),
// ecInterpreterNotFound when it cannot be started.
int RunInterpreter(const std::vector<std::string>& arguments, int timeLimitSeconds);

std::unique_ptr<TInputReader> MakePostScriptReader(int pageWidth, bool fine, int timeLimitSeconds);

}  // namespace orv
