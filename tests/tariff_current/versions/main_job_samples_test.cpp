// The main job's sample contracts of the versions 10/2019 to 10/2010 (one
// private car per version, in the first line of cover the delivered tables
// map a module of the version to) must stay accepted through tarvo_msg: the
// main job prices each of them through the JNI method.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "model_fixture.h"
#include "older_versions.h"

namespace tarvo_test {
namespace {

using namespace tarvo_model;

struct sample {
  const char* file;
  double tarif;
};
constexpr sample kSamples[] = {
    {"tarvo_201910_car.txt", 201910},
    {"tarvo_201810_car.txt", 201810},
    {"tarvo_201805_car.txt", 201805},
    {"tarvo_201710_car.txt", 201710},
    {"tarvo_201703_car.txt", 201703},
    {"tarvo_201610_car.txt", 201610},
    {"tarvo_201605_car.txt", 201605},
    {"tarvo_201510_car.txt", 201510},
    {"tarvo_201310_car.txt", 201310},
    {"tarvo_201210_car.txt", 201210},
    {"tarvo_201110_car.txt", 201110},
    {"tarvo_201010_car.txt", 201010},
};

contract sample_contract(double tarif) {
  for (double sparte : {10.0, 20.0, 70.0}) {
    if (!line_of_tables(tarif, sparte)) continue;
    contract c = private_car(tarif, sparte);
    if (tarif == 201010) c.set(GESCHLECHT_VN, 1);  // the version asks for the holder's sex
    return c;
  }
  ADD_FAILURE() << "no line of cover for " << tarif;
  return private_car(tarif, 0);
}

TEST(MainJobSamples, OlderVersionsPriceWithCodeZeroThroughTarvoMsg) {
  for (const sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const contract expected = sample_contract(s.tarif);
    const std::string path = std::string(TARVO_SAMPLES_DIR) + "/" + s.file;
    // TARVO_WRITE_SAMPLES=1 rewrites the files from the fixture.
    if (std::getenv("TARVO_WRITE_SAMPLES") != nullptr) {
      std::ofstream out(path);
      out.precision(17);
      for (double x : expected.in) out << x << '\n';
    }
    contract c;
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing sample";
    for (double& x : c.in) ASSERT_TRUE(in >> x);
    EXPECT_EQ(c.in, expected.in);
    const result r = call_msg(c);
    EXPECT_EQ(r.code, 0) << r.message;
    EXPECT_GT(r.out[0], 0.0);
  }
}

}  // namespace
}  // namespace tarvo_test
