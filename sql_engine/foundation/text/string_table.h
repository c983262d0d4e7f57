// StringTable: a HashTab from text keys to text values, both heap copies the
// table owns. put() never replaces: a present key keeps its value.
#pragma once

#include "sql_engine/foundation/text/hash_tab.h"

namespace lomasql {

class StringTable : public HashTab {
 public:
  explicit StringTable(uint32_t requestedSize);
  ~StringTable() override;

  int freeValue(void** valueCell) override;

  // Stores copies of key and value; returns the stored value copy, or null
  // when the key is present (or null or empty).
  const char* put(const char* key, const char* value);
  const char* get(const char* key) const;
  const char* first() { return static_cast<const char*>(HashTab::first()); }
  const char* next() { return static_cast<const char*>(HashTab::next()); }
  // Iteration over the keys.
  const char* firstKey();
  const char* nextKey();
};

}  // namespace lomasql
