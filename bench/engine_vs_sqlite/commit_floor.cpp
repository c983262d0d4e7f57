// What one committed single-row insert costs next to what the disk makes it
// cost. Prints, per operation, on the disk of the work directory:
//  - one fdatasync of a rewritten 4 KiB page, and of a page appended to a
//    growing file (the size change costs a metadata write: a journal
//    commit, or without a journal the inode's block written and waited for);
//  - the floor of the commit protocol: the recovery record written and
//    synced, then a record appended to a data file and an index page
//    written and synced at once (two threads), then the record cleared
//    without a sync; and, alternated with it, the same with the record
//    written in place into a data file grown ahead (no size change);
//  - alternated with both, the engine's single-row insert with commit
//    through the statement API, the change and the commit timed apart, on a
//    table of the given rows (these four as medians);
//  - the commit of one row in each of two tables;
//  - what the device gives threads at once: 1, 2, 4 and 8 threads, each on
//    files of its own, ops times: a rewritten 4 KiB page synced, a page
//    appended and synced, and the floor of the commit protocol above
//    (operations a second over all threads: the ceiling for commits of
//    threads into tables of their own).
// Syncs are the whole of the floor: wall-clock figures, noisy on a shared
// machine (give the load average with them).
//
//   commit_floor [--ops N] [rows] [work directory]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

int openScratch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(path);
  return fd;
}

void writeAt(int fd, const std::vector<char>& bytes, size_t length, off_t at) {
  if (::pwrite(fd, bytes.data(), length, at) != static_cast<ssize_t>(length)) fail("pwrite");
}

void syncFd(int fd) {
  if (::fdatasync(fd) != 0) fail("fdatasync");
}

// One helper thread that syncs a descriptor on request, so the floor does
// not count a thread start per commit.
class SyncHelper {
 public:
  SyncHelper() : thread_([this] { serve(); }) {}
  ~SyncHelper() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void start(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    fd_ = fd;
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    wake_.wait(hold, [this] { return fd_ < 0; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_ || fd_ >= 0; });
      if (stop_) return;
      hold.unlock();
      syncFd(fd_);
      hold.lock();
      fd_ = -1;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int fd_ = -1;  // the descriptor to sync, -1 when idle
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

// Wall seconds for `threads` threads, each running step(thread, i) for i
// below ops, started together.
template <class Step>
double atOnce(uint32_t threads, uint32_t ops, Step step) {
  std::mutex mutex;
  std::condition_variable go;
  bool started = false;
  std::vector<std::thread> running;
  for (uint32_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      {
        std::unique_lock<std::mutex> hold(mutex);
        go.wait(hold, [&] { return started; });
      }
      for (uint32_t i = 0; i < ops; ++i) step(t, i);
    });
  }
  return seconds([&] {
    {
      std::lock_guard<std::mutex> hold(mutex);
      started = true;
    }
    go.notify_all();
    for (std::thread& thread : running) thread.join();
  });
}

// What the device gives 1, 2, 4 and 8 threads at once, each on files of its
// own: a rewritten page synced, a page appended and synced (the file
// grows), and the floor of a commit (log rewritten and synced, then a
// record appended to a data file and an index page rewritten, both synced
// at once). Per operation over all threads, and operations a second.
void deviceAtOnce(const std::string& dir, uint32_t ops) {
  constexpr size_t kRecord = 55;
  for (uint32_t threads : {1u, 2u, 4u, 8u}) {
    struct Files {
      int log, data, index;
      off_t appendAt = 4096;
      std::vector<char> page = std::vector<char>(4096, 'p');
      std::unique_ptr<SyncHelper> helper = std::make_unique<SyncHelper>();
    };
    std::vector<Files> files(threads);
    for (uint32_t t = 0; t < threads; ++t) {
      const std::string base = dir + "/raw/thread" + std::to_string(t);
      files[t].log = openScratch(base + ".log");
      files[t].data = openScratch(base + ".data");
      files[t].index = openScratch(base + ".index");
      for (int fd : {files[t].log, files[t].data, files[t].index}) {
        writeAt(fd, files[t].page, files[t].page.size(), 0);
        syncFd(fd);
      }
    }
    const double total = double{1} * threads * ops;
    auto line = [&](const char* what, double wall) {
      const std::string text = "device, " + std::to_string(threads) + " at once: " + what;
      std::printf("%-66s %12s  %8.0f /s\n", text.c_str(), timeText(wall / total).c_str(), total / wall);
    };
    line("page rewritten, synced", atOnce(threads, ops, [&](uint32_t t, uint32_t i) {
           Files& f = files[t];
           f.page[0] = static_cast<char>(i);
           writeAt(f.log, f.page, f.page.size(), 0);
           syncFd(f.log);
         }));
    line("page appended, synced", atOnce(threads, ops, [&](uint32_t t, uint32_t) {
           Files& f = files[t];
           writeAt(f.data, f.page, f.page.size(), f.appendAt);
           f.appendAt += 4096;
           syncFd(f.data);
         }));
    line("commit floor (log; data appended + index)", atOnce(threads, ops, [&](uint32_t t, uint32_t i) {
           Files& f = files[t];
           f.page[0] = static_cast<char>(i);
           writeAt(f.log, f.page, 128, 0);
           syncFd(f.log);
           writeAt(f.data, f.page, 32, 0);
           writeAt(f.data, f.page, kRecord, f.appendAt);
           f.appendAt += static_cast<off_t>(kRecord);
           writeAt(f.index, f.page, 1024, 0);
           f.helper->start(f.index);
           syncFd(f.data);
           f.helper->wait();
           writeAt(f.log, f.page, 32, 0);
         }));
    for (Files& f : files) {
      ::close(f.log);
      ::close(f.data);
      ::close(f.index);
    }
  }
  std::printf("\n");
}

void report(const char* what, double perOp) { std::printf("%-66s %12s\n", what, timeText(perOp).c_str()); }

}  // namespace
}  // namespace lomasql::bench

int main(int argc, char** argv) {
  using namespace lomasql::bench;
  uint32_t ops = 200;
  uint32_t rows = 10000;
  std::string dir = "commit_floor.work";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ops" && i + 1 < argc) ops = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (!a.empty() && a[0] >= '0' && a[0] <= '9') rows = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10));
    else dir = a;
  }
  if (ops == 0 || rows < 1) {
    std::fprintf(stderr, "usage: commit_floor [--ops N] [rows] [work directory]\n");
    return 2;
  }
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/raw");
  std::printf("commit_floor: %u operations a case, table of %u rows, in %s\n\n", ops, rows, dir.c_str());

  std::vector<char> page(4096, 'x');
  const int logFd = openScratch(dir + "/raw/log");
  const int dataFd = openScratch(dir + "/raw/data");
  const int indexFd = openScratch(dir + "/raw/index");
  writeAt(dataFd, page, page.size(), 0);
  writeAt(indexFd, page, page.size(), 0);
  syncFd(dataFd);
  syncFd(indexFd);

  report("fdatasync of one rewritten 4 KiB page", seconds([&] {
           for (uint32_t i = 0; i < ops; ++i) {
             page[0] = static_cast<char>(i);
             writeAt(dataFd, page, page.size(), 0);
             syncFd(dataFd);
           }
         }) / ops);
  report("fdatasync of one 4 KiB page appended (the file grows)", seconds([&] {
           for (uint32_t i = 0; i < ops; ++i) {
             writeAt(dataFd, page, page.size(), static_cast<off_t>(i + 1) * 4096);
             syncFd(dataFd);
           }
         }) / ops);
  deviceAtOnce(dir, ops);
  lomasql::foundationInitialize();
  if (lomasql::valuesInitialize() != 1 || lomasql::sqlInitialize() != 1) {
    std::fprintf(stderr, "commit_floor: the engine cannot start\n");
    return 1;
  }
  {
    EngineClient engine(dir + "/engine");
    engine.execute("CREATE TABLE PROBE (ID INTEGER INDEX, GRP INTEGER, AMOUNT INTEGER, NAME CHAR(20))");
    const jint insert = engine.prepare("INSERT INTO PROBE (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)");
    auto params = [](int32_t id) {
      return std::vector<Param>{Param::integer(id), Param::integer(id % 100), Param::integer(id % 1000),
                                Param::string("K" + std::to_string(id))};
    };
    engine.setAutoCommit(false);
    for (uint32_t id = 0; id < rows; ++id) engine.update(insert, params(static_cast<int32_t>(id)));
    engine.commit();

    // The floor as a commit makes it (the record appended to the data
    // file, whose size changes), the same with the record written in place
    // into a data file grown ahead (what keeping the data file's size
    // unchanged would buy), and the engine's insert and commit, alternated
    // so that all three meet the same load on the disk.
    SyncHelper helper;
    const int aheadFd = openScratch(dir + "/raw/ahead");
    const std::vector<char> zeros(size_t{1} << 20, 0);
    const off_t grown = static_cast<off_t>(zeros.size());
    writeAt(aheadFd, zeros, zeros.size(), 0);
    syncFd(aheadFd);
    const size_t record = 55;  // a record of the probe table
    off_t appendAt = ::lseek(dataFd, 0, SEEK_END);
    off_t inPlaceAt = 4096;
    auto floorCommit = [&](int fd, off_t& at) {
      page[0] = static_cast<char>(at);
      writeAt(logFd, page, 128, 0);
      syncFd(logFd);
      writeAt(fd, page, 32, 0);  // the header's record count
      writeAt(fd, page, record, at);
      at += static_cast<off_t>(record);
      writeAt(indexFd, page, 1024, 0);
      helper.start(indexFd);
      syncFd(fd);
      helper.wait();
      writeAt(logFd, page, 32, 0);
    };
    // Medians: a shared disk's stalls swamp a mean.
    std::vector<double> appended;
    std::vector<double> inPlace;
    std::vector<double> change;
    std::vector<double> commit;
    for (uint32_t i = 0; i < ops && inPlaceAt + static_cast<off_t>(record) <= grown; ++i) {
      appended.push_back(seconds([&] { floorCommit(dataFd, appendAt); }));
      inPlace.push_back(seconds([&] { floorCommit(aheadFd, inPlaceAt); }));
      change.push_back(seconds([&] { engine.update(insert, params(static_cast<int32_t>(rows + i))); }));
      commit.push_back(seconds([&] { engine.commit(); }));
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    report("floor: log synced, then data (appended) and index at once; median", median(appended));
    report("floor: the same, data file grown ahead (written in place); median", median(inPlace));
    report("engine: the insert of one row (executeUpdate); median", median(change));
    report("engine: its commit; median", median(commit));
    ::close(aheadFd);
    ::close(logFd);
    ::close(dataFd);
    ::close(indexFd);

    // One row in each of two tables and one commit: the log, then both
    // tables' files together.
    engine.execute("CREATE TABLE PROBE2 (ID INTEGER INDEX, GRP INTEGER, AMOUNT INTEGER, NAME CHAR(20))");
    const jint insert2 = engine.prepare("INSERT INTO PROBE2 (ID, GRP, AMOUNT, NAME) VALUES (?, ?, ?, ?)");
    engine.setAutoCommit(false);
    double commit2 = 0;
    for (uint32_t i = 0; i < ops; ++i) {
      engine.update(insert, params(static_cast<int32_t>(rows + ops + i)));
      engine.update(insert2, params(static_cast<int32_t>(i)));
      commit2 += seconds([&] { engine.commit(); });
    }
    report("engine: the commit of one row in each of two tables", commit2 / ops);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
