// Hostile inputs through whole calculations: NaN, infinities, huge and
// negative values in every slot the model reads. Every call must end by one
// of its documented ways out (0 or 1, a known code, a NUL-terminated message
// of at most 400 characters) without undefined behaviour (run under the
// sanitizers too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "case_fixture.h"

namespace {

TEST(Gen8Robustness, HostileInputsEndByADocumentedWayOut) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300, -1e300, 4.9e-324, -0.0, 2147483648.0, -2147483649.0, 99999999, 0.5};
  const std::set<int32_t> codes = {0, RC_TABLE_ACCESS, RC_DIVISION_BY_ZERO, RC_OUTPUT_NOT_COMPUTED,
                                   RC_PLAUSIBILITY_SINGLE, RC_PLAUSIBILITY};
  std::mt19937 rng(20240601);
  for (int round = 0; round < 3000; ++round) {
    case_fixture f;
    const int changes = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < changes; ++c) {
      const int s = static_cast<int>(rng() % kInputSlots);
      f.in[s] = specials[rng() % std::size(specials)];
    }
    const int rc = f.run();
    ASSERT_TRUE(rc == 0 || rc == 1) << round;
    ASSERT_EQ(codes.count(f.code), 1u) << round << " code " << f.code;
    ASSERT_EQ(rc == 0, f.code == 0) << round;
    if (rc == 1) { ASSERT_LE(std::strlen(f.message), 400u) << round; }
  }
}

}  // namespace
