/*
 * Builds the library's three string tables once each from fixed rows and answers lookups over
 * them. Error texts are found by absolute code, with the operating system's message as the
 * fallback. Progress texts are limited to a fixed range, and manager texts have their placeholder
 * filled. TStringTable also writes a table to an STR0 resource and reads it back, turning UTF-8
 * texts into UTF-16LE and back with the two local converters. FromResource checks every directory
 * record against the buffer before it keeps any text.
 */
#include "base/error_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/text_encoding.h"

namespace orv {
namespace {

// Keys are positive: each I/O result as itself and each negative library code negated, so
// ErrorText and HasErrorText can look up the absolute value of any code. A negated system error
// number that equals one of the keys 1 to 162 gets the table's text, not the system message.
std::map<int, std::string> ErrorRows() {
  return {
      // Run-time I/O results (the file layer reports them negated).
      {1, "Invalid function number"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {8, "Insufficient memory"},
      {12, "Invalid file access code"},
      {15, "Invalid drive number"},
      {16, "Cannot remove current directory"},
      {17, "Cannot rename across drives"},
      {18, "No more files"},
      {100, "Attempt to read beyond end of file"},
      {101, "Disk is full"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Invalid numeric format"},
      {150, "Disk is write-protected"},
      {151, "Unknown unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown media type"},
      {158, "Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      // General.
      {-ecBadArgument, "Bad argument passed to function"},
      {-ecGotQuitMsg, "Got quit message"},
      {-ecPortNotAssigned, "ComPort component not assigned"},
      {-ecInternalError, "Internal error creating window class"},
      {-ecNotWinsock, "Component not compatible with WinSock"},
      // Opening the port.
      {-ecBadId, "ie_BadId - Specified comport doesn't exist"},
      {-ecPortInUse, "ie_Busy - device is in use by another program"},
      {-ecAlreadyOpen, "ie_Open - device already open"},
      {-ecNoPortSelected, "The ComNumber property of the TFxComPort has not been set"},
      // Serial I/O.
      {-ecBufferIsEmpty, "No characters in the input buffer"},
      {-ecOutputBufferFull, "Not enough room in the output buffer"},
      {-ecOutputBufferTooSmall, "Output buffer too small for block"},
      {-ecDeviceGone, "The serial device is gone (unplugged or hung up)"},
      {-ecPortNotOpen, "The port is not open"},
      // Triggers.
      {-ecNoMoreTriggers, "No more trigger slots"},
      {-ecBadTriggerHandle, "Invalid trigger handle"},
      // Protocol.
      {-ecCancelRequested, "Cancel requested"},
      {-ecTimeout, "Fatal time out"},
      {-ecNoFilename, "No filename specified in protocol receive"},
      {-ecFileRejected, "File was rejected"},
      // Fax.
      {-ecFaxBadFormat, "File is not an OFA file"},
      {-ecBadGraphicsFormat, "Unsupported graphics file format"},
      {-ecConvertAbort, "User aborted fax conversion"},
      {-ecApiFailure, "CreateBitmapIndirect API failure"},
      {-ecNoImageLoaded, "No image loaded into viewer"},
      {-ecNoImageBlockMarked, "No block of image marked"},
      {-ecFontFileNotFound, "FAXFONT.FNT not found, or resource bad"},
      {-ecBMPTooBig, "BMP size exceeds Windows' maxheight of 32767"},
      {-ecEnhFontTooBig, "Font selected for enhanced text converter too large"},
      {-ecDocumentEncrypted, "Document is encrypted or protected by a password"},
      {-ecDocumentDamaged, "Document is damaged or not of the type it claims"},
      {-ecImageTooLarge, "Image has more pixels than the converter's limit"},
      {-ecInterpreterFailed, "Ghostscript failed on the PostScript document"},
      {-ecInterpreterTimeout, "Ghostscript took longer than the time limit and was stopped"},
      {-ecInterpreterNotFound, "Ghostscript (gs) is not installed"},
      {-ecNoDocumentReader, "This build of the converter cannot read that document type"},
      {-ecT4BadCode, "Coded fax page holds a bit pattern that is no code"},
      {-ecT4Truncated, "Coded fax page ends inside a row"},
      {-ecT4BadRow, "Coded fax row does not fit the page width"},
      {-ecT4Uncompressed, "Coded fax page uses uncompressed mode, which is not supported"},
      {-ecFaxBadMachine, "Fax incompatible with remote fax"},
      {-ecFaxBadModemResult, "Bad response from modem"},
      {-ecFaxTrainError, "Modems failed to train"},
      {-ecFaxInitError, "Error while initializing modem"},
      {-ecFaxBusy, "Called fax number was busy"},
      {-ecFaxVoiceCall, "Called fax number answered with voice"},
      {-ecFaxDataCall, "Incoming data call"},
      {-ecFaxNoDialTone, "No dial tone"},
      {-ecFaxNoCarrier, "Failed to connect to remote fax"},
      {-ecFaxSessionError, "Fax failed in mid-session"},
      {-ecFaxPageError, "Fax failed at page end"},
      {-ecFaxNoAnswer, "Remote fax did not answer"},
      // Dispatch log: entry types.
      {15001, "No event"},
      {15002, "Dispatch"},
      {15003, "Trigger"},
      {15004, "Error"},
      {15005, "Thread"},
      {15006, "Alloc"},
      {15007, "Dispose"},
      {15008, "Handler"},
      {15009, "Timer"},
      {15010, "Status"},
      {15011, "Data"},
      {15012, "Modem"},
      {15013, "Line"},
      {15014, "Output"},
      {15015, "Flow"},
      {15016, "Port"},
      {15017, "Fax"},
      {15018, "Protocol"},
      {15019, "Script"},
      {15020, "User"},
      // Dispatch log: entry subtypes.
      {15101, ""},
      {15102, "ReadData"},
      {15103, "WriteData"},
      {15104, "ModemStatus"},
      {15105, "LineStatus"},
      {15106, "Avail"},
      {15107, "DataTrigger"},
      {15108, "TimerTrigger"},
      {15109, "StatusTrigger"},
      {15110, "Start"},
      {15111, "Stop"},
      {15112, "Event"},
      {15113, "Timeout"},
      {15114, "Wake"},
      {15115, "Handler"},
      {15116, "Timer"},
      {15117, "Status"},
      {15118, "Data"},
      {15119, "SetBaud"},
      {15120, "SetDTR"},
      {15121, "SetRTS"},
      {15122, "FlushIn"},
      {15123, "FlushOut"},
      {15124, "XOff"},
      {15125, "XOn"},
      {15126, "Suspend"},
      {15127, "Restore"},
      {15128, "DeviceGone"},
      {15129, "Other"},
  };
}

// Codes have gaps (9 to 19 and 29 to 39 have no row), so ProgressText returns an empty string for
// those as well as outside 1 to 43.
std::map<int, std::string> ProgressRows() {
  return {
      {1, "Initializing modem for fax processing"},
      {2, "Dialing"},
      {3, "Busy, waiting until redial..."},
      {4, "Sending page data"},
      {5, "Sending EOP"},
      {6, "Error sending page"},
      {7, "Page accepted by remote"},
      {8, "Connecting..."},
      {20, "Waiting for incoming call"},
      {21, "No connect on this call"},
      {22, "Answering incoming call"},
      {23, "Incoming call validated as fax"},
      {24, "Getting page data"},
      {25, "Getting end-of-page signal"},
      {26, "Getting end-of-document status"},
      {27, "Getting hangup command"},
      {28, "Got Class 2 FHNG code"},
      {40, "Getting connection params"},
      {41, "Got called-station ID"},
      {42, "User abort"},
      {43, "Finished"},
  };
}

// ManagerText fills the %d and %s markers with one string argument; they are not printf
// conversions here.
std::map<int, std::string> ManagerRows() {
  return {
      {kStrNotFound, "String not found: %d"},
      {kStrCannotLock, "Cannot lock resource"},
      {kStrResourceNotFound, "String resource not found: %s"},
      {kStrUnableToOpen, "Unable to open string resource: %s"},
      {kStrInvalidResource, "Invalid string resource"},
  };
}

// Counts continuation bytes from the lead byte: three from 0xF0, two from 0xE0, one from 0xC0. It
// then masks the lead with 0x3F >> extra. For C3 A9 that gives 0xC3 & 0x1F = 0x03, then (0x03 <<
// 6) | 0x29 = 0xE9. Continuation bytes give their low six bits without a check, and a sequence cut
// off by the end of the string keeps the bits read so far.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = static_cast<uint8_t>(s[i]);
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3F >> extra;
    ++i;
    for (size_t k = 0; k < extra && i < s.size(); ++k, ++i)
      c = (c << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
    // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// `units` counts 16-bit units, so `p` must hold 2 * units bytes. A high surrogate is joined only
// with a following low surrogate; any other unit, unpaired surrogates included, goes to AppendUtf8
// alone.
std::string Utf16LeToUtf8(const uint8_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = LoadLe16(p + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      uint32_t low = LoadLe16(p + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // Reverses the pairing in Utf8ToUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

std::optional<std::string> TStringTable::Find(int id) const {
  auto it = rows_.find(id);
  if (it == rows_.end()) return std::nullopt;
  return it->second;
}

// Converts every text first so each directory record can carry its final length. Both loops walk
// the map in ascending id order, so texts[i] belongs to the i-th record. For example, two rows of
// 3 and 5 units get offsets 32 and 38: an 8-byte header plus two 12-byte records, then 6 bytes for
// the first text. The resource is 48 bytes long.
std::vector<uint8_t> TStringTable::ToResource() const {
  std::vector<std::u16string> texts;
  for (const auto& [id, text] : rows_) texts.push_back(Utf8ToUtf16(text));
  std::vector<uint8_t> out{'S', 'T', 'R', '0'};
  AppendLe32(out, static_cast<uint32_t>(rows_.size()));
  // Offsets count bytes from the resource start while the length field counts UTF-16 units, hence
  // the factor 2 when advancing.
  uint32_t offset = static_cast<uint32_t>(8 + 12 * rows_.size());
  size_t i = 0;
  for (const auto& [id, text] : rows_) {
    AppendLe32(out, static_cast<uint32_t>(id));
    AppendLe32(out, offset);
    AppendLe32(out, static_cast<uint32_t>(texts[i].size()));
    offset += static_cast<uint32_t>(2 * texts[i].size());
    ++i;
  }
  for (const auto& t : texts)
    for (char16_t u : t) {
      out.push_back(static_cast<uint8_t>(u & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  return out;
}

// `error` is set up front so every early false return leaves it set. It is cleared, and `table`
// replaced, only after all records pass, so a rejected resource leaves the caller's table as it
// was.
bool TStringTable::FromResource(const uint8_t* data, size_t size, TStringTable& table,
                                std::string& error) {
  error = ManagerText(kStrInvalidResource);
  if (size < 8 || std::memcmp(data, "STR0", 4) != 0) return false;
  // Widened to 64 bits so 8 + 12 * count cannot overflow. It may not exceed the number of whole
  // 12-byte records that fit after the header.
  uint64_t count = LoadLe32(data + 4);
  if (count > (size - 8) / 12) return false;
  // Texts lie after the directory and each byte of them belongs to one row,
  // so a damaged directory cannot make a small resource decode into a huge
  // table by naming the same text many times.
  const uint64_t textStart = 8 + 12 * count;
  uint64_t textBytesLeft = size - textStart;
  std::map<int, std::string> rows;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* rec = data + 8 + 12 * i;
    // Ids are read as raw 32-bit values and taken as signed, so negative ids written by ToResource
    // come back unchanged.
    int id = static_cast<int32_t>(LoadLe32(rec));
    uint64_t offset = LoadLe32(rec + 4);
    uint64_t units = LoadLe32(rec + 8);
    // Rejects a text that starts inside the header or directory, starts past the end, runs past
    // the end, or needs more text bytes than remain. An offset equal to size passes only with zero
    // units.
    if (offset < textStart || offset > size || units > (size - offset) / 2 || 2 * units > textBytesLeft)
      return false;
    textBytesLeft -= 2 * units;
    // A repeated id overwrites the earlier record's text.
    rows[id] = Utf16LeToUtf8(data + offset, static_cast<size_t>(units));
  }
  table = TStringTable(std::move(rows));
  error.clear();
  return true;
}

// Built on the first call. C++ runs the initialization of a function-local static once even with
// concurrent callers, and the reference stays valid until the program ends.
const TStringTable& ErrorStringTable() {
  static const TStringTable table(ErrorRows());
  return table;
}

const TStringTable& ProgressStringTable() {
  static const TStringTable table(ProgressRows());
  return table;
}

const TStringTable& ManagerStringTable() {
  static const TStringTable table(ManagerRows());
  return table;
}

// The cast to unsigned char keeps bytes 0x80 and up, as in UTF-8 sequences, from reading as
// negative and becoming spaces. A space is dropped at the start or after another space, and the
// loop below removes the one trailing space that can remain. For example, "\tNo  such\nfile "
// becomes "No such file".
std::string CollapseSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string SystemMessage(int number) {
  char buffer[256];
  // The GNU strerror_r returns its text, which need not be in `buffer`.
  const char* text = ::strerror_r(number, buffer, sizeof buffer);
  // A null result is treated as empty text.
  return CollapseSpaces(text ? text : "");
}

// std::abs(INT32_MIN) overflows, so that one value maps to INT32_MAX, which has no row in the
// error table.
static int AbsoluteCode(int code) { return code == INT32_MIN ? INT32_MAX : std::abs(code); }

// A code and its negation give the same text: -8062 and 8062 both find "Modems failed to train".
// Without a row the absolute value goes to the operating system, so a negated errno gets that
// errno's message.
std::string ErrorText(int code) {
  if (auto text = ErrorStringTable().Find(AbsoluteCode(code))) return *text;
  return SystemMessage(AbsoluteCode(code));
}

bool HasErrorText(int code) { return ErrorStringTable().Has(AbsoluteCode(code)); }

// The range test runs before the lookup, and value_or turns a missing row inside the range into an
// empty string.
std::string ProgressText(int code) {
  if (code < 1 || code > 43) return {};
  return ProgressStringTable().Find(code).value_or("");
}

// An unknown id is formatted here, not through the kStrNotFound row, so this text does not depend
// on the table's contents. Every %s or %d is replaced by the same argument as text. A % followed
// by anything else, or at the end, is copied as it is. For example, kStrResourceNotFound with
// "errors.res" gives "String resource not found: errors.res".
std::string ManagerText(int id, std::string_view argument) {
  auto text = ManagerStringTable().Find(id);
  if (!text) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "String not found: %d", id);
    return buffer;
  }
  std::string out;
  const std::string& t = *text;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == 's' || t[i + 1] == 'd')) {
      out += argument;
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

}  // namespace orv
