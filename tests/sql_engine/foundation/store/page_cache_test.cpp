// The page cache under the table files: every File of one file sees the same
// bytes, changes reach the disk only by write-back (flush, close, eviction),
// a failed write-back loses nothing, and a tight bound changes no byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

constexpr int32_t kPage = static_cast<int32_t>(page_cache::kPageSize);

std::string readDisk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeDisk(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::unique_ptr<File> cachedFile(const std::string& path, int32_t type = File::kOpenExisting) {
  auto f = std::make_unique<File>(path.c_str(), File::kReadWrite);
  f->usePageCache();
  EXPECT_EQ(f->open(type), 1);
  EXPECT_TRUE(f->cached());
  return f;
}

std::string readAt(File& f, int64_t offset, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  return f.readAt(offset, out.data(), count) == 1 ? out : "<failed: " + f.lastErrorText() + ">";
}

// The same through the File's window (see File::readNear).
std::string readNear(File& f, int64_t offset, int32_t count, bool refill) {
  std::string out(static_cast<size_t>(count), '\0');
  return f.readNear(offset, out.data(), count, refill) == 1 ? out : "<failed: " + f.lastErrorText() + ">";
}

// The same read once (see File::readOnce): the pages not cached stay so.
std::string readOnce(File& f, int64_t offset, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  return f.readOnce(offset, out.data(), count) == 1 ? out : "<failed: " + f.lastErrorText() + ">";
}

// Restores the process-wide bound after a test that lowers it.
struct CapacityScope {
  uint32_t saved = page_cache::capacity();
  explicit CapacityScope(uint32_t pages) { page_cache::setCapacity(pages); }
  ~CapacityScope() { page_cache::setCapacity(saved); }
};

TEST(PageCache, EveryFileOfOneFileSeesTheCachedBytesAndTheDiskOnlyTheFlushed) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("t.bin");
  writeDisk(path, std::string(5000, 'o'));
  auto a = cachedFile(path);
  auto b = cachedFile(path);
  const std::string across(300, 'x');  // over the first page boundary
  ASSERT_EQ(a->writeAt(kPage - 100, across.data(), 300), 1);
  ASSERT_EQ(a->writeAt(9000, "tail", 4), 1);  // past the end, leaving a hole
  EXPECT_EQ(readAt(*b, kPage - 101, 302), "o" + across + "o");
  EXPECT_EQ(b->size64(), 9004u);
  EXPECT_EQ(readAt(*b, 6000, 4), std::string(4, '\0'));
  EXPECT_EQ(readAt(*b, 9002, 4).rfind("<failed: error reading", 0), 0u) << "a read past the end fails";

  // A File that does not ask for the cache joins it when the file is cached.
  File plain(path.c_str(), File::kReadOnly);
  ASSERT_EQ(plain.open(File::kOpenExisting), 1);
  EXPECT_TRUE(plain.cached());
  EXPECT_EQ(readAt(plain, 8998, 6), std::string(2, '\0') + "tail");

  EXPECT_EQ(readDisk(path), std::string(5000, 'o')) << "nothing is written back before the flush";
  ASSERT_EQ(b->flush(), 1) << "a flush writes back what any File of the file changed";
  std::string expected(9004, '\0');
  expected.replace(0, 5000, std::string(5000, 'o'));
  expected.replace(kPage - 100, 300, across);
  expected.replace(9000, 4, "tail");
  EXPECT_EQ(readDisk(path), expected);
  a->close();
  b->close();
  plain.close();

  File later(path.c_str(), File::kReadOnly);
  ASSERT_EQ(later.open(File::kOpenExisting), 1);
  EXPECT_FALSE(later.cached()) << "the last close forgets the file";
}

TEST(PageCache, SequentialTransfersKeepTheirOwnPosition) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("s.bin");
  auto f = cachedFile(path, File::kCreateOrTruncate);
  EXPECT_EQ(f->write("abcdef", 6), 6);
  EXPECT_EQ(f->position(), 6);
  ASSERT_EQ(f->seek(2), 1);
  char got[8] = {};
  EXPECT_EQ(f->read(got, 8), 4);  // short at the end
  EXPECT_EQ(std::string(got, 4), "cdef");
  ASSERT_EQ(f->seekFrom(-1, 2), 1);
  EXPECT_EQ(f->position(), 5);
  EXPECT_EQ(f->write("XY", 2), 2);
  EXPECT_EQ(f->size64(), 7u);
  EXPECT_EQ(f->seekFrom(-8, 1), 0);
  EXPECT_EQ(f->lastErrorText().rfind("error positioning " + path, 0), 0u) << f->lastErrorText();
  f->close();
  EXPECT_EQ(readDisk(path), "abcdeXY") << "a close writes back";
}

TEST(PageCache, TruncatingOpenForgetsTheCachedPages) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("e.bin");
  writeDisk(path, std::string(3 * kPage, 'o'));
  auto a = cachedFile(path);
  ASSERT_EQ(a->writeAt(10, "stale", 5), 1);
  EXPECT_EQ(readNear(*a, 0, 3, true), "ooo");
  File emptier(path.c_str(), File::kReadWrite);
  ASSERT_EQ(emptier.open(File::kTruncate), 1);
  EXPECT_EQ(a->size64(), 0u);
  EXPECT_EQ(readNear(*a, 0, 3, false).rfind("<failed: error reading", 0), 0u) << "the window went with the bytes";
  ASSERT_EQ(emptier.writeAt(0, "new", 3), 1);
  EXPECT_EQ(readAt(*a, 0, 3), "new");
  EXPECT_EQ(readNear(*a, 0, 3, true), "new");
  a->close();
  emptier.close();
  EXPECT_EQ(readDisk(path), "new");
}

// The change mark a reader keeps to know that nothing was written since:
// any File of the file moving it by a write or an emptying open, reads and
// flushes leaving it, and another file never sharing it.
TEST(PageCache, TheChangeMarkMovesWithEveryWriteOfAnyFileOfTheFile) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("m.bin");
  writeDisk(path, std::string(2 * kPage, 'o'));
  writeDisk(dir.file("n.bin"), "other");
  auto a = cachedFile(path);
  auto b = cachedFile(path);
  auto c = cachedFile(dir.file("n.bin"));
  File plain(path.c_str(), File::kReadOnly);
  EXPECT_EQ(plain.changeMark(), 0u) << "a closed file has no mark";
  uint64_t mark = a->changeMark();
  EXPECT_NE(mark, 0u);
  EXPECT_EQ(b->changeMark(), mark);
  EXPECT_NE(c->changeMark(), mark);
  readAt(*b, 10, 100);
  ASSERT_EQ(b->flush(), 1);
  EXPECT_EQ(a->changeMark(), mark) << "reading and flushing change nothing";
  const std::function<void()> writes[] = {
      [&] { ASSERT_EQ(b->writeAt(kPage + 5, "x", 1), 1); },
      [&] { ASSERT_EQ(a->writeAt(3 * kPage, "past the end", 12), 1); },
      [&] {
        File emptier(path.c_str(), File::kReadWrite);
        ASSERT_EQ(emptier.open(File::kTruncate), 1);
        emptier.close();
      },
  };
  for (const auto& write : writes) {
    const uint64_t otherMark = c->changeMark();
    write();
    EXPECT_NE(a->changeMark(), mark);
    EXPECT_EQ(a->changeMark(), b->changeMark());
    EXPECT_EQ(c->changeMark(), otherMark);
    mark = a->changeMark();
  }
}

// Random transfers, flushes and reopenings over three files against a model
// of their bytes, under bounds from one page (every page request evicts) to
// more than the files need, the bound moving now and then. Reads go through
// the writing File or a second File of the same file, by readAt, through
// the File's window (which never gives bytes a write has changed) or read
// once past the cache (cached pages, changed or not, and the file's bytes
// for the others).
TEST(PageCache, RandomTransfersUnderAnyBoundMatchAModel) {
  struct Case {
    uint32_t pages;
    uint32_t seed;
  };
  for (const Case& c : {Case{1, 1}, Case{3, 2}, Case{16, 3}, Case{4096, 4}}) {
    SCOPED_TRACE("bound " + std::to_string(c.pages));
    CapacityScope bound(c.pages);
    lomasql::testing::TempDir dir;
    std::mt19937 random(c.seed);
    std::vector<std::string> paths, model(3);
    std::vector<std::unique_ptr<File>> files, readers;
    for (int i = 0; i < 3; ++i) {
      paths.push_back(dir.file("m" + std::to_string(i)));
      model[i] = std::string(static_cast<size_t>(random() % (3 * kPage)), static_cast<char>('a' + i));
      writeDisk(paths[i], model[i]);
      files.push_back(cachedFile(paths[i]));
      readers.push_back(cachedFile(paths[i]));
    }
    const uint64_t evictionsBefore = page_cache::stats().evictions;
    for (int step = 0; step < 1000; ++step) {
      const size_t i = random() % 3;
      File& f = *files[i];
      std::string& m = model[i];
      const uint32_t action = random() % 20;
      const int64_t offset = static_cast<int64_t>(random() % (5 * kPage));
      const int32_t count = 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 3 * kPage : 200));
      if (action < 9) {
        std::string bytes(static_cast<size_t>(count), static_cast<char>('A' + step % 26));
        ASSERT_EQ(f.writeAt(offset, bytes.data(), count), 1);
        if (m.size() < static_cast<size_t>(offset + count)) m.resize(static_cast<size_t>(offset + count), '\0');
        m.replace(static_cast<size_t>(offset), bytes.size(), bytes);
      } else if (action < 17) {
        const int64_t at = m.empty() ? 0 : offset % static_cast<int64_t>(m.size());
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(m.size()) - at));
        if (n > 0) {
          File& from = random() % 2 == 0 ? f : *readers[i];
          const uint32_t how = random() % 4;
          const std::string got = how == 0   ? readAt(from, at, n)
                                  : how == 3 ? readOnce(from, at, n)
                                             : readNear(from, at, n, how == 1);
          ASSERT_EQ(got, m.substr(static_cast<size_t>(at), static_cast<size_t>(n))) << "step " << step << " way " << how;
        }
      } else if (action < 19) {
        ASSERT_EQ(f.flush(), 1);
        ASSERT_EQ(readDisk(paths[i]), m) << "step " << step;
      } else {
        ASSERT_EQ(f.close(), 1);
        ASSERT_EQ(readDisk(paths[i]), m) << "step " << step;
        files[i] = cachedFile(paths[i]);
      }
      ASSERT_EQ(files[i]->size64(), m.size());
      // Now and then the bound moves (a lower one gives frames up at once).
      if (step % 150 == 149) page_cache::setCapacity(1 + static_cast<uint32_t>(random() % c.pages));
    }
    page_cache::setCapacity(c.pages);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(files[i]->close(), 1);
      ASSERT_EQ(readers[i]->close(), 1);
      EXPECT_EQ(readDisk(paths[i]), model[i]);
    }
    if (c.pages < 16) {
      EXPECT_GT(page_cache::stats().evictions, evictionsBefore);
    }
    EXPECT_LE(page_cache::stats().pages, c.pages);
  }
}

// Enough pages for several of the cache's slabs of frames: each page keeps
// its own bytes while the bound gives frames (and whole slabs) up and takes
// new ones again, and the disk ends with every page.
TEST(PageCache, ManyPagesKeepTheirBytesWhileTheBoundShrinksAndGrows) {
  constexpr int32_t kPages = 1300;
  CapacityScope bound(kPages + 10);
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("many.bin");
  auto f = cachedFile(path, File::kCreateOrTruncate);
  auto pageBytes = [](int32_t p, char salt) {
    std::string bytes(static_cast<size_t>(kPage), static_cast<char>(salt + p % 23));
    std::memcpy(bytes.data(), &p, sizeof p);
    return bytes;
  };
  auto expectPages = [&](char salt) {
    for (int32_t p = 0; p < kPages; ++p) ASSERT_EQ(readAt(*f, int64_t{p} * kPage, kPage), pageBytes(p, salt)) << "page " << p;
  };
  for (int32_t p = 0; p < kPages; ++p) ASSERT_EQ(f->writeAt(int64_t{p} * kPage, pageBytes(p, 'a').data(), kPage), 1);
  expectPages('a');
  page_cache::setCapacity(300);
  EXPECT_LE(page_cache::stats().pages, 300u);
  expectPages('a');
  page_cache::setCapacity(kPages + 10);
  for (int32_t p = kPages - 1; p >= 0; --p) ASSERT_EQ(f->writeAt(int64_t{p} * kPage, pageBytes(p, 'A').data(), kPage), 1);
  expectPages('A');
  ASSERT_EQ(f->close(), 1);
  std::string expected;
  for (int32_t p = 0; p < kPages; ++p) expected += pageBytes(p, 'A');
  EXPECT_EQ(readDisk(path), expected);
}

// A prefetch is a hint: it loads no page, moves no byte and no change mark,
// and takes any offset and count, one at a time or many at once.
TEST(PageCache, APrefetchReadsNothingAndChangesNothing) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("p.bin");
  const std::string disk = std::string(kPage, 'x') + std::string(kPage, 'y');
  writeDisk(path, disk);
  auto f = cachedFile(path);
  const uint64_t mark = f->changeMark();
  const uint64_t misses = page_cache::stats().misses;
  struct Hint {
    int64_t offset;
    int32_t count;
  };
  for (const Hint& h : {Hint{0, 2 * kPage}, Hint{kPage - 1, 2}, Hint{-5, 10}, Hint{2 * kPage, 8}, Hint{3, 0},
                        Hint{int64_t{1} << 40, kPage}}) {
    f->prefetchAt(h.offset, h.count);
  }
  const int64_t offsets[] = {0, kPage - 1, -5, 2 * kPage, int64_t{1} << 40};
  f->prefetchEach(offsets, std::size(offsets), 8);
  f->prefetchEach(offsets, 0, 8);
  EXPECT_EQ(page_cache::stats().misses, misses) << "a page not cached stays on the disk";
  EXPECT_EQ(readAt(*f, kPage - 2, 4), "xxyy");
  f->prefetchAt(0, 2 * kPage);
  f->prefetchEach(offsets, std::size(offsets), kPage);
  f->prefetchEach(offsets, std::size(offsets), -1);
  EXPECT_EQ(readAt(*f, 0, 2 * kPage), disk);
  EXPECT_EQ(f->changeMark(), mark);
  EXPECT_FALSE(f->dirty());
  ASSERT_EQ(f->close(), 1);
  EXPECT_EQ(readDisk(path), disk);
}

TEST(PageCache, AReadOnceSeesCachedChangesAndKeepsNoNewPage) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("o.bin");
  std::string model = std::string(kPage, 'a') + std::string(kPage, 'b') + std::string(kPage, 'c') + "dd";
  writeDisk(path, model);
  auto f = cachedFile(path);
  // A change not yet written back, in the middle of the pages not cached.
  ASSERT_EQ(f->writeAt(kPage + 10, "ZZ", 2), 1);
  model.replace(kPage + 10, 2, "ZZ");
  const uint32_t pages = page_cache::stats().pages;
  const uint64_t misses = page_cache::stats().misses;
  EXPECT_EQ(readOnce(*f, 0, static_cast<int32_t>(model.size())), model);
  EXPECT_EQ(readOnce(*f, kPage + 5, 10), model.substr(kPage + 5, 10));
  EXPECT_EQ(readOnce(*f, 3 * kPage, 2), "dd");
  EXPECT_EQ(readOnce(*f, 3 * kPage, 3).rfind("<failed", 0), 0u) << "past the end";
  EXPECT_EQ(page_cache::stats().pages, pages);
  EXPECT_EQ(page_cache::stats().misses, misses);
  // Grown past the disk's end with a gap: the gap reads as zeros.
  ASSERT_EQ(f->writeAt(6 * kPage, "e", 1), 1);
  model.resize(6 * kPage, '\0');
  model += "e";
  EXPECT_EQ(readOnce(*f, 0, static_cast<int32_t>(model.size())), model);
  ASSERT_EQ(f->close(), 1);
  EXPECT_EQ(readDisk(path), model);
}

TEST(PageCache, AFailedWriteBackKeepsTheChangesForTheNextFlush) {
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("w.bin");
  writeDisk(path, std::string(kPage, 'o'));
  CapacityScope bound(2);
  auto f = cachedFile(path);
  file_faults::arm(file_faults::kWriteBack, 1, true);
  // Six pages under a bound of two whose dirty pages cannot be written back:
  // the cache holds them all rather than lose one.
  std::string expected = std::string(kPage, 'o');
  for (int p = 0; p < 6; ++p) {
    std::string bytes(static_cast<size_t>(kPage), static_cast<char>('0' + p));
    ASSERT_EQ(f->writeAt(int64_t{p} * kPage, bytes.data(), kPage), 1);
    expected.resize(static_cast<size_t>(p + 1) * kPage);
    expected.replace(static_cast<size_t>(p) * kPage, bytes.size(), bytes);
  }
  EXPECT_EQ(readAt(*f, 0, 6 * kPage), expected);
  EXPECT_EQ(f->flush(), 0);
  EXPECT_EQ(f->lastErrorText().rfind("error writing " + path, 0), 0u) << f->lastErrorText();
  EXPECT_TRUE(f->dirty());
  file_faults::disarm();
  ASSERT_EQ(f->flush(), 1);
  EXPECT_EQ(readDisk(path), expected);
  EXPECT_LE(page_cache::stats().pages, 2u) << "back within the bound once written back";

  // A close that cannot write back says so; the file keeps what it had.
  ASSERT_EQ(f->writeAt(0, "lost", 4), 1);
  file_faults::arm(file_faults::kWriteBack, 1, true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(f->close(), 0);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  file_faults::disarm();
  EXPECT_NE(warning.find("Error writing file " + path), std::string::npos) << warning;
  EXPECT_FALSE(f->isOpen());
  EXPECT_EQ(readDisk(path), expected);
}

// A bound past the memory the process may have (a 32-bit process, an
// address-space limit): the cache stops growing where memory ends and serves
// on by giving up pages, where allocating past it would end the process.
TEST(PageCache, BoundPastTheProcessMemoryStopsWhereMemoryEnds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's reservations leave no room for an address-space limit";
#elif defined(_WIN32)
  GTEST_SKIP() << "an address-space limit is set by setrlimit, which Windows lacks";
#else
  lomasql::testing::TempDir dir;
  const std::string path = dir.file("large.bin");
  constexpr int64_t kMiB = int64_t{1} << 20;
  constexpr int64_t kBytes = 512 * kMiB;  // sparse: holes read as zeros
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kBytes), 0);
    for (int64_t at = 0; at < kBytes; at += kMiB) ASSERT_EQ(::pwrite(fd, &at, sizeof at, at), 8);
    ::close(fd);
  }
  EXPECT_EXIT(
      {
        long vmPages = 0;
        std::ifstream("/proc/self/statm") >> vmPages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(vmPages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + 64 * kMiB;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        page_cache::setCapacity(1u << 20);  // 4 GiB
        File f(path.c_str(), File::kReadWrite);
        f.usePageCache();
        bool ok = f.open(File::kOpenExisting) == 1 && f.cached();
        for (int round = 0; round < 2 && ok; ++round) {
          for (int64_t at = 0; at < kBytes && ok; at += kPage) {
            int64_t got = -1;
            ok = f.readAt(at, &got, sizeof got) == 1 && got == (at % kMiB == 0 ? at : 0);
          }
        }
        ok = ok && page_cache::stats().pages < kBytes / kPage;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace lomasql
