// The constant intern table (see const_table.h).
#include "sql_engine/foundation/values/const_table.h"

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

SQLConstTable::SQLConstTable(uint32_t requestedSize) : HashTab(requestedSize, 0) {
  textKeys_ = false;
  relocMode_ = 2;  // only the values are heap pointers
}

SQLConstTable::~SQLConstTable() { dropEntries(false); }

HashTab::Entry* SQLConstTable::findEqual(SQLConst* c, uint32_t hash) const {
  for (Entry* e = buckets_[hash % bucketCount_]; e != nullptr; e = e->next) {
    if (e->crc != hash) continue;
    SQLConst* v = static_cast<SQLConst*>(e->value);
    if (v == c || (v->type() == c->type() && c->compareValue(v) == 0)) return e;
  }
  return nullptr;
}

SQLConst* SQLConstTable::intern(SQLConst* c) {
  if (c == nullptr) return nullptr;
  // A parameter marker changes its value between executions: never shared.
  if (c->asPlaceHolder() != nullptr) return c;
  uint32_t h = c->hash();
  if (Entry* e = findEqual(c, h)) {
    SQLConst* earlier = static_cast<SQLConst*>(e->value);
    earlier->addRef();
    SQLTerm::release(c);
    ++hits_;
    return earlier;
  }
  Entry* e = static_cast<Entry*>(Heap::hpTryNew(sizeof(Entry)));
  if (e == nullptr) return c;  // unshared, the table unchanged
  e->key = h;
  e->crc = h;
  e->value = c;
  Entry*& head = buckets_[h % bucketCount_];
  e->next = head;
  head = e;
  ++count_;
  return c;
}

int SQLConstTable::contains(SQLConst* c) const {
  return c != nullptr && findEqual(c, c->hash()) != nullptr ? 1 : 0;
}

}  // namespace lomasql
