// The main job's sample contracts of the current tariff (one passenger car
// per line of cover under 10/2020) must stay accepted: each file is a
// private car as the model tests build it, and must price with code 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model_fixture.h"

namespace tarvo_test {
namespace {

struct sample {
  const char* file;
  double sparte;
};
constexpr sample kSamples[] = {
    {"tarvo_202010_liability.txt", 10},
    {"tarvo_202010_full_own_damage.txt", 20},
    {"tarvo_202010_partial_own_damage.txt", 70},
};

std::string sample_path(const char* file) { return std::string(TARVO_SAMPLES_DIR) + "/" + file; }

TEST(MainJobSamples, AreTheFixtureContractsAndPriceWithCodeZero) {
  for (const sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const contract expected = private_car(202010, s.sparte);
    // TARVO_WRITE_SAMPLES=1 rewrites the files from the fixture.
    if (std::getenv("TARVO_WRITE_SAMPLES") != nullptr) {
      std::ofstream out(sample_path(s.file));
      out.precision(17);
      for (double x : expected.in) out << x << '\n';
    }
    contract c;
    std::ifstream in(sample_path(s.file));
    ASSERT_TRUE(in) << "missing sample";
    for (double& x : c.in) ASSERT_TRUE(in >> x);
    EXPECT_EQ(c.in, expected.in);
    const result r = call_msg(c);
    EXPECT_EQ(r.code, 0) << r.message;
    EXPECT_GT(r.out[0], 0.0);
  }
}

// The vehicle age is searched with lower bounds: a NaN age, which no bound
// is at or above, takes the last band as an age past every bound does.
TEST(MainJobSamples, NanVehicleAgeTakesTheLastBand) {
  contract c;
  std::ifstream in(sample_path("tarvo_202010_liability.txt"));
  ASSERT_TRUE(in) << "missing sample";
  for (double& x : c.in) ASSERT_TRUE(in >> x);
  const result past_every_bound = call_msg(c.set(tarvo_model::KFZ_ALTER, 1e300));
  ASSERT_EQ(past_every_bound.code, 0) << past_every_bound.message;
  for (double age : {std::nan(""), double{INFINITY}}) {
    const result r = call_msg(c.set(tarvo_model::KFZ_ALTER, age));
    EXPECT_EQ(r.code, 0) << age << ": " << r.message;
    EXPECT_EQ(r.out, past_every_bound.out) << age;
  }
}

}  // namespace
}  // namespace tarvo_test
