// File layer: access modes and open types, refusals, error texts, copy,
// rename, the character reader, flushing several files together and the
// path-name functions.
#include "sql_engine/foundation/store/file.h"

#include "sql_engine/foundation/platform/os_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/path_names.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

using testing::TempDir;

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(File, CreatesWithOwnerOnlyPermissionAndRefusesExisting) {
  TempDir dir;
  File f(dir.file("t.dbf").c_str(), File::kReadWrite);
  ASSERT_EQ(f.open(File::kCreateNew), 1);
  struct stat st;
  ASSERT_EQ(::stat(f.name().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(f.write("abc", 3), 3);
  EXPECT_TRUE(f.dirty());
  EXPECT_EQ(f.flush(), 1);
  EXPECT_FALSE(f.dirty());
  f.close();
  File again(f.name().c_str(), File::kReadWrite);
  EXPECT_EQ(again.open(File::kCreateNew), 0);
}

TEST(File, AccessModeThreeFallsBackToReadOnly) {
  TempDir dir;
  std::string path = dir.file("ro.dbf");
  writeBytes(path, "xyz");
  ::chmod(path.c_str(), 0400);
  File f(path.c_str(), File::kReadWriteOrRead);
#if defined(_WIN32)
  const bool mayWriteAnything = false;  // the read-only attribute holds for everyone
#else
  const bool mayWriteAnything = ::geteuid() == 0;
#endif
  if (!mayWriteAnything) {  // root may write anything
    ASSERT_EQ(f.open(File::kOpenExisting), 1);
    EXPECT_EQ(f.access(), File::kReadOnly);
    EXPECT_EQ(f.write("a", 1), 0);
  }
  File missing(dir.file("none.dbf").c_str(), File::kReadWriteOrRead);
  EXPECT_EQ(missing.open(File::kOpenExisting), 0);
  EXPECT_EQ(missing.access(), File::kReadWriteOrRead);
}

#ifndef _WIN32
// A name that is a link or no regular file never opens, in any access mode
// (a pipe not even for the reading that mode 3 falls back to, which would
// wait for a writer), and the error text says what stands there; a missing
// file leaves no text, as every other failed open.
TEST(File, AnOpenRefusedForWhatStandsUnderTheNameSaysSo) {
  TempDir dir;
  writeBytes(dir.file("real.dbf"), "data");
  std::filesystem::create_symlink(dir.file("real.dbf"), dir.file("link.dbf"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.dbf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("dir.dbf"));
  const struct {
    const char* name;
    const char* text;  // after the path
  } cases[] = {{"link.dbf", " is a symbolic link, which is not followed"},
               {"pipe.dbf", " is not a regular file"},
               {"dir.dbf", " is not a regular file"},
               {"none.dbf", nullptr}};
  for (const auto& c : cases) {
    for (const int32_t access : {File::kReadOnly, File::kReadWrite, File::kReadWriteOrRead}) {
      File f(dir.file(c.name).c_str(), access);
      EXPECT_EQ(f.open(File::kOpenExisting), 0) << c.name << " " << access;
      EXPECT_EQ(f.lastErrorText(), c.text != nullptr ? dir.file(c.name) + c.text : "") << c.name << " " << access;
    }
  }
  EXPECT_EQ(File(dir.file("link.dbf").c_str(), File::kReadWrite).open(File::kOpenOrCreate), 0);
  EXPECT_EQ(File(dir.file("pipe.dbf").c_str(), File::kReadWrite).open(File::kCreateOrTruncate), 0);
}
#endif

TEST(File, RefusalsLeaveNoErrorText) {
  TempDir dir;
  std::string path = dir.file("w.dat");
  writeBytes(path, "data");
  File f(path.c_str(), File::kWriteOnly);
  ASSERT_EQ(f.open(File::kOpenExisting), 1);
  char buf[4];
  EXPECT_EQ(f.read(buf, 4), 0);
  EXPECT_FALSE(f.hasError());
  EXPECT_EQ(f.write(buf, 0), 0);
  EXPECT_FALSE(f.dirty());
  EXPECT_EQ(f.flush(), 1);
}

TEST(File, NegativeSeekStoresPositioningText) {
  TempDir dir;
  std::string path = dir.file("s.dat");
  writeBytes(path, "data");
  File f(path.c_str(), File::kReadWrite);
  ASSERT_EQ(f.open(File::kOpenExisting), 1);
  EXPECT_EQ(f.seek(-5), 0);
  EXPECT_EQ(f.lastErrorText(), "error positioning " + path + ", Invalid argument[22])");
}

TEST(File, InjectedWriteFailureGivesWritingText) {
  TempDir dir;
  File f(dir.file("x.dat").c_str(), File::kReadWrite);
  ASSERT_EQ(f.open(File::kCreateNew), 1);
  file_faults::arm(file_faults::kWrite, 1, false);
  EXPECT_EQ(f.write("a", 1), 0);
  file_faults::disarm();
  EXPECT_EQ(f.lastErrorText().rfind("error writing " + f.name() + ", ", 0), 0u);
}

TEST(File, FlushTogetherPutsEveryChangedFileOnDiskAndNamesTheOneThatFailed) {
  TempDir dir;
  File a(dir.file("a.dat").c_str(), File::kReadWrite);
  File b(dir.file("b.dat").c_str(), File::kReadWrite);
  File quiet(dir.file("q.dat").c_str(), File::kReadWrite);
  for (File* f : {&a, &b, &quiet}) {
    ASSERT_EQ(f->open(File::kCreateNew), 1);
    ASSERT_EQ(f->flush(), 1);
  }
  File* all[] = {&a, nullptr, &quiet, &b};

  // Written, flushed together, then the power goes: both writes stay.
  file_faults::armPowerCut(0);
  ASSERT_EQ(a.writeAt(0, "aa", 2), 1);
  ASSERT_EQ(b.writeAt(0, "bb", 2), 1);
  EXPECT_EQ(File::flushTogether(all, 4), 1);
  EXPECT_EQ(file_faults::count(), 4);  // two writes, two syncs; the unchanged file costs none
  file_faults::applyPowerCut(1, file_faults::Order::kFlushedOnly);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 2u);

  // The second sync fails: the result says so, that file keeps its changes
  // for the next flush and its error text, the other one is done.
  ASSERT_EQ(a.writeAt(2, "a", 1), 1);
  ASSERT_EQ(b.writeAt(2, "b", 1), 1);
  file_faults::arm(file_faults::kFlush, 2, false);
  EXPECT_EQ(File::flushTogether(all, 4), 0);
  file_faults::disarm();
  EXPECT_FALSE(a.dirty());
  EXPECT_TRUE(b.dirty());
  EXPECT_EQ(b.lastErrorText().rfind("error flushing " + b.name() + ", ", 0), 0u);
  EXPECT_EQ(b.flush(), 1);
}

// A File whose descriptor a test can look at.
class SeenFile : public File {
 public:
  using File::File;
  int descriptor() const { return handle_; }
};

bool descriptorOpen(int fd) {
#if defined(_WIN32)
  os::FileStatus st;
  return os::status(fd, &st);
#else
  return ::fcntl(fd, F_GETFD) != -1;
#endif
}

TEST(File, AReopenScopeHandsTheSameDescriptorBackAndClosesWhatNobodyTookAgain) {
  TempDir dir;
  SeenFile table(dir.file("t.dbf").c_str(), File::kReadWriteOrRead);
  SeenFile other(dir.file("o.dbf").c_str(), File::kReadWrite);
  SeenFile truncated(dir.file("x.dbf").c_str(), File::kReadWrite);
  table.usePageCache();
  for (SeenFile* f : {&table, &other, &truncated}) {
    ASSERT_EQ(f->open(File::kOpenOrCreate), 1);
    ASSERT_EQ(f->writeAt(0, "abc", 3), 1);
  }
  const int tableFd = table.descriptor();
  const int otherFd = other.descriptor();
  {
    File::ReopenScope scope;
    for (SeenFile* f : {&table, &other, &truncated}) ASSERT_EQ(f->close(), 1);
    EXPECT_FALSE(table.isOpen());
    // Reopened by name: the kept descriptor, its cached bytes and access.
    ASSERT_EQ(table.open(File::kOpenExisting), 1);
    EXPECT_EQ(table.descriptor(), tableFd);
    EXPECT_EQ(table.access(), File::kReadWrite);
    EXPECT_TRUE(table.cached());
    char bytes[3] = {};
    ASSERT_EQ(table.readAt(0, bytes, 3), 1);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // An open that truncates asks the system and truncates.
    ASSERT_EQ(truncated.open(File::kTruncate), 1);
    EXPECT_EQ(truncated.size(), 0u);
    EXPECT_TRUE(descriptorOpen(otherFd));  // still kept: the scope lives
  }
  EXPECT_FALSE(descriptorOpen(otherFd));  // never taken again: closed with the scope
  // Without a scope a close closes.
  ASSERT_EQ(table.close(), 1);
  EXPECT_FALSE(descriptorOpen(tableFd));
  ASSERT_EQ(table.open(File::kOpenExisting), 1);
  EXPECT_EQ(table.size(), 3u);  // the cached bytes reached the file when it closed
}

TEST(File, AFailedCloseLetsItsDescriptorGoForGood) {
  // The system has let the descriptor go even when its close reports an
  // error: the File forgets it, so that it never closes or uses the number
  // the system may give the next file opened.
  TempDir dir;
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "uncached");
    SeenFile failing(dir.file(cached ? "c.dat" : "u.dat").c_str(), File::kReadWrite);
    if (cached) failing.usePageCache();
    ASSERT_EQ(failing.open(File::kOpenOrCreate), 1);
    ASSERT_EQ(failing.writeAt(0, "abc", 3), 1);
    file_faults::arm(file_faults::kClose, 1, false);
    EXPECT_EQ(failing.close(), 0);
    file_faults::disarm();
    EXPECT_FALSE(failing.isOpen());
    EXPECT_EQ(failing.lastErrorText().rfind("error closing " + failing.name() + ", ", 0), 0u);
    SeenFile next(dir.file("next.dat").c_str(), File::kReadWrite);
    ASSERT_EQ(next.open(File::kOpenOrCreate), 1);
    ASSERT_EQ(next.writeAt(0, "xyz", 3), 1);
    EXPECT_EQ(failing.close(), 1);
    EXPECT_EQ(failing.write("d", 1), 0);  // refused: closed
    EXPECT_TRUE(descriptorOpen(next.descriptor()));
    char bytes[3] = {};
    ASSERT_EQ(next.readAt(0, bytes, 3), 1);
    EXPECT_EQ(std::string(bytes, 3), "xyz");
    ASSERT_EQ(next.remove(), 1);
  }
}

TEST(File, RenameAndRemoveNeedWritableAccess) {
  TempDir dir;
  std::string path = dir.file("a.dat");
  writeBytes(path, "1");
  File ro(path.c_str(), File::kReadOnly);
  EXPECT_EQ(ro.rename(dir.file("b.dat").c_str()), 0);
  EXPECT_EQ(ro.remove(), 0);
  File rw(path.c_str(), File::kReadWrite);
  EXPECT_EQ(rw.rename(dir.file("b.dat").c_str()), 1);
  EXPECT_EQ(rw.name(), dir.file("b.dat"));
  EXPECT_FALSE(fileExists(path.c_str()));
  EXPECT_EQ(rw.remove(), 1);
  EXPECT_FALSE(rw.exists());
}

TEST(File, CopyOfEmptyFileFailsAndLeavesNoTarget) {
  TempDir dir;
  std::string path = dir.file("e.dat");
  writeBytes(path, "");
  File f(path.c_str(), File::kReadWrite);
  EXPECT_EQ(f.copyTo(dir.file("t.dat").c_str()), 0);
  EXPECT_FALSE(fileExists(dir.file("t.dat").c_str()));
  writeBytes(path, std::string("ab\0c", 4));
  EXPECT_EQ(f.copyTo(dir.file("t.dat").c_str()), 1);
  File t(dir.file("t.dat").c_str(), File::kReadOnly);
  EXPECT_EQ(t.size(), 4u);
}

TEST(File, WriteCharAndTextChain) {
  TempDir dir;
  File f(dir.file("w.txt").c_str(), File::kReadWrite);
  ASSERT_EQ(f.open(File::kCreateNew), 1);
  f.writeText("CREATE VIEW").writeChar(' ').writeText("v").writeText(nullptr);
  f.close();
  std::ifstream in(dir.file("w.txt"));
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "CREATE VIEW v");
}

TEST(File, ReadCharGivesByteFFAs255) {
  TempDir dir;
  std::string path = dir.file("c.txt");
  writeBytes(path, "\xff" "A");
  File f(path.c_str(), File::kReadOnly);
  ASSERT_EQ(f.open(File::kOpenExisting), 1);
  EXPECT_EQ(readChar(&f), 255);
  EXPECT_EQ(readChar(&f), 'A');
  EXPECT_EQ(readChar(&f), -1);
  EXPECT_EQ(readChar(nullptr), -1);
}

TEST(PathNames, ExtensionAndBaseNameWorkOnTheLastComponent) {
  struct Case { const char* path; const char* ext; const char* withExt; const char* base; };
  const Case cases[] = {
      {"a/b.dbf", "mdx", "a/b.mdx", "b"},
      {"a/b", "mdx", "a/b.mdx", "b"},
      {"x.y/b", "mdx", "x.y/b.mdx", "b"},
      {"dir/sub/name.tar.gz", "dbm", "dir/sub/name.tar.dbm", "name.tar"},
      {"NAME.DBF", "mdx", "NAME.mdx", "NAME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setExtension(c.path, c.ext), c.withExt) << c.path;
    EXPECT_EQ(baseName(c.path), c.base) << c.path;
  }
  EXPECT_EQ(foldFileName("/Data/Dir/KUNDEN.DBF"), "/Data/Dir/kunden.dbf");
  EXPECT_EQ(siblingName("/d/x/kunden.dbf", "yyy", 7, "dkr"), "/d/x/kundenyyy7.dkr");
  EXPECT_EQ(siblingName("kunden.dbf", "zzz", 1, "mdr"), "kundenzzz1.mdr");
}

}  // namespace
}  // namespace lomasql
