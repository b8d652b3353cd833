// File: spelling/dictionary_compiler.h
//
// Builds a main dictionary file from a word list: the words (Windows-1252,
// upper-cased here) become a word graph in which equal endings are shared
// (a list of follower letters that occurs under several prefixes is stored
// once). Node numbers stay below 65000, so a large list is split into
// several sections by first letter; a lookup searches every section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TCompiledDictionary {
  std::vector<uint8_t> Bytes;
  int Sections = 0;
  int Words = 0;  // distinct words stored
  int Nodes = 0;  // nodes over all sections
};

inline constexpr int kMaxSectionNodes = 64000;

// The default banner of a main dictionary.
std::string MainDictionaryBanner();

// Words are upper-cased; empty words and words with a character outside the
// 64-symbol alphabet are left out (a character with no code of its own would
// be stored as A). `maxSectionNodes` caps the nodes of one section.
TCompiledDictionary CompileMainDictionary(const std::vector<std::string>& words, const std::string& banner,
                                          int maxSectionNodes = kMaxSectionNodes);

}  // namespace orv
