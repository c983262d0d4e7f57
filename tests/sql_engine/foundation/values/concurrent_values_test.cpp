// Values computed on several threads at once: shared instances are counted
// safely, every thread gets its own results and date texts, and a value
// fault stays with the thread that caused it.
#include <string>
#include <thread>
#include <vector>

#include "value_test_support.h"

namespace valuetest {
namespace {

using ConcurrentValues = ValuesTest;

TEST_F(ConcurrentValues, ThreadsShareConstantsSafely) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        // Small integers and the NULLs are shared by every thread.
        if (take(I(2)->plus(I(t))) != std::to_string(2 + t)) ++failures[t];
        if (kind(I(1)->plus(NUL())) != "NULL:NUMERIC(10)") ++failures[t];
        if (take(N("1.0")->divide(N("3.0"))) != "0.333333") ++failures[t];
        Date d(1 + t, 5, 2006);
        if (Date::format(d) != std::string("0") + std::to_string(1 + t) + ".05.2006") ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST_F(ConcurrentValues, FaultsStayWithTheirThread) {
  EXPECT_EQ(N("10000000000000.0")->times(N("10000000000000.0")), nullptr);
  int32_t seen = -1;
  std::thread other([&seen] { seen = peekValueFault().code; });
  other.join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(takeValueFault().code, valuefault::kNumericOverflow);
  EXPECT_EQ(takeValueFault().code, 0);
}

}  // namespace
}  // namespace valuetest
