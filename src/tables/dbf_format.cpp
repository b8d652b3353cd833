/*
 * Builds, checks, parses and writes the DBF header and its field descriptors. MakeFieldDefs
 * validates the caller's field specs and assigns each field its offset in the record. NewDbfHeader
 * derives the version and both lengths from those fields. FormatDbfHeader writes a header into
 * exactly headerLength bytes. ParseDbfHeader does the reverse and checks every descriptor against
 * the header length, the record length and the file size. FormatDbfDateAndCount returns only bytes
 * 1..7, so an append can rewrite the date and count without touching anything else. Field offsets
 * start at 1 on every path because record byte 0 is the deletion flag.
 */
#include "tables/dbf_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "base/byte_order.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

// Accepts only this fixed set of version bytes; ParseDbfHeader rejects any other byte as "not a
// DBF table" before it reads anything else.
bool KnownVersion(uint8_t v) {
  switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43:
    case 0x63: case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

// A valid name has 1 to 10 characters. The first is a letter or underscore, and the rest are
// letters, digits or underscores. The character-class calls depend on the C locale.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > kDbfMaxFieldName) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

}  // namespace

// NewDbfHeader uses this to choose the version byte, so one 'M' field is enough to switch the
// header to the memo version.
bool DbfHeader::HasMemo() const {
  return std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
}

// Only N/F, D and L have their own value types; C, M and any unknown type letter are all read as
// character values.
ValueType FieldValueType(char type) {
  switch (type) {
    case 'N': case 'F': return ValueType::kNumeric;
    case 'D': return ValueType::kDate;
    case 'L': return ValueType::kLogical;
    default: return ValueType::kCharacter;
  }
}

// Unknown letters still get a printable name, such as "Type X", rather than an error.
std::string FieldTypeName(char type) {
  switch (type) {
    case 'C': return "Character";
    case 'N': return "Numeric";
    case 'F': return "Float";
    case 'D': return "Date";
    case 'L': return "Logical";
    case 'M': return "Memo";
    default: return std::string("Type ") + type;
  }
}

// Names and types are upper-cased before they are checked. As a result "name" and "NAME" count as
// duplicates, and a lower-case type letter is accepted.
std::vector<FieldDef> MakeFieldDefs(const std::vector<FieldSpec>& specs) {
  if (specs.empty()) throw TableError("a table needs at least one field");
  if (specs.size() > kDbfMaxFields) throw TableError("a table has at most 255 fields");
  std::vector<FieldDef> defs;
  // Starts at 1 to leave room for the deletion flag. After the loop, offset equals the record
  // length, for example 1 + 10 + 5 + 1 = 17 for C10, N5, L.
  size_t offset = 1;
  for (const auto& s : specs) {
    FieldDef d;
    d.name = s.name;
    for (char& c : d.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!ValidName(d.name)) throw TableError("invalid field name \"" + s.name + "\"");
    for (const auto& other : defs)
      if (other.name == d.name) throw TableError("field \"" + d.name + "\" is defined twice");
    d.type = static_cast<char>(std::toupper(static_cast<unsigned char>(s.type)));
    d.decimals = 0;
    switch (d.type) {
      case 'C':
        if (s.length < 1 || s.length > 254) throw TableError("field \"" + d.name + "\": width must be 1 to 254");
        d.length = s.length;
        break;
      case 'N': case 'F':
        if (s.length < 1 || s.length > 20) throw TableError("field \"" + d.name + "\": width must be 1 to 20");
        // The point and at least one digit need width. Width 5 allows at most 3 decimals, and
        // widths 1 and 2 allow none.
        if (s.decimals < 0 || (s.decimals > 0 && s.decimals > s.length - 2))
          throw TableError("field \"" + d.name + "\": too many decimals for its width");
        d.length = s.length;
        d.decimals = s.decimals;
        break;
      // L, D and M widths are fixed, and the spec's length is ignored for them.
      case 'L': d.length = 1; break;
      case 'D': d.length = 8; break;
      case 'M': d.length = 10; break;
      default: throw TableError("field \"" + d.name + "\": unknown type '" + std::string(1, s.type) + "'");
    }
    d.offset = offset;
    offset += static_cast<size_t>(d.length);
    defs.push_back(d);
  }
  // The record length must fit the 16-bit field in the header.
  if (offset > 65535) throw TableError("the record is longer than 65535 bytes");
  return defs;
}

DbfHeader NewDbfHeader(const std::vector<FieldDef>& fields) {
  DbfHeader h;
  h.fields = fields;
  h.version = h.HasMemo() ? 0xF5 : 0x03;
  // Holds 32 fixed bytes, 32 per descriptor and the terminator. Three fields give 32 + 96 + 1 =
  // 129, and even 255 fields (8193) fit in 16 bits.
  h.headerLength = static_cast<uint16_t>(kDbfFixedHeaderSize + kDbfFieldSize * fields.size() + 1);
  size_t length = 1;
  for (const auto& f : fields) length += static_cast<size_t>(f.length);
  h.recordLength = static_cast<uint16_t>(length);
  return h;
}

// Lets a caller learn how many bytes to read for the full header from just the first 32.
uint16_t DbfHeaderLength(const std::string& first32) {
  if (first32.size() < kDbfFixedHeaderSize) throw TableError("not a DBF table: the file is shorter than its header");
  return LoadLe16(first32.data() + kDbfHeaderLengthOffset);
}

DbfHeader ParseDbfHeader(const std::string& bytes, uint64_t fileSize, bool* countWasCut) {
  // Cleared first so the flag is false on every return except the truncation below.
  if (countWasCut) *countWasCut = false;
  if (bytes.size() < kDbfFixedHeaderSize) throw TableError("not a DBF table: the file is shorter than its header");
  DbfHeader h;
  h.version = static_cast<uint8_t>(bytes[kDbfVersionOffset]);
  if (!KnownVersion(h.version)) throw TableError("not a DBF table: unknown version byte");
  h.recordCount = LoadLe32(bytes.data() + kDbfRecordCountOffset);
  h.headerLength = LoadLe16(bytes.data() + kDbfHeaderLengthOffset);
  h.recordLength = LoadLe16(bytes.data() + kDbfRecordLengthOffset);
  h.flags = static_cast<uint8_t>(bytes[kDbfFlagsOffset]);
  h.codePage = static_cast<uint8_t>(bytes[kDbfCodePageOffset]);
  // The shortest header holds one field descriptor and the terminator.
  if (h.headerLength < kDbfFixedHeaderSize + 1 || h.headerLength > bytes.size())
    throw TableError("damaged DBF header: header length out of range");
  // Tracks the sum of field widths plus the deletion byte. It is checked against recordLength
  // after the loop.
  size_t offset = 1;
  for (size_t at = kDbfFixedHeaderSize; ; at += kDbfFieldSize) {
    // This test runs before bytes[at] is read. Since headerLength <= bytes.size(), every read
    // stays inside the buffer.
    if (at >= h.headerLength) throw TableError("damaged DBF header: no end of the field list");
    // The terminator is checked before the size test, so it may be the very last byte of the
    // header.
    if (bytes[at] == kDbfFieldTerminator) break;
    if (at + kDbfFieldSize > h.headerLength)
      throw TableError("damaged DBF header: field list runs past the header");
    FieldDef f;
    const char* raw = bytes.data() + at + kDbfFieldNameOffset;
    // Reads at most 11 bytes up to the first NUL, then drops trailing blanks and upper-cases what
    // is left.
    f.name.assign(raw, strnlen(raw, kDbfFieldNameSize));
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (f.name.empty()) throw TableError("damaged DBF header: a field has no name");
    const auto type = static_cast<unsigned char>(bytes[at + kDbfFieldTypeOffset]);
    f.type = static_cast<char>(std::toupper(type));
    f.length = static_cast<uint8_t>(bytes[at + kDbfFieldLengthOffset]);
    f.decimals = static_cast<uint8_t>(bytes[at + kDbfFieldDecimalsOffset]);
    if (f.length == 0) throw TableError("damaged DBF header: field \"" + f.name + "\" has length 0");
    // Memo pointers are accepted in either a 10-byte or a 4-byte form.
    if (f.type == 'M' && f.length != 10 && f.length != 4)
      throw TableError("damaged DBF header: memo field \"" + f.name + "\" has length " + std::to_string(f.length));
    if ((f.type == 'D' && f.length != 8) || (f.type == 'L' && f.length != 1))
      throw TableError("damaged DBF header: field \"" + f.name + "\" has a wrong length");
    f.offset = offset;
    offset += static_cast<size_t>(f.length);
    // Checked before the push, so the 256th descriptor is what throws.
    if (h.fields.size() >= kDbfMaxFields)
      throw TableError("damaged DBF header: more than 255 fields");
    h.fields.push_back(f);
  }
  if (h.fields.empty()) throw TableError("damaged DBF header: no fields");
  // The fields must fit the record, but the record may be longer than they are. Because each field
  // has length at least 1, recordLength is at least 2 here, so the division below cannot be by
  // zero.
  if (offset > h.recordLength)
    throw TableError("damaged DBF header: the fields are longer than the record length");
  // A file shorter than its header leaves room for 0 records. Example: file 1000, header 129,
  // record 17 gives 871 / 17 = 51; a stored count of 60 becomes 51 and countWasCut is set.
  const uint64_t available = fileSize > h.headerLength ? fileSize - h.headerLength : 0;
  const uint64_t fits = available / h.recordLength;
  if (h.recordCount > fits) {
    h.recordCount = static_cast<uint32_t>(fits);
    if (countWasCut) *countWasCut = true;
  }
  return h;
}

// Returns 7 bytes: year % 100, month and day, then the little-endian count at buffer offset 3,
// which is file offset 4.
std::string FormatDbfDateAndCount(uint32_t recordCount) {
  std::string b(kDbfDateAndCountSize, '\0');
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  b[0] = static_cast<char>((local.tm_year + 1900) % 100);
  b[1] = static_cast<char>(local.tm_mon + 1);
  b[2] = static_cast<char>(local.tm_mday);
  StoreLe32(&b[kDbfRecordCountOffset - kDbfDateOffset], recordCount);
  return b;
}

std::string FormatDbfHeader(const DbfHeader& h) {
  // The buffer is zero-filled, so reserved bytes and the name padding come out as NUL. Its size is
  // headerLength, which must cover 32 + 32n + 1 bytes.
  std::string b(h.headerLength, '\0');
  b[kDbfVersionOffset] = static_cast<char>(h.version);
  b.replace(kDbfDateOffset, kDbfDateAndCountSize, FormatDbfDateAndCount(h.recordCount));
  StoreLe16(&b[kDbfHeaderLengthOffset], h.headerLength);
  StoreLe16(&b[kDbfRecordLengthOffset], h.recordLength);
  b[kDbfFlagsOffset] = static_cast<char>(h.flags);
  b[kDbfCodePageOffset] = static_cast<char>(h.codePage);
  size_t at = kDbfFixedHeaderSize;
  for (const auto& f : h.fields) {
    // Names longer than 10 characters are cut so the NUL at byte 10 of the descriptor survives.
    const size_t nameSize = std::min(f.name.size(), kDbfMaxFieldName);
    std::memcpy(&b[at + kDbfFieldNameOffset], f.name.data(), nameSize);
    b[at + kDbfFieldTypeOffset] = f.type;
    b[at + kDbfFieldLengthOffset] = static_cast<char>(f.length);
    b[at + kDbfFieldDecimalsOffset] = static_cast<char>(f.decimals);
    at += kDbfFieldSize;
  }
  // The terminator goes right after the last descriptor. With a header from NewDbfHeader this is
  // the final byte.
  b[at] = kDbfFieldTerminator;
  return b;
}

}  // namespace orv::tables
