// The plain exports of each real kernel library, loaded as the host loads
// it: interface query, size reports of tarvo_msg and tarvo_str, and that
// the unchecked tarvo answers as tarvo_msg does, null vectors included.
// Independent of the model.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel_runtime/field.h"

namespace {

using tarvo_fn = int32_t (*)(const double*, double*);
using tarvo_msg_fn = int32_t (*)(const double*, int32_t, double*, int32_t, char*, int32_t);
using tarvo_str_fn = int32_t (*)(const field*, int32_t, field*, int32_t, char*, int32_t);
using tarvo_qif_fn = int32_t (*)(uint8_t, uint16_t, char*);

// One instance of the fixture runs per library path, and each test gets a freshly opened handle,
// so the tests share no state through the fixture.
class KernelLibraryTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here with a dlerror text instead of at the first
    // call. RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
    // later.
    handle_ = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when the handle is still null.
    if (handle_ != nullptr) dlclose(handle_);
  }
  // Fn cannot be deduced, so callers name it. A function that returns a value cannot use
  // ASSERT_NE, hence the non-fatal check.
  template <typename Fn>
  Fn symbol(const char* name) {
    void* address = dlsym(handle_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Fn>(address);
  }
  void* handle_ = nullptr;
};

TEST_P(KernelLibraryTest, InterfaceQuery) {
  auto qif = symbol<tarvo_qif_fn>("tarvo_qif");
  // The old text tells a cleared buffer from an untouched one: queries 0 and 1 must empty it,
  // query 2 must leave it.
  char name[8] = "keep";
  EXPECT_EQ(qif(0, 7, name), 121);
  EXPECT_STREQ(name, "");
  std::strcpy(name, "keep");
  EXPECT_EQ(qif(1, 0, name), 3);
  EXPECT_STREQ(name, "");
  std::strcpy(name, "keep");
  EXPECT_EQ(qif(2, 0, name), 0);
  EXPECT_STREQ(name, "keep");
  EXPECT_EQ(qif(0, 0, nullptr), 0);
}

TEST_P(KernelLibraryTest, SizeReportsOfBothVectorForms) {
  auto msg = symbol<tarvo_msg_fn>("tarvo_msg");
  auto str = symbol<tarvo_str_fn>("tarvo_str");
  double in[121] = {};
  // -7 marks the outputs, so a refused call that still wrote a result would show.
  double out[3] = {-7, -7, -7};
  field field_in[121] = {};
  field field_out[3] = {};
  char message[401];
  EXPECT_EQ(msg(in, 120, out, 3, message, 401), 11);
  EXPECT_EQ(std::string(message), "Nicht gen\xfcgend Eingabeargumente.");
  EXPECT_EQ(msg(in, 121, out, 2, message, 401), 13);
  EXPECT_EQ(std::string(message), "Nicht gen\xfcgend Platz f\xfcr Ausgabeargumente.");
  EXPECT_EQ(out[0], -7);
  EXPECT_EQ(str(field_in, 120, field_out, 3, message, 401), 11);
  EXPECT_EQ(str(field_in, 121, field_out, 2, message, 401), 13);
}

TEST_P(KernelLibraryTest, AllEntriesAgreeOnAFullVector) {
  double in[121] = {};
  double out[3] = {};
  field field_in[121] = {};
  field field_out[3] = {};
  char message[401];
  // The expected code comes from the library itself, which keeps the comparison valid for any
  // model.
  const int32_t code = symbol<tarvo_msg_fn>("tarvo_msg")(in, 121, out, 3, message, 401);
  EXPECT_GE(code, 0);
  EXPECT_EQ(symbol<tarvo_fn>("tarvo")(in, out), code);
  EXPECT_EQ(symbol<tarvo_str_fn>("tarvo_str")(field_in, 121, field_out, 3, message, 401), code);
}

TEST_P(KernelLibraryTest, TarvoRefusesNullVectorsWithTheSizeCodes) {
  auto tarvo = symbol<tarvo_fn>("tarvo");
  double in[121] = {};
  double out[3] = {-7, -7, -7};
  EXPECT_EQ(tarvo(nullptr, out), 11);
  EXPECT_EQ(tarvo(in, nullptr), 13);
  // With both vectors null the input code 11 wins over 13.
  EXPECT_EQ(tarvo(nullptr, nullptr), 11);
  EXPECT_EQ(out[0], -7);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelLibraryTest, ::testing::Values(KERNEL_LIBRARIES));

}  // namespace
