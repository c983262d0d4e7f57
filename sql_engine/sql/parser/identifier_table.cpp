// The parser's name table with its scope stack.
#include "sql_engine/sql/parser/identifier_table.h"

#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/crc32.h"

namespace lomasql {

namespace {

// An entry's crc word holds its scope number; the top bit marks a kept entry
// (scope numbers never come near it).
constexpr uint32_t kKeptBit = 0x80000000u;

// Masks the kept mark, so that scope comparisons give the same answer before and after
// keepEntries().
int32_t entryScope(const HashTab::Entry* e) { return static_cast<int32_t>(e->crc & ~kKeptBit); }

// Since 0 ends the list, scope 0 can never be found here; insert() and lookup() test for it
// separately.
bool listed(const int32_t* scopes, int32_t number) {
  if (scopes == nullptr) return false;
  for (; *scopes != 0; ++scopes) {
    if (*scopes == number) return true;
  }
  return false;
}

}  // namespace

const char* kindName(uint32_t kind) {
  // Only the low byte counts, so namespace and lookup bits may be passed along: 0x42001 gives
  // 0x01, "table name".
  switch (kind & 0xFF) {
    case idkind::kTable: return "table name";
    case idkind::kColumn: return "column name";
    case idkind::kType: return "type name";
    case idkind::kKeyword: return "keyword";
    case idkind::kFunction: return "function name";
    case idkind::kConstant: return "constant";
    default: return "identifier";
  }
}

SQLIdInfo::SQLIdInfo(uint32_t kind, int32_t* scopes, SQLTerm* owner)
    : owner_(owner), name_(nullptr), kind_(kind), scopes_(scopes) {}

SQLIdInfo::~SQLIdInfo() { Heap::hpDelete(scopes_); }

// name_ points into the key text of the table entry, which is a heap block as well, so it has to
// follow that block although this object does not own it.
void SQLIdInfo::relocate() {
  Heap::hpRelocate(&owner_);
  Heap::hpRelocate(const_cast<char**>(&name_));
  Heap::hpRelocate(&scopes_);
}

int32_t SQLIdInfo::scopeCount() const {
  int32_t n = 0;
  if (scopes_ != nullptr) {
    while (scopes_[n] != 0) ++n;
  }
  return n;
}

// The new block needs n + 2 cells: the new number, the n old ones and the terminator. Adding 5 to
// {3, 0} gives {5, 3, 0}. Zero is skipped because it would end the list early.
int SQLIdInfo::addScope(int32_t number) {
  if (number == 0 || listed(scopes_, number)) return 1;
  const int32_t n = scopeCount();
  auto* grown = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * static_cast<size_t>(n + 2)));
  grown[0] = number;
  for (int32_t i = 0; i < n; ++i) grown[i + 1] = scopes_[i];
  grown[n + 1] = 0;
  Heap::hpDelete(scopes_);
  scopes_ = grown;
  return 1;
}

// Adding at the front reverses the order: {4, 2, 0} inherited by an empty list becomes {2, 4, 0}.
int SQLIdInfo::inheritScopes(const SQLIdInfo* other) {
  if (other == nullptr) return 0;
  const int32_t n = other->scopeCount();
  for (int32_t i = 0; i < n; ++i) addScope(other->scopes_[i]);
  return 1;
}

// The stack grows downwards from its last slot, which stays 0. With nothing open, openScopes() is
// thus an empty list and innermostScope() is 0.
SQLIdTable::SQLIdTable(uint32_t requestedSize)
    : HashTab(requestedSize, 1), top_(kStackSlots - 1), lastScope_(0), keptCount_(0) {
  stack_ = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * kStackSlots));
  std::memset(stack_, 0, sizeof(int32_t) * kStackSlots);
}

SQLIdTable::~SQLIdTable() {
  // Must happen here: once the base destructor runs, virtual calls no longer reach this class's
  // freeValue().
  clear();
  Heap::hpDelete(stack_);
}

void SQLIdTable::relocate() {
  HashTab::relocate();
  Heap::hpRelocate(&stack_);
}

int SQLIdTable::freeValue(void** valueCell) {
  delete static_cast<SQLIdInfo*>(*valueCell);
  *valueCell = nullptr;
  return 1;
}

void SQLIdTable::reset() {
  clear();
  keptCount_ = 0;
  cursor_ = nullptr;
  top_ = kStackSlots - 1;
  stack_[top_] = 0;
  lastScope_ = 0;
}

void SQLIdTable::keepEntries() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e != nullptr; e = e->next) e->crc |= kKeptBit;
  }
  keptCount_ = count_;
}

void SQLIdTable::resetToKept() {
  // New entries go in front of their chain, so the entries inserted since
  // the kept ones were marked stand ahead of every kept entry.
  for (uint32_t b = 0; count_ > keptCount_ && b < bucketCount_; ++b) {
    // Stops at the first kept entry of the chain. The outer loop ends as soon as count_ is back at
    // keptCount_, so later buckets are not visited needlessly.
    while (buckets_[b] != nullptr && (buckets_[b]->crc & kKeptBit) == 0) {
      Entry* e = buckets_[b];
      buckets_[b] = e->next;
      freeValue(&e->value);
      freeKey(e);
      Heap::hpDelete(e);
      --count_;
    }
  }
  // The last find may have been one of the entries just freed.
  cursor_ = nullptr;
  top_ = kStackSlots - 1;
  stack_[top_] = 0;
  lastScope_ = 0;
}

// A nonzero number reopens an existing scope and leaves lastScope_ alone; only 0 draws a new
// number.
int32_t SQLIdTable::pushScope(int32_t number) {
  if (top_ == 0) return 0;  // every scope open: the sentinel needs its slot
  if (number == 0) number = ++lastScope_;
  stack_[--top_] = number;
  return number;
}

int SQLIdTable::popScope() {
  // Only the sentinel is left, so there is nothing to close.
  if (top_ >= kStackSlots - 1) return 0;
  ++top_;
  return 1;
}

// The entry is added even when a conflict is returned; reporting it is up to the caller. With no
// scope open and no list given, the entry gets scope 0 and is visible everywhere, which is how the
// function names are declared.
SQLIdInfo* SQLIdTable::insert(const char* name, SQLIdInfo* info, const int32_t* scopes) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  auto* e = static_cast<Entry*>(Heap::hpNew(sizeof(Entry)));
  char* key = Heap::hpStrDup(name);
  e->key = reinterpret_cast<uintptr_t>(key);
  if (info != nullptr) info->setName(key);
  const int32_t scope = (scopes != nullptr && scopes[0] != 0) ? scopes[0] : innermostScope();
  e->crc = static_cast<uint32_t>(scope);  // the entry's scope number
  e->value = info;
  const uint32_t namespaces = info != nullptr ? info->namespaces() : idkind::kNamespaces;
  const int32_t innermost = innermostScope();
  SQLIdInfo* conflict = nullptr;
  Entry*& head = buckets_[crc32String(name, length) % bucketCount_];
  for (Entry* other = head; other != nullptr && conflict == nullptr; other = other->next) {
    if (std::strcmp(other->keyText(), name) != 0) continue;
    auto* found = static_cast<SQLIdInfo*>(other->value);
    const uint32_t otherSpaces = found != nullptr ? found->namespaces() : idkind::kNamespaces;
    // Equal names may coexist in separate namespaces: a column (0x10000) and a table (0x40000)
    // share no bit and do not conflict.
    if ((otherSpaces & namespaces) == 0) continue;
    const int32_t otherScope = entryScope(other);
    if (otherScope == innermost || otherScope == 0 || listed(scopes, otherScope)) conflict = found;
  }
  // Inserting at the front makes lookup() find the newest entry first, and resetToKept() relies on
  // it too.
  e->next = head;
  head = e;
  ++count_;
  return conflict;
}

// The first visible match in the chain wins, so age decides and not the order of the scope list. A
// continued search starts behind cursor_ in the same chain, so it must ask for the same name as
// the search before it.
SQLIdInfo* SQLIdTable::lookup(const char* name, const int32_t* scopes, uint32_t namespaces,
                              bool continueSearch) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  Entry* e = continueSearch ? (cursor_ != nullptr ? cursor_->next : nullptr)
                            : buckets_[crc32String(name, length) % bucketCount_];
  const int32_t* visible = scopes != nullptr ? scopes : openScopes();
  for (; e != nullptr; e = e->next) {
    auto* info = static_cast<SQLIdInfo*>(e->value);
    const uint32_t spaces = info != nullptr ? info->namespaces() : idkind::kNamespaces;
    if ((spaces & namespaces) == 0 || std::strcmp(e->keyText(), name) != 0) continue;
    const int32_t scope = entryScope(e);
    if (scope == 0 || listed(visible, scope)) {
      cursor_ = e;
      return info;
    }
  }
  if (!continueSearch) cursor_ = nullptr;
  return nullptr;
}

}  // namespace lomasql
