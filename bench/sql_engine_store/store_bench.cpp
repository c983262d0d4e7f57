// Table file benchmarks: appending 100,000 records to a table with one index,
// scanning them in file order, and range searches on the index; page reads
// (a record's 64 bytes, an index node's 1 KiB) of one cached file from 1 to
// 8 threads at once (every reader of every file goes through the one page
// cache of the process).
#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/store/page_cache.h"

namespace {

constexpr int kRecords = 100000;

std::string freshDir() {
  char pattern[] = "/tmp/storebenchXXXXXX";
  return ::mkdtemp(pattern);
}

// NR N9 (tagged), NAME C20, AMOUNT N12.2
std::vector<uint8_t> descriptors(uint32_t* count) {
  std::vector<uint8_t> slots(96, 0);
  uint32_t used = 0;
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "nr", 'N', 9, 0, true);
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "name", 'C', 20, 0, false);
  used += lomasql::dbf::makeDescriptor(slots.data() + 32 * used, "amount", 'N', 12, 2, false);
  *count = used;
  return slots;
}

void fill(lomasql::DBFwIndex& t, int records) {
  for (int i = 0; i < records; ++i) {
    t.blankRecord();
    // keys arrive in a scrambled order, as customer numbers do
    const int nr = static_cast<int>((static_cast<int64_t>(i) * 7919) % records);
    t.setField(0, lomasql::FieldValue::text(std::to_string(nr)), true);
    t.setField(1, lomasql::FieldValue::text("Customer " + std::to_string(nr)), true);
    t.setField(2, lomasql::FieldValue::text(std::to_string(nr % 1000) + ".50"), true);
    t.appendWithKeys(1);
  }
}

void BM_AppendWithIndex(benchmark::State& state) {
  uint32_t count;
  auto slots = descriptors(&count);
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = freshDir();
    lomasql::DBFwIndex t;
    t.create((dir + "/append.dbf").c_str(), slots.data(), count);
    state.ResumeTiming();
    fill(t, kRecords);
    t.flush();
    state.PauseTiming();
    t.close();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AppendWithIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Table {
  std::string dir = freshDir();
  lomasql::DBFwIndex table;
  Table() {
    uint32_t count;
    auto slots = descriptors(&count);
    table.create((dir + "/scan.dbf").c_str(), slots.data(), count);
    fill(table, kRecords);
  }
  ~Table() {
    table.close();
    std::filesystem::remove_all(dir);
  }
};

Table& shared() {
  static Table t;
  return t;
}

void BM_FullScan(benchmark::State& state) {
  lomasql::DBFwIndex& t = shared().table;
  for (auto _ : state) {
    int64_t live = 0;
    for (int32_t ok = t.DBFFile::goTop(); ok != 0 && !t.isPhantom();) {
      live += t.isDeleted() ? 0 : 1;
      if (t.DBFFile::next() == 0) break;
    }
    benchmark::DoNotOptimize(live);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

void BM_KeyRangeSearch(benchmark::State& state) {
  lomasql::DBFwIndex& t = shared().table;
  auto cursor = t.findTag("NR");
  const int width = static_cast<int>(state.range(0));
  int low = 0;
  int64_t found = 0;
  for (auto _ : state) {
    std::unordered_set<uint32_t> result;
    std::string lo = std::to_string(low), hi = std::to_string(low + width - 1);
    t.seekKey(cursor.get(), lo.c_str(), static_cast<uint32_t>(lo.size()), hi.c_str(),
              static_cast<uint32_t>(hi.size()), &result);
    found += static_cast<int64_t>(result.size());
    low = (low + 7919) % (kRecords - width);
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyRangeSearch)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A file of 4 MiB, all of it in the cache, read by every benchmark thread.
struct CachedPages {
  static constexpr int32_t kPages = 1024;
  std::string dir = freshDir();
  int fd = -1;
  lomasql::CachedFile* file = nullptr;
  CachedPages() {
    const std::string name = dir + "/pages.bin";
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    file = lomasql::page_cache::attach(fd, name, true, true, false);
    std::vector<char> page(lomasql::page_cache::kPageSize, 'p');
    for (int32_t i = 0; i < kPages; ++i) {
      lomasql::page_cache::write(file, int64_t{i} * lomasql::page_cache::kPageSize, page.data(),
                                 static_cast<int32_t>(page.size()));
    }
  }
  ~CachedPages() {
    lomasql::page_cache::detach(file);
    ::close(fd);
    std::filesystem::remove_all(dir);
  }
};

CachedPages& cachedPages() {
  static CachedPages pages;
  return pages;
}

// A record's worth (64 bytes) at a page that moves on by a stride, as the
// records a point select finds through an index do.
void BM_PageCacheRead(benchmark::State& state) {
  CachedPages& pages = cachedPages();
  char record[64];
  uint32_t page = static_cast<uint32_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    page = (page + 389) % CachedPages::kPages;
    const int64_t offset = int64_t{page} * lomasql::page_cache::kPageSize + 128;
    benchmark::DoNotOptimize(lomasql::page_cache::read(pages.file, offset, record, sizeof record));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCacheRead)->ThreadRange(1, 8)->UseRealTime();

// An index node's 1 KiB at a 512-byte block, as every step down an index
// tree reads one: the copy out of the cache is most of the read.
void BM_PageCacheReadNode(benchmark::State& state) {
  CachedPages& pages = cachedPages();
  char node[1024];
  uint32_t page = static_cast<uint32_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    page = (page + 389) % CachedPages::kPages;
    const int64_t offset = int64_t{page} * lomasql::page_cache::kPageSize + 512 * (page % 7);
    benchmark::DoNotOptimize(lomasql::page_cache::read(pages.file, offset, node, sizeof node));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCacheReadNode)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
