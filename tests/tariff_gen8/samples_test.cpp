// The sample contracts of tools/samples/tarvo8_<tariff>.txt, one for each
// tariff with a premium block, run to a premium through the model. Their
// premiums are pinned on the placeholder tables only: the insurer's tables
// give other amounts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gen8_tables.h"
#include "kernel_runtime/error_record.h"
#include "kernel_runtime/model_interface.h"
#include "tariff_gen8/model.h"

namespace {

std::vector<double> read_sample(const std::string& name) {
  std::vector<double> in(kInputSlots, 0.0);
  const std::string path = std::string(TARVO8_SAMPLES_DIR) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return in;
  for (double& x : in) EXPECT_EQ(std::fscanf(f, "%lf", &x), 1) << path;
  std::fclose(f);
  return in;
}

TEST(Gen8Samples, EachTariffRunsToAPremium) {
  const struct {
    const char* file;
    double placeholder_premium;
  } samples[] = {{"tarvo8_2004.txt", 497.62}, {"tarvo8_2008.txt", 1529.72}, {"tarvo8_2009.txt", 250}};
  for (const auto& s : samples) {
    std::vector<double> in = read_sample(s.file);
    double out[3] = {-1, -1, -1};
    int32_t code = -1;
    char message[kMessageBytes] = {};
    EXPECT_EQ(calc_model(in.data(), out, &code, message), 0) << s.file << ": " << message;
    EXPECT_EQ(code, 0) << s.file;
    EXPECT_GT(out[0], 0) << s.file;
    EXPECT_EQ(out[1], 999) << s.file;
    EXPECT_EQ(out[2], 999) << s.file;
    if (gen8_tables::kTablesArePlaceholders) {
      EXPECT_EQ(out[0], s.placeholder_premium) << s.file;
    }
  }
}

}  // namespace
