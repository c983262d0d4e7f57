// The directory lock: a second driver on the same directory, in this process
// or another, is kept out until the first lets go or its process ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sql_engine/sql/txn/directory_lock.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

TEST(DirectoryLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  lomasql::testing::TempDir dir;
  DirectoryLock first;
  DirectoryLock second;
  ASSERT_TRUE(first.acquire(dir.path()));
  EXPECT_FALSE(second.acquire(dir.path()));
  EXPECT_NE(second.errorText().find("in use"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(dir.file(DirectoryLock::kFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  first.release();
  EXPECT_TRUE(second.acquire(dir.path()));
}

TEST(DirectoryLock, AnotherProcessIsKeptOutAndAKilledHolderFreesTheDirectory) {
  lomasql::testing::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DirectoryLock held;
    char ok = held.acquire(dir.path()) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    ::pause();  // until killed
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  DirectoryLock mine;
  EXPECT_FALSE(mine.acquire(dir.path()));
  ::kill(child, SIGKILL);
  int status;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(mine.acquire(dir.path()));
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace lomasql
