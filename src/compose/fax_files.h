// File: compose/fax_files.h
//
// The files of a rendered fax in the program folder: one OFA file per page
// (ORV_n.OFA for the first, ORVAXk.OFA for page k), joined into the first by
// appending the others' pages.
#pragma once

#include <string>
#include <vector>

namespace orv {

// The first of ProgramFolder + "ORV_1.OFA" ... "ORV_1000.OFA" that does not
// exist; "ORV1.OFA" when all do.
std::string NewFaxFileName();

// ProgramFolder + "ORVAX" + k + ".OFA": the file of page k (k >= 2).
std::string FaxPageFileName(int k);

// Appends every page of `source` (an OFA file) after the last page of
// `destination` and adds its page count to the destination's header; the
// destination's date, station id and first page offset stay. Pages are copied
// in 4096-byte blocks without decoding. Returns 0, -2 when either file is
// missing, -8001 when a file is not a sound OFA file, or -errno. The
// destination's header is rewritten last, so an interrupted append leaves a
// file that still reads as it was.
int AppendFaxFile(const std::string& destination, const std::string& source);

// Appends every file after the first to the first, in order, then deletes
// them; the result is the first entry (empty for an empty list). Returns 0 or
// the first error of AppendFaxFile (the files are then left as they are).
int JoinFaxFiles(const std::vector<std::string>& pages, std::string& joined);

}  // namespace orv
