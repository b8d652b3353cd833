// dictcompile: builds a main spelling dictionary from a word list.
//
//   dictcompile WORDLIST OUTPUT
//
// WORDLIST has one word a line in UTF-8 (Debian's wamerican,
// /usr/share/dict/american-english). Words are converted to Windows-1252
// and upper-cased; a word with a character that code page or the
// dictionary's 64-symbol alphabet lacks is left out. The result is written
// to OUTPUT through a temporary file, so a failed run leaves no half file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "spelling/dictionary_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dictcompile WORDLIST OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dictcompile: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> words;
  size_t lines = 0, skipped = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (auto word = orv::Utf8ToCp1252(line)) {
      words.push_back(std::move(*word));
    } else {
      ++skipped;
    }
  }
  const orv::TCompiledDictionary dictionary = orv::CompileMainDictionary(words, orv::MainDictionaryBanner());
  const std::string output = argv[2];
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dictionary.Bytes.data()),
              static_cast<std::streamsize>(dictionary.Bytes.size()));
    if (!out) {
      std::fprintf(stderr, "dictcompile: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, output, ec);
  if (ec) {
    std::fprintf(stderr, "dictcompile: cannot rename to %s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("dictcompile: %zu lines, %zu not in Windows-1252, %d words, %d nodes in %d sections, %zu bytes\n", lines,
              skipped, dictionary.Words, dictionary.Nodes, dictionary.Sections, dictionary.Bytes.size());
  return 0;
}
