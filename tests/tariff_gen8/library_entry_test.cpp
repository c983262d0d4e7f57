// Contracts run through the exported tarvo_msg of libtarvo8, from the state
// the model itself reaches: the sample contracts of tools/samples with the
// slots a case is about changed. Amounts that come from placeholder tables
// are not pinned; rule outcomes are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

extern "C" int32_t tarvo_msg(const double* in, int32_t in_count, double* out, int32_t out_count, char* message,
                             int32_t message_length);

namespace {

struct call_result {
  int32_t code;
  double out[3];
  std::string message;
};

call_result run_sample(const char* sample, std::initializer_list<std::pair<int, double>> changes) {
  std::vector<double> in(121, 0.0);
  const std::string path = std::string(TARVO8_SAMPLES_DIR) + "/" + sample;
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr) << path;
  if (f != nullptr) {
    for (double& x : in) EXPECT_EQ(std::fscanf(f, "%lf", &x), 1) << path;
    std::fclose(f);
  }
  for (const auto& [slot, value] : changes) in[slot] = value;
  call_result r{-1, {-7, -7, -7}, {}};
  char message[401] = {};
  r.code = tarvo_msg(in.data(), 121, r.out, 3, message, 401);
  r.message = message;
  return r;
}

// Input slots of the cases below.
enum : int { RISK_CODE = 4, RISK_MEASURE = 2, PREMIUM_DATE = 48, CHANGE_REASON = 106 };

// A passenger car with change reason 28 or 999 runs the adjustment of its
// calendar year to a condition (output 3); the other years keep 999 outside
// 2010 to 2019. Tariff 2009 overwrites the condition with 999.
TEST(Gen8LibraryEntry, PassengerCarAdjustmentOfEachYear) {
  for (const char* sample : {"tarvo8_2008.txt", "tarvo8_2009.txt"}) {
    for (double reason : {28.0, 999.0}) {
      for (double year : {2013.0, 2014.0, 2016.0, 2017.0}) {
        const call_result r = run_sample(
            sample, {{RISK_CODE, 112}, {RISK_MEASURE, 15}, {CHANGE_REASON, reason}, {PREMIUM_DATE, year * 10000 + 101}});
        SCOPED_TRACE(std::string(sample) + " reason " + std::to_string(reason) + " year " + std::to_string(year));
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_GT(r.out[0], 0);
        if (std::string(sample) == "tarvo8_2009.txt") {
          EXPECT_EQ(r.out[2], 999);
        } else {
          EXPECT_TRUE(std::isfinite(r.out[2]));
        }
      }
    }
  }
}

// Vehicles other than passenger cars read their vehicle group; their own
// adjustment statements never stop for an operand.
TEST(Gen8LibraryEntry, OtherVehicleAdjustmentReadsItsGroup) {
  for (double year : {2014.0, 2015.0, 2016.0}) {
    for (double risk_code : {30.0, 0.0, -3.0}) {
      const call_result r = run_sample(
          "tarvo8_2008.txt", {{RISK_CODE, risk_code}, {CHANGE_REASON, 28}, {PREMIUM_DATE, year * 10000 + 101}});
      EXPECT_NE(r.code, 4) << year << " " << risk_code << ": " << r.message;
    }
  }
}

}  // namespace
