// File: tables/sorted_keys.h
//
// A tag's keys in memory: sorted by key bytes, then record number, kept in
// blocks of a few hundred entries so that inserting or removing one key in a
// tag of 100,000 rows moves only its block, while positions (needed for
// navigation) stay cheap to find.
#pragma once

#include <algorithm>
#include <vector>

#include "tables/cdx_format.h"

namespace orv::tables {

class SortedKeys {
 public:
  void Assign(std::vector<KeyEntry> sorted);
  std::vector<KeyEntry> Flatten() const;
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  const KeyEntry& At(size_t position) const;
  // Position of the first entry not less than `probe` (Size() when none).
  size_t LowerBound(const KeyEntry& probe) const;
  bool Contains(const KeyEntry& entry) const;
  // True when an entry with the same key bytes (any record) exists.
  bool ContainsKey(const std::string& key) const;
  void Insert(KeyEntry entry);
  bool Erase(const KeyEntry& entry);

 private:
  static constexpr size_t kBlock = 512;
  // The block that holds `probe`'s place: the first whose last entry is not
  // less than it, or the last block.
  size_t BlockFor(const KeyEntry& probe) const;
  void UpdateStarts() const;

  std::vector<std::vector<KeyEntry>> blocks_;
  size_t size_ = 0;
  mutable std::vector<size_t> starts_;  // position of each block's first entry
  mutable bool startsValid_ = false;
};

}  // namespace orv::tables
