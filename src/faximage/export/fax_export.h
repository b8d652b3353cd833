// File: faximage/export/fax_export.h
//
// Exports an OFA fax file as the files other programs read:
//
//  - TIFF-F (the TIFF fax class): one image directory a page, CCITT Group 3
//    1-D compression with fill bits before each byte-aligned EOL (T4Options
//    4), FillOrder 2 (least significant bit first, as fax software writes
//    it), minimum-is-white, one strip a page, XResolution 204 and
//    YResolution 98 or 196 lines an inch, ResolutionUnit inch, PageNumber,
//    SubfileType page, Software, DateTime (the fax file's date) and
//    CleanFaxData;
//  - PDF: one page a fax page at its true size (204 pixels an inch across,
//    98 or 196 lines an inch down), each page one image XObject stored with
//    CCITTFaxDecode (K 0), so the file is about as large as the fax file.
//
// Both are written from the stored coded lines without decoding them into
// pixels when the page holds line records that decode cleanly to exactly one
// full-width line each (what the converter writes); any other page (raw data
// from the line, damaged lines) is decoded and its rows coded again, so the
// output always holds what the viewer shows. No end-of-page sequence (RTC)
// is stored: TIFF and PDF know each page's row count.
//
// The output is written to a scratch name beside it and renamed when
// complete: a failed export leaves no file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// A fax page as coded lines: each line an EOL and the 1-D codes of its runs,
// bits packed least significant first.
struct TExportPage {
  int width = 1728;
  int rows = 0;
  bool fine = false;
  bool recoded = false;  // rows were decoded and coded again
  std::vector<uint8_t> coded;
};

// Reads every page of an OFA file for export: 0, ecFaxBadFormat or -errno.
int ReadExportPages(const std::string& ofaFile, std::vector<TExportPage>& pages,
                    uint32_t* dosDateTime = nullptr, std::string* stationId = nullptr);

struct TExportInfo {
  std::string software = "Orvelle";
  std::string dateTime;   // "YYYY:MM:DD HH:MM:SS"; empty for the time of writing
  std::string stationId;  // the sender's station id, stored as the description
};

// The pages as a TIFF-F file or a PDF file: 0 or a negative code.
int WriteTiffF(const std::vector<TExportPage>& pages, const TExportInfo& info, const std::string& outFile);
int WriteFaxPdf(const std::vector<TExportPage>& pages, const TExportInfo& info, const std::string& outFile);

enum class TExportFormat { Tiff, Pdf };

// Reads the OFA file and writes the chosen format: 0 or a negative code.
int ExportOfaFile(const std::string& ofaFile, TExportFormat format, const std::string& outFile);

}  // namespace orv
