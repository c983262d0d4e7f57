// The page cache read from several threads at once while another writes,
// evicts and changes the bound: a reader sees each page whole, as it was
// before a change or after it, never part of each, and never older than
// what it saw before. Every thread reads through its own File of the one
// file, as a connection's table objects do. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/page_cache.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql {
namespace {

constexpr int32_t kPage = static_cast<int32_t>(page_cache::kPageSize);

std::unique_ptr<File> openCached(const std::string& path, int32_t type) {
  auto f = std::make_unique<File>(path.c_str(), File::kReadWrite);
  f->usePageCache();
  EXPECT_EQ(f->open(type), 1);
  EXPECT_TRUE(f->cached());
  return f;
}

// Restores the process-wide bound after a test that changes it.
struct CapacityScope {
  uint32_t saved = page_cache::capacity();
  explicit CapacityScope(uint32_t pages) { page_cache::setCapacity(pages); }
  ~CapacityScope() { page_cache::setCapacity(saved); }
};

// Page p of generation g: every byte g * 7 + p (mod 256), so a page that
// holds bytes of two generations, or another page's bytes, shows it.
uint8_t byteOf(uint32_t generation, uint32_t page) { return static_cast<uint8_t>(generation * 7 + page); }

struct Case {
  const char* what;
  uint32_t pages;         // of the file
  uint32_t bound;         // the cache's bound while the threads run (0: as it is)
  uint32_t otherBound;    // with bound: the bound the writer switches to and back now and then
  uint32_t generations;   // whole-file rewrites by the writer (0: none, the file only read)
};

// Readers check each page they read: one generation throughout, the page's
// own, and no older than the last one they saw of it.
void runReadersAndWriter(const Case& c) {
  SCOPED_TRACE(c.what);
  lomasql::testing::TempDir dir;
  const std::string path = dir.path() + "/pages.bin";
  auto writer = openCached(path, File::kCreateOrTruncate);
  std::vector<uint8_t> page(kPage);
  for (uint32_t p = 0; p < c.pages; ++p) {
    page.assign(kPage, byteOf(0, p));
    ASSERT_EQ(writer->writeAt(int64_t{p} * kPage, page.data(), kPage), 1);
  }
  ASSERT_EQ(writer->flush(), 1);
  CapacityScope bound(c.bound != 0 ? c.bound : page_cache::capacity());

  constexpr int kReaders = 4;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> faults{0};
  std::atomic<uint64_t> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      auto f = openCached(path, File::kOpenExisting);
      std::mt19937 random(static_cast<uint32_t>(r) + 1);
      std::vector<uint32_t> seen(c.pages, 0);
      std::vector<uint8_t> got(kPage);
      uint64_t mine = 0;
      while (!done.load(std::memory_order_relaxed) || mine < 200) {
        const uint32_t p = random() % c.pages;
        // A span inside the page at any offset and length, or all of it.
        const int32_t from = random() % 2 == 0 ? 0 : static_cast<int32_t>(random() % kPage);
        const int32_t length = from == 0 ? kPage : 1 + static_cast<int32_t>(random() % (kPage - from));
        if (f->readAt(int64_t{p} * kPage + from, got.data(), length) != 1) {
          faults.fetch_add(1);
          break;
        }
        const uint8_t first = got[0];
        uint32_t generation = 0;
        while (generation <= c.generations && byteOf(generation, p) != first) ++generation;
        bool whole = generation <= c.generations && generation >= seen[p];
        for (int32_t i = 1; whole && i < length; ++i) whole = got[static_cast<size_t>(i)] == first;
        if (!whole) {
          ADD_FAILURE() << "page " << p << " bytes " << from << ".." << from + length << ": first " << int{first}
                        << ", the page's generation seen before " << seen[p];
          faults.fetch_add(1);
          break;
        }
        seen[p] = generation;
        ++mine;
      }
      reads.fetch_add(mine);
    });
  }
  // The writer: every page rewritten in one transfer a generation, a flush
  // now and then (write-back while readers copy), and the bound switched.
  for (uint32_t g = 1; g <= c.generations && faults.load() == 0; ++g) {
    for (uint32_t p = 0; p < c.pages; ++p) {
      page.assign(kPage, byteOf(g, p));
      ASSERT_EQ(writer->writeAt(int64_t{p} * kPage, page.data(), kPage), 1);
    }
    if (g % 3 == 0) {
      ASSERT_EQ(writer->flush(), 1);
    }
    if (c.otherBound != 0) page_cache::setCapacity(g % 2 == 0 ? c.bound : c.otherBound);
  }
  if (c.generations == 0) {
    // Only the bound moves, while the readers load and evict pages.
    for (uint32_t turn = 0; turn < 40 && c.otherBound != 0; ++turn) {
      page_cache::setCapacity(turn % 2 == 0 ? c.otherBound : c.bound);
      std::this_thread::yield();
    }
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(faults.load(), 0u);
  EXPECT_GE(reads.load(), uint64_t{200} * kReaders);
  EXPECT_EQ(writer->flush(), 1);
}

TEST(PageCacheThreads, ReadersSeeEveryPageWholeWhileItIsWrittenEvictedAndTheBoundMoves) {
  const Case cases[] = {
      // All pages held: readers copy while the writer changes them in place.
      {"all cached, rewritten", 64, 0, 0, 100},
      // Far fewer frames than pages: every read may evict another reader's
      // page, dirty pages are written back by eviction.
      {"evicted while rewritten", 96, 16, 0, 40},
      // The bound crosses whole slabs: frames, and the memory they lived
      // in, given up while readers may still be copying from them.
      {"the bound drops a slab", 1200, 1100, 300, 0},
      {"the bound drops a slab while rewritten", 700, 600, 100, 4},
  };
  for (const Case& c : cases) runReadersAndWriter(c);
}

}  // namespace
}  // namespace lomasql
