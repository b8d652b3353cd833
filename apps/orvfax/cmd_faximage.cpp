// orvfax commands over OFA fax files: "info" describes a file and its pages;
// "raw" and "import-g3" move a page to and from a raw T.4 (Modified Huffman)
// stream, the form other fax software reads and writes (netpbm's pbmtog3
// and g3topbm with -reversebits, efax, spandsp).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "command.h"
#include "faximage/fax_errors.h"
#include "faximage/ofa_file.h"
#include "faximage/t4_coder.h"
#include "base/error_text.h"

namespace orv::cli {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the subject, the error text and the numeric code, giving "SUBJECT: TEXT (CODE)".
int FailCode(int code, const std::string& what) {
  return Fail(what + ": " + ErrorText(code) + " (" + std::to_string(code) + ")");
}

// Accepts and discards every decoded row, so DecodePage can run just for the statistics it fills
// in.
struct TCountingSink : TRowSink {
  bool PutRow(std::span<const uint8_t>) override { return true; }
};

// The arguments of a command: positional ones, and the values of options.
struct TArgs {
  std::vector<std::string> positional;
  std::optional<std::string> output;
  std::optional<std::string> page;
  bool fine = false;
  bool wide = false;
  std::string error;
};

// Unlike TArguments, this parser records an error and keeps going, and callers only test whether
// error is empty. Every command accepts the same options, so info given --fine is still accepted.
// A lone "-" counts as a positional.
TArgs ParseArgs(const std::vector<std::string>& args) {
  TArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) out.error = a + " needs a value";
      else into = args[++i];
    };
    if (a == "-o" || a == "--output") value(out.output);
    else if (a == "--page") value(out.page);
    else if (a == "--fine") out.fine = true;
    else if (a == "--wide") out.wide = true;
    else if (a.size() > 1 && a[0] == '-') out.error = "unknown option " + a;
    else out.positional.push_back(a);
  }
  return out;
}

int RunInfo(const std::vector<std::string>& argv) {
  const TArgs args = ParseArgs(argv);
  if (!args.error.empty() || args.positional.size() != 1) return Fail("usage: orvfax info FILE.ofa");
  const std::string& path = args.positional[0];
  TOfaReader reader;
  // Open checks the file first; an ecBadFormat result also prints the signature line before the
  // failure message.
  if (int rc = reader.Open(path); rc < 0) {
    if (rc == ecBadFormat) std::cout << "Signature:   not an OFA file\n";
    return FailCode(rc, path);
  }
  const TOfaFileHeader& h = reader.Header();
  const std::string date = FormatDosDateTime(h.dateTime);
  std::cout << "File:        " << path << "\n"
            << "Signature:   OFA10\n"
            << "Pages:       " << h.pageCount << "\n"
            << "Station id:  \"" << h.stationId << "\"\n"
            << "Date:        " << (date.empty() ? "none" : date) << "\n";
  // Pages are numbered from 1. Each one is fully decoded into the counting sink, so the lines and
  // coding errors printed come from the decoder's own counts.
  for (int n = 1; n <= h.pageCount; ++n) {
    TCountingSink sink;
    TOfaPageInfo info;
    if (int rc = reader.DecodePage(n, sink, &info); rc < 0) return FailCode(rc, path + ", page " + std::to_string(n));
    std::printf("Page %d: flags %u (%s), resolution %s, width %d, image length %u, lines %d, coding errors %d\n", n,
                info.header.flags, info.header.LineRecords() ? "line records" : "raw data",
                info.header.Fine() ? "fine" : "standard", info.header.Wide() ? kFaxWidthWide : kFaxWidthNormal,
                info.header.imageLength, info.stats.linesDecoded, info.stats.codingErrors);
  }
  return 0;
}

// The number of EOLs at the end of a packed stream (trailing fill allowed):
// 1 bits, counted from the end, each with at least eleven 0 bits before it.
int TrailingEols(const Bytes& data) {
  int eols = 0;
  long zeros = 0;
  bool sawOne = false;
  // Walks the stream backwards in transmission order: bytes from the last one, and within each
  // byte from bit 7 down, because bits are packed least significant first. Zeros after the final 1
  // are fill; they are counted, then reset at the first 1 met.
  for (long i = static_cast<long>(data.size()) * 8 - 1; i >= 0; --i) {
    if (!((data[static_cast<size_t>(i / 8)] >> (i % 8)) & 1)) {
      ++zeros;
      continue;
    }
    // A 1 met earlier in this walk counts as an EOL only if at least 11 zeros separate it from
    // this 1; the first shorter gap ends the count. From the end, fill, 1, eleven 0s, 1, three 0s,
    // 1 gives 1.
    if (sawOne) {
      if (zeros < 11) return eols;
      ++eols;
    }
    sawOne = true;
    zeros = 0;
  }
  // The earliest 1 has no 1 before it, so it counts when the zeros back to the stream's start
  // reach 11. An empty or all-zero stream gives 0.
  return sawOne && zeros >= 11 ? eols + 1 : eols;
}

// Truncates any existing file. Success is judged by the stream state after flush, which also
// reflects a failed open or write.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int RunRaw(const std::vector<std::string>& argv) {
  const TArgs args = ParseArgs(argv);
  if (!args.error.empty() || args.positional.size() != 1 || !args.output || !args.page)
    return Fail("usage: orvfax raw --page N FILE.ofa -o FILE.g3");
  int page = 0;
  try {
    // std::stoi throws on text with no leading number or one out of int range, but trailing text
    // is ignored, so "2x" gives 2. Any resulting number, even 0 or negative, is passed on to
    // ReadPageCodedData.
    page = std::stoi(*args.page);
  } catch (const std::exception&) {
    return Fail("--page needs a page number");
  }
  TOfaReader reader;
  const std::string& path = args.positional[0];
  if (int rc = reader.Open(path); rc < 0) return FailCode(rc, path);
  Bytes coded;
  if (int rc = reader.ReadPageCodedData(page, coded); rc < 0)
    return FailCode(rc, path + ", page " + std::to_string(page));
  // Close the page with RTC (six EOLs) unless it already ends with one.
  if (TrailingEols(coded) < 6) {
    static constexpr uint8_t kSixEols[9] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
    // An unterminated page gets all six EOLs appended, not only the ones it lacks.
    coded.insert(coded.end(), std::begin(kSixEols), std::end(kSixEols));
  }
  if (!WriteFile(*args.output, coded)) return Fail("cannot write " + *args.output);
  return 0;
}

int RunImportG3(const std::vector<std::string>& argv) {
  const TArgs args = ParseArgs(argv);
  if (!args.error.empty() || args.positional.size() != 1 || !args.output)
    return Fail("usage: orvfax import-g3 FILE.g3 [--fine] [--wide] -o FILE.ofa");
  std::ifstream in(args.positional[0], std::ios::binary);
  if (!in) return Fail("cannot read " + args.positional[0]);
  // The whole file is read into memory as the page's coded data; an empty file gives an empty
  // page.
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TOfaWriter writer;
  const uint16_t flags = static_cast<uint16_t>((args.fine ? pfFine : 0) | (args.wide ? pfWide : 0));
  // Each step runs only if the one before returned 0, so the first failing code is the one
  // reported against the output path. The page's bits are written as read, marked only by the fine
  // and wide flags.
  int rc = writer.Create(*args.output);
  if (rc == 0) rc = writer.StartPage(flags);
  if (rc == 0) rc = writer.WriteData(data);
  if (rc == 0) rc = writer.EndPage();
  if (rc == 0) rc = writer.Finish("");
  return rc < 0 ? FailCode(rc, *args.output) : 0;
}

// The three commands here share ParseArgs but each has its own usage text and checks.
const OrvfaxCommandRegistrar info{{
    "info",
    "describe an OFA fax file and its pages",
    "Usage: orvfax info FILE.ofa\n\n"
    "Prints the signature, page count, station id and date of an OFA fax file,\n"
    "and for each page its flags, resolution, width, image length, the number of\n"
    "lines it decodes to and the coding errors met.",
    RunInfo,
}};

const OrvfaxCommandRegistrar raw{{
    "raw",
    "write one page of an OFA file as a raw T.4 stream",
    "Usage: orvfax raw --page N FILE.ofa -o FILE.g3\n\n"
    "Writes page N's coded data as one raw Modified Huffman stream without line\n"
    "record framing, bits packed least significant first, ending with six EOLs\n"
    "(g3topbm -reversebits reads it).",
    RunRaw,
}};

const OrvfaxCommandRegistrar importG3{{
    "import-g3",
    "make a one-page OFA file from a raw T.4 stream",
    "Usage: orvfax import-g3 FILE.g3 [--fine] [--wide] -o FILE.ofa\n\n"
    "Stores a raw Modified Huffman stream (bits packed least significant first,\n"
    "as pbmtog3 -reversebits writes) as the one page of a new OFA file, without\n"
    "line records. --fine marks the page fine resolution, --wide 2048 pixels.",
    RunImportG3,
}};

}  // namespace
}  // namespace orv::cli
