// IsWordKnown lookups per second and the time of one Suggest list on the
// full main dictionary (orv.dct from wamerican). Goals: over 1,000,000
// lookups a second, under 5 ms a suggestion list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "spelling/acrop_spell.h"
#include "base/text_encoding.h"
#include "spelling/dictionary_compiler.h"

namespace {

// Every 50th word of the word list (known words spread over the dictionary)
// and the same words with one letter doubled (mostly unknown).
std::vector<std::string> SampleWords(bool misspell) {
  std::ifstream in("/usr/share/dict/american-english");
  std::vector<std::string> words;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (n++ % 50 != 0) continue;
    auto word = orv::Utf8ToCp1252(line);
    if (!word || word->size() < 3) continue;
    if (misspell) word->insert(word->size() / 2, 1, (*word)[word->size() / 2]);
    words.push_back(*word);
  }
  return words;
}

void BM_IsWordKnown(benchmark::State& state) {
  orv::TAcropSpell spell;
  if (!spell.OpenDictionary(ORV_MAIN_DICTIONARY)) {
    state.SkipWithError(spell.LastError().c_str());
    return;
  }
  const std::vector<std::string> words = SampleWords(state.range(0) != 0);
  size_t i = 0, known = 0;
  for (auto _ : state) {
    known += spell.IsWordKnown(words[i]);
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["known"] = benchmark::Counter(static_cast<double>(known) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IsWordKnown)->Arg(0)->Arg(1)->ArgNames({"misspelt"});

void BM_Suggest(benchmark::State& state) {
  orv::TAcropSpell spell;
  if (!spell.OpenDictionary(ORV_MAIN_DICTIONARY)) {
    state.SkipWithError(spell.LastError().c_str());
    return;
  }
  const std::vector<std::string> words = {"recieve", "teh",       "faxx",     "adress", "seperate", "definately",
                                          "occured", "tommorow", "goverment", "Alot",   "strenght", "aquire"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spell.Suggest(words[i]));
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
