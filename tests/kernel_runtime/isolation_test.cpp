// Two kernel libraries with the same internal symbol names loaded into one
// process with global symbol scope: each entry point still calls its own
// model and runtime, never the other library's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using tarvo_msg_fn = int32_t (*)(const double*, int32_t, double*, int32_t, char*, int32_t);

TEST(KernelIsolationTest, EachLibraryCallsItsOwnModel) {
  void* a = dlopen(ISOLATION_KERNEL_A, RTLD_NOW | RTLD_GLOBAL);
  void* b = dlopen(ISOLATION_KERNEL_B, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(a, nullptr) << dlerror();
  ASSERT_NE(b, nullptr) << dlerror();
  EXPECT_EQ(dlsym(a, "calc_model"), nullptr) << "the model is not exported";
  EXPECT_EQ(dlsym(a, "entry_tarvo_msg"), nullptr) << "the runtime is not exported";
  for (const auto& [handle, code] : {std::pair{a, 20}, std::pair{b, 21}}) {
    auto tarvo_msg = reinterpret_cast<tarvo_msg_fn>(dlsym(handle, "tarvo_msg"));
    ASSERT_NE(tarvo_msg, nullptr);
    double in[121] = {};
    double out[3] = {};
    char message[401];
    EXPECT_EQ(tarvo_msg(in, 121, out, 3, message, 401), code);
    EXPECT_EQ(std::string(message), "Kernel " + std::to_string(code));
    EXPECT_EQ(out[0], code);
  }
  EXPECT_NE(dlsym(a, "Java_de_kelu_mirt_products_qv_kfz_ISOLATIONA_tarvoNative"), nullptr);
  EXPECT_NE(dlsym(b, "Java_de_kelu_mirt_products_qv_kfz_ISOLATIONB_tarvoNative"), nullptr);
  dlclose(b);
  dlclose(a);
}

}  // namespace
