// Process-wide counters behind the file layer's fault injection.
#include "sql_engine/foundation/store/file_faults.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "sql_engine/foundation/platform/os_file.h"

namespace lomasql::file_faults {
namespace {
// Decides, operation by operation, whether the file layer is to see a failure, and rebuilds files
// as a power cut could leave them. The arming functions set one shared group of atomics;
// shouldFail() reads them, trying power-cut mode first, then kill mode, then plain counting. In
// power-cut mode journalWrite() and journalFlush() also keep, per file name, the writes not yet
// flushed. applyPowerCut() takes those journals, rolls the files back and replays a seeded choice
// of the writes.
std::atomic<uint32_t> armedOps{0};
std::atomic<int64_t> seen{0};
std::atomic<int64_t> failNumber{0};
std::atomic<bool> failSticky{false};
std::atomic<int64_t> seenOf[8];  // seen, by the bit of each kind

// Index into seenOf, for an op with a single bit set: kRename (4) gives 2, kClose (128) gives 7.
// The mask keeps the index within the eight slots.
uint32_t bitOf(Op op) { return static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(op))) & 7u; }

// Power-cut mode.
std::atomic<bool> powerMode{false};
// A latch: once set, it stays until disarm() or armPowerCut() clears it.
std::atomic<bool> powerCut{false};
std::atomic<uint32_t> cutOps{kWrite | kFlush};

// Kill mode.
std::atomic<bool> killMode{false};

struct JournalEntry {
  int64_t offset;
  int64_t oldSize;       // the file's size before the write
  std::string oldBytes;  // what the write replaced (up to the old end)
  std::string newBytes;  // what it wrote
};

std::mutex& journalMutex() {
  static std::mutex* m = new std::mutex;  // outlives every static File
  return *m;
}

// Keyed by the name as passed in, so journalFlush() forgets only writes journalled under the same
// spelling.
std::map<std::string, std::vector<JournalEntry>>& journals() {
  static auto* j = new std::map<std::string, std::vector<JournalEntry>>;
  return *j;
}

// A small, seedable generator (SplitMix64): the cut must replay exactly.
uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Continues after short and interrupted transfers. A result of 0 counts as failure, since retrying
// it could loop forever.
bool writeFully(int fd, int64_t offset, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = os::pwrite(fd, data + done, n - done, offset + static_cast<int64_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}
}  // namespace

// The kinds are stored last, so that counting starts with the counters and the failure number
// already in place.
void arm(uint32_t ops, int64_t failAt, bool sticky) {
  seen = 0;
  for (std::atomic<int64_t>& n : seenOf) n = 0;
  failNumber = failAt;
  failSticky = sticky;
  armedOps = ops;
}

// Leaves the counters and journals alone: count() can still be read afterwards, and
// applyPowerCut() finds its journals even after a disarm.
void disarm() {
  armedOps = 0;
  killMode = false;
  powerMode = false;
  powerCut = false;
}

int64_t count() { return seen.load(); }

int64_t countOf(Op op) { return seenOf[bitOf(op)].load(); }

bool shouldFail(Op op) {
  if (powerMode.load(std::memory_order_relaxed)) {
    // After the cut, kinds outside cutOps fail too, and nothing is counted any more.
    if (powerCut.load()) return true;
    if ((cutOps.load() & op) == 0) return false;
    int64_t n = ++seen;
    if (failNumber.load() > 0 && n >= failNumber.load()) {
      powerCut = true;
      return true;
    }
    return false;
  }
  if (killMode.load(std::memory_order_relaxed)) {
    const int64_t n = ++seen;
    if (failNumber.load() > 0 && n >= failNumber.load()) {
#ifdef SIGKILL
      std::raise(SIGKILL);
#endif
      std::_Exit(137);
    }
    return false;
  }
  // Kinds that are not armed don't use up a number. With kWrite | kFlush armed and failAt 2, a
  // write (1) passes, a rename is not counted, a flush (2) fails, and the next write (3) passes
  // unless sticky.
  if ((armedOps.load(std::memory_order_relaxed) & op) == 0) return false;
  ++seenOf[bitOf(op)];
  int64_t n = ++seen;
  int64_t at = failNumber.load();
  if (at <= 0) return false;
  return n == at || (failSticky.load() && n > at);
}

void armKill(int64_t killAt) {
  disarm();
  seen = 0;
  failNumber = killAt;
  killMode = true;
}

void armPowerCut(int64_t cutAt, uint32_t ops) {
  {
    std::lock_guard<std::mutex> hold(journalMutex());
    journals().clear();
  }
  armedOps = 0;
  seen = 0;
  failNumber = cutAt;
  failSticky = true;
  cutOps = ops;
  powerCut = false;
  powerMode = true;
}

bool powerIsCut() { return powerCut.load(); }

// Has to run before the write itself, because it reads the size and the bytes that the write is
// about to replace.
void journalWrite(int fd, const std::string& name, int64_t offset, const void* data, int32_t count) {
  if (!powerMode.load(std::memory_order_relaxed) || count <= 0) return;
  if (offset < 0) offset = os::seek(fd, 0, SEEK_CUR);
  if (offset < 0) return;
  JournalEntry e;
  e.offset = offset;
  os::FileStatus st;
  e.oldSize = os::status(fd, &st) ? static_cast<int64_t>(st.size) : 0;
  // Only bytes inside the old file can be saved. For a 1000-byte file, 100 bytes at 950 save 50; a
  // write at 1200 saves none, and cutting the file back to 1000 is enough to undo it.
  int64_t oldEnd = offset + count < e.oldSize ? offset + count : e.oldSize;
  if (oldEnd > offset) {
    e.oldBytes.resize(static_cast<size_t>(oldEnd - offset));
    size_t got = 0;
    while (got < e.oldBytes.size()) {
      ssize_t r = os::pread(fd, e.oldBytes.data() + got, e.oldBytes.size() - got, offset + static_cast<int64_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    e.oldBytes.resize(got);
  }
  e.newBytes.assign(static_cast<const char*>(data), static_cast<size_t>(count));
  std::lock_guard<std::mutex> hold(journalMutex());
  journals()[name].push_back(std::move(e));
}

void journalFlush(const std::string& name) {
  if (!powerMode.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(journalMutex());
  journals().erase(name);
}

namespace {

// Each sector touched since the last flush keeps the bytes of its last
// flush or of a prefix of the later writes to it, chosen sector by sector.
void scatterWrites(int fd, const std::vector<JournalEntry>& entries, uint64_t& state, PowerCutResult& result) {
  // Expects the file already rolled back to its last flush. Sector keys are offsets rounded down
  // to 512: 600 bytes at 700 touch sectors 512 and 1024.
  std::map<int64_t, uint32_t> writesTo;  // sector -> writes touching it
  for (const JournalEntry& e : entries) {
    const int64_t end = e.offset + static_cast<int64_t>(e.newBytes.size());
    for (int64_t sector = e.offset / kSectorSize * kSectorSize; sector < end; sector += kSectorSize) ++writesTo[sector];
  }
  std::map<int64_t, uint32_t> keep;  // sector -> how many of its writes reached the disk
  // Modulo n + 1 so that both extremes can occur: none of the sector's writes, or all n.
  for (const auto& [sector, n] : writesTo) keep[sector] = static_cast<uint32_t>(nextRandom(state) % (n + 1));
  std::map<int64_t, uint32_t> seen;
  for (const JournalEntry& e : entries) {
    const int64_t end = e.offset + static_cast<int64_t>(e.newBytes.size());
    bool whole = true;
    for (int64_t sector = e.offset / kSectorSize * kSectorSize; sector < end; sector += kSectorSize) {
      // Entries come oldest first, so each sector takes its first keep[sector] writes and skips
      // the later ones.
      if (seen[sector]++ >= keep[sector]) {
        whole = false;
        continue;
      }
      // Clips the sector to the write: 600 bytes at 700 put 700 to 1024 in the first sector and
      // 1024 to 1300 in the second.
      const int64_t from = sector > e.offset ? sector : e.offset;
      const int64_t to = sector + kSectorSize < end ? sector + kSectorSize : end;
      writeFully(fd, from, e.newBytes.data() + (from - e.offset), static_cast<size_t>(to - from));
      // Here each sector replayed is counted, those of writes kept whole included.
      ++result.tornSectors;
    }
    if (whole) {
      ++result.writesKept;
    } else {
      ++result.writesLost;
    }
  }
}

}  // namespace

PowerCutResult applyPowerCut(uint64_t seed, Order order) {
  PowerCutResult result;
  uint64_t state = seed;
  std::map<std::string, std::vector<JournalEntry>> pending;
  {
    std::lock_guard<std::mutex> hold(journalMutex());
    // Taking the journals out by swap frees the mutex before the file work and leaves them empty
    // for the next run.
    pending.swap(journals());
  }
  disarm();
  // The map goes through the names in sorted order, so the same seed and journals draw the same
  // random numbers for each file.
  for (auto& [name, entries] : pending) {
    if (entries.empty()) continue;
    int fd = os::open(name, O_RDWR);
    // A file that no longer opens under its name is skipped and appears in none of the result's
    // counts.
    if (fd < 0) continue;
    ++result.files;
    size_t n = entries.size();
    // From 0 to n writes survive in order. The other two orders keep 0, so the loop below takes
    // the file back to its last flush.
    size_t kept = order == Order::kInOrder ? static_cast<size_t>(nextRandom(state) % (n + 1)) : 0;
    // Undo the writes that did not reach the disk, newest first: each entry
    // restores exactly the state before it.
    for (size_t i = n; i-- > kept;) {
      const JournalEntry& e = entries[i];
      if (!e.oldBytes.empty()) writeFully(fd, e.offset, e.oldBytes.data(), e.oldBytes.size());
      // Cuts off what the write appended; oldBytes cannot undo growth.
      os::truncate(fd, e.oldSize);
    }
    if (order == Order::kAnyOrder) {
      scatterWrites(fd, entries, state, result);
    } else if (order == Order::kFlushedOnly) {
      result.writesLost += static_cast<uint32_t>(n);
    } else {
      result.writesKept += static_cast<uint32_t>(kept);
      result.writesLost += static_cast<uint32_t>(n - kept);
    }
    if (order == Order::kInOrder && kept < n) {
      // The first write left out was under way: some of its sectors made it.
      const JournalEntry& e = entries[kept];
      // This write was undone above and already counts in writesLost; only the sectors drawn here
      // are put back over the old content.
      int64_t end = e.offset + static_cast<int64_t>(e.newBytes.size());
      for (int64_t sector = e.offset / kSectorSize * kSectorSize; sector < end; sector += kSectorSize) {
        if ((nextRandom(state) & 1) == 0) continue;
        int64_t from = sector > e.offset ? sector : e.offset;
        int64_t to = sector + kSectorSize < end ? sector + kSectorSize : end;
        writeFully(fd, from, e.newBytes.data() + (from - e.offset), static_cast<size_t>(to - from));
        ++result.tornSectors;
      }
    }
    os::syncAll(fd);
    os::close(fd);
  }
  return result;
}

}  // namespace lomasql::file_faults
