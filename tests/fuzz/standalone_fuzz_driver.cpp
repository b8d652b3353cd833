// Runs a libFuzzer-style target without libFuzzer: every file named on the
// command line (or found in a named folder) is fed as is, then a fixed number
// of seeded random mutations of those seeds (bit flips, byte changes,
// insertions, truncations, splices) are fed too. The seed is fixed, so a
// failing run repeats exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Each seed and each mutated input goes through this one entry point, which has the signature
// libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened still adds a seed, an empty one.
void AddSeedFile(const std::filesystem::path& path, std::vector<Bytes>& seeds) {
  std::ifstream in(path, std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Folders are walked recursively and only regular files are taken. The error_code overloads make a
// missing path add nothing instead of throwing.
void AddSeeds(const std::filesystem::path& path, std::vector<Bytes>& seeds) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
      if (entry.is_regular_file()) AddSeedFile(entry.path(), seeds);
  } else if (std::filesystem::is_regular_file(path, ec)) {
    AddSeedFile(path, seeds);
  }
}

// Applies one to eight random edits in a row to a copy of the seed. Each edit reads out.size()
// again, because earlier edits may have grown or shrunk it.
Bytes Mutate(const Bytes& seed, const std::vector<Bytes>& seeds, std::mt19937_64& rng) {
  Bytes out = seed;
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    const size_t n = out.size();
    switch (rng() % 7) {
      case 0:
        // Flips one random bit of one random byte.
        if (n) out[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (n) out[rng() % n] = static_cast<uint8_t>(rng());
        break;
      case 2: {
        static const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x03, 0x0D};
        // Sets a random byte to one of a fixed set of byte values.
        if (n) out[rng() % n] = kInteresting[rng() % sizeof kInteresting];
        break;
      }
      case 3:
        // The position can be n, which appends at the end. On empty input the byte is inserted at
        // 0.
        out.insert(out.begin() + static_cast<long>(n ? rng() % (n + 1) : 0),
                   static_cast<uint8_t>(rng()));
        break;
      case 4:
        // Truncates to a random length below n, possibly zero.
        if (n) out.resize(rng() % n);
        break;
      case 5: {
        // Splices 1 to 64 bytes from a random seed, possibly the same one. len is bounded by
        // other.size() - from, so the copy stays inside other: with size 10 and from 7, len is 1
        // to 3.
        const Bytes& other = seeds[rng() % seeds.size()];
        if (!other.empty()) {
          size_t from = rng() % other.size();
          size_t len = 1 + rng() % std::min<size_t>(64, other.size() - from);
          size_t at = n ? rng() % (n + 1) : 0;
          out.insert(out.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                     other.begin() + static_cast<long>(from + len));
        }
        break;
      }
      default:
        if (n >= 4) {  // overwrite a little-endian 16/32-bit field with an extreme value
          // at runs from 0 to n-4, so even a four-byte write stays inside out. The first 2 or 4
          // bytes of v are copied, where v is either all ones or a value below 70000.
          size_t at = rng() % (n - 3);
          uint32_t v = (rng() % 2) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng() % 70000);
          std::memcpy(out.data() + at, &v, (rng() % 2) ? 2 : 4);
        }
        break;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to 20000 mutated inputs; --runs=N overrides it, and a non-numeric N gives 0, so only
  // the seeds run.
  long runs = 20000;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0)
      runs = std::strtol(argv[i] + 7, nullptr, 10);
    else
      AddSeeds(argv[i], seeds);
  }
  // A fixed seed means the same seed files and run count replay the same inputs in the same order.
  std::mt19937_64 rng(0x0F4C0DEull);
  // An empty input stands in when no seed was found, so the modulo by seeds.size() never divides
  // by zero and mutations grow from nothing.
  if (seeds.empty()) seeds.push_back(Bytes{});
  for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  for (long i = 0; i < runs; ++i) {
    Bytes input = Mutate(seeds[rng() % seeds.size()], seeds, rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  // Reaching this line means no input ended the process; the target's return values are ignored.
  std::printf("fuzz: %zu seeds, %ld mutated inputs, no crash\n", seeds.size(), runs);
  return 0;
}
