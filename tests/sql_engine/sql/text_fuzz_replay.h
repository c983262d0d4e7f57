// The stand-in driver of a fuzz target over SQL text, for compilers without
// libFuzzer: runs the target over the files named on the command line (one
// that cannot be read fails the run; --write-seeds DIR writes the seeds for
// a libFuzzer corpus, making DIR where it is missing), or, without
// arguments, over the seeds and deterministic mutations of them (byte flips
// and sets, insertions of the given pieces, truncations, splices of two
// seeds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/sql_engine/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace lomasql::testing {

inline int textFuzzReplay(int argc, char** argv, const std::vector<std::string>& seeds,
                          const std::vector<std::string>& inserts, int rounds, uint32_t randomSeed) {
  auto run = [](const std::string& text) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") return writeSeeds(argv[2], seeds);
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::string text;
      if (!readInput(argv[i], text)) return 1;
      run(text);
    }
    return 0;
  }
  std::mt19937 random(randomSeed);
  for (const std::string& seed : seeds) run(seed);
  for (int round = 0; round < rounds; ++round) {
    std::string text = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 5) {
        case 0: text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8))); break;
        case 1: text[at] = static_cast<char>(random() % 256); break;
        case 2: text.insert(at, inserts[random() % inserts.size()]); break;
        case 3: text.resize(at); break;
        default: text.insert(at, seeds[random() % seeds.size()]); break;
      }
    }
    run(text);
  }
  return 0;
}

}  // namespace lomasql::testing
