// The exported entry points of libtarvokf, loaded as the host loads it:
// tarvo_msg and tarvo_str give the cases of entry_cases.tsv (shared with the
// JNI test) the same code, premium and message bytes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel_runtime/error_record.h"
#include "kernel_runtime/field.h"
#include "kernel_runtime/model_interface.h"

namespace {

struct entry_case {
  std::string name;
  std::vector<double> in = std::vector<double>(kInputSlots, 0.0);
  int32_t code = 0;
  double premium = 0;
  std::string message;
};

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<entry_case> read_cases() {
  std::ifstream file(ENTRY_CASES);
  std::vector<entry_case> cases;
  std::string line;
  bool header = true;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    cols.resize(5);
    entry_case c;
    c.name = cols[0];
    std::stringstream inputs(cols[1]);
    std::string pair;
    while (std::getline(inputs, pair, ',')) {
      const std::size_t eq = pair.find('=');
      c.in[std::stoi(pair.substr(0, eq))] = std::stod(pair.substr(eq + 1));
    }
    c.code = std::stoi(cols[2]);
    c.premium = std::stod(cols[3]);
    c.message = unescape(cols[4]);
    cases.push_back(c);
  }
  return cases;
}

using msg_fn = int32_t (*)(const double*, int32_t, double*, int32_t, char*, int32_t);
using str_fn = int32_t (*)(const field*, int32_t, field*, int32_t, char*, int32_t);

class FleetEntryPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = dlopen(KERNEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    msg_ = reinterpret_cast<msg_fn>(dlsym(library_, "tarvo_msg"));
    str_ = reinterpret_cast<str_fn>(dlsym(library_, "tarvo_str"));
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
  }
  static void expect_message(const char* buffer, const std::string& expected) {
    EXPECT_EQ(std::string(buffer), expected);
    if (!expected.empty()) {
      for (std::size_t i = expected.size(); i < kMessageBytes; ++i) ASSERT_EQ(buffer[i], '\0');
    }
  }
  static inline void* library_ = nullptr;
  static inline msg_fn msg_ = nullptr;
  static inline str_fn str_ = nullptr;
};

TEST_F(FleetEntryPoints, SharedCasesThroughTarvoMsgAndTarvoStr) {
  const std::vector<entry_case> cases = read_cases();
  ASSERT_GE(cases.size(), 8u);
  ASSERT_NE(msg_, nullptr);
  ASSERT_NE(str_, nullptr);
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.name);
    double out[kOutputSlots] = {-1, -1, -1};
    char message[kMessageBytes] = {};
    EXPECT_EQ(msg_(c.in.data(), kInputSlots, out, kOutputSlots, message, kMessageBytes), c.code);
    EXPECT_EQ(out[0], c.premium);
    expect_message(message, c.message);

    field in[kInputSlots];
    std::memset(in, 0, sizeof in);
    for (int i = 0; i < kInputSlots; ++i) field_set_number(c.in[i], &in[i]);
    field fout[kOutputSlots];
    std::memset(fout, 0, sizeof fout);
    fout[0].number = -1;
    char fmessage[kMessageBytes] = {};
    EXPECT_EQ(str_(in, kInputSlots, fout, kOutputSlots, fmessage, kMessageBytes), c.code);
    EXPECT_EQ(fout[0].number, c.premium);
    expect_message(fmessage, c.message);
  }
}

}  // namespace
