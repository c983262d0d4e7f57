// The command line of a random differential test program, read after gtest
// took its own flags: --seed S (the first seed), --seeds K, --steps N (or
// the program's own name of it) and --verbose set the run; --replay FILE (where the program takes it) names
// steps to take instead of the seeds. Anything else prints the usage and
// fails the reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lomasql::testing_jdbc {

// Where the values go; replay null when the program takes no --replay.
struct RunArguments {
  uint64_t* firstSeed;
  uint64_t* seeds;
  int* steps;
  bool* verbose;
  std::string* replay = nullptr;
  const char* stepsFlag = "--steps";
};

inline bool readRunArguments(int argc, char** argv, const RunArguments& into) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      *into.verbose = true;
      continue;
    }
    const long long value = i + 1 < argc ? std::atoll(argv[i + 1]) : 0;
    if (into.replay != nullptr && std::strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
      *into.replay = argv[i + 1];
    } else if (std::strcmp(argv[i], "--seed") == 0 && value > 0) {
      *into.firstSeed = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], "--seeds") == 0 && value > 0) {
      *into.seeds = static_cast<uint64_t>(value);
    } else if (std::strcmp(argv[i], into.stepsFlag) == 0 && value > 0) {
      *into.steps = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "usage: %s [--seed S] [--seeds K] [%s N] [--verbose]%s [gtest flags]\n", argv[0],
                   into.stepsFlag, into.replay != nullptr ? " [--replay FILE]" : "");
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace lomasql::testing_jdbc
