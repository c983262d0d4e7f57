// Grouping the rows of a query as they arrive, instead of storing every row,
// sorting them all and collapsing runs: a grouped query, a DISTINCT query
// and a query of aggregates alone keep one row a group, in a hash of the
// group's key values, and run each aggregate of each group as its rows come.
// The groups then go through the same sort, HAVING and finishing steps as
// the collapsed runs would: the result is the one storing all rows gives.
//
// Why that holds:
//  - The group's row holds the values of its last row, as the run's last row
//    does after a stable sort (so every column that is no key or aggregate
//    shows what it showed before); each aggregate sees the group's rows in
//    arrival order, as in the sorted run.
//  - Rows join a group when their key values are the same constants: the
//    key columns are interned, and equal values of one type share one
//    constant. Values that compare equal without being the same constant
//    (equal numbers of two types, say) would be two groups here and one run
//    there: the sorted groups show it as two neighbours comparing equal, and
//    the query is then run again the old way (kMixedKeys).
//  - A DISTINCT aggregate keeps the set of its values in each group's
//    state, which meets the group's values in the order the run would.
//
// Contracts: runs within execute(), with nothing compacting the heap (the
// hash and the group states hold plain pointers to constants the group rows
// keep); every group state is released on every way out.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/value_interner.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/fixed_arity_function.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"

namespace lomasql {

namespace {

// Asks for the cache lines of length bytes at bytes ahead of their use (a
// hint; nothing where the compiler has no way to say it).
inline void prefetchBytes(const uint8_t* bytes, uint32_t length) {
#if defined(__GNUC__)
  for (uint32_t at = 0; at < length; at += 64) __builtin_prefetch(bytes + at);
  if (length != 0) __builtin_prefetch(bytes + length - 1);
#else
  (void)bytes;
  (void)length;
#endif
}

std::atomic<bool> g_arrivalGrouping{true};

// Whether value is an INTEGER with a value (not NULL), and its number.
bool integerOf(SQLConst* value, int32_t* number) {
  SQLIntConst* integer = value != nullptr ? value->asIntConst() : nullptr;
  if (integer == nullptr || integer->asNullConst() != nullptr) return false;
  *number = integer->asInt();
  return true;
}

// The groups of one run: their rows, a hash from key constants to group,
// and for every group the state of each distinct aggregate node.
class ArrivalGroups {
 public:
  // tallied[n]: node n's groups keep tallies (see SQLSetFunc::Tally)
  // instead of states.
  ArrivalGroups(uint32_t keyCount, const std::vector<uint8_t>& tallied)
      : keyCount_(keyCount), nodeCount_(static_cast<uint32_t>(tallied.size())), placeOf_(tallied.size()),
        scratch_(tallied.size()) {
    for (uint32_t n = 0; n < nodeCount_; ++n) placeOf_[n] = tallied[n] ? tallyCount_++ : fullCount_++;
    tallied_ = tallied;
  }
  ~ArrivalGroups() {
    for (size_t g = 0; g < rows_.size(); ++g)
      for (uint32_t n = 0; n < nodeCount_; ++n)
        if (!tallied_[n]) fullState(static_cast<int32_t>(g), n).release();
    for (SQLSetFunc::Accumulation& s : spilled_) s.release();
    for (SQLSetFunc::Accumulation& s : scratch_) s.release();
  }
  ArrivalGroups(const ArrivalGroups&) = delete;
  ArrivalGroups& operator=(const ArrivalGroups&) = delete;

  // One key whose INTEGER values find their group by number (see
  // findNumber): set before the first group.
  void keyByNumbers() { byNumbers_ = true; }
  // With keys by numbers: a group found by its number is never asked for
  // its key constant (key gives null for it), so only the other groups'
  // keys are kept (set before the first group).
  void omitNumberedKeys() { omitNumbered_ = true; }
  // The group whose keys are the constants keys (keyCount of them), or -1.
  // With keys by numbers, a key that is an INTEGER is found by findNumber
  // alone.
  int32_t find(SQLConst* const* keys) {
    if (deferred_) return last_ >= 0 && sameKeys(last_, keys) ? last_ : -1;
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(keys) & mask;; i = (i + 1) & mask) {
      const int32_t g = slots_[i];
      if (g < 0) return -1;
      if (sameKeys(g, keys)) return g;
    }
  }
  // The group of the one INTEGER key number, or -1 (keys by numbers, not
  // deferred).
  int32_t findNumber(int32_t number) const {
    if (numberSlots_.empty()) return -1;
    const size_t mask = numberSlots_.size() - 1;
    for (size_t i = spreadNumber(number) & mask;; i = (i + 1) & mask) {
      const NumberSlot& slot = numberSlots_[i];
      if (slot.group < 0 || slot.number == number) return slot.group;
    }
  }
  // A new group of row (kept by the result) with keys; its number. With
  // keys by numbers, number is the one key's INTEGER number when the
  // caller knows it (null: the key is looked at).
  int32_t add(DBSQLItem* row, SQLConst* const* keys, const int32_t* number = nullptr) {
    const auto g = static_cast<int32_t>(rows_.size());
    rows_.push_back(row);
    if (fullCount_ != 0 && size_t(g) / kChunkGroups == chunks_.size()) {
      chunks_.push_back(std::make_unique<SQLSetFunc::Accumulation[]>(kChunkGroups * fullCount_));
    }
    if (tallyCount_ != 0 && size_t(g) / kChunkGroups == tallyChunks_.size()) {
      tallyChunks_.push_back(std::make_unique<SQLSetFunc::Tally[]>(kChunkGroups * tallyCount_));
    }
    // While deferred, settle finds which groups are numbered.
    int32_t n = 0;
    const bool numbered =
        byNumbers_ && !deferred_ && (number != nullptr ? (n = *number, true) : integerOf(keys[0], &n));
    if (byNumbers_) numbered_.push_back(numbered);
    if (!sparse()) {
      keys_.insert(keys_.end(), keys, keys + keyCount_);
    } else if (!numbered) {
      otherKeys_.emplace(g, keys[0]);
    }
    if (!deferred_) {
      if (numbered) {
        if ((numberCount_ + 1) * 2 > numberSlots_.size()) growNumbers(numberSlots_.empty() ? 64 : numberSlots_.size() * 2);
        placeNumber(n, g);
      } else {
        if ((hashedCount_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 64 : slots_.size() * 2);
        place(g);
      }
    }
    return last_ = g;
  }
  // While deferred, groups are added without the hash, and find knows only
  // the group added last: for a caller that knows each new key
  // differs from every key before it. settle puts every group in the hash.
  void defer() { deferred_ = true; }
  void settle() {
    if (!deferred_) return;
    deferred_ = false;
    size_t numbered = 0;
    if (byNumbers_) {
      // The groups added while deferred are numbered by their keys now.
      std::vector<int32_t> numbers(rows_.size(), 0);
      for (size_t g = 0; g < rows_.size(); ++g) {
        numbered_[g] = integerOf(keys_[g * keyCount_], &numbers[g]);
        numbered += numbered_[g] ? 1 : 0;
      }
      numberSlots_.assign(tableSize(numbered), NumberSlot{0, -1});
      numberCount_ = 0;
      for (size_t g = 0; g < rows_.size(); ++g)
        if (numbered_[g]) placeNumber(numbers[g], static_cast<int32_t>(g));
      if (omitNumbered_) {
        // The keys of the numbered groups go.
        for (size_t g = 0; g < rows_.size(); ++g)
          if (!numbered_[g]) otherKeys_.emplace(static_cast<int32_t>(g), keys_[g]);
        std::vector<SQLConst*>().swap(keys_);
      }
    }
    grow(tableSize(rows_.size() - numbered));
  }
  // Forgets the group added last (only while deferred: no slot names it),
  // releasing its states; its row stays with the caller.
  void dropLast() {
    const auto g = static_cast<int32_t>(rows_.size() - 1);
    SQLSetFunc::Accumulation* states = fullStates(g);
    SQLSetFunc::Tally* talliesOfGroup = tallies(g);
    for (uint32_t n = 0; n < nodeCount_; ++n) {
      SQLSetFunc::Tally* t = tallied_[n] != 0 ? &talliesOfGroup[placeOf_[n]] : nullptr;
      SQLSetFunc::Accumulation* s = t != nullptr ? spilledOf(*t) : &states[placeOf_[n]];
      if (s != nullptr) {
        s->release();
        *s = SQLSetFunc::Accumulation{};
      }
      if (t != nullptr) *t = SQLSetFunc::Tally{};
    }
    rows_.pop_back();
    if (byNumbers_) numbered_.pop_back();
    if (sparse()) otherKeys_.erase(static_cast<int32_t>(g));
    else keys_.resize(keys_.size() - keyCount_);
    last_ = -1;
  }
  SQLConst* key(int32_t g, uint32_t k) const {
    if (!sparse()) return keys_[size_t(g) * keyCount_ + k];
    const auto other = otherKeys_.find(g);
    return other != otherKeys_.end() ? other->second : nullptr;
  }
  // Once every row is grouped: the tables that find a group by its keys
  // go (find, findNumber and key no longer answer), before the groups are
  // sorted and finished.
  void dropLookups() {
    std::vector<SQLConst*>().swap(keys_);
    std::unordered_map<int32_t, SQLConst*>().swap(otherKeys_);
    std::vector<int32_t>().swap(slots_);
    std::vector<NumberSlot>().swap(numberSlots_);
  }
  // Room for n groups without the hash growing.
  void reserve(size_t n) {
    rows_.reserve(n);
    if (!omitNumbered_) keys_.reserve(n * keyCount_);
    const size_t size = tableSize(n);
    if (byNumbers_) {
      numbered_.reserve(n);
      if (size > numberSlots_.size()) growNumbers(size);
    } else if (size > slots_.size()) {
      grow(size);
    }
  }
  // Whether every group's key is an INTEGER found by its number: no two
  // groups then have keys that compare equal.
  bool allNumbered() const { return byNumbers_ && !deferred_ && numberCount_ == rows_.size(); }
  DBSQLItem* row(int32_t g) const { return rows_[static_cast<size_t>(g)]; }
  size_t count() const { return rows_.size(); }
  bool tallied(uint32_t node) const { return tallied_[node] != 0; }
  // A group's states of the nodes not tallied, and its tallies, each
  // node's at its place (null where there are none): found once a row.
  SQLSetFunc::Accumulation* fullStates(int32_t g) {
    const auto at = static_cast<size_t>(g);
    return fullCount_ == 0 ? nullptr : &chunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * fullCount_];
  }
  SQLSetFunc::Tally* tallies(int32_t g) {
    const auto at = static_cast<size_t>(g);
    return tallyCount_ == 0 ? nullptr : &tallyChunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * tallyCount_];
  }
  uint32_t placeOf(uint32_t node) const { return placeOf_[node]; }
  // The spilled state of a tally, or null while it is one.
  SQLSetFunc::Accumulation* spilledOf(const SQLSetFunc::Tally& t) {
    return t.count == kSpilled ? &spilled_[static_cast<size_t>(t.sum)] : nullptr;
  }
  // The tally of a tallied node's group, or null once it became a state
  // (spill).
  SQLSetFunc::Tally* tally(int32_t g, uint32_t node) {
    SQLSetFunc::Tally& t = tallyAt(g, node);
    return t.count != kSpilled ? &t : nullptr;
  }
  // The state that goes on where a tallied node's group can no longer be a
  // tally: made of the tally the first time (f is the node).
  SQLSetFunc::Accumulation& spill(int32_t g, uint32_t node, const SQLSetFunc* f) {
    SQLSetFunc::Tally& t = tallyAt(g, node);
    if (t.count == kSpilled) return spilled_[static_cast<size_t>(t.sum)];
    spilled_.push_back(f->stateOf(t));
    t.count = kSpilled;
    t.sum = static_cast<int32_t>(spilled_.size() - 1);
    return spilled_.back();
  }
  // The group's state of a node to be read, or exchanged with the node's
  // and then released: a tallied node's is its spilled state, or else the
  // state its tally stands for, made anew in the node's scratch state (the
  // one made before is released).
  SQLSetFunc::Accumulation& state(int32_t g, uint32_t node, const SQLSetFunc* f) {
    if (!tallied_[node]) return fullState(g, node);
    if (SQLSetFunc::Accumulation* s = spilledState(g, node)) return *s;
    SQLSetFunc::Accumulation& s = scratch_[node];
    s.release();
    s = f->stateOf(tallyAt(g, node));
    return s;
  }
  // The state of a node whose groups keep states (not tallied).
  SQLSetFunc::Accumulation& fullState(int32_t g, uint32_t node) {
    const auto at = static_cast<size_t>(g);
    return chunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * fullCount_ + placeOf_[node]];
  }
  // Asks for the cache lines of the group's states and tallies.
  void prefetch(int32_t g) {
    const auto at = static_cast<size_t>(g);
    if (fullCount_ != 0) {
      prefetchBytes(reinterpret_cast<const uint8_t*>(&chunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * fullCount_]),
                    static_cast<uint32_t>(fullCount_ * sizeof(SQLSetFunc::Accumulation)));
    }
    if (tallyCount_ != 0) {
      prefetchBytes(reinterpret_cast<const uint8_t*>(&tallyChunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * tallyCount_]),
                    static_cast<uint32_t>(tallyCount_ * sizeof(SQLSetFunc::Tally)));
    }
  }

 private:
  static size_t spread(const SQLConst* p) {
    return static_cast<size_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> 29);
  }
  size_t hashOf(SQLConst* const* keys) const {
    size_t h = 0;
    for (uint32_t k = 0; k < keyCount_; ++k) h = h * 31 + spread(keys[k]);
    return h;
  }
  // The keys of group g, which are kept (not a numbered group's where
  // they are omitted).
  SQLConst* const* keysOf(int32_t g) const {
    return sparse() ? &otherKeys_.find(g)->second : keys_.data() + size_t(g) * keyCount_;
  }
  bool sameKeys(int32_t g, SQLConst* const* keys) const {
    const SQLConst* const* mine = keysOf(g);
    for (uint32_t k = 0; k < keyCount_; ++k)
      if (mine[k] != keys[k]) return false;
    return true;
  }
  // Whether the keys are kept for the groups not numbered alone (one key).
  bool sparse() const { return omitNumbered_ && !deferred_; }
  void place(int32_t g) {
    const size_t mask = slots_.size() - 1;
    size_t i = hashOf(keysOf(g)) & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = g;
    ++hashedCount_;
  }
  // The slots of a table for n entries, at most half full.
  static size_t tableSize(size_t n) {
    size_t size = 64;
    while (size < (n + 1) * 2) size *= 2;
    return size;
  }
  void grow(size_t size) {
    slots_.assign(size, -1);
    hashedCount_ = 0;
    for (size_t g = 0; g < rows_.size(); ++g) {
      if (!byNumbers_ || !numbered_[g]) place(static_cast<int32_t>(g));
    }
  }
  // Near numbers (a key counting up) spread over the slots.
  static size_t spreadNumber(int32_t number) {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(number)} * 0x9E3779B97F4A7C15ull) >> 32);
  }
  void placeNumber(int32_t number, int32_t g) {
    const size_t mask = numberSlots_.size() - 1;
    size_t i = spreadNumber(number) & mask;
    while (numberSlots_[i].group >= 0) i = (i + 1) & mask;
    numberSlots_[i] = NumberSlot{number, g};
    ++numberCount_;
  }
  // The number table anew at size slots: its entries move without their
  // keys being read again.
  void growNumbers(size_t size) {
    std::vector<NumberSlot> old(size, NumberSlot{0, -1});
    old.swap(numberSlots_);
    numberCount_ = 0;
    for (const NumberSlot& slot : old)
      if (slot.group >= 0) placeNumber(slot.number, slot.group);
  }
  struct NumberSlot {
    int32_t number;
    int32_t group;  // -1: free
  };
  // A tally's count once its group keeps a state: its sum is then the
  // state's place in spilled_.
  static constexpr int32_t kSpilled = INT32_MIN;
  SQLSetFunc::Tally& tallyAt(int32_t g, uint32_t node) {
    const auto at = static_cast<size_t>(g);
    return tallyChunks_[at / kChunkGroups][(at & (kChunkGroups - 1)) * tallyCount_ + placeOf_[node]];
  }
  SQLSetFunc::Accumulation* spilledState(int32_t g, uint32_t node) { return spilledOf(tallyAt(g, node)); }

  uint32_t keyCount_;
  uint32_t nodeCount_;
  std::vector<DBSQLItem*> rows_;                   // borrowed from the result
  std::vector<SQLConst*> keys_;                    // keyCount_ a group, no references
  // Omitting numbered groups' keys: the one key of each other group.
  std::unordered_map<int32_t, SQLConst*> otherKeys_;
  bool omitNumbered_ = false;
  // The groups' states, nodeCount_ a group, each owning its accumulator, in
  // chunks of kChunkGroups groups: they grow without being moved (a vector
  // of them all would, its old and new arrays both held meanwhile).
  static constexpr size_t kChunkGroups = 1024;
  std::vector<std::unique_ptr<SQLSetFunc::Accumulation[]>> chunks_;
  // The tallied nodes' tallies, tallyCount_ a group, in chunks as well; a
  // node's place among the states or among the tallies; the states of
  // groups whose tallies spilled (a deque: they do not move as it grows);
  // a state a node for state() to make a tally's in.
  std::vector<std::unique_ptr<SQLSetFunc::Tally[]>> tallyChunks_;
  std::vector<uint8_t> tallied_;
  uint32_t fullCount_ = 0;
  uint32_t tallyCount_ = 0;
  std::vector<uint32_t> placeOf_;
  std::deque<SQLSetFunc::Accumulation> spilled_;
  std::vector<SQLSetFunc::Accumulation> scratch_;
  std::vector<int32_t> slots_;                     // group numbers; -1 free
  size_t hashedCount_ = 0;                         // groups in slots_
  // With keys by numbers: the groups of INTEGER keys, by number, and for
  // each group whether it is one of them (and so not in slots_).
  std::vector<NumberSlot> numberSlots_;
  size_t numberCount_ = 0;
  std::vector<bool> numbered_;
  int32_t last_ = -1;                              // the group added last
  bool deferred_ = false;                          // groups added since are not in slots_
  bool byNumbers_ = false;
};

// Texts and a constant for each, numbered in the order they were added, found
// through an open-addressed table of their numbers. Entries added while
// deferred are not placed in the table (see defer); settle places them.
class TextConstants {
 public:
  static constexpr uint32_t kFree = UINT32_MAX;
  // The number of text, or kFree when it was not added (while deferred:
  // only the entry added last is looked at).
  uint32_t find(std::string_view text) const {
    if (last_ != kFree && holds(last_, text)) return last_;
    if (deferred_ || slots_.empty()) return kFree;
    const size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask) {
      const uint32_t e = slots_[i];
      if (e == kFree || holds(e, text)) return e;
    }
  }
  void add(std::string_view text, SQLConst* value) {
    if (!deferred_ && (entries_.size() + 1) * 2 > slots_.size()) placeAll(slots_.empty() ? 64 : slots_.size() * 2);
    entries_.push_back(Entry{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(text.size()), value});
    bytes_.append(text);
    last_ = static_cast<uint32_t>(entries_.size() - 1);
    if (!deferred_) place(last_);
  }
  SQLConst* value(uint32_t e) const { return entries_[e].value; }
  size_t size() const { return entries_.size(); }
  // The entry find looks at first, whatever the table holds.
  void noteFound(uint32_t e) { last_ = e; }
  // Texts added from now on are known to differ from every text before
  // them: they are not placed until settle.
  void defer() { deferred_ = true; }
  void settle() {
    if (!deferred_) return;
    deferred_ = false;
    size_t size = 64;
    while (size < (entries_.size() + 1) * 2) size *= 2;
    placeAll(size);
  }
  // While deferred: forgets every entry but the one added last (find knows
  // only that one until settle).
  void keepLastOnly() {
    if (!deferred_ || entries_.size() < 2) return;
    Entry kept = entries_.back();
    bytes_.erase(0, kept.offset);
    kept.offset = 0;
    entries_.assign(1, kept);
    last_ = 0;
  }
  void forgetAll() {
    if (!deferred_ || entries_.empty()) return;
    entries_.clear();
    bytes_.clear();
    last_ = kFree;
  }
  template <class F>
  void forEachValue(F f) const {
    for (const Entry& e : entries_) f(e.value);
  }

 private:
  struct Entry {
    uint32_t offset;
    uint32_t length;
    SQLConst* value;
  };
  bool holds(uint32_t e, std::string_view text) const {
    const Entry& entry = entries_[e];
    return entry.length == text.size() &&
           (entry.length == 0 || std::memcmp(bytes_.data() + entry.offset, text.data(), entry.length) == 0);
  }
  void place(uint32_t e) {
    const size_t mask = slots_.size() - 1;
    const Entry& entry = entries_[e];
    size_t i = std::hash<std::string_view>{}(std::string_view(bytes_.data() + entry.offset, entry.length)) & mask;
    while (slots_[i] != kFree) i = (i + 1) & mask;
    slots_[i] = e;
  }
  // Small slots (an entry's number): the table is made anew on every run.
  void placeAll(size_t size) {
    slots_.assign(size, kFree);
    for (uint32_t e = 0; e < entries_.size(); ++e) place(e);
  }

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry numbers; kFree: free
  uint32_t last_ = kFree;        // the entry added or found last
  bool deferred_ = false;        // entries added since are not in slots_
};

// The key constant of each stored text of one key column that is a stored
// number or text field: such a field's value is a function of its text
// without blanks (and of the column, which stays), so a text met before
// gives the constant it gave then, without the field being decoded and
// interned again.
// Holds no references: the group rows keep every key constant.
class FieldTextKeys {
 public:
  // The constant of text, or null when it was not met yet.
  SQLConst* find(std::string_view text) const {
    const uint32_t e = texts_.find(text);
    return e != TextConstants::kFree ? texts_.value(e) : nullptr;
  }
  void add(std::string_view text, SQLConst* value) { texts_.add(text, value); }
  // As ArrivalGroups::defer and settle: texts added while deferred are
  // known to differ from every text before them, and find knows only the
  // text added last.
  void defer() { texts_.defer(); }
  void settle() { texts_.settle(); }
  // While deferred: keeps the text added last alone (the others may name
  // constants of groups no longer kept), or none.
  void keepLastOnly() { texts_.keepLastOnly(); }
  void forgetAll() { texts_.forgetAll(); }

 private:
  TextConstants texts_;
};

// The value constant of each stored text of one column that is no key and
// a stored number field (an aggregate's argument, a column beside the keys),
// for columns of few distinct values (a quantity, a code): a text met before
// gives a reference to the constant it gave then instead of a new constant
// a row. Holds a reference to every constant it keeps (the rows let theirs
// go as later rows replace them). A column whose texts prove nearly all
// distinct over the first rows is no longer looked up: its values save
// nothing by being shared.
class FieldTextValues {
 public:
  FieldTextValues() = default;
  ~FieldTextValues() {
    texts_.forEachValue([](SQLConst* v) { SQLTerm::release(v); });
  }
  FieldTextValues(const FieldTextValues&) = delete;
  FieldTextValues& operator=(const FieldTextValues&) = delete;

  bool active() const { return active_; }
  // A reference to the constant of text, or null when it was not met yet.
  SQLConst* find(std::string_view text) {
    ++looked_;
    const uint32_t e = texts_.find(text);
    if (e != TextConstants::kFree) {
      ++found_;
      texts_.noteFound(e);
      texts_.value(e)->addRef();
      return texts_.value(e);
    }
    if (looked_ >= kSample && found_ * kFoundPart < looked_) active_ = false;
    return nullptr;
  }
  // Keeps value (a reference of its own) as the constant of text.
  void add(std::string_view text, SQLConst* value) {
    if (!active_ || texts_.size() >= kMost) return;
    value->addRef();
    texts_.add(text, value);
  }

 private:
  // After kSample rows the column stays looked up only if at least one in
  // kFoundPart was found; at most kMost texts are kept.
  static constexpr uint64_t kSample = 1024;
  static constexpr uint64_t kFoundPart = 4;
  static constexpr size_t kMost = 4096;
  TextConstants texts_;
  uint64_t looked_ = 0;
  uint64_t found_ = 0;
  bool active_ = true;
};

// Whether a HAVING condition reads nothing but aggregates and constants
// (comparisons of them, AND and OR, functions over them): its answer for a
// group then depends on nothing but the group's states, whenever it is
// asked. Anything else (a subquery, a result) is not known to.
bool readsOnlyGroupStates(SQLExpr* e) {
  if (e == nullptr) return false;
  if (e->asSetFunc() != nullptr) return true;
  if (SQLConst* constant = e->asConst()) return constant->asResult() == nullptr;
  if (SQLCondition* condition = e->asCondition()) {
    if (SQLComparison* c = condition->asComparison()) {
      return (c->left() == nullptr || readsOnlyGroupStates(c->left())) &&
             (c->right() == nullptr || readsOnlyGroupStates(c->right()));
    }
    if (condition->asConjunction() == nullptr && condition->asDisjunction() == nullptr) return false;
    auto* parts = static_cast<SQLConnective*>(condition);
    return readsOnlyGroupStates(parts->left()) && readsOnlyGroupStates(parts->right());
  }
  SQLFunc* f = e->asFunc();
  if (f == nullptr) return false;
  for (int32_t i = 0; i < f->argCount(); ++i) {
    if (!readsOnlyGroupStates(f->arg(i))) return false;
  }
  return true;
}

// A HAVING of one comparison of an aggregate with a constant or a parameter
// (SUM(L_QUANTITY) > 250): its answer for a group from the group's state,
// as the comparison gives it from the aggregate's result, without that
// result's constant made (its digits printed and read back) for every
// group. decides is false where the state does not tell the answer exactly
// (an average, an empty or overflowed sum, a value of another kind); the
// comparison itself decides then.
class QuickHaving {
 public:
  QuickHaving(SQLCondition* having, const std::vector<SQLSetFunc*>& nodes) {
    SQLComparison* c = having != nullptr ? having->asComparison() : nullptr;
    if (c == nullptr || c->asQuantified() != nullptr || c->asLike() != nullptr || c->op() < cmpop::kEq ||
        c->op() > cmpop::kNe || c->left() == nullptr || c->right() == nullptr || c->right()->asConst() == nullptr ||
        c->right()->asConst()->asResult() != nullptr) {
      return;
    }
    SQLSetFunc* f = c->left()->asSetFunc();
    if (f == nullptr || f->isDistinct() || f->kind() == SQLSetFunc::kAvg) return;
    for (uint32_t n = 0; n < nodes.size(); ++n) {
      if (nodes[n] == f) {
        comparison_ = c;
        node_ = n;
        count_ = f->kind() == SQLSetFunc::kCount;
      }
    }
  }
  bool active() const { return comparison_ != nullptr; }
  // Whether the group whose state is s is kept, in *kept; false when not known.
  bool decides(const SQLSetFunc::Accumulation& s, bool* kept) const {
    SQLConst* bound = comparison_->right()->evaluate();
    if (bound == nullptr) return false;
    int order = 0;
    const bool known = orderOf(s, bound, &order);
    SQLTerm::release(bound);
    if (known) *kept = (SQLComparison::holds(comparison_->op(), order) ? 1 : 0) != comparison_->negated();
    return known;
  }
  uint32_t node() const { return node_; }

 private:
  static int orderOf(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
  // The order of the aggregate's result against bound, as the result's
  // compare gives it.
  bool orderOf(const SQLSetFunc::Accumulation& s, SQLConst* bound, int* order) const {
    using Pending = SQLSetFunc::Accumulation::Pending;
    const bool integer = bound->asIntConst() != nullptr && bound->asNullConst() == nullptr;
    // COUNT's result is an INTEGER of the count.
    if (count_) {
      if (!integer) return false;
      *order = orderOf(s.count < 0 ? 0 : s.count, bound->asInt());
      return true;
    }
    if (s.overflowed || s.accumulator == nullptr) return false;
    switch (s.pending) {
      case Pending::kNone:
        // The result is the accumulator itself.
        *order = s.accumulator->compare(bound);
        return true;
      case Pending::kInteger:
        // An INTEGER of the sum.
        if (!integer) return false;
        *order = orderOf(s.intSum, bound->asInt());
        return true;
      case Pending::kNumeric: {
        // A NUMERIC whose text holds the sum at the default decimals, which
        // compares as that number.
        const int d = FixedPoint::defaultDecimals();
        if (s.numSum.overflowed() || s.numSum.decimals() != d) return false;
        if (integer) {
          *order = FixedPoint::compare(s.numSum, FixedPoint::fromInt(bound->asInt(), d));
          return true;
        }
        SQLNumConst* number = bound->asNullConst() == nullptr ? bound->asNumConst() : nullptr;
        if (number == nullptr || SQLNumConst::hasDigitsBeyond(number->text(), d)) return false;
        const FixedPoint theirs = number->toFixedPoint();
        if (theirs.overflowed()) return false;
        *order = FixedPoint::compare(s.numSum, theirs);
        return true;
      }
    }
    return false;
  }

  SQLComparison* comparison_ = nullptr;  // borrowed from the query's HAVING
  uint32_t node_ = 0;                    // the aggregate's node among the query's
  bool count_ = false;
};

// The stored number field (or, with orText, text field) an item reads, in
// place: true with its text when the item is a column whose value is
// decoded from that text alone.
bool numberFieldText(SQLExpr* item, std::string_view* text, bool orText) {
  SQLColumn* column = item->asColumn();
  if (column == nullptr || item->asAlias() != nullptr) return false;
  uint8_t type = 0;
  uint32_t decimals = 0;
  return column->storedField(text, &type, &decimals) && (type == 'N' || type == 'F' || (orText && type == 'C'));
}

// Whether every key of front is the key of keys at its place, none of them
// an aggregate's column: rows ordered by keys are then ordered by front.
bool leadingKeys(const SortKey* front, const SortKey* keys) {
  if (keys == nullptr) return false;
  for (; front->column >= 0; ++front, ++keys) {
    if (keys->column != front->column || keys->ascending != front->ascending || front->aggregate != 0 ||
        keys->aggregate != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool SQLQuery::distinctRecords(SQLIterator* head, SQLDBFFile** file, std::vector<uint32_t>* records, bool* keyOrder,
                               RecordImages* images, bool* valuesDiffer, std::vector<int32_t>* keys) {
  *keyOrder = false;
  *valuesDiffer = false;
  images->clear();
  keys->clear();
  // Only a DISTINCT of plain columns of one whole stored table: each row
  // is then one record's values, and no condition, join or aggregate sees
  // the records left out. Progress reports count the records read, so a
  // statement that shows them reads every row.
  if (isDistinct() == 0 || groupBy_ != nullptr || having_ != nullptr || where_ != nullptr) return false;
  if ((aggregates_ != nullptr && aggregates_->count() != 0) || (hiddenItems_ != nullptr && hiddenItems_->count() != 0))
    return false;
  if (head->nextIterator() != nullptr || head->isPlainTable() == 0 || head->flag2() != 0 || head->isPendingOuter() != 0)
    return false;
  if (head->precheckCondition() != nullptr || head->iteratorCondition() != nullptr || head->checkCondition() != nullptr)
    return false;
  if (progressCallback() != nullptr || head->progressCallback() != nullptr) return false;
  SQLFile* stored = head->takeFile(0);
  SQLDBFFile* dbf = stored != nullptr ? stored->asDbfFile() : nullptr;
  if (dbf == nullptr) return false;
  const uint32_t selected = selectList_->count();
  constexpr uint32_t kFew = 16;
  int32_t fewIndices[kFew];
  std::vector<int32_t> manyIndices;
  int32_t* indices = fewIndices;
  if (selected > kFew) {
    manyIndices.resize(selected);
    indices = manyIndices.data();
  }
  for (uint32_t i = 0; i < selected; ++i) {
    SQLExpr* item = exprAt(selectList_, i);
    SQLColumn* column = item != nullptr ? item->asColumn() : nullptr;
    if (column == nullptr || item->asAlias() != nullptr || column->isRecordNumber() || column->isDummy()) return false;
    SQLTable* table = column->tableObject();
    if (table == nullptr || table->takeFile(0) != stored) return false;
    indices[i] = column->index();
  }
  // One INTEGER column with a tag: the tag's keys tell the records apart
  // without the data file being read whole.
  SQLColumn* only = selected == 1 ? exprAt(selectList_, 0)->asColumn() : nullptr;
  const bool byKeys = only != nullptr && dbf->firstRecordsOfKeys(only, records, keyOrder, images, valuesDiffer, keys);
  // Without a tag, one read of the data file gives such a column's numbers,
  // each spelt as its value reads.
  const bool byNumbers = !byKeys && only != nullptr && dbf->firstRecordsOfNumbers(only, records, keys);
  if (byNumbers) *keyOrder = *valuesDiffer = true;
  if ((!byKeys && !byNumbers && !dbf->firstRecordsOfContents(indices, selected, records)) || records->empty())
    return false;
  *file = dbf;
  return true;
}

void SQLQuery::setArrivalGrouping(bool on) { g_arrivalGrouping.store(on); }
bool SQLQuery::arrivalGrouping() { return g_arrivalGrouping.load(); }

bool SQLQuery::arrivalGroupingKeys(std::vector<uint32_t>& keys) {
  keys.clear();
  if (!arrivalGrouping() || (queryFlags_ & kResultInstalled) != 0 || selectList_ == nullptr) return false;
  const bool aggregates = aggregates_ != nullptr && aggregates_->count() != 0;
  for (uint32_t i = 0; aggregates && i < aggregates_->count(); ++i) {
    SQLTerm* entry = aggregates_->at(i);
    SQLExpr* e = entry != nullptr ? entry->asExpr() : nullptr;
    SQLSetFunc* f = e != nullptr ? e->asSetFunc() : nullptr;
    if (f == nullptr) return false;
  }
  if (groupBy_ == nullptr) {
    if (isDistinct() != 0) {
      if (aggregates || having_ != nullptr) return false;
    } else {
      // Aggregates alone: every row is one group. An ORDER BY sorts the
      // rows before they are collapsed, so the aggregates would see them
      // in another order: those are stored and sorted as before.
      return (queryFlags_ & kAllAggregates) != 0 && (sortKeys_ == nullptr || sortKeys_[0].column < 0);
    }
  }
  if (sortKeys_ == nullptr || sortKeys_[0].column < 0) return false;
  for (const SortKey* k = sortKeys_; k->column >= 0; ++k) {
    if (k->aggregate != 0 || static_cast<uint32_t>(k->column) >= selectList_->count()) return false;
    bool seen = false;
    for (uint32_t c : keys) seen = seen || c == static_cast<uint32_t>(k->column);
    if (!seen) keys.push_back(static_cast<uint32_t>(k->column));
  }
  return true;
}

SQLQuery::Arrival SQLQuery::groupArrivingRows(SQLIterator* head) {
  std::vector<uint32_t> keyColumns;
  if (!arrivalGroupingKeys(keyColumns)) return Arrival::kNotApplicable;
  const bool grouped = groupBy_ != nullptr;
  const uint32_t selected = selectList_->count();
  const uint32_t hidden = hiddenItems_ != nullptr ? hiddenItems_->count() : 0;
  const uint32_t total = selected + hidden;
  const uint32_t visible = result_->visibleWidth();

  // The distinct nodes among the aggregates: a node listed twice runs twice
  // on one state, as it does when the runs are collapsed.
  std::vector<SQLSetFunc*> nodes;
  std::vector<uint32_t> nodeOfEntry;
  for (uint32_t i = 0; aggregates_ != nullptr && i < aggregates_->count(); ++i) {
    SQLSetFunc* f = exprAt(aggregates_, i)->asSetFunc();
    uint32_t n = 0;
    while (n < nodes.size() && nodes[n] != f) ++n;
    if (n == nodes.size()) nodes.push_back(f);
    nodeOfEntry.push_back(n);
  }
  // The items are read once: the terms do not change while the rows come.
  std::vector<SQLExpr*> items(total);
  for (uint32_t i = 0; i < total; ++i) items[i] = i < selected ? exprAt(selectList_, i) : exprAt(hiddenItems_, i - selected);
  std::vector<bool> isKey(total, false);
  for (uint32_t c : keyColumns) isKey[c] = true;
  // Key columns that are stored columns may find their constant by the
  // field's text (only those slots that read the value themselves).
  std::vector<FieldTextKeys> textKeys(keyColumns.size());
  std::vector<FieldTextKeys*> keyTexts(total, nullptr);
  for (size_t k = 0; k < keyColumns.size(); ++k) {
    SQLExpr* item = exprAt(selectList_, keyColumns[k]);
    if (item != nullptr && item->asColumn() != nullptr && item->asAlias() == nullptr) keyTexts[keyColumns[k]] = &textKeys[k];
  }
  // Other slots that are stored columns may share their constants by the
  // field's text (those that read the value themselves; not for a DISTINCT
  // read record by record, whose slots are all keys).
  std::vector<std::unique_ptr<FieldTextValues>> valueTexts(total);

  ValueInterner interned;
  std::vector<int32_t> repeatOf;
  findRepeatedColumns(repeatOf);
  // A key that repeats an earlier slot shares its constant: that slot is
  // interned as well.
  for (uint32_t c : keyColumns)
    if (!repeatOf.empty() && repeatOf[c] >= 0) isKey[static_cast<uint32_t>(repeatOf[c])] = true;
  // Slots that only SUM and AVG read (no DISTINCT), each the argument of
  // its aggregate: a row's NUMERIC value there is added to its group's sums
  // as a number, with no constant made for it. A new group's row takes the
  // constants, which start its sums; an existing group's row keeps the
  // slot's earlier value, which nothing reads before the finished
  // aggregate replaces it (a hidden slot is never shown).
  std::vector<SQLExpr*> summedArgument(total, nullptr);
  // Slots of a SUM or AVG of a whole number field: a row whose field reads
  // as an INTEGER adds that number (numbered kInteger, its number in
  // countedNumber), with no constant made for it; as for the other sums, a
  // new group's row takes the constant. Not while one key rises: groups of
  // a few rows each, made one after another, measured faster with the
  // constants (the reporting IN over a HAVING SUM 4% slower, 6% faster
  // without it).
  std::vector<SQLColumn*> summedInteger(total, nullptr);
  {
    std::vector<uint8_t> onlySummed(total, 1);
    for (SQLSetFunc* f : nodes) {
      const int32_t at = f->resultIndex();
      const bool sum = (f->kind() == SQLSetFunc::kSum || f->kind() == SQLSetFunc::kAvg) && !f->isDistinct();
      if (f->arg(0) != nullptr && at >= 0 && static_cast<uint32_t>(at) < total && !sum) onlySummed[at] = 0;
    }
    auto argumentOf = [&](uint32_t i) -> SQLExpr* {
      SQLExpr* item = items[i];
      if (item == nullptr || isKey[i] || onlySummed[i] == 0) return nullptr;
      if (SQLSetFunc* f = item->asSetFunc()) return f->arg(0);
      return i >= selected ? item : nullptr;
    };
    for (uint32_t i = 0; i < total; ++i) {
      const int32_t r = repeatOf.empty() ? -1 : repeatOf[i];
      SQLExpr* argument = argumentOf(i);
      if (r < 0) {
        if (summedArgument[i] == nullptr) summedArgument[i] = argument;
      } else if (argument == nullptr) {
        // A repeat that needs the constant: the slot it repeats makes it.
        summedArgument[static_cast<uint32_t>(r)] = nullptr;
        onlySummed[static_cast<uint32_t>(r)] = 0;
      }
    }
    // A stored column is read as a number only where it holds decimals
    // (the first row is current): other columns keep their constants,
    // which their texts may share. A whole number field an aggregate reads
    // (no slot repeating it or repeated by it) adds its INTEGER instead.
    std::vector<uint8_t> repeated(total, 0);
    for (uint32_t i = 0; i < total && !repeatOf.empty(); ++i) {
      if (repeatOf[i] < 0) continue;
      repeated[i] = 1;
      repeated[static_cast<uint32_t>(repeatOf[i])] = 1;
    }
    for (uint32_t i = 0; i < total; ++i) {
      SQLExpr* argument = summedArgument[i];
      SQLColumn* column = argument != nullptr && argument->asAlias() == nullptr ? argument->asColumn() : nullptr;
      if (column == nullptr) continue;
      std::string_view text;
      uint8_t type = 0;
      uint32_t decimals = 0;
      const bool stored = column->storedField(&text, &type, &decimals) && type == 'N';
      if (stored && decimals == 0 && repeated[i] == 0 && items[i]->asSetFunc() != nullptr) summedInteger[i] = column;
      if (!stored || decimals == 0) summedArgument[i] = nullptr;
    }
    // A repeat of a summed slot shares its number.
    for (uint32_t i = 0; i < total; ++i) {
      const int32_t r = repeatOf.empty() ? -1 : repeatOf[i];
      if (r >= 0 && summedArgument[static_cast<uint32_t>(r)] != nullptr) summedArgument[i] = argumentOf(i);
    }
  }
  // Slots that only COUNT reads (no DISTINCT), each the stored column it
  // counts, no slot repeating it: a count needs no more of a row than
  // whether its value is there, and a field that reads as an INTEGER holds
  // one, so no constant is made for it. As for the sums, a new group's row
  // takes the constant and an existing group's row keeps its earlier
  // value, which the finished count replaces. Other fields (a NULL, the
  // null row, a text) are read as before.
  std::vector<SQLColumn*> countedColumn(total, nullptr);
  // The same for a column of a view or a query in FROM, whose rows hold
  // their values: a value there is counted without a reference taken and
  // dropped; a new group's row takes it.
  std::vector<SQLColumn*> rowCounted(total, nullptr);
  {
    std::vector<uint8_t> onlyCounted(total, 1);
    for (SQLSetFunc* f : nodes) {
      const int32_t at = f->resultIndex();
      const bool counts = f->kind() == SQLSetFunc::kCount && !f->isDistinct();
      if (f->arg(0) != nullptr && at >= 0 && static_cast<uint32_t>(at) < total && !counts) onlyCounted[at] = 0;
    }
    for (uint32_t i = 0; i < total && !repeatOf.empty(); ++i) {
      if (repeatOf[i] < 0) continue;
      onlyCounted[i] = 0;
      onlyCounted[static_cast<uint32_t>(repeatOf[i])] = 0;
    }
    for (uint32_t i = 0; i < total; ++i) {
      SQLExpr* item = items[i];
      if (item == nullptr || isKey[i] || onlyCounted[i] == 0 || summedArgument[i] != nullptr) continue;
      SQLSetFunc* f = item->asSetFunc();
      SQLExpr* argument = f != nullptr ? f->arg(0) : (i >= selected ? item : nullptr);
      if (argument != nullptr && argument->asAlias() == nullptr) countedColumn[i] = argument->asColumn();
      else if (argument != nullptr) rowCounted[i] = argument->asColumn();
    }
  }
  // The groups keep tallies in place of states for every COUNT without
  // DISTINCT, and for each SUM and AVG without DISTINCT of a whole number
  // field (whose values are INTEGERs but for a NULL or a field that reads
  // otherwise: those make the group's tally a state).
  std::vector<uint8_t> tallied(nodes.size(), 0);
  for (uint32_t n = 0; n < nodes.size(); ++n) {
    SQLSetFunc* f = nodes[n];
    const int32_t at = f->resultIndex();
    tallied[n] = f->talliesCount() ||
                 (f->tallies() && at >= 0 && static_cast<uint32_t>(at) < total && summedInteger[static_cast<uint32_t>(at)] != nullptr);
  }
  ArrivalGroups groups(static_cast<uint32_t>(keyColumns.size()), tallied);
  // What each aggregate entry of a row needs, read once: its node, the
  // node's place among the group's states or tallies, the slot whose value
  // it takes (none for COUNT(*)).
  constexpr uint32_t kNoSlot = UINT32_MAX;
  struct EntryPlan {
    SQLSetFunc* f;
    uint32_t node;
    uint32_t place;
    uint32_t slot;
    uint8_t tallied;
    uint8_t counts;  // a tallied COUNT
  };
  std::vector<EntryPlan> entryPlans;
  for (const uint32_t n : nodeOfEntry) {
    SQLSetFunc* f = nodes[n];
    const int32_t at = f->resultIndex();
    const bool reads = f->arg(0) != nullptr && at >= 0 && static_cast<uint32_t>(at) < total;
    entryPlans.push_back(EntryPlan{f, n, groups.placeOf(n), reads ? static_cast<uint32_t>(at) : kNoSlot,
                                   tallied[n], static_cast<uint8_t>(tallied[n] != 0 && f->talliesCount() ? 1 : 0)});
  }
  // The summed and counted slots, whose values of a row are let go after
  // the row.
  std::vector<uint32_t> ownRowSlots;
  for (uint32_t i = 0; i < total; ++i) {
    if (summedArgument[i] != nullptr || summedInteger[i] != nullptr || countedColumn[i] != nullptr ||
        rowCounted[i] != nullptr) {
      ownRowSlots.push_back(i);
    }
  }
  const bool counting = std::any_of(countedColumn.begin(), countedColumn.end(), [](SQLColumn* c) { return c != nullptr; });
  // The row's values, each one reference, except a key constant found by
  // its text (borrowed: the group rows hold it). A summed slot's number
  // has no value (numbered kNumber), nor has a counted slot's INTEGER
  // (numbered kCounted, its number in countedNumber).
  constexpr uint8_t kNumber = 1;
  constexpr uint8_t kCounted = 2;
  constexpr uint8_t kInteger = 3;
  std::vector<SQLConst*> values(total, nullptr);
  std::vector<uint8_t> borrowed(total, 0);
  std::vector<SQLFunc2::Operand> numbers(total);
  std::vector<uint8_t> numbered(total, 0);
  std::vector<int32_t> countedNumber(total, 0);
  std::vector<SQLConst*> keys(keyColumns.size() + 1, nullptr);
  auto dropValue = [&values, &borrowed, &numbered](uint32_t i) {
    if (borrowed[i] == 0) SQLTerm::release(values[i]);
    values[i] = nullptr;
    borrowed[i] = 0;
    numbered[i] = 0;
  };
  auto dropValues = [&] {
    for (uint32_t i = 0; i < total; ++i) dropValue(i);
  };
  // A counted slot's constant (a new reference) while its row is current.
  auto countedValue = [&](uint32_t i) -> SQLConst* {
    SQLConst* held = rowCounted[i] != nullptr ? rowCounted[i]->valueInRow() : nullptr;
    return held != nullptr ? static_cast<SQLConst*>(held->addRef()) : SQLIntConst::fromInt(countedNumber[i]);
  };
  // A DISTINCT over one table's columns reads one record of each distinct
  // content of the columns instead of every row (see distinctRecords).
  SQLDBFFile* distinctFile = nullptr;
  std::vector<uint32_t> distinctAt;
  size_t distinctNext = 0;
  bool distinctByKey = false;  // the records come in key order, not file order
  RecordImages distinctImages;  // their bytes, already read, or empty
  bool distinctValues = false;  // no two of them hold equal values: each row is a group of its own
  std::vector<int32_t> distinctKeys;  // each record's value of the one column, when known, or empty
  auto gotoDistinct = [&](size_t at) {
    const uint32_t recno = distinctAt[at];
    if (!distinctImages.empty()) {
      // The images lie in the order the file gave them, the rows come in
      // key order: a large table's next images are fetched while this row
      // is made, instead of each stalling the row when it is copied.
      constexpr size_t kAhead = 8;
      if (at + kAhead < distinctAt.size()) prefetchBytes(distinctImages.at(at + kAhead), distinctImages.length);
      return distinctFile->gotoRecordImage(recno, distinctImages.at(at));
    }
    return distinctByKey ? distinctFile->gotoRecord(recno) : distinctFile->gotoRecordAhead(recno);
  };
  const bool distinctByRecords = distinctRecords(head, &distinctFile, &distinctAt, &distinctByKey, &distinctImages,
                                                 &distinctValues, &distinctKeys);
  for (uint32_t i = 0; i < total && !distinctByRecords; ++i) {
    SQLExpr* item = items[i];
    if (item == nullptr || isKey[i] || keyTexts[i] != nullptr || (!repeatOf.empty() && repeatOf[i] >= 0) ||
        countedColumn[i] != nullptr) {
      continue;
    }
    // A summed column's constant is made for the new groups alone.
    SQLExpr* column = summedArgument[i] != nullptr ? summedArgument[i] : item;
    if (column->asColumn() != nullptr && column->asAlias() == nullptr) valueTexts[i] = std::make_unique<FieldTextValues>();
  }
  // One key whose INTEGER values find their group by number: one look into
  // one table a row, where the key's constant would be interned and then
  // looked up (each a cache miss once the groups are many), after its text
  // was looked up. The key's other values (NULL, other types) go the way
  // of constants. A stored key field of text or with decimals keeps that
  // way for all of its values: its texts find their constants.
  const uint32_t keySlot = keyColumns.empty() ? 0 : keyColumns[0];
  uint32_t keyedSlots = 0;
  for (uint32_t i = 0; i < total; ++i) keyedSlots += isKey[i] ? 1 : 0;
  SQLExpr* keyItem = keyColumns.size() == 1 && keyedSlots == 1 ? items[keySlot] : nullptr;
  SQLColumn* keyField = keyItem != nullptr && keyItem->asAlias() == nullptr ? keyItem->asColumn() : nullptr;
  bool byNumbers = keyItem != nullptr && !distinctValues;
  if (byNumbers && keyField != nullptr) {
    std::string_view text;
    uint8_t type = 0;
    uint32_t decimals = 0;
    if (keyField->storedField(&text, &type, &decimals)) byNumbers = type == 'N' && decimals == 0;
  }
  if (byNumbers) {
    groups.keyByNumbers();
    keyTexts[keySlot] = nullptr;
  }
  // A new group's key read as the number of a stored field is held in the
  // group's row as that number (the INTEGER the field decodes to is made
  // when a reader asks for it): the group keeps no key constant, as it is
  // found by the number. Not where another slot repeats the key, which
  // takes the key's constant.
  bool keyInPlace = byNumbers && keyField != nullptr;
  for (uint32_t i = 0; i < total && keyInPlace && !repeatOf.empty(); ++i)
    if (repeatOf[i] == static_cast<int32_t>(keySlot)) keyInPlace = false;
  // Nothing then reads the key constant of a group found by its number.
  if (keyInPlace) groups.omitNumberedKeys();
  if (distinctByRecords) {
    // Rows made from the keys need the one item to be the column itself.
    if (total != 1 || !distinctValues) distinctKeys.clear();
    if (distinctKeys.empty() && gotoDistinct(0) == 0) return Arrival::kReadAgain;
    // One row a record at most: the hashes take them without growing.
    if (!distinctValues) {
      groups.reserve(distinctAt.size());
      if (!byNumbers) interned.reserve(distinctAt.size());
    }
    // Those records have contents of their own: their texts are new.
    std::fill(keyTexts.begin(), keyTexts.end(), nullptr);
  }
  // One key of INTEGERs arriving in rising order (a table written in the
  // order of its key): while each new key is above the one before, it
  // differs from every key before it, so it is no key of an earlier group
  // and no value the interner knows. Such keys go straight into new groups
  // without a look into the hashes (each a cache miss once the groups are
  // many); the first key that does not rise puts everything into them, and
  // the rows go on the hashed way.
  const uint32_t risingSlot = keySlot;
  bool rising = distinctFile == nullptr && keyColumns.size() == 1 && keyedSlots == 1;
  bool anyRisen = false;
  SQLColumn* risingColumn = nullptr;  // the key's stored column, if it is one
  if (rising && items[risingSlot] != nullptr && items[risingSlot]->asAlias() == nullptr) {
    risingColumn = items[risingSlot]->asColumn();
  }
  int32_t lastRisen = 0;
  // A key column of the chain's head, a stored table: while the head stands
  // on the record whose key was read last (its count of records read has
  // not moved; the rows after it come from the tables behind it), the key
  // is that one, and its field is not read again.
  const bool risingFromHead = risingColumn != nullptr && risingColumn->table() == head && head->isPlainTable() != 0 &&
                              head->isPendingOuter() == 0;
  uint32_t risenAtRead = 0;  // the head's records read when lastRisen was read
  auto stopRising = [&] {
    rising = false;
    // Each key is new to the interner: it stays the constant its group holds.
    // A key without a value (an expression that gives none) has nothing to
    // intern.
    for (size_t g = 0; g < groups.count(); ++g) {
      SQLConst* key = groups.key(static_cast<int32_t>(g), 0);
      int32_t number = 0;
      if (key == nullptr || (byNumbers && integerOf(key, &number))) continue;
      key->addRef();
      SQLTerm::release(interned.intern(key));
    }
    groups.settle();
    if (keyTexts[risingSlot] != nullptr) keyTexts[risingSlot]->settle();
  };
  // The INTEGER of a value that rises above the keys before it.
  auto risesAbove = [&](SQLConst* value, int32_t* number) {
    SQLIntConst* integer = value->asIntConst();
    if (integer == nullptr || integer->asNullConst() != nullptr) return false;
    *number = integer->asInt();
    return !anyRisen || *number > lastRisen;
  };
  if (rising) {
    groups.defer();
    if (keyTexts[risingSlot] != nullptr) keyTexts[risingSlot]->defer();
  }
  // While the one key rises, a group is complete when the next key comes,
  // and the result lists the groups in the order they were made (the sort
  // is skipped): HAVING may decide on each group then, in the order the
  // finishing would, and a group it refuses gives its row to the next
  // group instead of being kept to the end (most groups of a HAVING that
  // picks a few). A key that falls after a group was dropped could belong
  // to it: the rows are then grouped again without dropping (kGroupAgain),
  // and this query drops no group early from then on. Only for a HAVING
  // over aggregates and constants, which reads nothing but the group's
  // states.
  const auto* sortArray = reinterpret_cast<const int32_t*>(sortKeys_);
  const bool finishEarly = rising && grouped && having_ != nullptr && !arrivalKeysFell_ && sortArray != nullptr &&
                           sortArray[0] == static_cast<int32_t>(risingSlot) && sortArray[1] != 0 && sortArray[3] < 0 &&
                           risingSlot < visible && readsOnlyGroupStates(having_);
  DBSQLItem* spareRow = nullptr;  // the row of the group dropped last, for the next group
  uint64_t dropped = 0;
  // Whether HAVING keeps the group made last (whose row is the result's
  // current row: the one made last); true when it cannot be asked.
  const QuickHaving quick(finishEarly ? having_ : nullptr, nodes);
  std::vector<SQLSetFunc::Accumulation*> lentStates;
  auto keepsLastGroup = [&] {
    const auto g = static_cast<int32_t>(groups.count() - 1);
    bool kept = true;
    if (quick.active() && quick.decides(groups.state(g, quick.node(), nodes[quick.node()]), &kept)) return kept;
    if (result_->currentRow() != groups.row(g)) return true;
    setFuncPhase(aggregates_, SQLSetFunc::kFinish);
    // Each node's state is taken once: a tally's is made anew by each call.
    lentStates.clear();
    for (uint32_t n = 0; n < nodes.size(); ++n) lentStates.push_back(&groups.state(g, n, nodes[n]));
    for (uint32_t n = 0; n < nodes.size(); ++n) nodes[n]->swapAccumulation(*lentStates[n]);
    kept = having_->test(ojmode::kAll) != 0;
    for (uint32_t n = 0; n < nodes.size(); ++n) nodes[n]->swapAccumulation(*lentStates[n]);
    setFuncPhase(aggregates_, SQLSetFunc::kStart);
    return kept;
  };
  auto nextRow = [&]() -> int {
    if (distinctFile == nullptr) return head->next();
    if (++distinctNext >= distinctAt.size() || isCancelled() != 0) return 0;
    return gotoDistinct(distinctNext) != 0 ? 1 : -1;
  };
  // Counts alone beside the rising key of the head: a row from the head
  // record whose key was read last belongs to the group made last, and
  // adds one to each COUNT(*) and to each COUNT of a field that reads as an
  // INTEGER; no value of the row is made or kept (the group's row keeps
  // what its first row gave, which the finished counts replace). A counted
  // field that reads otherwise (a NULL, the null row, a text) takes the
  // row the general way.
  std::vector<uint32_t> countedSlots;
  bool countsAlone = rising && risingFromHead && grouped && !finishEarly && !nodes.empty() &&
                     (repeatOf.empty() || std::all_of(repeatOf.begin(), repeatOf.end(), [](int32_t r) { return r < 0; }));
  bool countsStar = false;
  for (uint32_t i = 0; i < total && countsAlone; ++i) {
    if (i == risingSlot) continue;
    SQLSetFunc* f = items[i] != nullptr ? items[i]->asSetFunc() : nullptr;
    if (f == nullptr || isKey[i] || f->kind() != SQLSetFunc::kCount || f->isDistinct() || f->resultIndex() != static_cast<int32_t>(i)) {
      countsAlone = false;
    } else if (f->arg(0) == nullptr) {
      countsStar = true;
    } else if (countedColumn[i] != nullptr) {
      countedSlots.push_back(i);
    } else {
      countsAlone = false;
    }
  }
  for (SQLSetFunc* f : nodes) {
    const int32_t at = f->resultIndex();
    if (at < 0 || static_cast<uint32_t>(at) >= total || items[static_cast<uint32_t>(at)] != f) countsAlone = false;
  }
  // With counts alone, the rest of a start of the chain's last table joins
  // the head record the row just grouped came from, so its rows belong to
  // that row's group: when the table's search can count them without their
  // records (SQLIterator::countRestOfStart), they are added to the counts
  // at once. The counted fields must be that table's.
  SQLIterator* countedTail = nullptr;
  std::vector<SQLColumn*> tailCounted;
  if (countsAlone) {
    SQLIterator* tail = head;
    while (tail->nextIterator() != nullptr) tail = tail->nextIterator();
    countedTail = tail != head ? tail : nullptr;
    for (const uint32_t i : countedSlots) {
      if (countedColumn[i]->table() != countedTail) countedTail = nullptr;
      tailCounted.push_back(countedColumn[i]);
    }
  }
  // The starts of that table then stand on their first hit unread: the
  // row's counted fields of it hold a value (what the count is told), and
  // the count replaces whatever a new group's row keeps for them. Switched
  // off on every way out, so that no other reading of the chain meets a row
  // unread.
  struct UnreadStarts {
    SQLIterator* tail = nullptr;
    ~UnreadStarts() {
      if (tail != nullptr) tail->countStartsUnread(nullptr, 0);
    }
  } unreadStarts;
  if (countedTail != nullptr) {
    countedTail->countStartsUnread(tailCounted.data(), static_cast<uint32_t>(tailCounted.size()));
    unreadStarts.tail = countedTail;
  }
  bool failed = false;
  bool fell = false;  // a key did not rise after a group was dropped
  int more = 1;
  if (!distinctKeys.empty()) {
    // One record a key, each spelling its key: a row's one value is the
    // key's number, the INTEGER constant decoding the field gives (the
    // lowest key: the INTEGER NULL of a field of blanks), so the rows are
    // made from the keys without the records' fields. Stretches of them
    // are pure heap work, made under one hold of the heap.
    constexpr size_t kRowsAHold = 64;
    // The records are not visited: their list goes before the rows come.
    std::vector<uint32_t>().swap(distinctAt);
    for (size_t at = 0; at < distinctKeys.size() && !failed && isCancelled() == 0;) {
      HeapHold hold;
      for (const size_t end = std::min(distinctKeys.size(), at + kRowsAHold); at < end; ++at) {
        DBSQLItem* row = result_->newRow();
        if (row == nullptr) {
          failed = true;
          break;
        }
        const int32_t key = distinctKeys[at];
        // The number itself in the slot: its INTEGER is made when a reader
        // asks for it, as for a stored row.
        if (key != INT32_MIN && DBSQLItem::holdsInPlace(key)) {
          row->fillNumber(0, key);
        } else {
          row->set(0, key == INT32_MIN ? SQLConst::shared(SQLIntConst::nullValue()) : SQLIntConst::fromInt(key));
        }
      }
    }
    more = 0;
  } else {
    do {
      if (countsAlone && rising && anyRisen && head->rowsRead() == risenAtRead) {
        bool counted = true;
        for (const uint32_t i : countedSlots) {
          int32_t number = 0;
          if (!countedColumn[i]->storedInteger(&number)) {
            counted = false;
            break;
          }
        }
        if (counted) {
          // COUNT(*) reads no value; a fault its item's evaluation would
          // have taken up is taken up here.
          if (countsStar && failOnValueFault() != 0) {
            failed = true;
            break;
          }
          const auto g = static_cast<int32_t>(groups.count() - 1);
          // Counts alone: every node is a COUNT without DISTINCT, tallied.
          for (const uint32_t n : nodeOfEntry) {
            SQLSetFunc::Tally& tally = *groups.tally(g, n);
            if (nodes[n]->arg(0) == nullptr) nodes[n]->tallyValue(tally, nullptr);
            else nodes[n]->tallyRows(tally, 1);
          }
          if (conditionErrorPending()) break;
          continue;
        }
      }
      bool newKey = false;  // the row's key rose above a group's: that group is complete
      // With keys by numbers: the row's key is the INTEGER rowNumber, of the
      // group rowGroup (-1: a new one).
      bool rowNumbered = false;
      bool rowKeyInPlace = false;  // a new group's key: rowNumber held in its row's slot, no constant
      int32_t rowNumber = 0;
      int32_t rowGroup = -1;
      // The key's INTEGER number: the group's constant, or the row's own for
      // a new group (one reference, in owned, made when null).
      auto keyByNumber = [&](uint32_t i, int32_t number, SQLConst* owned) {
        rowNumbered = true;
        rowNumber = number;
        rowGroup = groups.findNumber(number);
        if (rowGroup >= 0) {
          SQLTerm::release(owned);
          values[i] = groups.key(rowGroup, 0);
          borrowed[i] = 1;
          return;
        }
        // A stored field's number goes into a new group's row as itself.
        if (owned == nullptr && keyInPlace && DBSQLItem::holdsInPlace(number)) {
          rowKeyInPlace = true;
          return;
        }
        values[i] = owned != nullptr ? owned : SQLIntConst::fromInt(number);
        if (values[i] == nullptr) failed = failOnValueFault() != 0;
      };
      // The row's values, as storing the row would compute them.
      for (uint32_t i = 0; i < total && !failed && !fell; ++i) {
        if (!repeatOf.empty() && repeatOf[i] >= 0) {
          const auto r = static_cast<uint32_t>(repeatOf[i]);
          if (numbered[r] != 0) {
            numbers[i] = numbers[r];
            numbered[i] = kNumber;
            continue;
          }
          SQLConst* earlier = values[r];
          if (earlier != nullptr) earlier->addRef();
          values[i] = earlier;
          continue;
        }
        SQLExpr* item = items[i];
        if (item == nullptr) continue;
        // A rising key's field that reads as the last group's number is
        // that group's key (no text to compare, no value to decode); one
        // above it is a new key, the INTEGER decoding the field gives. The
        // key texts then know no text: a text met before would name the
        // key of a group that may be dropped.
        int32_t stored = 0;
        const bool sameHeadRow =
            i == risingSlot && rising && risingFromHead && anyRisen && head->rowsRead() == risenAtRead;
        if (rising && i == risingSlot && risingColumn != nullptr && (sameHeadRow || risingColumn->storedInteger(&stored))) {
          if (sameHeadRow || (anyRisen && stored == lastRisen)) {
            values[i] = groups.key(static_cast<int32_t>(groups.count() - 1), 0);
            borrowed[i] = 1;
            risenAtRead = head->rowsRead();
            continue;
          }
          if (!anyRisen || stored > lastRisen) {
            risenAtRead = head->rowsRead();
            if (keyTexts[i] != nullptr) keyTexts[i]->forgetAll();
            values[i] = SQLIntConst::fromInt(stored);
            if (values[i] == nullptr) {
              failed = failOnValueFault() != 0;
              continue;
            }
            newKey = anyRisen;
            anyRisen = true;
            lastRisen = stored;
            continue;
          }
        }
        if (byNumbers && !rising && i == keySlot && keyField != nullptr && keyField->storedInteger(&stored)) {
          keyByNumber(i, stored, nullptr);
          continue;
        }
        if (SQLExpr* argument = summedArgument[i]) {
          // The argument's value as the aggregate passes it through.
          SQLFunc2::Operand& operand = numbers[i];
          if (!SQLFunc2::evaluateOperand(argument, operand)) {
            failed = failOnValueFault() != 0;
            continue;
          }
          if (operand.isNumber()) {
            numbered[i] = kNumber;
          } else {
            values[i] = operand.value;
            operand.value = nullptr;
          }
          continue;
        }
        if (summedInteger[i] != nullptr && !rising && summedInteger[i]->storedInteger(&countedNumber[i])) {
          numbered[i] = kInteger;
          continue;
        }
        if (counting && countedColumn[i] != nullptr && unreadStarts.tail != nullptr &&
            countedColumn[i]->table() == unreadStarts.tail && unreadStarts.tail->standsUnread()) {
          countedNumber[i] = 0;
          numbered[i] = kCounted;
          continue;
        }
        if (counting && countedColumn[i] != nullptr && countedColumn[i]->storedInteger(&countedNumber[i])) {
          numbered[i] = kCounted;
          continue;
        }
        if (rowCounted[i] != nullptr) {
          SQLConst* held = rowCounted[i]->valueInRow();
          if (held != nullptr && held->isEmpty() == 0) {
            numbered[i] = kCounted;
            continue;
          }
        }
        std::string_view text;
        FieldTextValues* byText = valueTexts[i] != nullptr && valueTexts[i]->active() ? valueTexts[i].get() : nullptr;
        const bool textual = (byText != nullptr || keyTexts[i] != nullptr) && numberFieldText(item, &text, keyTexts[i] != nullptr);
        if (byText != nullptr && textual) {
          if (SQLConst* known = byText->find(text)) {
            values[i] = known;
            continue;
          }
          SQLConst* value = item->evaluate();
          if (value == nullptr) {
            failed = failOnValueFault() != 0;
            continue;
          }
          byText->add(text, value);
          values[i] = value;
          continue;
        }
        const bool fromText = keyTexts[i] != nullptr && textual;
        if (fromText) {
          if (SQLConst* known = keyTexts[i]->find(text)) {
            values[i] = known;
            borrowed[i] = 1;
            continue;
          }
        }
        SQLConst* value = item->evaluate();
        if (value == nullptr) {
          failed = failOnValueFault() != 0;
          continue;
        }
        int32_t number = 0;
        if (rising && i == risingSlot) {
          if (risesAbove(value, &number)) {
            newKey = anyRisen;
            anyRisen = true;
            lastRisen = number;
            values[i] = value;
            if (fromText) keyTexts[i]->add(text, values[i]);
            continue;
          }
          if (dropped != 0) {
            SQLTerm::release(value);
            fell = true;
            break;
          }
          stopRising();
        }
        if (byNumbers && i == keySlot && integerOf(value, &number)) {
          keyByNumber(i, number, value);
          continue;
        }
        values[i] = isKey[i] && !distinctValues ? interned.intern(value) : value;
        if (fromText) keyTexts[i]->add(text, values[i]);
      }
      if (failed) {
        dropValues();
        break;
      }
      if (fell) {
        dropValues();
        arrivalKeysFell_ = true;
        return Arrival::kGroupAgain;
      }
      if (finishEarly && newKey && !keepsLastGroup()) {
        spareRow = groups.row(static_cast<int32_t>(groups.count() - 1));
        groups.dropLast();
        if (keyTexts[risingSlot] != nullptr) keyTexts[risingSlot]->keepLastOnly();
        ++dropped;
      }
      for (size_t k = 0; k < keyColumns.size(); ++k) keys[k] = values[keyColumns[k]];
      int32_t g = distinctValues ? -1 : rowNumbered ? rowGroup : groups.find(keys.data());
      DBSQLItem* row;
      if (g < 0) {
        // A new group's row holds constants: a summed slot's number becomes
        // its constant (a repeat shares it), as the slot would have held.
        for (uint32_t i = 0; i < total && !failed; ++i) {
          if (numbered[i] == 0) continue;
          if (numbered[i] == kCounted || numbered[i] == kInteger) {
            // The INTEGER the field reads as goes into the row as its
            // number (below), and the slot stays numbered for the
            // aggregates.
            if (rowCounted[i] == nullptr && DBSQLItem::holdsInPlace(countedNumber[i])) continue;
            // The INTEGER the field reads as, or the value the row holds.
            numbered[i] = 0;
            values[i] = countedValue(i);
            if (values[i] == nullptr) failed = failOnValueFault() != 0;
            continue;
          }
          numbered[i] = 0;
          const int32_t r = repeatOf.empty() ? -1 : repeatOf[i];
          if (r >= 0 && values[static_cast<uint32_t>(r)] != nullptr) {
            values[i] = values[static_cast<uint32_t>(r)];
            values[i]->addRef();
            continue;
          }
          // A stored column's constant may be one its text gave before.
          std::string_view text;
          FieldTextValues* byText = valueTexts[i] != nullptr && valueTexts[i]->active() ? valueTexts[i].get() : nullptr;
          const bool textual = byText != nullptr && numbers[i].source != nullptr &&
                               numberFieldText(numbers[i].source, &text, false);
          if (textual && (values[i] = byText->find(text)) != nullptr) {
            numbers[i].release();
            continue;
          }
          values[i] = numbers[i].take();
          if (values[i] == nullptr) {
            failed = failOnValueFault() != 0;
          } else if (textual) {
            byText->add(text, values[i]);
          }
        }
        if (failed) {
          dropValues();
          break;
        }
        // A dropped group's row (the last of the result) takes every slot anew.
        const bool reused = spareRow != nullptr;
        row = reused ? spareRow : result_->newRow();
        spareRow = nullptr;
        if (row == nullptr) {
          dropValues();
          failed = true;
          break;
        }
        // Rows whose values all differ need no hash (and have no aggregates).
        g = distinctValues ? 0 : groups.add(row, keys.data(), rowNumbered ? &rowNumber : nullptr);
        for (uint32_t i = 0; i < total; ++i) {
          if ((rowKeyInPlace && i == keySlot) || numbered[i] == kCounted || numbered[i] == kInteger) {
            if (reused) row->set(i, static_cast<SQLTerm*>(nullptr));
            row->fillNumber(i, numbered[i] != 0 ? countedNumber[i] : rowNumber);
          } else if (values[i] != nullptr) {
            row->set(i, borrowed[i] != 0 ? values[i]->addRef() : values[i]);
          } else if (reused && row->slot(i) != nullptr) {
            row->set(i, static_cast<SQLTerm*>(nullptr));
          }
          values[i] = nullptr;
          borrowed[i] = 0;
        }
      } else {
        // The group's row takes this row's values; its keys (and the slots
        // they repeat) are the same constants already.
        row = groups.row(g);
        for (uint32_t i = 0; i < total; ++i) {
          if (numbered[i] != 0) continue;  // added as a number below
          if (isKey[i]) {
            dropValue(i);
          } else if (values[i] == nullptr || row->slot(i) == values[i]) {
            if (values[i] == nullptr && row->slot(i) != nullptr) row->set(i, static_cast<SQLTerm*>(nullptr));
            dropValue(i);
          } else {
            row->set(i, values[i]);
            values[i] = nullptr;
          }
        }
      }
      // The group's states and tallies lie together: found once a row.
      SQLSetFunc::Accumulation* groupStates = groups.fullStates(g);
      SQLSetFunc::Tally* groupTallies = groups.tallies(g);
      for (const EntryPlan& plan : entryPlans) {
        const uint32_t n = plan.node;
        SQLSetFunc* f = plan.f;
        SQLConst* value = nullptr;
        // A tallied node's group keeps its tally while the values allow,
        // and a state from the first that does not.
        SQLSetFunc::Tally* tally = nullptr;
        SQLSetFunc::Accumulation* state = nullptr;
        if (plan.tallied != 0) {
          tally = &groupTallies[plan.place];
          state = groups.spilledOf(*tally);
          if (state != nullptr) tally = nullptr;
        } else {
          state = &groupStates[plan.place];
        }
        const bool counts = plan.counts != 0;
        if (plan.slot != kNoSlot) {
          const uint32_t slotAt = plan.slot;
          const uint8_t held = numbered[slotAt];
          if (tally != nullptr && counts && held == kCounted) {
            f->tallyRows(*tally, 1);
            continue;
          }
          if (tally != nullptr && !counts) {
            // A whole number field that reads as an INTEGER (also while
            // one key rises, when the slot holds its constant).
            int32_t number = 0;
            const bool integer = held == kInteger ? (number = countedNumber[slotAt], true)
                                                  : held == 0 && summedInteger[slotAt]->storedInteger(&number);
            if (integer && f->tallyInteger(*tally, number)) continue;
            if (integer) {
              // The sum leaves the 32-bit range: a state from here on.
              state = &groups.spill(g, n, f);
              tally = nullptr;
            }
          }
          if (state != nullptr && (held == kNumber    ? f->accumulateNumber(*state, numbers[slotAt].number)
                                   : held == kInteger ? f->accumulateInteger(*state, countedNumber[slotAt])
                                                      : held == kCounted && f->countValue(*state))) {
            continue;
          }
          if (held != 0) {
            // The aggregate needs the constant after all: the slot takes it once.
            values[slotAt] = held == kCounted || held == kInteger ? countedValue(slotAt) : numbers[slotAt].take();
            numbered[slotAt] = 0;
            if (values[slotAt] == nullptr) {
              failed = failOnValueFault() != 0;
              if (failed) break;
            }
            value = values[slotAt] != nullptr ? static_cast<SQLConst*>(values[slotAt]->addRef()) : nullptr;
          } else if (values[slotAt] != nullptr) {
            value = static_cast<SQLConst*>(values[slotAt]->addRef());
          } else {
            SQLTerm* slot = row->slot(slotAt);
            if (slot != nullptr) value = static_cast<SQLConst*>(slot->addRef());
          }
        }
        // A sum's tally takes a NULL; another value makes it a state.
        if (tally != nullptr && !counts && value != nullptr && value->isEmpty() == 0) {
          state = &groups.spill(g, n, f);
          tally = nullptr;
        }
        if (tally != nullptr) f->tallyValue(*tally, value);
        else f->accumulate(*state, value);
      }
      // What the summed and counted slots still hold of this row.
      for (const uint32_t i : ownRowSlots) dropValue(i);
      if (failed) break;
      if (conditionErrorPending()) break;
      if (countedTail != nullptr && rising) {
        const int64_t rest = countedTail->countRestOfStart(tailCounted.data(), static_cast<uint32_t>(tailCounted.size()));
        if (rest > 0) {
          if (countsStar && failOnValueFault() != 0) {
            failed = true;
            break;
          }
          // Counts alone: every node is a COUNT without DISTINCT, tallied.
          for (const uint32_t n : nodeOfEntry) nodes[n]->tallyRows(*groups.tally(g, n), rest);
        }
      }
    } while ((more = nextRow()) > 0);
  }
  if (failed) return Arrival::kFailed;
  if (more < 0) return Arrival::kReadAgain;
  if (isCancelled() != 0) return Arrival::kDone;
  // What found the groups is not needed by their sort: its room goes first.
  groups.dropLookups();
  interned = ValueInterner();
  textKeys.clear();
  valueTexts.clear();

  // The groups in key order, as the collapsed runs come.
  // Groups that arrived in key order (read by a tag's keys, or from a table
  // written in the order of the key) need no sort when each compares above
  // the one before (both ways round): they are in the order the sort gives,
  // and no two of them compare equal. Groups out of order show it at the
  // first pair that is, and are sorted.
  const auto* keyArray = grouped || isDistinct() != 0 ? reinterpret_cast<const int32_t*>(sortKeys_) : nullptr;
  bool ascending = keyArray != nullptr;
  // One key: two INTEGER values compare by their numbers, as the sort
  // ranks them.
  const bool oneKey = ascending && keyArray[0] >= 0 && keyArray[3] < 0 && static_cast<uint32_t>(keyArray[0]) < visible;
  // One record a key, each spelling its key, read in rising key order: the
  // rows' numbers rise, so an ascending key needs neither the check below
  // nor the sort.
  const bool risingKnown = oneKey && distinctByKey && distinctValues && keyArray[1] != 0;
  // The row's INTEGER of the one key (a number held in place read as
  // itself), if it holds one.
  auto integerAt = [](DBSQLItem* row, uint32_t column, int32_t* number) {
    if (column < row->count() && row->numberAt(column, number)) return true;
    SQLTerm* t = row->slot(column);
    SQLExpr* e = t != nullptr ? t->asExpr() : nullptr;
    SQLIntConst* i = e != nullptr ? e->asIntConst() : nullptr;
    if (i == nullptr || i->asNullConst() != nullptr) return false;
    *number = i->asInt();
    return true;
  };
  // Each row's number is read once: the next row compares with it.
  DBSQLItem* previous = nullptr;
  bool previousNumbered = false;  // previous holds an INTEGER of the one key
  int32_t previousNumber = 0;
  for (DBSQLItem* row = risingKnown ? nullptr : result_->firstRow(); ascending && row != nullptr && !result_->atEnd();
       row = result_->nextRow()) {
    int32_t number = 0;
    const bool integer = oneKey && integerAt(row, static_cast<uint32_t>(keyArray[0]), &number);
    if (previous != nullptr) {
      const bool after = previousNumbered && integer
                             ? (keyArray[1] != 0 ? previousNumber < number : previousNumber > number)
                             : compareRows(previous, row, keyArray, 0, visible) < 0 &&
                                   compareRows(row, previous, keyArray, 0, visible) > 0;
      if (!after) ascending = false;
    }
    previous = row;
    previousNumbered = integer;
    previousNumber = number;
  }
  const bool sorted = keyArray != nullptr && !ascending;
  // Unsorted, the rows stand in the order their groups were made, so a
  // sorted row's group is the place it came from; that is checked row by
  // row, and where it does not hold, each row's group is looked up.
  std::vector<uint32_t> from;
  bool fromGroups = sorted;
  if (sorted) {
    result_->sort(keyArray, 0, visible, &from);
    fromGroups = from.size() == groups.count();
    // Keys of distinct numbers alone need no look for equal neighbours
    // (a DISTINCT then no look at its rows at all).
    const bool numberedKeys = groups.allNumbered();
    const bool finishing = grouped || !nodes.empty();
    previous = nullptr;
    uint32_t i = 0;
    for (DBSQLItem* row = numberedKeys && !finishing ? nullptr : result_->firstRow();
         row != nullptr && !result_->atEnd(); row = result_->nextRow(), ++i) {
      if (!numberedKeys && previous != nullptr && compareRows(row, previous, keyArray, 1, visible) == 0)
        return Arrival::kMixedKeys;
      previous = row;
      if (fromGroups && (i >= from.size() || groups.row(static_cast<int32_t>(from[i])) != row)) fromGroups = false;
      if (numberedKeys && !fromGroups) break;
    }
  }

  if (!grouped && nodes.empty()) return Arrival::kDone;  // DISTINCT: the rows are the result
  std::unordered_map<DBSQLItem*, int32_t> groupOfRow;
  if (sorted && !fromGroups) {
    groupOfRow.reserve(groups.count());
    for (size_t g = 0; g < groups.count(); ++g)
      groupOfRow.emplace(groups.row(static_cast<int32_t>(g)), static_cast<int32_t>(g));
  }

  // evaluateAggregates() for the current group's row, but a result that
  // is an INTEGER known from the state (a COUNT, a pending INTEGER sum) is
  // stored as its number in the row's slot, no constant made.
  auto storeResultsInPlace = [&] {
    DBSQLItem* row = result_->currentRow();
    for (const uint32_t n : nodeOfEntry) {
      SQLSetFunc* f = nodes[n];
      const int32_t at = f->resultIndex();
      int32_t number = 0;
      if (row != nullptr && f->storesResults() && at >= 0 && static_cast<uint32_t>(at) < total &&
          static_cast<uint32_t>(at) < row->count() && items[static_cast<uint32_t>(at)] == f &&
          f->integerResult(&number) && DBSQLItem::holdsInPlace(number)) {
        result_->setCurrentValue(static_cast<uint32_t>(at), nullptr);
        row->fillNumber(static_cast<uint32_t>(at), number);
        continue;
      }
      SQLTerm::release(f->evaluate());
    }
  };
  // Without HAVING, a grouping whose aggregates are all COUNTs and SUMs
  // kept in tallies, each storing its result in its own slot, finishes a
  // group that is not the last from its tallies alone: each result is the
  // INTEGER storeResultsInPlace would store, held as its number.
  bool talliesInPlace = grouped && having_ == nullptr && !nodes.empty() && (queryFlags_ & kHasAggregate) != 0;
  for (uint32_t n = 0; n < nodes.size() && talliesInPlace; ++n) {
    SQLSetFunc* f = nodes[n];
    const int32_t at = f->resultIndex();
    talliesInPlace = groups.tallied(n) && (f->kind() == SQLSetFunc::kCount || f->kind() == SQLSetFunc::kSum) &&
                     f->storesResults() && at >= 0 && static_cast<uint32_t>(at) < total &&
                     static_cast<uint32_t>(at) < result_->columnCount() && items[static_cast<uint32_t>(at)] == f;
  }
  std::vector<int32_t> talliedResults(nodes.size());
  // False, with nothing changed, where a group's tally became a state, a
  // sum counted no value, or a result cannot be held in place.
  auto storeTalliesInPlace = [&](int32_t g) {
    for (uint32_t n = 0; n < nodes.size(); ++n) {
      const SQLSetFunc::Tally* tally = groups.tally(g, n);
      if (tally == nullptr) return false;
      if (nodes[n]->kind() == SQLSetFunc::kCount) {
        talliedResults[n] = tally->count < 0 ? 0 : tally->count;
      } else if (tally->count <= 0) {
        return false;
      } else {
        talliedResults[n] = tally->sum;
      }
      if (!DBSQLItem::holdsInPlace(talliedResults[n])) return false;
    }
    DBSQLItem* row = result_->currentRow();
    if (row == nullptr) return false;
    for (uint32_t n = 0; n < nodes.size(); ++n) {
      const auto at = static_cast<uint32_t>(nodes[n]->resultIndex());
      result_->setCurrentValue(at, nullptr);
      row->fillNumber(at, talliedResults[n]);
    }
    return true;
  };
  // Each group finishes as its collapsed run would: the aggregates take the
  // group's state, HAVING decides, the results go into the row. The nodes
  // keep the last group's state, as after collapsing.
  setFuncPhase(aggregates_, SQLSetFunc::kFinish);
  uint32_t remaining = result_->rowCount();
  result_->firstRow();
  for (int32_t next = 0; remaining-- > 0; ++next) {
    const int32_t g = !sorted ? next
                      : fromGroups ? static_cast<int32_t>(from[static_cast<size_t>(next)])
                                   : groupOfRow[result_->currentRow()];
    // Sorted, the groups' states are taken in no order of their places:
    // those of a group a few ahead are fetched meanwhile.
    constexpr size_t kStatesAhead = 8;
    if (fromGroups && !nodes.empty() && size_t(next) + kStatesAhead < from.size()) {
      groups.prefetch(static_cast<int32_t>(from[size_t(next) + kStatesAhead]));
    }
    const bool last = remaining == 0;
    if (!last && talliesInPlace && storeTalliesInPlace(g)) {
      result_->nextRow();
      continue;
    }
    for (uint32_t n = 0; n < nodes.size(); ++n) {
      SQLSetFunc::Accumulation& state = groups.state(g, n, nodes[n]);
      nodes[n]->swapAccumulation(state);
      nodes[n]->dropDistinctSet();
      state.release();
    }
    if (having_ != nullptr && having_->test(ojmode::kAll) == 0) {
      result_->removeCurrent();
      if (!grouped) return Arrival::kDone;
      continue;
    }
    if (!grouped) {
      // One row of the aggregates' results.
      result_->removeCurrent();
      result_->newRow();
      evaluateAggregates();
      return Arrival::kDone;
    }
    if (last) {
      evaluateAggregates();
    } else if ((queryFlags_ & kHasAggregate) != 0) {
      storeResultsInPlace();
    }
    if (!last) result_->nextRow();
  }
  // The groups stand in the order of their keys, each above the one
  // before: an ORDER BY of the first of those keys, each as it is grouped
  // (the same column, the same direction, no aggregate), finds the rows in
  // its order already, which its stable sort keeps as they are.
  if (groupBy_ != nullptr && orderBy_ != nullptr && orderKeys_ != nullptr && !leadingKeys(orderKeys_, sortKeys_)) {
    result_->sort(reinterpret_cast<const int32_t*>(orderKeys_), 0, visible);
  }
  return Arrival::kDone;
}

}  // namespace lomasql
