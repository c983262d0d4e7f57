// Shared helpers of the transaction tests: columns of a small table, rows of
// integer values, and the numbers a change buffer holds.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql::txn_test {

inline void initialize() {
  foundationInitialize();
  valuesInitialize();
}

// A column with its field number; the type reference is the caller's.
inline SQLColumn* column(const char* name, SQLType* type, int32_t fieldNumber) {
  return new SQLColumn(nullptr, name, 0, type, fieldNumber);
}

inline SQLColumn* intColumn(const char* name, int32_t fieldNumber) {
  return column(name, static_cast<SQLType*>(SQLType::integer10()->addRef()), fieldNumber);
}

// A list of new references to the given columns.
inline SQLTerms* columnList(std::initializer_list<SQLColumn*> columns) {
  auto* list = new SQLTerms(deleteObjects, 4);
  for (SQLColumn* c : columns) list->append(c->addRef());
  return list;
}

// A list that takes over the given (new) columns.
inline SQLTerms* adoptColumns(std::initializer_list<SQLColumn*> columns) {
  auto* list = new SQLTerms(deleteObjects, 4);
  for (SQLColumn* c : columns) list->append(c);
  return list;
}

// A row image of INTEGER values; a negative value leaves its slot empty.
inline SQLRecord* intRow(uint32_t recNo, std::initializer_list<int32_t> values) {
  auto* r = new SQLRecord(recNo, static_cast<uint32_t>(values.size()));
  uint32_t i = 0;
  for (int32_t v : values) {
    if (v >= 0) r->setValue(i, SQLIntConst::fromInt(v));
    ++i;
  }
  return r;
}

inline std::vector<uint32_t> changedNumbers(const SQLVirtualFile& b) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < b.changedCount(); ++i) out.push_back(b.changedAt(i)->recNo());
  return out;
}

inline std::vector<uint32_t> deletedNumbers(const SQLVirtualFile& b) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < b.deletedCount(); ++i) out.push_back(b.deletedAt(i));
  return out;
}

}  // namespace lomasql::txn_test
