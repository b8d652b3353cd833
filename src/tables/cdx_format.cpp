#include "tables/cdx_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "base/byte_order.h"
#include "tables/table_error.h"

namespace orv::tables {
namespace {

// File layout: a 1024-byte header of the tag directory, then 512-byte pages
// (tree nodes) and further 1024-byte tag headers, all at multiples of 512.
// Integers are little-endian except the record numbers and child pointers of
// interior nodes, which are big-endian.
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNone = 0xFFFFFFFF;  // no page: ends sibling chains and the free list

// Tag header (1024 bytes; the tag directory's header has the same layout).
constexpr size_t kTagRootOffset = 0;             // 4: root node
constexpr size_t kTagFreeListOffset = 4;         // 4: first free page, kNone
constexpr size_t kTagKeyLengthOffset = 12;       // 2: bytes per key
constexpr size_t kTagOptionsOffset = 14;         // 1: kOption* bits
constexpr size_t kTagSignatureOffset = 15;       // 1: kTagSignature
constexpr size_t kTagDescendingOffset = 502;     // 2: nonzero for descending order
constexpr size_t kTagForPositionOffset = 504;    // 2: FOR text in the pool
constexpr size_t kTagForLengthOffset = 506;      // 2: FOR text length with its NUL
constexpr size_t kTagKeyPositionOffset = 508;    // 2: key text in the pool
constexpr size_t kTagKeyLengthInPoolOffset = 510;  // 2: key text length with its NUL
constexpr size_t kTagPoolOffset = kPageSize;     // expression texts, NUL-ended
constexpr uint32_t kTagPoolSize = kHeaderSize - kTagPoolOffset;
constexpr uint8_t kTagSignature = 0x01;
constexpr uint16_t kMaxKeyLength = 240;
constexpr uint16_t kDirectoryKeyLength = 10;     // tag names, space padded

// Tag options.
constexpr uint8_t kOptionUnique = 0x01;
constexpr uint8_t kOptionFor = 0x08;
constexpr uint8_t kOptionCompact = 0x20;
constexpr uint8_t kOptionCompound = 0x40;
constexpr uint8_t kOptionDirectory = 0x80;

// This engine's stamp in reserved bytes of the directory header; the clean
// mark follows at kCdxCleanMarkOffset.
constexpr size_t kStampMagicOffset = 24;         // 4: kStampMagic
constexpr size_t kStampRecordCountOffset = 28;   // 4: the table's record count
constexpr char kStampMagic[4] = {'O', 'R', 'V', 'L'};
static_assert(kStampRecordCountOffset + 4 == kCdxCleanMarkOffset);

// Node page header, the same in interior nodes and leaves.
constexpr size_t kNodeAttributesOffset = 0;      // 2: kAttr* bits
constexpr size_t kNodeKeyCountOffset = 2;        // 2: keys in the node
constexpr size_t kNodeLeftOffset = 4;            // 4: left sibling, kNone
constexpr size_t kNodeRightOffset = 8;           // 4: right sibling, kNone
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// Interior node: from byte 12, entries of the key, then the record number and
// the child page (4 bytes each, big-endian) of the child's last key.
constexpr size_t kInteriorHeader = 12;
constexpr size_t kInteriorArea = kPageSize - kInteriorHeader;  // 500
constexpr size_t kInteriorRecordSize = 4;
constexpr size_t kInteriorPointersSize = 8;  // record number and child page after each key

// Leaf node: after the shared header, how its entries are packed. Entries
// (record number, duplicate count, trailing count in `entry size` bytes)
// follow from byte 24; the key bytes fill the page from its end.
constexpr size_t kLeafFreeSpaceOffset = 12;      // 2: bytes between entries and keys
constexpr size_t kLeafRecordMaskOffset = 14;     // 4: record number bits of an entry
constexpr size_t kLeafDupMaskOffset = 18;        // 1: duplicate count bits, shifted down
constexpr size_t kLeafTrailMaskOffset = 19;      // 1: trailing count bits, shifted down
constexpr size_t kLeafRecordBitsOffset = 20;     // 1
constexpr size_t kLeafDupBitsOffset = 21;        // 1
constexpr size_t kLeafTrailBitsOffset = 22;      // 1
constexpr size_t kLeafEntrySizeOffset = 23;      // 1: bytes per entry
constexpr size_t kLeafHeader = 24;
constexpr size_t kLeafArea = kPageSize - kLeafHeader;  // 488

constexpr int kMaxTreeDepth = 32;

const unsigned char* BytesOf(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

[[noreturn]] void Damaged(const std::string& what) { throw TableError("damaged index: " + what); }

const unsigned char* PageAt(const std::string& file, uint64_t offset, uint64_t length = kPageSize) {
  if (offset % kPageSize != 0 || offset + length > file.size())
    Damaged("page " + Hex(offset) + " lies outside the file");
  return BytesOf(file) + offset;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : s.substr(start);
}

std::string PoolText(const unsigned char* pool, uint32_t pos, uint32_t len) {
  if (pos >= kTagPoolSize || len == 0) return {};
  const uint32_t end = std::min(pos + len, kTagPoolSize);
  std::string s;
  for (uint32_t i = pos; i < end && pool[i] != 0; ++i) s += static_cast<char>(pool[i]);
  return Trim(s);
}

CdxTagHeader ReadTagHeader(const std::string& file, uint32_t offset) {
  const unsigned char* h = PageAt(file, offset, kHeaderSize);
  CdxTagHeader t;
  t.headerOffset = offset;
  t.rootOffset = LoadLe32(h + kTagRootOffset);
  t.keyLength = LoadLe16(h + kTagKeyLengthOffset);
  if (t.keyLength == 0 || t.keyLength > kMaxKeyLength)
    Damaged("tag header " + Hex(offset) + " has key length " + std::to_string(t.keyLength));
  const uint8_t options = h[kTagOptionsOffset];
  t.unique = options & kOptionUnique;
  t.descending = LoadLe16(h + kTagDescendingOffset) != 0;
  const unsigned char* pool = h + kTagPoolOffset;
  uint32_t forPos = LoadLe16(h + kTagForPositionOffset);
  uint32_t forLen = LoadLe16(h + kTagForLengthOffset);
  const uint32_t keyPos = LoadLe16(h + kTagKeyPositionOffset);
  const uint32_t keyLen = LoadLe16(h + kTagKeyLengthInPoolOffset);
  t.keyExpression = PoolText(pool, keyPos, keyLen ? keyLen : kTagPoolSize);
  if (forPos == 0 && keyPos == 0 && (options & kOptionFor)) {
    // Files from other writers leave both positions 0: the FOR text follows
    // the key text's NUL.
    forPos = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(pool), kTagPoolSize)) + 1;
    forLen = kTagPoolSize;
  }
  if (options & kOptionFor || forLen > 1) t.forExpression = PoolText(pool, forPos, forLen);
  return t;
}

void DecodeLeaf(const unsigned char* page, uint32_t offset, uint16_t keyLength, char fill,
                std::vector<KeyEntry>& out) {
  const uint16_t count = LoadLe16(page + kNodeKeyCountOffset);
  const uint32_t recMask = LoadLe32(page + kLeafRecordMaskOffset);
  const uint8_t dupMask = page[kLeafDupMaskOffset], trlMask = page[kLeafTrailMaskOffset];
  const int recBits = page[kLeafRecordBitsOffset], dupBits = page[kLeafDupBitsOffset];
  const int trlBits = page[kLeafTrailBitsOffset];
  const int entryBytes = page[kLeafEntrySizeOffset];
  if (count == 0) return;
  // Each count needs at least one bit (a key has at least one byte), which
  // also keeps every shift below 64.
  if (entryBytes < 1 || entryBytes > 8 || recBits + dupBits + trlBits > 8 * entryBytes ||
      dupBits < 1 || trlBits < 1 || recBits < 1 || dupBits > 16 || trlBits > 16 || recBits > 32)
    Damaged("leaf " + Hex(offset) + " has impossible bit widths");
  if (static_cast<size_t>(count) * entryBytes > kLeafArea)
    Damaged("leaf " + Hex(offset) + " claims " + std::to_string(count) + " keys");
  const int shift = 8 * entryBytes - dupBits - trlBits;
  size_t keyEnd = kPageSize;
  const size_t entriesEnd = kLeafHeader + static_cast<size_t>(count) * entryBytes;
  std::string previous;
  for (uint16_t i = 0; i < count; ++i) {
    const unsigned char* e = page + kLeafHeader + static_cast<size_t>(i) * entryBytes;
    uint64_t v = 0;
    for (int b = entryBytes - 1; b >= 0; --b) v = (v << 8) | e[b];
    const uint32_t rec = static_cast<uint32_t>(v & recMask);
    const uint32_t dup = static_cast<uint32_t>((v >> shift) & dupMask);
    const uint32_t trl = static_cast<uint32_t>((v >> (shift + dupBits)) & trlMask);
    if (dup + trl > keyLength || dup > previous.size())
      Damaged("leaf " + Hex(offset) + " key " + std::to_string(i) + " has bad compression counts");
    const size_t stored = keyLength - dup - trl;
    if (keyEnd < entriesEnd + stored) Damaged("leaf " + Hex(offset) + " keys overlap its entries");
    keyEnd -= stored;
    KeyEntry entry;
    entry.rec = rec;
    entry.key.reserve(keyLength);
    entry.key.assign(previous, 0, dup);
    entry.key.append(reinterpret_cast<const char*>(page + keyEnd), stored);
    entry.key.append(trl, fill);
    previous = entry.key;
    out.push_back(std::move(entry));
  }
}

std::vector<KeyEntry> WalkTree(const std::string& file, uint32_t root, uint16_t keyLength, char fill) {
  uint32_t node = root;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxTreeDepth) Damaged("tree below " + Hex(root) + " is too deep (a cycle?)");
    const unsigned char* page = PageAt(file, node);
    if (LoadLe16(page + kNodeAttributesOffset) & kAttrLeaf) break;
    const uint16_t count = LoadLe16(page + kNodeKeyCountOffset);
    const size_t entrySize = keyLength + kInteriorPointersSize;
    if (count == 0 || kInteriorHeader + static_cast<size_t>(count) * entrySize > kPageSize)
      Damaged("interior node " + Hex(node) + " claims " + std::to_string(count) + " keys");
    // Down the first entry's child.
    node = LoadBe32(page + kInteriorHeader + keyLength + kInteriorRecordSize);
  }
  std::vector<KeyEntry> keys;
  std::unordered_set<uint32_t> visited;
  const size_t maxPages = file.size() / kPageSize;
  while (node != kNone) {
    if (!visited.insert(node).second || visited.size() > maxPages)
      Damaged("leaf chain loops at " + Hex(node));
    const unsigned char* page = PageAt(file, node);
    if (!(LoadLe16(page + kNodeAttributesOffset) & kAttrLeaf))
      Damaged("sibling " + Hex(node) + " of a leaf is not a leaf");
    DecodeLeaf(page, node, keyLength, fill, keys);
    node = LoadLe32(page + kNodeRightOffset);
    if (node == 0) break;  // some writers end a chain with 0
  }
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i] < keys[i - 1]) Damaged("keys out of order in the tree at " + Hex(root));
  return keys;
}

// ----------------------------------------------------------------------------
// Writing

struct BuiltTree {
  std::vector<std::string> pages;  // laid out consecutively
  uint32_t rootIndex = 0;          // index of the root page
};

int BitsFor(uint16_t keyLength) { return std::bit_width(static_cast<unsigned>(keyLength)); }

int EntryBytesFor(uint32_t maxRec, int countBits) {
  for (int e = 3; e <= 8; ++e) {
    const int recBits = 8 * e - 2 * countBits;
    if (recBits >= 32 || maxRec <= ((1u << recBits) - 1)) return e;
  }
  return 8;
}

size_t TrailingFill(const std::string& key, char fill) {
  size_t n = 0;
  while (n < key.size() && key[key.size() - 1 - n] == fill) ++n;
  return n;
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
  size_t n = 0;
  const size_t m = std::min(a.size(), b.size());
  while (n < m && a[n] == b[n]) ++n;
  return n;
}

// Leading bytes shared with the previous key, counted only where neither
// key is trailing fill: readers that rebuild the previous key with another
// fill byte (some use NUL for every key type) then still get it right.
size_t DuplicateCount(const std::string& previous, const std::string& key, uint16_t keyLength, char fill) {
  const size_t limit = std::min(keyLength - TrailingFill(key, fill), keyLength - TrailingFill(previous, fill));
  return std::min(CommonPrefix(previous, key), limit);
}

struct LeafPlan {
  size_t first = 0, count = 0;
  int entryBytes = 3;
};

std::vector<LeafPlan> PlanLeaves(const std::vector<KeyEntry>& keys, uint16_t keyLength, char fill) {
  const int bits = BitsFor(keyLength);
  std::vector<LeafPlan> plans;
  LeafPlan cur;
  size_t keyBytes = 0;
  uint32_t maxRec = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const size_t trl = TrailingFill(keys[i].key, fill);
    const size_t dup = cur.count == 0 ? 0 : DuplicateCount(keys[i - 1].key, keys[i].key, keyLength, fill);
    const size_t stored = keyLength - dup - trl;
    const uint32_t newMax = std::max(maxRec, keys[i].rec);
    const int e = EntryBytesFor(newMax, bits);
    if (cur.count > 0 && (cur.count + 1) * static_cast<size_t>(e) + keyBytes + stored > kLeafArea) {
      plans.push_back(cur);
      cur = LeafPlan{i, 0, 3};
      keyBytes = 0;
      maxRec = 0;
      --i;  // place this key again as the first of the next leaf (dup 0)
      continue;
    }
    cur.count++;
    cur.entryBytes = e;
    keyBytes += stored;
    maxRec = newMax;
  }
  if (cur.count > 0 || plans.empty()) plans.push_back(cur);
  return plans;
}

std::string EncodeLeaf(const std::vector<KeyEntry>& keys, const LeafPlan& plan, uint16_t keyLength,
                       char fill, uint16_t attributes, uint32_t left, uint32_t right) {
  std::string page(kPageSize, '\0');
  const int bits = BitsFor(keyLength);
  const int e = plan.entryBytes;
  const int recBits = 8 * e - 2 * bits;
  const uint32_t recMask = recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1;
  StoreLe16(&page[kNodeAttributesOffset], attributes);
  StoreLe16(&page[kNodeKeyCountOffset], static_cast<uint16_t>(plan.count));
  StoreLe32(&page[kNodeLeftOffset], left);
  StoreLe32(&page[kNodeRightOffset], right);
  StoreLe32(&page[kLeafRecordMaskOffset], recMask);
  page[kLeafDupMaskOffset] = static_cast<char>((1u << bits) - 1);
  page[kLeafTrailMaskOffset] = static_cast<char>((1u << bits) - 1);
  page[kLeafRecordBitsOffset] = static_cast<char>(recBits);
  page[kLeafDupBitsOffset] = static_cast<char>(bits);
  page[kLeafTrailBitsOffset] = static_cast<char>(bits);
  page[kLeafEntrySizeOffset] = static_cast<char>(e);
  size_t keyEnd = kPageSize;
  for (size_t k = 0; k < plan.count; ++k) {
    const KeyEntry& entry = keys[plan.first + k];
    const size_t trl = TrailingFill(entry.key, fill);
    const size_t dup = k == 0 ? 0 : DuplicateCount(keys[plan.first + k - 1].key, entry.key, keyLength, fill);
    const size_t stored = keyLength - dup - trl;
    keyEnd -= stored;
    std::memcpy(&page[keyEnd], entry.key.data() + dup, stored);
    const uint64_t v = static_cast<uint64_t>(entry.rec) | (static_cast<uint64_t>(dup) << recBits) |
                       (static_cast<uint64_t>(trl) << (recBits + bits));
    for (int b = 0; b < e; ++b) page[kLeafHeader + k * e + b] = static_cast<char>(v >> (8 * b));
  }
  const size_t entriesEnd = kLeafHeader + plan.count * e;
  StoreLe16(&page[kLeafFreeSpaceOffset], static_cast<uint16_t>(keyEnd - entriesEnd));
  return page;
}

struct NodeRef {
  const std::string* key;
  uint32_t rec;
  uint32_t offset;
};

// Lays the tree's pages out from `base`: leaves first, then each interior
// level, the root last.
BuiltTree BuildTree(const std::vector<KeyEntry>& keys, uint16_t keyLength, char fill, uint32_t base) {
  BuiltTree tree;
  const std::vector<LeafPlan> leaves = PlanLeaves(keys, keyLength, fill);
  const bool single = leaves.size() == 1;
  std::vector<NodeRef> level;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const uint32_t offset = base + static_cast<uint32_t>(i) * kPageSize;
    const uint32_t left = i == 0 ? kNone : offset - kPageSize;
    const uint32_t right = i + 1 == leaves.size() ? kNone : offset + kPageSize;
    tree.pages.push_back(EncodeLeaf(keys, leaves[i], keyLength, fill,
                                    single ? kAttrRoot | kAttrLeaf : kAttrLeaf, left, right));
    if (leaves[i].count > 0) {
      const KeyEntry& last = keys[leaves[i].first + leaves[i].count - 1];
      level.push_back({&last.key, last.rec, offset});
    }
  }
  const size_t capacity = kInteriorArea / (keyLength + kInteriorPointersSize);
  while (level.size() > 1) {
    std::vector<NodeRef> upper;
    const size_t nodes = (level.size() + capacity - 1) / capacity;
    const uint32_t levelBase = base + static_cast<uint32_t>(tree.pages.size()) * kPageSize;
    for (size_t n = 0; n < nodes; ++n) {
      // Spread the children evenly so no node is nearly empty.
      const size_t first = n * level.size() / nodes, end = (n + 1) * level.size() / nodes;
      const uint32_t offset = levelBase + static_cast<uint32_t>(n) * kPageSize;
      std::string page(kPageSize, '\0');
      StoreLe16(&page[kNodeAttributesOffset], nodes == 1 ? kAttrRoot : 0);
      StoreLe16(&page[kNodeKeyCountOffset], static_cast<uint16_t>(end - first));
      StoreLe32(&page[kNodeLeftOffset], n == 0 ? kNone : offset - kPageSize);
      StoreLe32(&page[kNodeRightOffset], n + 1 == nodes ? kNone : offset + kPageSize);
      for (size_t k = first; k < end; ++k) {
        char* e = &page[kInteriorHeader + (k - first) * (keyLength + kInteriorPointersSize)];
        std::memcpy(e, level[k].key->data(), keyLength);
        StoreBe32(e + keyLength, level[k].rec);
        StoreBe32(e + keyLength + kInteriorRecordSize, level[k].offset);
      }
      tree.pages.push_back(std::move(page));
      upper.push_back({level[end - 1].key, level[end - 1].rec, offset});
    }
    level = std::move(upper);
  }
  tree.rootIndex = static_cast<uint32_t>(tree.pages.size() - 1);
  return tree;
}

std::string EncodeHeader(uint32_t root, uint16_t keyLength, uint8_t options, bool descending,
                         const std::string& keyExpression, const std::string& forExpression) {
  if (keyExpression.size() + forExpression.size() + 2 > kTagPoolSize)
    throw TableError("index expressions are longer than 510 characters");
  std::string h(kHeaderSize, '\0');
  StoreLe32(&h[kTagRootOffset], root);
  StoreLe32(&h[kTagFreeListOffset], kNone);
  StoreLe16(&h[kTagKeyLengthOffset], keyLength);
  h[kTagOptionsOffset] = static_cast<char>(options);
  h[kTagSignatureOffset] = static_cast<char>(kTagSignature);
  StoreLe16(&h[kTagDescendingOffset], descending ? 1 : 0);
  // The key text at the start of the pool, the FOR text after its NUL.
  const uint16_t keyLen = static_cast<uint16_t>(keyExpression.size() + 1);
  StoreLe16(&h[kTagForPositionOffset], keyLen);
  StoreLe16(&h[kTagForLengthOffset], static_cast<uint16_t>(forExpression.size() + 1));
  StoreLe16(&h[kTagKeyPositionOffset], 0);
  StoreLe16(&h[kTagKeyLengthInPoolOffset], keyLen);
  std::memcpy(&h[kTagPoolOffset], keyExpression.data(), keyExpression.size());
  std::memcpy(&h[kTagPoolOffset + keyLen], forExpression.data(), forExpression.size());
  return h;
}

std::string DirectoryKey(const std::string& name) {
  std::string key = name.substr(0, kDirectoryKeyLength);
  key.resize(kDirectoryKeyLength, ' ');
  return key;
}

}  // namespace

CdxDirectory ReadCdxDirectory(const std::string& file) {
  const unsigned char* h = PageAt(file, 0, kHeaderSize);
  CdxDirectory dir;
  if (std::memcmp(h + kStampMagicOffset, kStampMagic, sizeof kStampMagic) == 0) {
    dir.stamp.present = true;
    dir.stamp.recordCount = LoadLe32(h + kStampRecordCountOffset);
    dir.stamp.clean = h[kCdxCleanMarkOffset] == 1;
  }
  const uint16_t keyLength = LoadLe16(h + kTagKeyLengthOffset);
  if (keyLength == 0 || keyLength > kMaxKeyLength)
    Damaged("the tag directory has key length " + std::to_string(keyLength));
  const std::vector<KeyEntry> names = WalkTree(file, LoadLe32(h + kTagRootOffset), keyLength, ' ');
  std::unordered_set<uint32_t> offsets;
  for (const auto& entry : names) {
    if (entry.rec == 0 || !offsets.insert(entry.rec).second) Damaged("the tag directory points twice to one header");
    CdxTagHeader tag = ReadTagHeader(file, entry.rec);
    tag.name = Trim(entry.key);
    if (tag.name.empty()) Damaged("a tag has no name");
    dir.tags.push_back(std::move(tag));
  }
  std::sort(dir.tags.begin(), dir.tags.end(),
            [](const CdxTagHeader& a, const CdxTagHeader& b) { return a.headerOffset < b.headerOffset; });
  return dir;
}

std::vector<KeyEntry> ReadCdxTagKeys(const std::string& file, const CdxTagHeader& tag, char fill) {
  std::vector<KeyEntry> keys = WalkTree(file, tag.rootOffset, tag.keyLength, fill);
  for (const auto& k : keys)
    if (k.rec == 0) Damaged("tag " + tag.name + " holds record number 0");
  return keys;
}

std::string WriteCdx(const std::vector<CdxTagToWrite>& tags, const CdxStamp& stamp) {
  // Tag trees do not depend on where they sit except for their offsets, so
  // plan their sizes first, then place the directory and the tags.
  std::vector<size_t> treePages;
  for (const auto& t : tags)
    treePages.push_back(BuildTree(*t.keys, t.header->keyLength, t.fill, 0).pages.size());
  std::vector<size_t> order(tags.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return DirectoryKey(tags[a].header->name) < DirectoryKey(tags[b].header->name);
  });

  // Layout: directory header and tree, then every tag header, then the tag
  // trees, so a file cut short still names its tags.
  size_t directoryPages = 1;
  for (;;) {
    std::vector<uint32_t> headerOffsets, treeBases;
    uint32_t next = kHeaderSize + static_cast<uint32_t>(directoryPages) * kPageSize;
    for (size_t i = 0; i < tags.size(); ++i) {
      headerOffsets.push_back(next);
      next += kHeaderSize;
    }
    for (size_t i = 0; i < tags.size(); ++i) {
      treeBases.push_back(next);
      next += static_cast<uint32_t>(treePages[i]) * kPageSize;
    }
    std::vector<KeyEntry> names;
    for (size_t i : order) names.push_back({DirectoryKey(tags[i].header->name), headerOffsets[i]});
    BuiltTree directory = BuildTree(names, kDirectoryKeyLength, ' ', kHeaderSize);
    if (directory.pages.size() != directoryPages) {
      directoryPages = directory.pages.size();
      continue;
    }
    std::string out;
    out.reserve(next);
    std::string dirHeader =
        EncodeHeader(kHeaderSize + directory.rootIndex * kPageSize, kDirectoryKeyLength,
                     kOptionDirectory | kOptionCompound | kOptionCompact, false, "", "");
    StoreLe16(&dirHeader[kTagForPositionOffset], 1);
    StoreLe16(&dirHeader[kTagKeyLengthInPoolOffset], 1);
    std::memcpy(&dirHeader[kStampMagicOffset], kStampMagic, sizeof kStampMagic);
    StoreLe32(&dirHeader[kStampRecordCountOffset], stamp.recordCount);
    dirHeader[kCdxCleanMarkOffset] = stamp.clean ? 1 : 0;
    out += dirHeader;
    for (auto& p : directory.pages) out += p;
    std::vector<BuiltTree> trees;
    for (size_t i = 0; i < tags.size(); ++i) {
      const CdxTagHeader& h = *tags[i].header;
      trees.push_back(BuildTree(*tags[i].keys, h.keyLength, tags[i].fill, treeBases[i]));
      uint8_t options = kOptionCompound | kOptionCompact;
      if (!h.forExpression.empty()) options |= kOptionFor;
      if (h.unique) options |= kOptionUnique;
      out += EncodeHeader(treeBases[i] + trees.back().rootIndex * kPageSize, h.keyLength, options,
                          h.descending, h.keyExpression, h.forExpression);
    }
    for (const auto& tree : trees)
      for (const auto& p : tree.pages) out += p;
    return out;
  }
}

}  // namespace orv::tables
