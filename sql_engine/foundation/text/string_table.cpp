// StringTable: owned text values under owned text keys.
#include "sql_engine/foundation/text/string_table.h"

#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {

// Adds owned values to HashTab: put() stores a heap copy of the value and freeValue() releases it,
// while lookup, insertion and the cursor stay with the base class.
StringTable::StringTable(uint32_t requestedSize) : HashTab(requestedSize, 1) {}

// clear() runs here because a virtual call made from the base destructor would no longer reach
// this class's freeValue().
StringTable::~StringTable() { clear(); }

int StringTable::freeValue(void** valueCell) {
  if (ownsValues_ != 1) return 0;
  Heap::hpDelete(*valueCell);
  *valueCell = nullptr;
  return 1;
}

const char* StringTable::put(const char* key, const char* value) {
  uint32_t length = textLength(key);
  if (length == 0 || findEntry(key, length) != nullptr) return nullptr;
  char* copy = dupText(value);
  if (insert(key, length, copy) == nullptr && copy != nullptr) {
    // The table did not take the copy, so nobody else would free it.
    Heap::hpDelete(copy);
    return nullptr;
  }
  return copy;
}

const char* StringTable::get(const char* key) const { return static_cast<const char*>(find(key)); }

const char* StringTable::firstKey() {
  HashTab::first();
  return cursor_ != nullptr ? cursor_->keyText() : nullptr;
}

const char* StringTable::nextKey() {
  HashTab::next();
  return cursor_ != nullptr ? cursor_->keyText() : nullptr;
}

}  // namespace lomasql
