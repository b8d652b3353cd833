/*
 * Keeps a sorted sequence of KeyEntry values as a vector of blocks. Assign cuts a presorted vector
 * into blocks, Insert and Erase each touch only the one block that BlockFor picks, and At and
 * LowerBound turn a block and offset into a position in the whole sequence through starts_.
 * starts_ is rebuilt lazily, and every change marks it stale.
 */
#include "tables/sorted_keys.h"

namespace orv::tables {

void SortedKeys::Assign(std::vector<KeyEntry> sorted) {
  blocks_.clear();
  size_ = sorted.size();
  // Every block except the last gets exactly kBlock entries, and an empty input leaves no blocks
  // at all. The input must already be in ascending order.
  for (size_t first = 0; first < sorted.size(); first += kBlock) {
    const size_t end = std::min(sorted.size(), first + kBlock);
    blocks_.emplace_back(std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(first)),
                         std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  startsValid_ = false;
}

std::vector<KeyEntry> SortedKeys::Flatten() const {
  std::vector<KeyEntry> all;
  all.reserve(size_);
  for (const auto& block : blocks_) all.insert(all.end(), block.begin(), block.end());
  return all;
}

void SortedKeys::UpdateStarts() const {
  if (startsValid_) return;
  starts_.resize(blocks_.size());
  size_t position = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    starts_[b] = position;
    position += blocks_[b].size();
  }
  startsValid_ = true;
}

const KeyEntry& SortedKeys::At(size_t position) const {
  UpdateStarts();
  // upper_bound finds the first block that starts after position, so the block before it holds the
  // entry. Example: starts 0, 512 and 1024 with position 600 give block 1, offset 88.
  const size_t b = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
  return blocks_[b][position - starts_[b]];
}

size_t SortedKeys::BlockFor(const KeyEntry& probe) const {
  const auto it = std::lower_bound(blocks_.begin(), blocks_.end(), probe,
                                   [](const std::vector<KeyEntry>& block, const KeyEntry& p) { return block.back() < p; });
  // A probe above every block's last entry belongs at the end of the last block.
  return it == blocks_.end() ? blocks_.size() - 1 : static_cast<size_t>(it - blocks_.begin());
}

size_t SortedKeys::LowerBound(const KeyEntry& probe) const {
  if (blocks_.empty()) return 0;
  UpdateStarts();
  const size_t b = BlockFor(probe);
  const auto& block = blocks_[b];
  return starts_[b] + static_cast<size_t>(std::lower_bound(block.begin(), block.end(), probe) - block.begin());
}

bool SortedKeys::Contains(const KeyEntry& entry) const {
  if (blocks_.empty()) return false;
  const auto& block = blocks_[BlockFor(entry)];
  const auto it = std::lower_bound(block.begin(), block.end(), entry);
  return it != block.end() && *it == entry;
}

bool SortedKeys::ContainsKey(const std::string& key) const {
  // Record 0 sorts before every real record with the same key bytes, so the lower bound lands on
  // the first entry with that key, if one exists.
  const size_t position = LowerBound({key, 0});
  return position < size_ && At(position).key == key;
}

void SortedKeys::Insert(KeyEntry entry) {
  if (blocks_.empty()) {
    blocks_.push_back({std::move(entry)});
    size_ = 1;
    startsValid_ = false;
    return;
  }
  const size_t b = BlockFor(entry);
  auto& block = blocks_[b];
  block.insert(std::lower_bound(block.begin(), block.end(), entry), std::move(entry));
  ++size_;
  // A block that reaches 1024 entries splits into two blocks of 512. Erase drops blocks that
  // become empty, so no block is left empty, and the block.back() call in BlockFor relies on that.
  if (block.size() >= 2 * kBlock) {
    std::vector<KeyEntry> upper(std::make_move_iterator(block.begin() + kBlock), std::make_move_iterator(block.end()));
    block.resize(kBlock);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
  }
  startsValid_ = false;
}

bool SortedKeys::Erase(const KeyEntry& entry) {
  if (blocks_.empty()) return false;
  const size_t b = BlockFor(entry);
  auto& block = blocks_[b];
  const auto it = std::lower_bound(block.begin(), block.end(), entry);
  if (it == block.end() || !(*it == entry)) return false;
  block.erase(it);
  --size_;
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
  startsValid_ = false;
  return true;
}

}  // namespace orv::tables
