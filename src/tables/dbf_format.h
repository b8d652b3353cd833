// File: tables/dbf_format.h
//
// The DBF table header and field descriptors (FoxPro 2.x: version 0xF5 with
// an FPT memo file, 0x03 without; Visual FoxPro 0x30 and dBASE variants are
// read too). Parsing treats the file as hostile: every count and length is
// checked against the others and against the file size.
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

constexpr uint8_t kDbfHasCdxFlag = 0x01;
constexpr size_t kDbfFixedHeaderSize = 32;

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
