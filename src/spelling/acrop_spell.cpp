#include "spelling/acrop_spell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "spelling/similarity.h"
#include "spelling/spell_chars.h"

namespace orv {

namespace {

// The text of a new user dictionary's banner: what the file is, then a
// notice about its format. Each line ends in CR LF; 0x1A follows.
constexpr const char* kUserBanner =
    "Orvelle user dictionary\r\n"
    "Word graph of 3-byte nodes, written by the spell checker: do not edit.\r\n";

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(fd, p, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    p += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAt(int fd, uint64_t offset, const void* buffer, size_t size) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t put = pwrite(fd, p, size, static_cast<off_t>(offset));
    if (put <= 0) return false;
    p += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<size_t>(put);
  }
  return true;
}

uint64_t FileSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// The offset just after the banner's 0x1A, or -1 when the file has none.
int64_t HeaderStart(int fd, uint64_t size) {
  std::array<uint8_t, 4096> chunk{};
  for (uint64_t at = 0; at < size; at += chunk.size()) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
    if (!ReadAt(fd, at, chunk.data(), want)) return -1;
    const auto* end = static_cast<const uint8_t*>(std::memchr(chunk.data(), kBannerEnd, want));
    if (end) return static_cast<int64_t>(at + static_cast<uint64_t>(end - chunk.data()) + 1);
  }
  return -1;
}

// The letters tried as a suggestion's first letter, by the typed first
// letter (upper-cased); a letter without a row is tried alone.
std::string CandidateFirstLetters(unsigned char first) {
  auto range = [](unsigned from, unsigned to) {
    std::string s;
    for (unsigned c = from; c <= to; ++c) s += static_cast<char>(c);
    return s;
  };
  const std::string aGrave = range(0xC0, 0xC6), eGrave = range(0xC8, 0xCF), iGrave = range(0xCC, 0xCF),
                    oGrave = range(0xD2, 0xD6), uGrave = range(0xD9, 0xDC);
  const auto in = [](unsigned char c, unsigned from, unsigned to) { return c >= from && c <= to; };
  if (first == 'A' || in(first, 0xC0, 0xC6)) return "EDA" + aGrave;
  if (first == 'B' || first == 0xDF) return "PVNB\xDF";
  if (first == 'C' || first == 0x8C || first == 0xC7) return "SXVC\xC7\x8C";
  if (first == 'D' || first == 0xD0) return "FD\xD0";
  if (first == 'E' || in(first, 0xC8, 0xCB)) return "IWRE" + eGrave;
  if (first == 'F') return "DGF";
  if (first == 'G') return "JG";
  if (first == 'H') return "JGH";
  if (first == 'I' || in(first, 0xCC, 0xCF)) return "EOUI" + eGrave;
  if (first == 'J') return "GJ";
  if (first == 'K') return "CLJK";
  if (first == 'L') return "KL";
  if (first == 'M') return "NM\xD1";
  if (first == 'N' || first == 0xD1) return "MBN\xD1";
  if (first == 'O' || in(first, 0xD2, 0xD6)) return "PIO" + oGrave + iGrave;
  if (first == 'P' || first == 0xDE) return "BOP\xDE";
  if (first == 'Q') return "WQ";
  if (first == 'R') return "ETR";
  if (first == 'S') return "ACDS\x8A\x8C";
  if (first == 'T') return "YRT";
  if (first == 'U' || in(first, 0xD9, 0xDC)) return "YIU" + uGrave;
  if (first == 'V') return "BCV\xC7\x8C";
  if (first == 'W') return "QEW";
  if (first == 'X') return "CZX";
  if (first == 'Y' || first == 0x9F || first == 0xDD) return "TUY\x9F\xDD";
  if (first == 'Z') return "XZ";
  return std::string(1, static_cast<char>(first));
}

// The typed word's key padded to 4 symbols with 0.
std::string PaddedKey(const std::string& upper) {
  std::string key = SoundKey(upper);
  key.resize(4, '\0');
  return key;
}

// Whether the key of `prefix`, completed at its missing places with the
// target's symbols, equals the target.
bool KeyMatches(const std::string& prefix, const std::string& target) {
  const std::string key = SoundKey(prefix);
  return target.compare(0, key.size(), key) == 0;
}

void ApplyCasePattern(const std::string& typed, std::string& suggestion) {
  suggestion = LowerCase1252(suggestion);
  size_t i = 0, j = 0;
  while (i < typed.size() && j < suggestion.size()) {
    const auto t = static_cast<unsigned char>(typed[i]);
    const auto s = static_cast<unsigned char>(suggestion[j]);
    if (!IsLetter1252(t)) {
      ++i;
      continue;
    }
    if (!IsLetter1252(s)) {
      ++j;
      continue;
    }
    if (IsUpperLetter1252(t)) suggestion[j] = static_cast<char>(UpperCase1252(s));
    ++i;
    ++j;
  }
}

}  // namespace

struct TAcropSpell::TFile {
  int Fd = -1;
  explicit TFile(int fd) : Fd(fd) {}
  ~TFile() {
    if (Fd >= 0) close(Fd);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
};

struct TAcropSpell::TSection {
  struct TSlot {
    int64_t Offset = -1;  // file offset of the block held, -1 none
    uint8_t Bytes[kCacheBlockNodes * kNodeSize] = {};
    int Length = 0;
  };

  std::shared_ptr<TFile> File;
  uint64_t HeaderOffset = 0;
  TDictHeader Header;
  uint8_t RawHeader[kHeaderSize] = {};
  bool Valid = true;   // the header fits the file
  int Number = -1;     // user dictionaries: their number
  std::vector<TSlot> Cache;  // main dictionaries only

  uint64_t ArrayStart() const { return HeaderOffset + kHeaderSize; }
  uint64_t ArrayEnd() const { return ArrayStart() + uint64_t{Header.NodeCount} * kNodeSize; }
};

TAcropSpell::TAcropSpell() = default;
TAcropSpell::~TAcropSpell() = default;

void TAcropSpell::SetMaxSuggestions(int value) { maxSuggestions_ = std::clamp(value, 0, kMaxMaxSuggestions); }

int TAcropSpell::Fail(const std::string& why) {
  lastError_ = why;
  return -1;
}

// ------------------------------------------------------------------ opening

bool TAcropSpell::OpenDictionary(const std::string& file) {
  if (mainOpen_) return Fail("a main dictionary is already open"), false;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + file + ": " + std::strerror(errno)), false;
  auto handle = std::make_shared<TFile>(fd);
  const uint64_t size = FileSize(fd);
  const int64_t first = HeaderStart(fd, size);
  if (first < 0) return Fail(file + ": no end of banner (0x1A)"), false;
  std::vector<std::unique_ptr<TSection>> found;
  uint64_t at = static_cast<uint64_t>(first);
  for (;;) {
    auto section = std::make_unique<TSection>();
    section->File = handle;
    section->HeaderOffset = at;
    if (at + kHeaderSize > size || !ReadAt(fd, at, section->RawHeader, kHeaderSize))
      return Fail(file + ": section header " + std::to_string(found.size() + 1) + " runs past the end of the file"),
             false;
    section->Header = TDictHeader::Decode(section->RawHeader);
    if (found.empty() && section->Header.MainMark() == 0) return Fail(file + ": not a main dictionary"), false;
    if (section->ArrayEnd() > size)
      return Fail(file + ": the nodes of section " + std::to_string(found.size() + 1) +
                  " run past the end of the file"),
             false;
    section->Cache.resize(kCacheSlots);
    at = section->ArrayEnd();
    found.push_back(std::move(section));
    if (size < at || size - at < kMinSectionTail) break;
  }
  sections_.insert(sections_.begin(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  mainOpen_ = true;
  lastError_.clear();
  return true;
}

int TAcropSpell::OpenUserDictionary(const std::string& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + file + ": " + std::strerror(errno));
  auto section = std::make_unique<TSection>();
  section->File = std::make_shared<TFile>(fd);
  const int64_t first = HeaderStart(fd, FileSize(fd));
  if (first < 0) return Fail(file + ": no end of banner (0x1A)");
  section->HeaderOffset = static_cast<uint64_t>(first);
  if (!RefreshHeader(*section)) return Fail(file + ": the header does not fit the file");
  if (section->Header.MainMark() != 0) return Fail(file + ": a main dictionary, not a user dictionary");
  section->Number = nextUserNumber_;
  nextUserNumber_ = nextUserNumber_ >= kUserDictionaryNumberWrap ? 0 : static_cast<uint16_t>(nextUserNumber_ + 1);
  sections_.push_back(std::move(section));
  lastError_.clear();
  return sections_.back()->Number;
}

int TAcropSpell::CreateUserDictionary(const std::string& file, const std::vector<std::string>& words) {
  std::vector<uint8_t> bytes(kUserBanner, kUserBanner + std::strlen(kUserBanner));
  bytes.push_back(kBannerEnd);
  TDictHeader header;
  header.NodesInUse = 1;
  header.NodeCount = kNewUserNodes;
  header.Words = 1;
  header.Reread = 0;
  header.Offset = static_cast<uint32_t>(bytes.size());
  const size_t at = bytes.size();
  bytes.resize(at + kHeaderSize + size_t{kNewUserNodes} * kNodeSize);
  header.Encode(&bytes[at]);
  TDictNode{0, kFlagLastSibling | kFlagWordEnd}.Encode(&bytes[at + kHeaderSize]);
  for (int k = 2; k <= kNewUserNodes; ++k)
    TDictNode{kFreeNodeFollower, kFlagLastSibling | kFlagWordEnd}.Encode(&bytes[at + kHeaderSize + (k - 1) * kNodeSize]);

  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create " + file + ": " + std::strerror(errno));
  const bool written = WriteAt(fd, 0, bytes.data(), bytes.size());
  close(fd);
  if (!written) return Fail("cannot write " + file);
  const int number = OpenUserDictionary(file);
  if (number < 0) return number;
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& word : sorted) AddWord(word, number);
  return number;
}

void TAcropSpell::CloseDictionaries() {
  sections_.clear();
  mainOpen_ = false;
}

bool TAcropSpell::EnsureMainDictionary() { return mainOpen_ || OpenDictionary(dictionaryName_); }

// ------------------------------------------------------------------ reading

bool TAcropSpell::RefreshHeader(TSection& section) {
  uint8_t raw[kHeaderSize];
  const int fd = section.File->Fd;
  section.Valid = ReadAt(fd, section.HeaderOffset, raw, kHeaderSize);
  if (!section.Valid) return false;
  if (std::memcmp(raw, section.RawHeader, kHeaderSize) != 0) {
    std::memcpy(section.RawHeader, raw, kHeaderSize);
    section.Header = TDictHeader::Decode(raw);
    for (TSection::TSlot& slot : section.Cache) slot.Offset = -1;
  }
  const TDictHeader& h = section.Header;
  section.Valid = h.NodesInUse <= h.NodeCount && section.ArrayEnd() <= FileSize(fd);
  return section.Valid;
}

void TAcropSpell::RefreshUserHeaders() {
  for (auto& section : sections_)
    if (section->Header.IsUser()) RefreshHeader(*section);
}

bool TAcropSpell::ReadNode(TSection& section, uint32_t number, TDictNode& node) {
  if (!section.Valid || number == 0 || number > section.Header.NodeCount) return false;
  const uint64_t offset = section.ArrayStart() + uint64_t{number - 1} * kNodeSize;
  if (section.Cache.empty()) {
    uint8_t raw[kNodeSize];
    if (!ReadAt(section.File->Fd, offset, raw, kNodeSize)) return false;
    node = TDictNode::Decode(raw);
    return true;
  }
  // The aligned block of 8 nodes that holds the node, in slot
  // (block offset div 8) mod 1024.
  const uint32_t index = (number - 1) % kCacheBlockNodes;
  const uint64_t block = section.ArrayStart() + uint64_t{(number - 1) / kCacheBlockNodes} * kCacheBlockNodes * kNodeSize;
  TSection::TSlot& slot = section.Cache[(block / 8) % kCacheSlots];
  if (slot.Offset != static_cast<int64_t>(block)) {
    const uint64_t length = std::min<uint64_t>(sizeof slot.Bytes, section.ArrayEnd() - block);
    slot.Offset = -1;
    if (!ReadAt(section.File->Fd, block, slot.Bytes, length)) return false;
    slot.Offset = static_cast<int64_t>(block);
    slot.Length = static_cast<int>(length);
  }
  if (static_cast<int>((index + 1) * kNodeSize) > slot.Length) return false;
  node = TDictNode::Decode(slot.Bytes + index * kNodeSize);
  return true;
}

bool TAcropSpell::FoundIn(TSection& section, const std::string& upper) {
  uint32_t list = 1;
  for (size_t i = 0; i < upper.size(); ++i) {
    const uint8_t code = LetterCode(static_cast<unsigned char>(upper[i]));
    TDictNode node;
    for (uint32_t k = list;; ++k) {
      if (!ReadNode(section, k, node)) return false;
      if (node.Letter() == code) break;
      if (node.Last()) return false;
    }
    if (i + 1 == upper.size()) return node.WordEnd();
    if (node.Follower == 0) return false;
    list = node.Follower;
  }
  return false;
}

bool TAcropSpell::KnownNoRefresh(const std::string& upper) {
  if (upper.size() <= 1) return true;
  for (auto& section : sections_)
    if (FoundIn(*section, upper)) return true;
  if (upper.size() >= 2 && upper.compare(upper.size() - 2, 2, "'S") == 0)
    return KnownNoRefresh(upper.substr(0, upper.size() - 2));
  return false;
}

bool TAcropSpell::IsWordKnown(std::string_view word) {
  EnsureMainDictionary();
  RefreshUserHeaders();
  return KnownNoRefresh(UpperCase1252(word));
}

// --------------------------------------------------------------- suggesting

void TAcropSpell::Walk(TSection& section, uint32_t listStart, std::string& prefix, const std::string& target,
                       std::vector<std::string>& candidates, long& budget) {
  TDictNode node;
  for (uint32_t k = listStart; budget > 0; ++k) {
    --budget;
    if (!ReadNode(section, k, node)) return;
    prefix += static_cast<char>(CodeLetter(node.Letter()));
    if (KeyMatches(prefix, target)) {
      if (node.WordEnd()) candidates.push_back(prefix);
      if (node.Follower != 0 && prefix.size() < kMaxWalkDepth)
        Walk(section, node.Follower, prefix, target, candidates, budget);
    }
    prefix.pop_back();
    if (node.Last()) return;
  }
}

std::vector<std::string> TAcropSpell::Suggest(std::string_view word) {
  suggestions_.clear();
  EnsureMainDictionary();
  RefreshUserHeaders();
  const std::string typed(word.substr(0, kMaxCasePatternLength));
  const std::string upper = UpperCase1252(word.substr(0, kMaxSuggestWordLength));
  if (upper.empty() || maxSuggestions_ == 0) return suggestions_;

  std::vector<std::string> candidates;
  const std::string key = PaddedKey(upper);
  long budget = kMaxWalkNodes;
  for (char first : CandidateFirstLetters(static_cast<unsigned char>(upper[0]))) {
    std::string target = key;
    target[0] = first;
    for (auto& section : sections_) {
      std::string prefix;
      Walk(*section, 1, prefix, target, candidates, budget);
    }
  }

  // Two known words: the first d letters and the rest, joined by a blank.
  const size_t length = upper.size();
  const auto endsAI = [](char c) { return c == 'A' || c == 'I'; };
  const size_t a = endsAI(upper.front()) ? 1 : 2;
  const size_t b = endsAI(upper.back()) ? length - 1 : (length >= 2 ? length - 2 : 0);
  for (size_t d = a; d <= b && d < length; ++d) {
    const std::string left = upper.substr(0, d), right = upper.substr(d);
    if (KnownNoRefresh(left) && KnownNoRefresh(right)) candidates.push_back(left + " " + right);
  }

  // Ordered by descending score; equal scores keep their arrival order.
  const std::string scoredTyped = upper.substr(0, kMaxScoredLength);
  std::vector<std::pair<int, std::string>> ranked;
  for (const std::string& candidate : candidates) {
    if (std::any_of(ranked.begin(), ranked.end(), [&](const auto& r) { return r.second == candidate; })) continue;
    std::string scored = candidate;
    scored.erase(std::remove(scored.begin(), scored.end(), '\''), scored.end());
    if (scored.size() > kMaxScoredLength) scored.resize(kMaxScoredLength);
    const int score = RatcliffObershelpScore(scored, scoredTyped);
    const auto at = std::find_if(ranked.begin(), ranked.end(), [score](const auto& r) { return r.first < score; });
    if (at == ranked.end() && static_cast<int>(ranked.size()) >= maxSuggestions_) continue;
    ranked.insert(at, {score, candidate});
    if (static_cast<int>(ranked.size()) > maxSuggestions_) ranked.pop_back();
  }

  const bool hasLower =
      std::any_of(typed.begin(), typed.end(), [](char c) { return IsLowerLetter1252(static_cast<unsigned char>(c)); });
  for (auto& entry : ranked) {
    if (hasLower) ApplyCasePattern(typed, entry.second);
    suggestions_.push_back(std::move(entry.second));
  }
  return suggestions_;
}

// ------------------------------------------------------------------- adding

TAcropSpell::TSection* TAcropSpell::UserSection(int number) {
  if (number < 0) return nullptr;
  for (auto& section : sections_)
    if (section->Number == number) return section.get();
  return nullptr;
}

bool TAcropSpell::AddWord(std::string_view word, int number) {
  TSection* section = UserSection(number);
  if (!section || section->Header.MainMark() != 0) return false;
  if (word.size() > kMaxAddedWordLength || word.empty()) return false;
  if (!RefreshHeader(*section) || section->Header.MainMark() != 0) return false;
  const std::string upper = UpperCase1252(word);
  if (upper.size() + section->Header.NodesInUse > kMaxUserNodesInUse) return false;
  if (section->Header.NodeCount >= kFreeNodeFollower) return false;
  return InsertWord(*section, upper);
}

bool TAcropSpell::ReadNodes(TSection& section, uint32_t first, uint32_t count, std::vector<TDictNode>& nodes) {
  std::vector<uint8_t> raw(size_t{count} * kNodeSize);
  if (!ReadAt(section.File->Fd, section.ArrayStart() + uint64_t{first - 1} * kNodeSize, raw.data(), raw.size()))
    return false;
  nodes.resize(count);
  for (uint32_t i = 0; i < count; ++i) nodes[i] = TDictNode::Decode(&raw[size_t{i} * kNodeSize]);
  return true;
}

bool TAcropSpell::WriteNodes(TSection& section, uint32_t first, const std::vector<TDictNode>& nodes) {
  std::vector<uint8_t> raw(nodes.size() * kNodeSize);
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i].Encode(&raw[i * kNodeSize]);
  return WriteAt(section.File->Fd, section.ArrayStart() + uint64_t{first - 1} * kNodeSize, raw.data(), raw.size());
}

bool TAcropSpell::WriteHeader(TSection& section) {
  section.Header.Encode(section.RawHeader);
  return WriteAt(section.File->Fd, section.HeaderOffset, section.RawHeader, kHeaderSize);
}

// Grows the array by blocks of 500 free nodes at its end until `needed`
// nodes past the ones in use are free.
bool TAcropSpell::MakeRoom(TSection& section, uint32_t needed) {
  TDictHeader& h = section.Header;
  uint32_t count = h.NodeCount;
  while (h.NodesInUse + needed > count) count += kNewUserNodes;
  if (count == h.NodeCount) return true;
  if (count >= kFreeNodeFollower) return false;
  const std::vector<TDictNode> free(count - h.NodeCount, TDictNode{kFreeNodeFollower, kFlagLastSibling | kFlagWordEnd});
  if (!WriteNodes(section, h.NodeCount + 1, free)) return false;
  h.NodeCount = count;
  return true;
}

// Moves the nodes from `at` to the last in use up by one place, in blocks of
// at most 2048 nodes from the top down, and raises by one every follower
// number that points at `at` or later, so that node `at` is free to take.
bool TAcropSpell::ShiftUp(TSection& section, uint32_t at) {
  constexpr uint32_t kBlock = 2048;
  const uint32_t inUse = section.Header.NodesInUse;
  auto raise = [at](std::vector<TDictNode>& nodes) {
    for (TDictNode& n : nodes)
      if (n.Follower >= at && n.Follower != kFreeNodeFollower) ++n.Follower;
  };
  std::vector<TDictNode> nodes;
  for (uint32_t hi = inUse; hi >= at && hi > 0;) {
    const uint32_t lo = hi - at + 1 > kBlock ? hi - kBlock + 1 : at;
    if (!ReadNodes(section, lo, hi - lo + 1, nodes)) return false;
    raise(nodes);
    if (!WriteNodes(section, lo + 1, nodes)) return false;
    hi = lo - 1;
  }
  for (uint32_t lo = 1; lo < at; lo += kBlock) {
    const uint32_t count = std::min(kBlock, at - lo);
    if (!ReadNodes(section, lo, count, nodes)) return false;
    raise(nodes);
    if (!WriteNodes(section, lo, nodes)) return false;
  }
  section.Header.NodesInUse = inUse + 1;
  return true;
}

bool TAcropSpell::InsertWord(TSection& section, const std::string& upper) {
  TDictHeader& h = section.Header;
  const size_t last = upper.size() - 1;
  auto code = [&](size_t i) { return LetterCode(static_cast<unsigned char>(upper[i])); };
  // Appends the letters from `from` on as a chain of one-node lists after
  // the nodes in use.
  auto appendChain = [&](size_t from) {
    for (size_t j = from; j <= last; ++j) {
      const uint32_t n = h.NodesInUse + 1;
      TDictNode node{static_cast<uint16_t>(j < last ? n + 1 : 0),
                     static_cast<uint8_t>(code(j) | kFlagLastSibling | (j == last ? kFlagWordEnd : 0))};
      if (!WriteNodes(section, n, {node})) return false;
      h.NodesInUse = n;
    }
    return true;
  };

  uint32_t list = 1;
  for (size_t i = 0; i <= last; ++i) {
    TDictNode node;
    uint32_t k = list;
    bool found = false;
    for (;; ++k) {
      if (k > h.NodesInUse || !ReadNode(section, k, node)) return false;
      if (node.Letter() == code(i)) {
        found = true;
        break;
      }
      if (node.Last()) break;
    }
    if (found) {
      if (i == last) {
        if (node.WordEnd()) return true;  // already there
        node.Flags |= kFlagWordEnd;
        if (!WriteNodes(section, k, {node})) return false;
        break;
      }
      if (node.Follower != 0) {
        list = node.Follower;
        continue;
      }
      if (!MakeRoom(section, static_cast<uint32_t>(last - i))) return false;
      node.Follower = static_cast<uint16_t>(h.NodesInUse + 1);
      if (!WriteNodes(section, k, {node}) || !appendChain(i + 1)) return false;
      break;
    }
    // A new sibling right after the list's last node (k).
    if (!MakeRoom(section, static_cast<uint32_t>(last - i + 1))) return false;
    const uint32_t at = k + 1;
    // Node k lies below the moved ones but its follower may have been raised.
    if (!ShiftUp(section, at) || !ReadNode(section, k, node)) return false;
    node.Flags &= static_cast<uint8_t>(~kFlagLastSibling);
    if (!WriteNodes(section, k, {node})) return false;
    TDictNode added{static_cast<uint16_t>(i < last ? h.NodesInUse + 1 : 0),
                    static_cast<uint8_t>(code(i) | kFlagLastSibling | (i == last ? kFlagWordEnd : 0))};
    if (!WriteNodes(section, at, {added}) || !appendChain(i + 1)) return false;
    break;
  }
  ++h.Words;
  return WriteHeader(section);
}

}  // namespace orv
