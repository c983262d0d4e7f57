// Stand-in driver for compilers without libFuzzer: runs the fuzz target over
// the files named on the command line (--write-seeds DIR writes its seeds for
// a libFuzzer corpus), or, without arguments, over valid
// files made here and thousands of deterministic mutations of them (bit
// flips, byte sets, truncations), so the target runs in every test build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Seeds: a small indexed table with memo values, as the three file kinds.
std::vector<std::vector<uint8_t>> makeSeeds() {
  char pattern[] = "/tmp/storeseedXXXXXX";
  std::string dir = ::mkdtemp(pattern);
  std::string path = dir + "/seed.dbf";
  std::vector<uint8_t> slots(32 * 4, 0);
  uint32_t used = 0;
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "name", 'C', 12, 0, true);
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "nr", 'N', 6, 0, true);
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "memo", 'M', 10, 0, false);
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "ok", 'L', 1, 0, false);
  {
    lomasql::DBFwIndex t;
    t.create(path.c_str(), slots.data(), used);
    for (int i = 0; i < 200; ++i) {
      t.blankRecord();
      t.setMemoNum(3, 0);
      t.setField(0, lomasql::FieldValue::text("N" + std::to_string(i * 7 % 13)), true);
      t.setField(1, lomasql::FieldValue::text(std::to_string(i)), true);
      t.setField(2, lomasql::FieldValue::text(std::string(static_cast<size_t>(i % 5) * 150, 'm')), true);
      t.setField(3, lomasql::FieldValue::bit(i % 2 == 0), true);
      t.appendWithKeys(1);
    }
  }
  std::vector<std::vector<uint8_t>> seeds;
  const char* files[] = {"/seed.dbf", "/seed.dbm", "/seed.mdx"};
  for (uint8_t kind = 0; kind < 3; ++kind) {
    std::vector<uint8_t> seed{kind};
    auto bytes = slurp(dir + files[kind]);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    seeds.push_back(seed);
    ::unlink((dir + files[kind]).c_str());
  }
  ::rmdir(dir.c_str());
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    int n = 0;
    for (const auto& seed : makeSeeds()) {
      std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(n++), std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return 0;
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      auto bytes = slurp(argv[i]);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 rng(20240601);
  int runs = 0;
  for (const auto& seed : makeSeeds()) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> input = seed;
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && input.size() > 1; ++e) {
        size_t at = 1 + rng() % (input.size() - 1);
        switch (rng() % 4) {
          case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 1: input[at] = static_cast<uint8_t>(rng()); break;
          case 2: input[at] = static_cast<uint8_t>((rng() % 2) != 0 ? 0xFF : 0x00); break;
          default: input.resize(at); break;
        }
      }
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++runs;
    }
  }
  std::printf("%d mutated inputs replayed\n", runs);
  return 0;
}
