// The blocked key list against a plain sorted vector: random inserts and
// erases across block splits and emptied blocks keep order, positions and
// lookups identical.
#include "tables/sorted_keys.h"

#include <gtest/gtest.h>

#include <random>

namespace orv::tables {
namespace {

// Keys are a letter from "a" to "t" followed by a number below 50, with record numbers 1 to 3000;
// the first 5001 steps only insert, and after that about one step in three erases an existing
// entry.
TEST(SortedKeys, MatchesASortedVectorThroughRandomChanges) {
  std::mt19937 random(7);
  SortedKeys keys;
  std::vector<KeyEntry> reference;
  keys.Assign({});
  for (int step = 0; step < 20000; ++step) {
    KeyEntry entry{std::string(1, static_cast<char>('a' + random() % 20)) + std::to_string(random() % 50),
                   static_cast<uint32_t>(random() % 3000 + 1)};
    const bool erase = step > 5000 && random() % 3 == 0 && !reference.empty();
    // The entry to erase is taken from the reference, so Erase must report success.
    if (erase) entry = reference[random() % reference.size()];
    auto it = std::lower_bound(reference.begin(), reference.end(), entry);
    const bool present = it != reference.end() && *it == entry;
    EXPECT_EQ(keys.Contains(entry), present);
    if (erase) {
      EXPECT_TRUE(keys.Erase(entry));
      reference.erase(it);
    } else if (!present) {
      keys.Insert(entry);
      reference.insert(it, entry);
    }
    // Every 997th step compares the whole flattened list and samples every 37th position through
    // At.
    if (step % 997 == 0) {
      ASSERT_EQ(keys.Flatten(), reference);
      for (size_t i = 0; i < reference.size(); i += 37) EXPECT_EQ(keys.At(i), reference[i]);
    }
    // Probes use a bare letter from "a" to "u" with record 0; "u" sorts after every stored key, so
    // LowerBound must also return the full size.
    const KeyEntry probe{std::string(1, static_cast<char>('a' + random() % 21)), 0};
    EXPECT_EQ(keys.LowerBound(probe),
              static_cast<size_t>(std::lower_bound(reference.begin(), reference.end(), probe) - reference.begin()));
  }
  EXPECT_EQ(keys.Size(), reference.size());
  // Erasing from the back empties the blocks one after another until none is left.
  while (!reference.empty()) {
    EXPECT_TRUE(keys.Erase(reference.back()));
    reference.pop_back();
  }
  EXPECT_TRUE(keys.Empty());
  // Erasing from an empty list returns false, and an insert after everything was erased must land
  // at position 0.
  EXPECT_FALSE(keys.Erase({"x", 1}));
  keys.Insert({"again", 1});
  EXPECT_EQ(keys.At(0).key, "again");
}

}  // namespace
}  // namespace orv::tables
