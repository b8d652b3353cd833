// File: core/virtual_line.h
//
// What a new user without a modem needs around the built-in virtual fax
// line: where its remote machine keeps the faxes it received, the last of
// them, and sample documents (a text and a drawn image) to send or to have
// the remote machine send back. No Qt: the main window and orvfax's demo
// share it.
#pragma once

#include <string>

namespace orv {

// ProgramFolder() + "virtual-line/": the remote machine's store.
std::string VirtualLineFolder();
// The newest fax the remote machine stored ("faxNNNN.ofa", highest number),
// or "" when it has none.
std::string LastVirtualLineFax();

// Writes the sample documents into `folder` (which must exist) and returns
// the file written, or "" with `error` set. The text fills one page; the
// image is a 1-bit BMP a fifth of a page high.
std::string WriteSampleText(const std::string& folder, std::string& error);
std::string WriteSampleImage(const std::string& folder, std::string& error);

// Converts a document into an OFA file (type from the extension: .txt, .bmp)
// in fine resolution; "" or an error text.
std::string ConvertToFax(const std::string& document, const std::string& ofaFile);

// A fax for the remote machine to send when asked to call in: the sample
// text converted into ProgramFolder() + "virtual-line-call.ofa". Returns the
// file, or "" with `error` set.
std::string VirtualLineCallSample(std::string& error);

}  // namespace orv
