// Fuzz target for the dictionary reader: the input is written to a file and
// opened as a main dictionary and as a user dictionary; lookups, suggestions
// and an addition must end without a crash or an endless loop whatever the
// node numbers, flags and header values say.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "spelling/acrop_spell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = "/tmp/orv-dictionary-fuzz-" + std::to_string(getpid()) + ".dct";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    orv::TAcropSpell spell;
    spell.SetDictionaryName(file);
    if (spell.OpenDictionary(file)) {
      spell.IsWordKnown("THE");
      spell.IsWordKnown("AAAAAAAAAAAAAAAAAAAA");
      spell.Suggest("Teh");
      spell.Suggest("aaaaaaa");
    }
  }
  {
    orv::TAcropSpell spell;
    spell.SetDictionaryName(file + ".none");
    const int number = spell.OpenUserDictionary(file);
    if (number >= 0) {
      spell.IsWordKnown("AB");
      spell.AddWord("fuzzing", number);
      spell.IsWordKnown("FUZZING");
      spell.Suggest("fuzing");
    }
  }
  return 0;
}
