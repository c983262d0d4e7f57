// Row vectors of texts and of SQL values (see record_items.h).
#include "sql_engine/foundation/values/record_items.h"

#include <cstring>

#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/value_fault.h"

namespace lomasql {

DBItem::~DBItem() {
  for (uint32_t i = 0; i < count_; ++i) Heap::hpDelete(slots()[i]);
  count_ = 0;
}

void DBItem::relocate() {
  // Compaction asks before anything moves: the slots are read where they
  // are, and move with the object to its destination.
  for (uint32_t i = 0; i < count_; ++i) Heap::hpRelocate(&slots()[i]);
}

bool DBItem::check(uint32_t index, const char* message) const {
  if (index < count_) return true;
  diag().write(message).endLine(DiagStream::kWarning);
  faultInternal(message);
  return false;
}

const char* DBItem::at(uint32_t index, String* buffer) {
  if (!check(index, "DBItem::at index error")) return nullptr;
  const char* text = static_cast<const char*>(slots()[index]);
  if (buffer == nullptr) return text;
  buffer->assign(text, 0, 0);
  return buffer->text();
}

int DBItem::set(uint32_t index, const char* text) {
  if (!check(index, "DBItem::set index error")) return 0;
  Heap::hpDelete(slots()[index]);
  slots()[index] = text != nullptr ? Heap::hpStrDup(text) : nullptr;
  return 1;
}

int DBItem::set(uint32_t, SQLTerm*) { return 0; }

SQLTerm* DBItem::at(uint32_t) { return nullptr; }

DBSQLItem::~DBSQLItem() {
  for (uint32_t i = 0; i < count_; ++i) releaseSlot(i);
  count_ = 0;  // the base has no texts to free
}

void DBSQLItem::releaseSlot(uint32_t index) {
  void* cell = slots()[index];
  if ((reinterpret_cast<uintptr_t>(cell) & kNumberTag) == 0) SQLTerm::release(static_cast<SQLTerm*>(cell));
  slots()[index] = nullptr;
}

void DBSQLItem::relocate() {
  for (uint32_t i = 0; i < count_; ++i) {
    if ((reinterpret_cast<uintptr_t>(slots()[i]) & kNumberTag) == 0) Heap::hpRelocate(&slots()[i]);
  }
}

SQLTerm* DBSQLItem::valueOf(uint32_t index) const {
  int32_t v = 0;
  numberAt(index, &v);
  SQLIntConst* value = SQLIntConst::fromInt(v);
  // The row keeps the value in place of the number: it is the row's own
  // cache, so a reader of a row it may not change can still make it.
  if (value != nullptr) const_cast<DBSQLItem*>(this)->slots()[index] = static_cast<SQLTerm*>(value);
  return value;
}

const char* DBSQLItem::at(uint32_t index, String* buffer) {
  if (buffer != nullptr) buffer->assign(nullptr, 0, 0);
  if (!check(index, "DBSQLItem::at index error")) return nullptr;
  SQLTerm* term = slot(index);
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  if (c == nullptr) return nullptr;
  if (buffer == nullptr) return c->text();
  c->appendText(*buffer);
  return buffer->data();
}

int DBSQLItem::set(uint32_t index, const char* text) {
  if (!check(index, "DBSQLItem::set index error")) return 0;
  releaseSlot(index);
  slots()[index] = text != nullptr ? SQLCharConst::create(text, std::strlen(text)) : nullptr;
  return 1;
}

int DBSQLItem::set(uint32_t index, SQLTerm* term) {
  if (!check(index, "SQLItem::set index error")) {
    SQLTerm::release(term);
    return 0;
  }
  releaseSlot(index);
  slots()[index] = term;
  return 1;
}

SQLTerm* DBSQLItem::at(uint32_t index) {
  if (!check(index, "DBSQLItem::at, index error")) return nullptr;
  return slot(index);
}

}  // namespace lomasql
