/*
 * Tests the trace and dispatch-log formatters and their recorders. It covers how single bytes are
 * shown in hex or decimal, the headings put over runs of entries of one type, and line wrapping.
 * It also covers the ring size limit and the recorder states (off, on, pause, clear, dump,
 * append), which decide when the formatted ring is written to a file. Helpers build entry lists
 * from typed strings, read files back byte for byte, and make a throwaway folder under /tmp that
 * is deleted when the test using it ends.
 */
#include "faxmodem/port/trace_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error_codes.h"

namespace orv {
namespace {

// Expands each (type, bytes) run into one entry per byte, so {'T', "AT\r"} gives three 'T' entries
// in order.
std::vector<TTraceEntry> Entries(std::initializer_list<std::pair<char, std::string>> runs) {
  std::vector<TTraceEntry> out;
  for (const auto& [type, bytes] : runs)
    for (char c : bytes) out.push_back({type, static_cast<uint8_t>(c)});
  return out;
}

// Reads the whole file in binary mode, so the \r\n pairs the formatters write are compared as raw
// bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a unique directory with mkdtemp and removes it, with everything inside, on destruction;
// Path() ends with '/' so TraceLogPath can join a bare file name to it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // pointer to a literal.
    char pattern[] = "/tmp/orv-trace-XXXXXX";
    path_ = std::string(::mkdtemp(pattern)) + "/";
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A change of type starts a new heading after a blank line; with hex on, CR and LF show as
// bracketed two-digit hex.
TEST(TraceFormat, AtOutOkInWithHex) {
  EXPECT_EQ(FormatTrace(Entries({{'T', "AT\r"}, {'R', "OK\r\n"}}), true),
            "Transmit: AT[0D]\r\n\r\nReceive: OK[0D][0A]\r\n");
}

// With hex on, space and 0x7F are bracketed while '!' to '~' stay literal; with hex off, a space
// stays literal and other bytes become unpadded decimal, so 0x0D gives [13] and 0 gives [0].
TEST(TraceFormat, ByteTexts) {
  const struct {
    uint8_t byte;
    bool hex;
    const char* text;
  } cases[] = {{'A', true, "A"},     {' ', true, "[20]"}, {' ', false, " "},   {'!', true, "!"},
               {'~', true, "~"},     {0x7F, true, "[7F]"}, {0x0D, true, "[0D]"}, {0x0D, false, "[13]"},
               {0x00, false, "[0]"}, {0xFF, false, "[255]"}, {0x10, true, "[10]"}};
  for (const auto& c : cases) EXPECT_EQ(TraceByteText(c.byte, c.hex), c.text) << int(c.byte);
}

TEST(TraceFormat, SpecialEntriesAndDecimal) {
  // A type letter other than T or R gets a "Special-" heading with that letter.
  EXPECT_EQ(FormatTrace(Entries({{'T', "a\r"}, {'X', "\x05"}, {'T', "b"}}), false),
            "Transmit: a[13]\r\n\r\nSpecial-X: [5]\r\n\r\nTransmit: b\r\n");
  // An empty entry list formats to an empty string, with no heading.
  EXPECT_EQ(FormatTrace({}, true), "");
}

// "Transmit: " plus 68 bytes is 78 columns, so 100 bytes split into 68 and 32. "Receive: " is 9
// columns and each [01] token is 4, so 9 + 17 * 4 = 77; an 18th token would reach 81 and moves
// whole to the next line.
TEST(TraceFormat, LinesWrapBeforeColumn78) {
  std::string text(100, 'x');
  std::string out = FormatTrace(Entries({{'T', text}}), true);
  // "Transmit: " is 10 columns, so 68 bytes fit on the first line.
  EXPECT_EQ(out, "Transmit: " + std::string(68, 'x') + "\r\n" + std::string(32, 'x') + "\r\n");
  // A hex token is never split: 17 of them (68 columns) fill the first line.
  std::string hexOut = FormatTrace(Entries({{'R', std::string(18, '\x01')}}), true);
  std::string firstLine = hexOut.substr(0, hexOut.find("\r\n"));
  EXPECT_EQ(firstLine.size(), 9 + 17 * 4u);
  EXPECT_EQ(hexOut.substr(firstLine.size()), "\r\n[01]\r\n");
}

// 4,000,000 is the largest accepted size; a rejected call returns ecBadArgument and keeps the size
// set before. The dispatch logger applies the same limit.
TEST(TraceRecorder, SizeAboveFourMillionIsABadArgument) {
  TTraceRecorder trace;
  EXPECT_EQ(trace.SetSize(4000000), 0);
  EXPECT_EQ(trace.SetSize(4000001), ecBadArgument);
  EXPECT_EQ(trace.Size(), 4000000u);
  TDispatchLogger log;
  EXPECT_EQ(log.SetSize(4000001), ecBadArgument);
}

// Six bytes into a four-entry ring drop the oldest two, A and B.
TEST(TraceRecorder, RingKeepsTheNewestEntries) {
  TTraceRecorder trace;
  trace.SetSize(4);
  trace.SetState(tlOn, "", true);
  trace.Add('T', std::string_view("ABCDEF"));
  EXPECT_EQ(FormatTrace(trace.Entries(), true), "Transmit: CDEF\r\n");
}

// Adds while off or paused keep nothing, and going back to on keeps the ring. Dump writes the
// formatted ring, empties it and turns recording off. Clear empties the ring but stays on. Append
// adds to the existing file instead of replacing it.
TEST(TraceRecorder, StatesDumpAppendClearPause) {
  TempFolder folder;
  const std::string path = TraceLogPath(folder.Path(), "FAXCOM.TRC");
  TTraceRecorder trace;
  trace.Add('T', std::string_view("lost"));  // off: nothing kept
  trace.SetState(tlOn, path, true);
  trace.Add('T', std::string_view("AT\r"));
  trace.SetState(tlPause, path, true);
  trace.Add('R', std::string_view("ignored"));
  trace.SetState(tlOn, path, true);  // resumes, keeps the ring
  trace.Add('R', std::string_view("OK\r\n"));
  EXPECT_EQ(trace.SetState(tlDump, path, true), 0);
  EXPECT_EQ(trace.State(), tlOff);
  EXPECT_EQ(ReadFile(path), "Transmit: AT[0D]\r\n\r\nReceive: OK[0D][0A]\r\n");
  EXPECT_TRUE(trace.Entries().empty());

  trace.SetState(tlOn, path, true);
  trace.Add('T', std::string_view("gone"));
  trace.SetState(tlClear, path, true);
  EXPECT_EQ(trace.State(), tlOn);
  trace.Add('T', std::string_view("ATZ"));
  EXPECT_EQ(trace.SetState(tlAppend, path, true), 0);
  EXPECT_EQ(ReadFile(path), "Transmit: AT[0D]\r\n\r\nReceive: OK[0D][0A]\r\nTransmit: ATZ\r\n");
}

// A dump that cannot open its file returns the negated errno, here -ENOENT for a missing folder.
TEST(TraceRecorder, DumpToAnUnwritablePlaceGivesTheSystemError) {
  TTraceRecorder trace;
  trace.SetState(tlOn, "", true);
  trace.Add('T', std::string_view("x"));
  EXPECT_EQ(trace.SetState(tlDump, "/nonexistent-folder/FAXCOM.TRC", true), -ENOENT);
}

// A relative name is joined to the folder, which already ends in '/'; an absolute path is used as
// given.
TEST(TraceLogPath, RelativeNamesLiveInTheFolder) {
  EXPECT_EQ(TraceLogPath("/home/u/.local/share/orvelle/", "FAXCOM.TRC"),
            "/home/u/.local/share/orvelle/FAXCOM.TRC");
  EXPECT_EQ(TraceLogPath("/home/u/", "/tmp/x.trc"), "/tmp/x.trc");
}

TEST(DispatchLog, NamesInWords) {
  // Status bits are named in a fixed order inside parentheses, and no bits give "()".
  EXPECT_EQ(ModemStatusNames(kMsrDeltaDCD | kMsrCTS | kMsrDSR), "(DDCD CTS DSR)");
  EXPECT_EQ(ModemStatusNames(0xFF), "(DCTS DDSR TERI DDCD CTS DSR RI DCD)");
  EXPECT_EQ(ModemStatusNames(0), "()");
  const char* kinds[] = {"(Not active)",         "(Modem status)",        "(Line status)",
                         "(Output buffer free)", "(Output buffer used)", "(Output sent)"};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(TriggerKindName(k), kinds[k]);
}

// Row times count from the first entry, in seconds with three decimals: 1055 - 1000 = 55 gives
// 0.055, and 2500 - 1000 gives 1.500. A subtype wider than its column, like StatusTrigger, pushes
// the rest of that row right.
TEST(DispatchLog, HeaderHeadingsAndRows) {
  std::vector<TDispatchLogEntry> entries = {
      {1000, dtDispatch, dstReadData, 4, TLogOther::Bytes, 0, "OK\r\n"},
      {1055, dtTrigger, dstStatusTrigger, 3, TLogOther::TriggerKind, 3, ""},
      {2500, dtModem, dstModemStatus, 8, TLogOther::ModemStatus, kMsrDeltaDCD | kMsrDCD, ""},
  };
  std::string text = FormatDispatchLog(entries, true);
  std::vector<std::string> lines;
  // Only text ended by \r\n counts as a line, so the count of 9 also checks that the last row is
  // terminated.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "FAXCOM v1.00");
  EXPECT_EQ(lines[1].rfind("Compiler : ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Operating System : Unknown (", 0), 0u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Time      Type      SubType       Data      OtherData");
  EXPECT_EQ(lines[5], "--------  --------  ------------  --------  ---------");
  EXPECT_EQ(lines[6], "   0.000  Dispatch  ReadData      00000004  OK[0D][0A]");
  EXPECT_EQ(lines[7], "   0.055  Trigger   StatusTrigger  00000003  (Output buffer free)");
  EXPECT_EQ(lines[8], "   1.500  Modem     ModemStatus   00000008  (DDCD DCD)");
}

// Dump writes the header and rows, then turns logging off as the trace recorder does; an entry
// with no other data ends its row with the two separator spaces.
TEST(DispatchLog, DumpFollowsTheLoggingState) {
  TempFolder folder;
  const std::string path = TraceLogPath(folder.Path(), "FAXCOM.LOG");
  TDispatchLogger log;
  log.SetState(tlOn, path, true);
  log.Add({0, dtThread, dstStart, 0, TLogOther::None, 0, ""});
  EXPECT_EQ(log.SetState(tlDump, path, true), 0);
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("   0.000  Thread    Start         00000000  \r\n"), std::string::npos) << text;
  EXPECT_EQ(log.State(), tlOff);
}

}  // namespace
}  // namespace orv
