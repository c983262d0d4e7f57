// SQLTerm: atomic reference counts, serials, the clone warning and the
// text-form switches.
#include "sql_engine/foundation/terms/sql_term.h"

#include <atomic>

#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// Serials order terms (lock lists, term lists): each is given once, and a
// thread's terms get rising ones. A thread takes them a run at a time from
// the shared count, so that making the values of a row, on many threads at
// once, neither takes a lock nor contends for one counter.
constexpr uint32_t kSerialsATake = 256;
std::atomic<uint32_t> g_nextSerial{1};
LOMASQL_HOT_TLS thread_local uint32_t t_serial = 0;     // the thread's next serial
LOMASQL_HOT_TLS thread_local uint32_t t_serialEnd = 0;  // the end of its run (wraps as the count does)

uint32_t takeSerial() {
  if (t_serial == t_serialEnd) {
    t_serial = g_nextSerial.fetch_add(kSerialsATake, std::memory_order_relaxed);
    t_serialEnd = t_serial + kSerialsATake;
  }
  return t_serial++;
}
std::atomic<uint32_t> g_textFlags{0};

int setFlag(uint32_t bit, int on) {
  if (on != 0) g_textFlags.fetch_or(bit, std::memory_order_relaxed);
  else g_textFlags.fetch_and(~bit, std::memory_order_relaxed);
  return 1;
}

int getFlag(uint32_t bit) { return (g_textFlags.load(std::memory_order_relaxed) & bit) != 0 ? 1 : 0; }

}  // namespace

SQLTerm::SQLTerm() : refs_(0), serial_(takeSerial()) {}

SQLTerm::SQLTerm(const SQLTerm& other)
    : HeapObject(other), refs_(0), serial_(takeSerial()) {}

int SQLTerm::equals(SQLTerm* other) { return other == this ? 1 : 0; }

SQLTerm* SQLTerm::clone() {
  diag().write("SQLTerm::clone: not supported").endLine(DiagStream::kWarning);
  return nullptr;
}

SQLTerm* SQLTerm::addRef() {
  std::atomic_ref<int32_t>(refs_).fetch_add(1, std::memory_order_relaxed);
  return this;
}

SQLTerm* SQLTerm::tryAddRef() {
  std::atomic_ref<int32_t> refs(refs_);
  int32_t seen = refs.load(std::memory_order_relaxed);
  while (seen >= kListed) {
    if (refs.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) return this;
  }
  return nullptr;
}

SQLTerm* SQLTerm::claimUnheld() {
  std::atomic_ref<int32_t> refs(refs_);
  int32_t seen = refs.load(std::memory_order_relaxed);
  const int32_t unheld = seen >= kListed ? kListed : 0;
  return seen == unheld && refs.compare_exchange_strong(seen, unheld + 1, std::memory_order_acquire) ? this : nullptr;
}

bool SQLTerm::isGoing() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(refs_)).load(std::memory_order_acquire) == kListed - 1;
}

void SQLTerm::markListed() { refs_ += kListed; }

int SQLTerm::release(SQLTerm* term) {
  if (term == nullptr) return 1;
  std::atomic_ref<int32_t> refs(term->refs_);
  // No extra holder: the caller holds the only reference, so no other thread
  // can add or drop one now and the locked decrement is not needed (most
  // values die so, e.g. every value of a row a cursor moves past). The
  // acquire orders an earlier holder's release before the delete. A listed
  // term never counts 0: others may find it without a reference, so its
  // last release is the locked decrement from the mark.
  if (refs.load(std::memory_order_acquire) != 0) {
    const int32_t before = refs.fetch_sub(1, std::memory_order_acq_rel);
    if (before > 0 && before != kListed) return 0;
    if (before == kListed) term->leaveLists();
  }
  delete term;
  return 1;
}

// Acquire: a caller that finds a term free (a registry's file, a result
// to reuse) goes on to use it, and must see what the holders that let go
// did with it before their release.
int32_t SQLTerm::extraRefs() const {
  const int32_t seen = std::atomic_ref<int32_t>(const_cast<int32_t&>(refs_)).load(std::memory_order_acquire);
  return seen >= kListed ? seen - kListed : seen;
}

int isFullText() { return getFlag(0x02); }
int setFullText(int on) { return setFlag(0x02, on); }
int textFlag2() { return getFlag(0x04); }
int textFlag3() { return getFlag(0x08); }
int setTextFlag3(int on) { return setFlag(0x08, on); }
int textFlag4() { return getFlag(0x10); }
int setTextFlag4(int on) { return setFlag(0x10, on); }
int textFlag5() { return getFlag(0x20); }
int setTextFlag5(int on) { return setFlag(0x20, on); }

namespace {
LOMASQL_HOT_TLS thread_local bool g_storedText = false;
}  // namespace

int isStoredText() { return g_storedText ? 1 : 0; }
int setStoredText(int on) {
  g_storedText = on != 0;
  return 1;
}

String& appendIndent(String& out, int level) {
  int blanks = level <= 0 ? 0 : (level >= 32 ? 64 : 2 * level);
  for (int i = 0; i < blanks; ++i) out.appendChar(' ');
  return out;
}

String& appendNewline(String& out) { return out.appendChar('\n'); }

}  // namespace lomasql
