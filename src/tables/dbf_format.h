// File: tables/dbf_format.h
//
// The DBF table header and field descriptors (FoxPro 2.x: version 0xF5 with
// an FPT memo file, 0x03 without; Visual FoxPro 0x30 and dBASE variants are
// read too). Parsing treats the file as hostile: every count and length is
// checked against the others and against the file size.
//
// Fixed header (32 bytes); integers are little-endian
//   OFFSET SIZE DESCRIPTION
//        0    1 version
//        1    3 date of last update: year % 100, month, day
//        4    4 record count
//        8    2 header length: the fixed part, the field descriptors and the
//               terminator (readers accept more)
//       10    2 record length, the deletion flag byte included
//       12   16 reserved, 0
//       28    1 table flags (0x01: a structural CDX exists)
//       29    1 code page mark
//       30    2 reserved, 0
//
// Field descriptors (32 bytes each) follow from offset 32, ended by 0x0D
//   OFFSET SIZE DESCRIPTION
//        0   11 name, upper case, NUL padded (at most 10 characters)
//       11    1 type: C, L, D, N, F, M
//       12    4 reserved, 0
//       16    1 length
//       17    1 decimals
//       18   14 reserved, 0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/xbase_value.h"

namespace orv::tables {

// A field as the caller defines it when creating a table.
struct FieldSpec {
  std::string name;  // at most 10 characters; stored upper case
  char type = 'C';   // C, L, D, N, F, M
  int length = 0;    // ignored for L (1), D (8), M (10)
  int decimals = 0;
};

struct FieldDef {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  size_t offset = 0;  // inside the record; the deletion flag is byte 0
};

struct DbfHeader {
  uint8_t version = 0x03;
  uint32_t recordCount = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 1;
  uint8_t flags = 0;      // 0x01: structural CDX exists
  uint8_t codePage = 0x03;
  std::vector<FieldDef> fields;

  bool HasMemo() const;
};

// Fixed header.
constexpr size_t kDbfVersionOffset = 0;
constexpr size_t kDbfDateOffset = 1;
constexpr size_t kDbfRecordCountOffset = 4;
constexpr size_t kDbfHeaderLengthOffset = 8;
constexpr size_t kDbfRecordLengthOffset = 10;
constexpr size_t kDbfFlagsOffset = 28;
constexpr size_t kDbfCodePageOffset = 29;
constexpr size_t kDbfFixedHeaderSize = 32;
// Date and record count, bytes 1..7, rewritten together after every append.
constexpr size_t kDbfDateAndCountSize = kDbfRecordCountOffset + 4 - kDbfDateOffset;

// Field descriptor, relative to its start.
constexpr size_t kDbfFieldNameOffset = 0;
constexpr size_t kDbfFieldNameSize = 11;
constexpr size_t kDbfFieldTypeOffset = 11;
constexpr size_t kDbfFieldLengthOffset = 16;
constexpr size_t kDbfFieldDecimalsOffset = 17;
constexpr size_t kDbfFieldSize = 32;
constexpr size_t kDbfMaxFieldName = 10;
constexpr size_t kDbfMaxFields = 255;

// The byte after the last field descriptor.
constexpr char kDbfFieldTerminator = 0x0D;
// The byte after the last record.
constexpr char kDbfEndOfFile = 0x1A;

// Table flags.
constexpr uint8_t kDbfHasCdxFlag = 0x01;

// Checks a field list and fills in the fixed lengths; throws TableError.
std::vector<FieldDef> MakeFieldDefs(const std::vector<FieldSpec>& specs);

// Builds the header for new fields (version 0xF5 with memo, else 0x03;
// header length 32n + 33; today's date).
DbfHeader NewDbfHeader(const std::vector<FieldDef>& fields);

// Parses the header bytes (at least the 32-byte fixed part; the whole header
// when available). `fileSize` bounds the record count. Throws TableError.
// A record count larger than the file holds is cut to the records present
// and `countWasCut` is set.
DbfHeader ParseDbfHeader(const std::string& bytes, uint64_t fileSize, bool* countWasCut);

// Length of the header in bytes from its fixed part (throws if too short).
uint16_t DbfHeaderLength(const std::string& first32);

std::string FormatDbfHeader(const DbfHeader& header);
// Bytes 1..7: date of last update and record count, written together.
std::string FormatDbfDateAndCount(uint32_t recordCount);

ValueType FieldValueType(char type);
std::string FieldTypeName(char type);

}  // namespace orv::tables
