// The platform layer through its own interface: what the file classes above
// it rely on, the same on POSIX and on Windows.
#include "sql_engine/foundation/platform/os_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace lomasql {
namespace {

class OsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> made{0};
    dir_ = (std::filesystem::temp_directory_path() /
            ("os_file_" + std::to_string(os::processId()) + "_" + std::to_string(made++)))
               .string();
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  // Writes text as the whole new file.
  void make(const std::string& name, const std::string& text) {
    const int fd = os::open(file(name), O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(os::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(os::close(fd), 0);
  }
  std::string contents(const std::string& name) {
    const int fd = os::open(file(name), O_RDONLY);
    if (fd < 0) return "<missing>";
    std::string text(256, '\0');
    const ssize_t n = os::pread(fd, text.data(), text.size(), 0);
    os::close(fd);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
  }

  std::string dir_;
};

TEST_F(OsFileTest, OpenFlagsCreateRefuseAndEmpty) {
  errno = 0;
  EXPECT_LT(os::open(file("none.dbf"), O_RDWR), 0);
  EXPECT_EQ(errno, ENOENT);
  make("t.dbf", "abc");
  errno = 0;
  EXPECT_LT(os::open(file("t.dbf"), O_RDWR | O_CREAT | O_EXCL), 0);  // create new: it exists
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(contents("t.dbf"), "abc");
  const int keep = os::open(file("t.dbf"), O_RDWR | O_CREAT);  // open or create keeps the bytes
  ASSERT_GE(keep, 0);
  os::close(keep);
  EXPECT_EQ(contents("t.dbf"), "abc");
  const int empty = os::open(file("t.dbf"), O_RDWR | O_TRUNC);
  ASSERT_GE(empty, 0);
  os::FileStatus st;
  ASSERT_TRUE(os::status(empty, &st));
  EXPECT_EQ(st.size, 0u);
  EXPECT_TRUE(st.regular);
  os::close(empty);
  const int reader = os::open(file("t.dbf"), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_LT(os::write(reader, "x", 1), 0);  // opened for reading only
  os::close(reader);
}

// Positioned transfers leave the position of the sequential ones alone; a
// read past the end gives 0 bytes; truncation cuts the file wherever the
// position is.
TEST_F(OsFileTest, PositionedTransfersKeepThePosition) {
  const int fd = os::open(file("p.dbf"), O_RDWR | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(os::write(fd, "0123456789", 10), 10);
  EXPECT_EQ(os::seek(fd, 0, SEEK_CUR), 10);
  ASSERT_EQ(os::pwrite(fd, "AB", 2, 2), 2);
  char got[4] = {};
  ASSERT_EQ(os::pread(fd, got, 3, 1), 3);
  EXPECT_EQ(std::string(got, 3), "1AB");
  EXPECT_EQ(os::seek(fd, 0, SEEK_CUR), 10);
  EXPECT_EQ(os::pread(fd, got, 3, 10), 0);
  ASSERT_EQ(os::pwrite(fd, "Z", 1, 14), 1);  // beyond the end: a gap of zeros
  os::FileStatus st;
  ASSERT_TRUE(os::status(fd, &st));
  EXPECT_EQ(st.size, 15u);
  EXPECT_EQ(os::seek(fd, 4, SEEK_SET), 4);
  ASSERT_EQ(os::read(fd, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "45");
  EXPECT_TRUE(os::syncData(fd));
  EXPECT_TRUE(os::truncate(fd, 5));
  EXPECT_EQ(os::seek(fd, 0, SEEK_CUR), 6);
  EXPECT_EQ(os::seek(fd, 0, SEEK_END), 5);
  EXPECT_TRUE(os::syncAll(fd));
  os::close(fd);
  EXPECT_EQ(contents("p.dbf"), "01AB4");
}

// Two opens of one file see each other's writes (connections share table
// files); an open file can be renamed and removed; a rename replaces.
TEST_F(OsFileTest, OpensShareTheFile) {
  make("s.dbf", "one");
  const int a = os::open(file("s.dbf"), O_RDWR);
  const int b = os::open(file("s.dbf"), O_RDWR);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(os::pwrite(a, "X", 1, 0), 1);
  char c = 0;
  ASSERT_EQ(os::pread(b, &c, 1, 0), 1);
  EXPECT_EQ(c, 'X');
  os::FileStatus sa, sb;
  ASSERT_TRUE(os::status(a, &sa));
  ASSERT_TRUE(os::status(b, &sb));
  EXPECT_EQ(sa.device, sb.device);
  EXPECT_EQ(sa.inode, sb.inode);
  const int copy = os::duplicate(a);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(os::pread(copy, &c, 1, 1), 1);
  EXPECT_EQ(c, 'n');
  os::close(copy);
  EXPECT_TRUE(os::rename(file("s.dbf"), file("moved.dbf")));  // an open file changes its name
  ASSERT_EQ(os::pread(a, &c, 1, 0), 1);
  EXPECT_EQ(c, 'X');
  EXPECT_TRUE(os::remove(file("moved.dbf")));  // and is removed while open
  os::close(a);
  os::close(b);
  EXPECT_FALSE(os::remove(file("moved.dbf")));
  make("fresh.dbf", "two");
  make("s.dbf", "one");
  EXPECT_TRUE(os::rename(file("fresh.dbf"), file("s.dbf")));  // replaces the target
  EXPECT_EQ(contents("s.dbf"), "two");
  EXPECT_EQ(contents("fresh.dbf"), "<missing>");
  EXPECT_TRUE(os::remove(file("s.dbf")));
  os::FileStatus gone;
  EXPECT_FALSE(os::pathStatus(file("s.dbf"), &gone));
}

// A rename replaces a target that another descriptor holds open (a
// restructure puts new table files in place while other connections have
// the old ones open): the name shows the new file, the open descriptor
// still reads the old one.
TEST_F(OsFileTest, RenameReplacesATargetHeldOpen) {
  make("t.dbf", "old");
  make("fresh.dbf", "new");
  const int held = os::open(file("t.dbf"), O_RDWR);
  ASSERT_GE(held, 0);
  EXPECT_TRUE(os::rename(file("fresh.dbf"), file("t.dbf")));
  EXPECT_EQ(contents("t.dbf"), "new");
  EXPECT_EQ(contents("fresh.dbf"), "<missing>");
  char c = 0;
  ASSERT_EQ(os::pread(held, &c, 1, 0), 1);
  EXPECT_EQ(c, 'o');
  os::close(held);
  EXPECT_EQ(contents("t.dbf"), "new");
}

// Whatever the flags, a name that is no regular file is refused at once:
// a directory anywhere; on POSIX a symbolic link (leading to a file or
// nowhere: the file is neither changed nor made) and a named pipe (never
// waited for: a hang here is the test's timeout); on Windows a device name.
TEST_F(OsFileTest, OpenRefusesLinksAndWhatIsNoRegularFile) {
  const int kFlags[] = {O_RDONLY, O_RDWR, O_WRONLY, O_RDWR | O_CREAT, O_RDWR | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC,
                        O_WRONLY | O_CREAT | O_TRUNC};
  std::filesystem::create_directory(file("dir.dbf"));
  make("victim", "victim bytes");
#ifndef _WIN32
  std::filesystem::create_symlink(file("victim"), file("link.dbf"));
  std::filesystem::create_symlink(file("none"), file("dangling.dbf"));
  ASSERT_EQ(::mkfifo(file("pipe.dbf").c_str(), 0600), 0);
  const std::pair<const char*, int> kRefused[] = {{"dir.dbf", os::kNotRegular}, {"link.dbf", os::kIsLink},
                                                  {"dangling.dbf", os::kIsLink}, {"pipe.dbf", os::kNotRegular}};
#else
  // The console may be missing (as under wine without one): then its open
  // fails otherwise (why 0: refused however).
  const std::pair<const char*, int> kRefused[] = {{"dir.dbf", os::kNotRegular}, {"NUL", os::kNotRegular},
                                                  {"con.dbf", 0}};
#endif
  for (const auto& [name, why] : kRefused) {
    for (const int flags : kFlags) {
      errno = 0;
      const int fd = os::open(file(name), flags);
      if (fd >= 0) os::close(fd);
      EXPECT_LT(fd, 0) << name << " " << flags;
      // A directory opened with write access may be refused as such.
      if (why != 0 && !(std::string(name) == "dir.dbf" && errno == EACCES)) {
        EXPECT_EQ(errno, why) << name << " " << flags;
      }
    }
    EXPECT_LT(os::open(file(name), O_RDWR | O_CREAT | O_EXCL), 0) << name;
  }
  EXPECT_EQ(contents("victim"), "victim bytes");
  EXPECT_FALSE(std::filesystem::exists(file("none")));
  EXPECT_EQ(os::refusalText("d/x.dbf", os::kNotRegular), "d/x.dbf is not a regular file");
  EXPECT_NE(os::refusalText("d/x.dbf", os::kIsLink).find("d/x.dbf is a "), std::string::npos);
  EXPECT_EQ(os::refusalText("d/x.dbf", ENOENT), "");
#ifndef _WIN32
  // A regular file opens for blocking transfers as ever.
  const int fd = os::open(file("victim"), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  os::close(fd);
#endif
}

// A second name of a file is the same file; a link never replaces.
TEST_F(OsFileTest, LinkNamesTheSameFileAndNeverReplaces) {
  make("a.dbf", "aaa");
  make("b.dbf", "bbb");
  ASSERT_TRUE(os::link(file("a.dbf"), file("c.dbf")));
  os::FileStatus sa, sc;
  ASSERT_TRUE(os::pathStatus(file("a.dbf"), &sa));
  ASSERT_TRUE(os::pathStatus(file("c.dbf"), &sc));
  EXPECT_EQ(sa.inode, sc.inode);
  EXPECT_EQ(sa.device, sc.device);
  EXPECT_EQ(sc.size, 3u);
  EXPECT_FALSE(os::link(file("a.dbf"), file("b.dbf")));
  EXPECT_EQ(contents("b.dbf"), "bbb");
  EXPECT_TRUE(os::syncDirectory(dir_));
}

// Names match as the system opens them: in either case on Windows, exactly
// on POSIX; a name in UTF-8 comes back as it was given, and a longer
// extension never matches (Windows' own matching also tries the 8.3 name,
// under which "more.dbfold" is "MORE~1.DBF").
TEST_F(OsFileTest, ListsRegularFilesByPatternAsTheSystemComparesNames) {
  make("ONE.DBF", "");
  make("two.dbf", "");
  make("three.mdx", "");
  make("four.dbf.bak", "");
  make("more.dbfold", "");
  make("M\xc3\xbcller.dbf", "");
  std::filesystem::create_directory(file("dir.dbf"));
  std::vector<std::string> names = os::listFiles(dir_, "*.dbf");
  std::sort(names.begin(), names.end());
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"M\xc3\xbcller.dbf", "ONE.DBF", "two.dbf"}));
#else
  EXPECT_EQ(names, (std::vector<std::string>{"M\xc3\xbcller.dbf", "two.dbf"}));
#endif
  names = os::listFiles(dir_, "T?O.*");
#ifdef _WIN32
  EXPECT_EQ(names, (std::vector<std::string>{"two.dbf"}));
#else
  EXPECT_TRUE(names.empty());
#endif
  EXPECT_EQ(os::listFiles(dir_, "t?o.*"), (std::vector<std::string>{"two.dbf"}));
  EXPECT_TRUE(os::listFiles(file("missing"), "*").empty());
}

// The lock keeps every other open out, in this process too, and goes with
// the descriptor that holds it.
TEST_F(OsFileTest, ExclusiveLockKeepsOtherOpensOut) {
  const int first = os::open(file("sql.lck"), O_RDWR | O_CREAT);
  const int second = os::open(file("sql.lck"), O_RDWR | O_CREAT);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(os::lockExclusive(first));
  errno = 0;
  EXPECT_FALSE(os::lockExclusive(second));
  EXPECT_EQ(errno, EWOULDBLOCK);
  os::unlock(first);
  EXPECT_TRUE(os::lockExclusive(second));
  EXPECT_FALSE(os::lockExclusive(first));
  os::close(second);
  EXPECT_TRUE(os::lockExclusive(first));
  os::close(first);
}

}  // namespace
}  // namespace lomasql
