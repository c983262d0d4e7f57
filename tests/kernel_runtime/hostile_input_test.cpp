// Hostile input at the plain exports of each kernel library, loaded as the
// host loads it: every sample contract with special and random values in
// its input slots, through tarvo_msg and tarvo_str. Whatever the input, a
// call answers with a code the calling interface defines, a message that
// ends inside the caller's buffer, the same answer in both vector forms,
// and finite outputs whenever it reports success. The sweep is seeded and
// bounded so that it runs in seconds, in the sanitizer build too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel_runtime/field.h"

namespace {

namespace fs = std::filesystem;

using tarvo_fn = int32_t (*)(const double*, double*);
using tarvo_msg_fn = int32_t (*)(const double*, int32_t, double*, int32_t, char*, int32_t);
using tarvo_str_fn = int32_t (*)(const field*, int32_t, field*, int32_t, char*, int32_t);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Codes a calculating entry may return: the calculation's codes and the
// two size reports.
const std::set<int32_t> kEntryCodes = {0, 1, 2, 3, 4, 5, 6, 7, 11, 13, 20, 21, 38};

// Values a hostile caller puts into a slot.
const double kSpecialValues[] = {kNaN,     -kNaN,       kInf,          -kInf,
                                 DBL_MAX,  -DBL_MAX,    DBL_TRUE_MIN,  -0.0,
                                 1e300,    -1e300,      2147483648.0,  -2147483649.0,
                                 1e19,     0.5};

// Message lengths the caller states; the buffer always holds kBufferBytes.
constexpr int32_t kMessageLengths[] = {401, 1000, 64, 1, 0, -1};
constexpr int kBufferBytes = 1100;
constexpr char kUntouched = '#';
constexpr double kOutputSentinel = -7.25;

// The library's stem ("tarvo8" of ".../libtarvo8.so") names its samples.
std::string library_stem(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  return stem.rfind("lib", 0) == 0 ? stem.substr(3) : stem;
}

struct sample {
  std::string name;
  std::vector<double> in;
};

std::vector<sample> load_samples(const std::string& stem) {
  std::vector<sample> samples;
  for (const fs::directory_entry& entry : fs::directory_iterator(KERNEL_SAMPLES_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "_", 0) != 0 || entry.path().extension() != ".txt") continue;
    sample s{name, std::vector<double>(121)};
    std::ifstream file(entry.path());
    for (double& x : s.in) file >> x;
    if (file) samples.push_back(std::move(s));
  }
  std::sort(samples.begin(), samples.end(),
            [](const sample& a, const sample& b) { return a.name < b.name; });
  return samples;
}

class HostileInputTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    handle_ = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    tarvo_ = reinterpret_cast<tarvo_fn>(dlsym(handle_, "tarvo"));
    msg_ = reinterpret_cast<tarvo_msg_fn>(dlsym(handle_, "tarvo_msg"));
    str_ = reinterpret_cast<tarvo_str_fn>(dlsym(handle_, "tarvo_str"));
    ASSERT_TRUE(tarvo_ != nullptr && msg_ != nullptr && str_ != nullptr);
    stem_ = library_stem(GetParam());
    samples_ = load_samples(stem_);
    ASSERT_FALSE(samples_.empty()) << "no sample contracts for " << stem_;
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }

  struct answer {
    int32_t code;
    double out[3];
    std::string message;
  };

  // One call of each vector form; records a failure for every broken
  // promise and returns false then. `type_byte` goes into every input field.
  bool sound(const std::vector<double>& in, int32_t message_length, uint8_t type_byte,
             answer* numeric = nullptr) {
    answer a{};
    std::vector<char> buffer(kBufferBytes, kUntouched);
    double out[3] = {kOutputSentinel, kOutputSentinel, kOutputSentinel};
    a.code = msg_(in.data(), 121, out, 3, buffer.data(), message_length);
    std::memcpy(a.out, out, sizeof out);
    bool ok = check_answer("tarvo_msg", a.code, out, buffer, message_length);
    a.message.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));

    field field_in[121];
    field field_out[3];
    for (int i = 0; i < 121; ++i) {
      std::memset(&field_in[i], 0, sizeof field_in[i]);
      field_in[i].type = type_byte;
      field_in[i].number = in[i];
    }
    for (field& f : field_out) {
      std::memset(&f, 0, sizeof f);
      f.number = kOutputSentinel;
    }
    std::vector<char> field_buffer(kBufferBytes, kUntouched);
    const int32_t field_code =
        str_(field_in, 121, field_out, 3, field_buffer.data(), message_length);
    double field_values[3];
    for (int k = 0; k < 3; ++k) field_values[k] = field_payload_double(&field_out[k]);
    ok = check_answer("tarvo_str", field_code, field_values, field_buffer, message_length) && ok;
    if (field_code != a.code || std::memcmp(field_buffer.data(), buffer.data(), kBufferBytes) != 0) {
      ADD_FAILURE() << "tarvo_str answers " << field_code << ", tarvo_msg " << a.code;
      ok = false;
    } else if (a.code == 0 && std::memcmp(field_values, out, sizeof out) != 0) {
      ADD_FAILURE() << "tarvo_str and tarvo_msg differ in their outputs";
      ok = false;
    }
    if (numeric != nullptr) *numeric = a;
    return ok;
  }

  static bool check_answer(const char* entry, int32_t code, const double* out,
                           const std::vector<char>& buffer, int32_t message_length) {
    bool ok = true;
    if (kEntryCodes.count(code) == 0) {
      ADD_FAILURE() << entry << " returned code " << code << ", which the interface does not define";
      ok = false;
    }
    if (code == 0) {
      for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(out[k])) {
          ADD_FAILURE() << entry << " reported success with output " << k << " = " << out[k];
          ok = false;
        }
      }
    }
    const int written = message_length <= 0 ? 0 : message_length < 401 ? message_length : 401;
    if (written > 0 && std::memchr(buffer.data(), '\0', written) == nullptr) {
      ADD_FAILURE() << entry << ": the message does not end inside its " << written << " bytes";
      ok = false;
    }
    for (int i = written; i < kBufferBytes; ++i) {
      if (buffer[i] != kUntouched) {
        ADD_FAILURE() << entry << " wrote byte " << i << " of a message of length "
                      << message_length;
        ok = false;
        break;
      }
    }
    return ok;
  }

  void* handle_ = nullptr;
  tarvo_fn tarvo_ = nullptr;
  tarvo_msg_fn msg_ = nullptr;
  tarvo_str_fn str_ = nullptr;
  std::string stem_;
  std::vector<sample> samples_;
};

// Stops a sweep after this many broken calls; the first ones tell the story.
constexpr int kFailureLimit = 10;

// Bounds the special-value sweep of one library so that it takes seconds
// under the sanitizers: a library with many samples gives each slot of each
// sample NaN and a rotating share of the other values (over its samples a
// slot still meets most of them); one with few samples gives every value.
constexpr std::size_t kSweepVectors = 3000;

TEST_P(HostileInputTest, SpecialValuesInEverySlotOfEverySample) {
  constexpr std::size_t kValues = std::size(kSpecialValues);
  const std::size_t per_slot =
      std::clamp<std::size_t>(kSweepVectors / (samples_.size() * 121), 2, kValues);
  int failures = 0;
  std::size_t calls = 0;
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const sample& s = samples_[i];
    for (int slot = 0; slot < 121 && failures < kFailureLimit; ++slot) {
      const std::size_t start = (i * 121 + static_cast<std::size_t>(slot)) * (per_slot - 1);
      for (std::size_t t = 0; t < per_slot; ++t) {
        // NaN (the first value) always, then the next ones in turn.
        const double value = kSpecialValues[t == 0 ? 0 : 1 + (start + t - 1) % (kValues - 1)];
        std::vector<double> in = s.in;
        in[slot] = value;
        const int32_t length = kMessageLengths[calls++ % std::size(kMessageLengths)];
        if (!sound(in, length, FIELD_NUMBER)) {
          ++failures;
          ADD_FAILURE() << s.name << ", slot " << slot << " = " << value;
        }
      }
    }
  }
}

TEST_P(HostileInputTest, RandomValuesInRandomSlots) {
  std::mt19937_64 random(0x7A56u + static_cast<unsigned>(stem_.size()));
  constexpr int kVectors = 1500;
  int failures = 0;
  for (int n = 0; n < kVectors && failures < kFailureLimit; ++n) {
    const sample& s = samples_[random() % samples_.size()];
    std::vector<double> in = s.in;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      const int slot = static_cast<int>(random() % 121);
      switch (random() % 5) {
        case 0:   // any bit pattern: NaNs with payloads, subnormals, huge values
          in[slot] = std::bit_cast<double>(static_cast<uint64_t>(random()));
          break;
        case 1:
          in[slot] = kSpecialValues[random() % std::size(kSpecialValues)];
          break;
        case 2:   // a plausible code or date of the wrong kind
          in[slot] = static_cast<double>(static_cast<int64_t>(random() % 40000000) - 20000000);
          break;
        case 3:   // near the sample's own value
          in[slot] = s.in[slot] + static_cast<double>(static_cast<int>(random() % 7) - 3);
          break;
        default:  // another slot's value
          in[slot] = s.in[random() % 121];
          break;
      }
    }
    const int32_t length = kMessageLengths[random() % std::size(kMessageLengths)];
    // The typed model reads bytes 8 to 15 whatever the type byte says.
    const uint8_t type_byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : uint64_t{FIELD_NUMBER});
    if (!sound(in, length, type_byte)) {
      ++failures;
      ADD_FAILURE() << s.name << ", random vector " << n;
    }
  }
}

// Inputs that once gave a non-finite premium with code 0: the premium now
// counts as not computed, code 3 with the output slot's text, in every
// entry form.
TEST_P(HostileInputTest, NonFiniteOutputsAreNotComputed) {
  const std::string kPremium = "Ausgabe Variable 0 (BEITRAG) und folgende nicht berechnet.";
  const std::string kFleetPremium =
      "Ausgabe Variable 0 (PR\xc4MIE) und folgende nicht berechnet.";
  struct non_finite_case {
    const char* sample;
    std::vector<std::pair<int, double>> slots;
    std::string message;
  };
  const non_finite_case cases[] = {
      {"tarvo_202010_liability.txt", {{100, kNaN}}, kPremium},
      {"tarvo_201010_car.txt", {{100, -kNaN}}, kPremium},
      {"tarvo_201910_car.txt", {{71, 1}, {81, DBL_MAX}}, kPremium},
      {"tarvo_202010_full_own_damage.txt", {{71, 1}, {82, DBL_MAX}}, kPremium},
      {"tarvo8_2009.txt", {{89, kInf}}, kPremium},
      {"tarvokf_premium_basis.txt", {{72, kNaN}}, kFleetPremium},
      {"tarvokf_premium_basis.txt", {{74, -kInf}}, kFleetPremium},
      {"tarvokf_premium_basis.txt", {{77, DBL_MAX}}, kFleetPremium},
      {"tarvokf_premium_basis.txt", {{101, -DBL_MAX}}, kFleetPremium},
      {"tarvokf_car_dealer.txt", {{92, kInf}}, kFleetPremium},
      {"tarvokf_zor_small_fleet.txt", {{78, DBL_MAX}}, kFleetPremium},
  };
  int run = 0;
  for (const non_finite_case& c : cases) {
    if (std::string(c.sample).rfind(stem_ + "_", 0) != 0) continue;
    SCOPED_TRACE(c.sample);
    const auto s = std::find_if(samples_.begin(), samples_.end(),
                                [&](const sample& x) { return x.name == c.sample; });
    ASSERT_NE(s, samples_.end());
    std::vector<double> in = s->in;
    for (const auto& [slot, value] : c.slots) in[slot] = value;
    answer a{};
    EXPECT_TRUE(sound(in, 401, FIELD_NUMBER, &a));
    EXPECT_EQ(a.code, 3);
    EXPECT_EQ(a.message, c.message);
    double out[3] = {};
    EXPECT_EQ(tarvo_(in.data(), out), 3);
    ++run;
  }
  EXPECT_GT(run, 0) << "no case for " << stem_;
}

INSTANTIATE_TEST_SUITE_P(Kernels, HostileInputTest, ::testing::Values(KERNEL_LIBRARIES));

}  // namespace
