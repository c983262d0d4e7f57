// The diagnostic stream's exact bytes and severities, the class initialiser
// failure, and the re-entrant mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/heap/fast_mutex_sem.h"

namespace lomasql {
namespace {

TEST(DiagStream, WritesExactBytesAndAWarningEndsWithOneLineFeed) {
  testing::internal::CaptureStderr();
  diag().write("").write(nullptr).write("x=").writeInt(-42).write(" u=").writeUnsigned(4294967295u);
  EXPECT_EQ(diag().writeBytes("a\0b", 3), 3u);
  EXPECT_EQ(diag().writeBytes(nullptr, 3), 0u);
  diag().write(" ").writeHex(0xBEEF).endLine(DiagStream::kWarning);
  diag().endLine(7);  // any code but 100 warns
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("x=-42 u=4294967295a\0b 0000BEEF\n\n", 32));
}

TEST(DiagStreamDeathTest, SeverityHundredEndsTheProcessAfterTheLine) {
  EXPECT_EXIT(diag().write("fatal").endLine(DiagStream::kFatal), testing::ExitedWithCode(1), "^fatal\n$");
}

int failingInitializer() { return 0; }

TEST(ClsInitializerDeathTest, InitializerReturningZeroIsFatal) {
  EXPECT_EXIT(ClsInitializer("SQLDBFFile", failingInitializer), testing::ExitedWithCode(1),
              "^ClsInitializer::ct, SQLDBFFile : initialize failed\n$");
}

TEST(FastMutexSem, ReentrantForItsHolderAndFreeAfterBalancedLeaves) {
  FastMutexSem m;
  std::atomic<bool> entered{false};
  m.request();
  m.enter();  // the holder enters again at once
  std::thread other([&] {
    m.request();
    entered = true;
    m.release();
  });
  m.release();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());  // still held once
  m.leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
}  // namespace lomasql
