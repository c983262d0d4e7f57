// Row images of a change buffer.
#include "sql_engine/sql/txn/sql_record.h"

#include <cstring>

#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {
namespace {

SQLConst** newSlots(uint32_t n) {
  if (n == 0) return nullptr;
  auto** slots = static_cast<SQLConst**>(Heap::hpNew(sizeof(SQLConst*) * n));
  std::memset(slots, 0, sizeof(SQLConst*) * n);
  return slots;
}

}  // namespace

SQLRecord::SQLRecord(uint32_t recNo, uint32_t count)
    : count_(static_cast<uint16_t>(count)), flags_(0), recNo_(recNo), values_(newSlots(count)) {}

SQLRecord::~SQLRecord() {
  for (uint32_t i = 0; values_ != nullptr && i < count_; ++i) SQLTerm::release(values_[i]);
  Heap::hpDelete(values_);
}

void SQLRecord::relocate() {
  // Slots first, read where the array is now; then the array itself.
  for (uint32_t i = 0; values_ != nullptr && i < count_; ++i) Heap::hpRelocate(&values_[i]);
  Heap::hpRelocate(&values_);
}

int SQLRecord::setValue(uint32_t i, SQLConst* value) {
  if (i >= count_ || values_ == nullptr) {
    SQLTerm::release(value);
    return 0;
  }
  SQLTerm::release(values_[i]);
  values_[i] = value;
  return 1;
}

int SQLRecord::compareNumbers(void*, void* a, void* b) {
  return static_cast<int32_t>(static_cast<SQLRecord*>(a)->recNo_ - static_cast<SQLRecord*>(b)->recNo_);
}

int SQLRecord::convertValues(SQLConstTable* table) {
  if (table == nullptr) return 1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (values_[i] != nullptr) values_[i] = table->intern(values_[i]);
  }
  return 1;
}

int SQLRecord::remap(const int32_t* map, uint32_t newCount) {
  SQLConst** fresh = newSlots(newCount);
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t to = map != nullptr ? static_cast<uint32_t>(map[i]) : i;
    if (to < newCount) {
      fresh[to] = values_[i];
    } else {
      SQLTerm::release(values_[i]);
    }
  }
  Heap::hpDelete(values_);
  values_ = fresh;
  count_ = static_cast<uint16_t>(newCount);
  return 1;
}

int SQLRecord::mergeFrom(SQLRecord* other) {
  if (other == nullptr) return 1;
  for (uint32_t i = 0; i < count_ && i < other->count_; ++i) {
    if (other->values_[i] != nullptr) {
      SQLTerm::release(values_[i]);
      values_[i] = other->values_[i];
      other->values_[i] = nullptr;
    }
  }
  delete other;
  return 1;
}

}  // namespace lomasql
