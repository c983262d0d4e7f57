// Stand-in driver for compilers without libFuzzer: runs the fuzz target over
// the files named on the command line (one that cannot be read fails the
// run; --write-seeds DIR writes its seeds for a libFuzzer corpus, making DIR
// where it is missing), or, without
// arguments, over the seeds made here (files and whole tables written by the
// engine, one enciphered, one with a long field name), the damaged tables of
// the hostile-file tests, and thousands of deterministic mutations of them
// (bit flips, byte sets, truncations), so the target runs in every test
// build. A watchdog ends an input that runs for seconds: non-termination
// fails the run.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "tests/sql_engine/foundation/store/fuzz/table_input.h"
#include "tests/sql_engine/fuzz_seeds.h"
#include "tests/sql_engine/foundation/store/hostile_fixtures.h"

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

// Operations for the table seeds: every kind at least once (append,
// rewrite, delete, pack, reindex, re-encode, reopen, seek, walk).
std::vector<uint8_t> seedOps() {
  return {0, 1, 2, 3,   0, 9, 4, 5,  1, 3, 7, 1,  2, 5, 0, 0,  7, 2, 0, 0,  8, 0, 0, 0,
          3, 0, 0, 0,   0, 200, 3, 9, 4, 0, 0, 0, 5, 0, 0, 0,  6, 0, 0, 0,  1, 0, 40, 2,
          7, 11, 0, 0,  8, 0, 0, 0};
}

// A table in a fresh directory, packed as one fuzz input.
std::vector<uint8_t> tableInput(const std::function<bool(const std::string&)>& make, uint8_t flags) {
  char pattern[] = "/tmp/storeseedXXXXXX";
  std::string dir = ::mkdtemp(pattern);
  std::vector<uint8_t> input;
  if (make(dir)) {
    storefuzz::TableInput in;
    in.flags = flags;
    in.dbf = slurp(dir + "/t.dbf");
    in.dbm = slurp(dir + "/t.dbm");
    in.mdx = slurp(dir + "/t.mdx");
    in.ops = seedOps();
    input = storefuzz::encodeTableInput(in);
  }
  for (const char* name : {"/t.dbf", "/t.dbm", "/t.mdx"}) ::unlink((dir + name).c_str());
  ::rmdir(dir.c_str());
  return input;
}

std::vector<std::vector<uint8_t>> tableSeeds() {
  return {tableInput([](const std::string& d) { return lomasql::testing::makeHostileTable(d, 40); }, 0),
          tableInput([](const std::string& d) { return lomasql::testing::makeHostileTable(d, 40, "AES"); },
                     storefuzz::kEnciphered)};
}

std::vector<std::vector<uint8_t>> fixtureInputs() {
  std::vector<std::vector<uint8_t>> inputs;
  for (const auto& fixture : lomasql::testing::hostileFixtures()) {
    const bool aes = std::strstr(fixture.name, "enciphered") != nullptr;
    inputs.push_back(tableInput(fixture.make, aes ? storefuzz::kEnciphered : 0));
  }
  return inputs;
}

void watchdog(int) {
  const char text[] = "store fuzz: input still running after the watchdog's seconds\n";
  (void)!::write(2, text, sizeof text - 1);
  std::abort();
}

void runOne(const std::vector<uint8_t>& input) {
  ::alarm(30);
  LLVMFuzzerTestOneInput(input.data(), input.size());
  ::alarm(0);
}

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, std::mt19937& rng, size_t from) {
  std::vector<uint8_t> input = seed;
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits && input.size() > from; ++e) {
    size_t at = from + rng() % (input.size() - from);
    switch (rng() % 4) {
      case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 1: input[at] = static_cast<uint8_t>(rng()); break;
      case 2: input[at] = static_cast<uint8_t>((rng() % 2) != 0 ? 0xFF : 0x00); break;
      default: if (from == 1) input.resize(at); break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGALRM, watchdog);
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    std::vector<std::vector<uint8_t>> all = makeSeeds();
    for (auto& seed : tableSeeds()) all.push_back(seed);
    for (auto& input : fixtureInputs()) all.push_back(input);
    return lomasql::testing::writeSeeds(argv[2], all);
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::vector<uint8_t> input;
      if (!lomasql::testing::readInput(argv[i], input)) return 1;
      runOne(input);
    }
    return 0;
  }
  std::mt19937 rng(20240601);
  int runs = 0;
  for (const auto& seed : makeSeeds()) {
    runOne(seed);
    for (int round = 0; round < 1500; ++round) {
      runOne(mutate(seed, rng, 1));
      ++runs;
    }
  }
  const auto fixtures = fixtureInputs();
  for (const auto& input : fixtures) {
    if (input.empty()) {
      std::fprintf(stderr, "a hostile fixture could not be made\n");
      return 1;
    }
    runOne(input);
    ++runs;
  }
  // Tables: mutations of the files (the flags byte kept) and of the operations.
  for (const auto& seed : tableSeeds()) {
    if (seed.empty()) {
      std::fprintf(stderr, "a table seed could not be made\n");
      return 1;
    }
    runOne(seed);
    for (int round = 0; round < 120; ++round) {
      runOne(mutate(seed, rng, 2));
      ++runs;
    }
  }
  std::printf("%d inputs replayed, %llu tables checked against the model\n", runs,
              static_cast<unsigned long long>(storefuzz::modelledTables()));
  if (storefuzz::modelledTables() < 2) {
    std::fprintf(stderr, "the valid table seeds were not checked against the model\n");
    return 1;
  }
  return 0;
}
