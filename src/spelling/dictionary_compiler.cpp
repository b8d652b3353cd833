#include "spelling/dictionary_compiler.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "spelling/dictionary_format.h"
#include "spelling/spell_chars.h"

namespace orv {

namespace {

// A word as letter codes (0..63, so plain chars hold them).
using TCodes = std::string;

// One node of a sibling list before layout: letter, word end, and the list
// of its followers (an index into the list table, 0 = none).
struct TListEntry {
  uint8_t Code;
  bool End;
  int Followers;
  auto operator<=>(const TListEntry&) const = default;
};
using TList = std::vector<TListEntry>;

// Hash-consing of sibling lists: equal lists get one index, so equal word
// endings share their nodes.
class TGraphBuilder {
 public:
  TGraphBuilder() { lists_.emplace_back(); }  // index 0: the empty list

  // The list of the letters at `depth` of the sorted words [lo, hi), all of
  // which are longer than `depth`.
  int Build(const std::vector<TCodes>& words, size_t lo, size_t hi, size_t depth) {
    TList list;
    size_t i = lo;
    while (i < hi) {
      const auto code = static_cast<uint8_t>(words[i][depth]);
      size_t j = i;
      bool end = false;
      while (j < hi && static_cast<uint8_t>(words[j][depth]) == code) {
        if (words[j].size() == depth + 1) end = true;
        ++j;
      }
      // Words sorted by codes: the one that ends here comes first.
      const size_t longer = end ? i + 1 : i;
      const int followers = longer < j ? Build(words, longer, j, depth + 1) : 0;
      list.push_back({code, end, followers});
      i = j;
    }
    auto [it, inserted] = index_.try_emplace(list, static_cast<int>(lists_.size()));
    if (inserted) lists_.push_back(std::move(list));
    return it->second;
  }

  // Lays the lists reachable from `root` out from node 1 in breadth-first
  // order and appends the section (header and nodes) to `out`.
  int Write(int root, std::vector<uint8_t>& out, int words) {
    std::vector<int> start(lists_.size(), 0);
    std::vector<int> order{root};
    int next = 1;
    start[root] = next;
    next += static_cast<int>(lists_[root].size());
    for (size_t at = 0; at < order.size(); ++at)
      for (const TListEntry& e : lists_[order[at]])
        if (e.Followers != 0 && start[e.Followers] == 0) {
          start[e.Followers] = next;
          next += static_cast<int>(lists_[e.Followers].size());
          order.push_back(e.Followers);
        }
    const int nodes = next - 1;
    TDictHeader header;
    header.NodesInUse = header.NodeCount = static_cast<uint32_t>(nodes);
    header.Words = static_cast<uint32_t>(words);
    header.Reread = 1;
    header.Offset = uint32_t{1} << 24;  // byte 16: the main-dictionary mark
    const size_t at = out.size();
    out.resize(at + kHeaderSize + static_cast<size_t>(nodes) * kNodeSize);
    header.Encode(&out[at]);
    uint8_t* node = &out[at + kHeaderSize];
    for (int list : order) {
      const TList& l = lists_[list];
      for (size_t k = 0; k < l.size(); ++k, node += kNodeSize) {
        TDictNode n;
        n.Follower = static_cast<uint16_t>(l[k].Followers ? start[l[k].Followers] : 0);
        n.Flags = static_cast<uint8_t>(l[k].Code | (k + 1 == l.size() ? kFlagLastSibling : 0) |
                                       (l[k].End ? kFlagWordEnd : 0));
        n.Encode(node);
      }
    }
    return nodes;
  }

  // The nodes a section rooted at `root` would take.
  int CountNodes(int root) const {
    std::vector<bool> seen(lists_.size(), false);
    std::vector<int> stack{root};
    seen[root] = true;
    int nodes = 0;
    while (!stack.empty()) {
      const int list = stack.back();
      stack.pop_back();
      nodes += static_cast<int>(lists_[list].size());
      for (const TListEntry& e : lists_[list])
        if (e.Followers != 0 && !seen[e.Followers]) {
          seen[e.Followers] = true;
          stack.push_back(e.Followers);
        }
    }
    return nodes;
  }

 private:
  std::vector<TList> lists_;
  std::map<TList, int> index_;
};

}  // namespace

std::string MainDictionaryBanner() {
  return "Orvelle main spelling dictionary\r\nWord graph of 3-byte nodes in sections; Windows-1252 capitals.\r\n";
}

TCompiledDictionary CompileMainDictionary(const std::vector<std::string>& words, const std::string& banner,
                                          int maxSectionNodes) {
  std::vector<TCodes> codes;
  codes.reserve(words.size());
  for (const std::string& word : words) {
    if (word.empty()) continue;
    const std::string upper = UpperCase1252(word);
    TCodes c;
    bool ok = true;
    for (char ch : upper) {
      if (!InAlphabet(static_cast<unsigned char>(ch))) {
        ok = false;
        break;
      }
      c.push_back(static_cast<char>(LetterCode(static_cast<unsigned char>(ch))));
    }
    if (ok) codes.push_back(std::move(c));
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  TCompiledDictionary result;
  result.Bytes.assign(banner.begin(), banner.end());
  result.Bytes.push_back(kBannerEnd);
  result.Words = static_cast<int>(codes.size());

  // Groups of words by first letter, each measured alone; consecutive groups
  // share a section while the sum of their sizes fits (the section built
  // from them together is never larger than that sum).
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t i = 0; i < codes.size();) {
    size_t j = i;
    while (j < codes.size() && codes[j][0] == codes[i][0]) ++j;
    groups.emplace_back(i, j);
    i = j;
  }
  auto writeSection = [&](size_t lo, size_t hi) {
    TGraphBuilder builder;
    const int root = builder.Build(codes, lo, hi, 0);
    result.Nodes += builder.Write(root, result.Bytes, static_cast<int>(hi - lo));
    ++result.Sections;
  };
  size_t sectionStart = 0, sectionEnd = 0;
  int sectionNodes = 0;
  for (const auto& [lo, hi] : groups) {
    TGraphBuilder alone;
    const int nodes = alone.CountNodes(alone.Build(codes, lo, hi, 0));
    if (sectionEnd > sectionStart && sectionNodes + nodes > maxSectionNodes) {
      writeSection(sectionStart, sectionEnd);
      sectionStart = lo;
      sectionNodes = 0;
    }
    sectionEnd = hi;
    sectionNodes += nodes;
  }
  // An empty list still gives a readable dictionary: one section whose root
  // list is a single node that ends no word.
  if (sectionEnd > sectionStart) {
    writeSection(sectionStart, sectionEnd);
  } else {
    TDictHeader header;
    header.NodesInUse = header.NodeCount = 1;
    header.Reread = 1;
    header.Offset = uint32_t{1} << 24;
    const size_t at = result.Bytes.size();
    result.Bytes.resize(at + kHeaderSize + kNodeSize);
    header.Encode(&result.Bytes[at]);
    TDictNode{0, kFlagLastSibling}.Encode(&result.Bytes[at + kHeaderSize]);
    result.Nodes = result.Sections = 1;
  }
  return result;
}

}  // namespace orv
