// Tables for the SQL-level table file tests: engine start-up, column lists,
// a created and opened table, and short readers of a row's values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"

namespace lomasql::testing {

inline void startEngine() {
  static const bool started = [] {
    foundationInitialize();
    return valuesInitialize() == 1;
  }();
  ASSERT_TRUE(started);
}

struct ColumnSpec {
  const char* name;
  uint32_t code;
  int32_t length;
  int32_t scale = 0;
  int32_t flags = 0;
};

inline SQLColumn* makeColumn(const ColumnSpec& c) {
  return new SQLColumn(nullptr, c.name, c.flags, new SQLType(c.code, c.length, c.scale), -1);
}

inline SQLTerms* columnList(std::initializer_list<ColumnSpec> specs) {
  auto* list = new SQLTerms(deleteObjects, 10);
  for (const ColumnSpec& c : specs) list->append(makeColumn(c));
  return list;
}

// The value's text ("NULL" for a NULL, "<none>" for no value); releases it.
inline std::string textOf(SQLConst* v) {
  if (v == nullptr) return "<none>";
  String out;
  if (isNullConst(v)) {
    out.append("NULL");
  } else {
    v->appendText(out);
  }
  std::string s = out.data();
  SQLTerm::release(v);
  return s;
}

// Creates a table at dir/name.dbf with the columns and opens it.
inline SQLDBFFile* createTable(const TempDir& dir, const char* name, SQLTerms* columns) {
  auto* file = static_cast<SQLDBFFile*>(newDbfFile(0, dir.file(std::string(name) + ".dbf").c_str()));
  EXPECT_EQ(file->createTable(columns, nullptr), 1);
  SQLTerm::release(columns);
  EXPECT_EQ(file->open(nullptr, 0), 1);
  return file;
}

// Appends a row of values (one per field column, in order; null: blank).
inline void appendRow(SQLDBFFile* file, std::vector<SQLConst*> values) {
  ASSERT_EQ(file->blankRecord(), 1);
  int32_t column = 0;
  SQLTerms* list = file->columns();
  for (SQLConst* v : values) {
    SQLColumn* c = list->at(static_cast<uint32_t>(column++))->asColumn();
    if (v != nullptr) {
      EXPECT_EQ(file->setField(c->index(), v, 1), 1);
    }
    SQLTerm::release(v);
  }
  ASSERT_EQ(file->appendRecord(1, 0, 0), 1);
}

inline std::string columnText(SQLDBFFile* file, const char* name) {
  for (uint32_t i = 0; i < file->columns()->count(); ++i) {
    SQLColumn* c = file->columns()->at(i)->asColumn();
    if (std::string(c->name()) == name) return textOf(file->getValue(c->index()));
  }
  return "<no column>";
}

// Prepares and executes a statement: "" on success, else its error's text.
inline std::string runStatement(SQLStatement* s) {
  if (s->prepare() != 0 && s->execute() != 0) return "";
  String out;
  if (s->pendingError() != nullptr) s->pendingError()->toString(out);
  return out.length() > 0 ? out.data() : "failed without an error";
}

}  // namespace lomasql::testing
