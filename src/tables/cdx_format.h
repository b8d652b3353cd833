// File: tables/cdx_format.h
//
// The compact compound index (CDX): 512-byte pages, a tag directory tree that
// maps tag names to 1024-byte tag headers, and one B+-tree per tag whose
// leaves hold keys compressed by leading-duplicate and trailing-fill counts.
// The reader walks trees defensively (page bounds, masks, key lengths,
// visited pages, depth) and throws TableError for anything malformed; the
// writer builds a whole file from sorted keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::tables {

struct KeyEntry {
  std::string key;  // full key length, fill bytes included
  uint32_t rec = 0;
};

inline bool operator<(const KeyEntry& a, const KeyEntry& b) {
  const int c = a.key.compare(b.key);
  return c < 0 || (c == 0 && a.rec < b.rec);
}
inline bool operator==(const KeyEntry& a, const KeyEntry& b) {
  return a.rec == b.rec && a.key == b.key;
}

struct CdxTagHeader {
  std::string name;
  std::string keyExpression;
  std::string forExpression;
  bool descending = false;
  bool unique = false;
  uint16_t keyLength = 0;
  uint32_t headerOffset = 0;
  uint32_t rootOffset = 0;
};

// Written by this engine into the reserved bytes of the directory header:
// whether the index was closed cleanly and the table's record count then.
struct CdxStamp {
  bool present = false;
  bool clean = false;
  uint32_t recordCount = 0;
};

struct CdxDirectory {
  std::vector<CdxTagHeader> tags;  // in creation order (header offset)
  CdxStamp stamp;
};

// Reads the directory and every tag header; throws TableError.
CdxDirectory ReadCdxDirectory(const std::string& file);
// Reads one tag's keys in the stored (ascending) order; throws TableError.
// `fill` is the byte that trailing-count compression removed.
std::vector<KeyEntry> ReadCdxTagKeys(const std::string& file, const CdxTagHeader& tag, char fill);

struct CdxTagToWrite {
  const CdxTagHeader* header = nullptr;
  const std::vector<KeyEntry>* keys = nullptr;  // sorted ascending
  char fill = ' ';
};

std::string WriteCdx(const std::vector<CdxTagToWrite>& tags, const CdxStamp& stamp);

// Offset of the byte that holds the "clean" mark of the stamp.
constexpr uint64_t kCdxCleanMarkOffset = 32;

}  // namespace orv::tables
