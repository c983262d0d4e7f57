// The kept outcomes of tag walks for DISTINCT, least recently used last.
#include "sql_engine/sql/store/distinct_keys_memo.h"

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

namespace lomasql {

// Keeps outcomes in one process-wide list under a mutex, with a running total of their bytes. A
// hit moves its entry to the front, and keeping a new outcome drops entries from the back until it
// fits. Sizes count vector capacity, the memory really held.
size_t DistinctKeysOutcome::bytes() const {
  size_t n = sizeof(*this) + records.capacity() * sizeof(uint32_t);
  if (images.bytes) n += images.bytes->capacity();
  if (images.order) n += images.order->capacity() * sizeof(uint32_t);
  return n;
}

namespace distinct_keys_memo {
namespace {

// The size charged when kept is stored, so removal subtracts exactly that amount.
struct Entry {
  DistinctKeysKey key;
  std::shared_ptr<const DistinctKeysOutcome> outcome;
  size_t bytes;
};

struct Memo {
  std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  size_t bytes = 0;
};

// Switching off leaves the entries in place; they can be found again once it is on.
std::atomic<bool> g_enabled{false};

Memo& memo() {
  static Memo* m = new Memo;  // used until the process ends
  return *m;
}

}  // namespace

void setEnabled(bool on) { g_enabled.store(on); }
bool enabled() { return g_enabled.load(); }

std::shared_ptr<const DistinctKeysOutcome> find(const DistinctKeysKey& key) {
  if (!enabled()) return nullptr;
  Memo& m = memo();
  std::lock_guard<std::mutex> hold(m.mutex);
  for (auto it = m.entries.begin(); it != m.entries.end(); ++it) {
    if (it->key == key) {
      // Relinks the node without copying the outcome.
      m.entries.splice(m.entries.begin(), m.entries, it);
      return m.entries.front().outcome;
    }
  }
  return nullptr;
}

void keep(const DistinctKeysKey& key, std::shared_ptr<const DistinctKeysOutcome> outcome) {
  if (!outcome || !enabled()) return;
  const size_t bytes = outcome->bytes() + key.tag.capacity();
  if (bytes > kBudgetBytes) return;
  Memo& m = memo();
  std::lock_guard<std::mutex> hold(m.mutex);
  // The replaced entry goes first, so its bytes push out no other entry.
  for (auto it = m.entries.begin(); it != m.entries.end(); ++it) {
    if (it->key == key) {
      m.bytes -= it->bytes;
      m.entries.erase(it);
      break;
    }
  }
  // With 15 MiB held and 3 MiB coming, entries go until at most 13 MiB remain.
  while (!m.entries.empty() && m.bytes + bytes > kBudgetBytes) {
    m.bytes -= m.entries.back().bytes;
    m.entries.pop_back();
  }
  m.entries.push_front(Entry{key, std::move(outcome), bytes});
  m.bytes += bytes;
}

void clear() {
  Memo& m = memo();
  std::lock_guard<std::mutex> hold(m.mutex);
  m.entries.clear();
  m.bytes = 0;
}

}  // namespace distinct_keys_memo
}  // namespace lomasql
