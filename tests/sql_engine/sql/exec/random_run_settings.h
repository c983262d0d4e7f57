// The seeds and the number of queries a run of the random differential tests
// takes: the bounded run of the test suite by default, a longer run when
// the program is given --seed/--seeds/--queries.
#pragma once

#include <cstdint>

namespace lomasql::querytest {

struct RunSettings {
  uint64_t firstSeed = 1;
  uint64_t seeds = 4;
  int queries = 150;
  bool given = false;  // the command line named the run
};
inline RunSettings& settings() {
  static RunSettings s;
  return s;
}

}  // namespace lomasql::querytest
