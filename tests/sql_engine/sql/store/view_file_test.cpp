// View files: written complete or not at all, never replaced, read back
// bounded; views read inside views stop at a cycle and at a depth.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/store/view_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;

// Writes view definitions to files and reads them back, and nests read guards by view name. The
// write tests count the regular files in the directory, so a partial or temporary file left behind
// shows up as well as a wrong result. The guards form a chain that lasts as long as the objects
// do, so scopes decide which views count as being read.
size_t fileCount(const TempDir& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file() ? 1 : 0;
  return n;
}

TEST(ViewFile, WrittenOnceCompleteAndReadBack) {
  TempDir dir;
  const std::string path = dir.file("v.vw");
  const char* text = "CREATE VIEW V (A,B) AS (SELECT X,Y FROM T)";
  std::string error;
  ASSERT_TRUE(writeViewFile(path.c_str(), text, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  // The file ends with a newline that the caller did not pass and that reading takes off again.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(text) + "\n");
  String read;
  ASSERT_TRUE(readViewFile(path.c_str(), read, &error)) << error;
  EXPECT_STREQ(read.data(), text);
  // The second write must fail and leave the first text in place.
  EXPECT_FALSE(writeViewFile(path.c_str(), "CREATE VIEW V AS (SELECT 1 FROM T)", &error));
  ASSERT_TRUE(readViewFile(path.c_str(), read, &error));
  EXPECT_STREQ(read.data(), text);
  EXPECT_EQ(fileCount(dir), 1u);
}

TEST(ViewFile, AFailedWriteLeavesNothing) {
  TempDir dir;
  const std::string path = dir.file("w.vw");
  std::string error;
  for (int64_t failAt = 1;; ++failAt) {
    file_faults::arm(file_faults::kAll, failAt, false);
    const bool ok = writeViewFile(path.c_str(), "CREATE VIEW W AS (SELECT A FROM T)", &error);
    const int64_t seen = file_faults::count();
    file_faults::disarm();
    if (ok) break;
    // A failure must come from the injected fault: if fewer operations ran than failAt, the write
    // failed for another reason and the loop would never end.
    ASSERT_LE(failAt, seen);
    EXPECT_EQ(fileCount(dir), 0u) << failAt;
  }
  EXPECT_EQ(fileCount(dir), 1u);
}

TEST(ViewFile, OversizedOrMissingFilesAreRefused) {
  TempDir dir;
  std::string error;
  String text;
  EXPECT_FALSE(readViewFile(dir.file("none.vw").c_str(), text, &error));
  // One byte over the limit, the smallest size that must be refused.
  std::ofstream(dir.file("big.vw")) << std::string(kMaxViewFileBytes + 1, 'x');
  EXPECT_FALSE(readViewFile(dir.file("big.vw").c_str(), text, &error));
  EXPECT_EQ(text.length(), 0u);
}

TEST(ViewFile, NestedReadingStopsAtACycleAndAtItsDepth) {
  ViewReadGuard a("a");
  ASSERT_TRUE(a.ok());
  {
    ViewReadGuard b("B");
    EXPECT_TRUE(b.ok());
    // Matches the outer guard although the case differs, and reports a cycle, not excess depth.
    ViewReadGuard again("A");
    EXPECT_FALSE(again.ok());
    EXPECT_TRUE(again.isCycle());
    EXPECT_FALSE(again.tooDeep());
  }
  ViewReadGuard b("b");  // left again: no cycle
  EXPECT_TRUE(b.ok());
  std::vector<std::unique_ptr<ViewReadGuard>> chain;
  // Starts at 2 because a and b already hold two levels. With a limit of 5, the rounds 2, 3 and 4
  // fill it, and the next guard is refused.
  for (uint32_t i = 2; i < kMaxViewDepth; ++i) {
    chain.push_back(std::make_unique<ViewReadGuard>(("V" + std::to_string(i)).c_str()));
    EXPECT_TRUE(chain.back()->ok()) << i;
  }
  ViewReadGuard tooDeep("DEEP");
  EXPECT_FALSE(tooDeep.ok());
  EXPECT_FALSE(tooDeep.isCycle());
  EXPECT_TRUE(tooDeep.tooDeep());
}

}  // namespace
}  // namespace lomasql
