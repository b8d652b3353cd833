// File: spelling/acrop_spell.h
//
// TAcropSpell: the spell engine behind the spell-check dialog. It searches a
// chain of dictionary sections: the main dictionary's sections first (one
// read-only file), then the user dictionaries in the order they were opened
// (files that AddWord grows). Words are Windows-1252 text (spell_chars.h);
// the file layout is in dictionary_format.h.
//
// Every file is treated as hostile: node numbers are checked against the
// section, sibling scans end at the array's end, and the suggestion walk has
// a depth limit and a budget of nodes, so damaged files and cycles give
// wrong answers at worst, never a crash or an endless loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/dictionary_format.h"

namespace orv {

inline constexpr int kDefaultMaxSuggestions = 10;
inline constexpr int kMaxMaxSuggestions = 220;
inline constexpr int kMaxSuggestWordLength = 25;
inline constexpr int kMaxCasePatternLength = 40;
inline constexpr int kMaxScoredLength = 30;
inline constexpr uint16_t kUserDictionaryNumberWrap = 65534;
// The node cache of a main dictionary section: slots of 8-node blocks.
inline constexpr int kCacheSlots = 1024;
inline constexpr int kCacheBlockNodes = 8;
// Bounds of the suggestion walk over hostile graphs.
inline constexpr int kMaxWalkDepth = 40;
inline constexpr long kMaxWalkNodes = 200'000;  // a real list takes under 5000

class TAcropSpell {
 public:
  TAcropSpell();
  ~TAcropSpell();
  TAcropSpell(const TAcropSpell&) = delete;
  TAcropSpell& operator=(const TAcropSpell&) = delete;

  const std::string& DictionaryName() const { return dictionaryName_; }
  void SetDictionaryName(std::string name) { dictionaryName_ = std::move(name); }
  const std::string& DictionaryUser() const { return dictionaryUser_; }
  void SetDictionaryUser(std::string name) { dictionaryUser_ = std::move(name); }
  int MaxSuggestions() const { return maxSuggestions_; }
  // A byte: values above 220 are stored as 220, below 0 as 0.
  void SetMaxSuggestions(int value);

  // Adds every section of a main dictionary file to the front of the chain.
  // False when a main dictionary is open, the file cannot be opened, or it is
  // not a main dictionary (LastError says why).
  bool OpenDictionary(const std::string& file);
  // The new user dictionary's number, or -1.
  int OpenUserDictionary(const std::string& file);
  // Writes a new user dictionary (its one word is A), opens it and adds the
  // words in sorted order. The number, or -1 when it cannot be created.
  int CreateUserDictionary(const std::string& file, const std::vector<std::string>& words);
  void CloseDictionaries();

  bool IsWordKnown(std::string_view word);
  // At most MaxSuggestions words, best first, in the case pattern of `word`.
  std::vector<std::string> Suggest(std::string_view word);
  const std::vector<std::string>& Suggestions() const { return suggestions_; }
  bool AddWord(std::string_view word, int number);

  bool MainDictionaryOpen() const { return mainOpen_; }
  // Why the last open or create failed.
  const std::string& LastError() const { return lastError_; }
  // The sections in the chain (tests and the benchmark look at them).
  int SectionCount() const { return static_cast<int>(sections_.size()); }

 private:
  struct TFile;
  struct TSection;

  bool EnsureMainDictionary();
  void RefreshUserHeaders();
  bool RefreshHeader(TSection& section);
  bool ReadNode(TSection& section, uint32_t number, TDictNode& node);
  bool KnownNoRefresh(const std::string& upper);
  bool FoundIn(TSection& section, const std::string& upper);
  void Walk(TSection& section, uint32_t listStart, std::string& prefix, const std::string& target,
            std::vector<std::string>& candidates, long& budget);
  TSection* UserSection(int number);
  bool InsertWord(TSection& section, const std::string& upper);
  bool WriteNodes(TSection& section, uint32_t first, const std::vector<TDictNode>& nodes);
  bool ReadNodes(TSection& section, uint32_t first, uint32_t count, std::vector<TDictNode>& nodes);
  bool WriteHeader(TSection& section);
  bool MakeRoom(TSection& section, uint32_t needed);
  bool ShiftUp(TSection& section, uint32_t at);
  int Fail(const std::string& why);

  std::string dictionaryName_ = "acrop.dct";
  std::string dictionaryUser_ = "custom.dct";
  int maxSuggestions_ = kDefaultMaxSuggestions;
  bool mainOpen_ = false;
  uint16_t nextUserNumber_ = 0;
  std::vector<std::unique_ptr<TSection>> sections_;
  std::vector<std::string> suggestions_;
  std::string lastError_;
};

}  // namespace orv
