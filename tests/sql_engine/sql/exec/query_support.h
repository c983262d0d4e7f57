// Queries built as the parser builds them, over real tables in a temporary
// database directory: iterators over opened table references, columns bound
// to them, comparisons, aggregates, GROUP BY / ORDER BY items; and the rows
// a query hands out, as "v1|v2" texts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/store/sql_table.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql::testing {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startEngine();
    tables_ = new SQLTables(dir_.path().c_str(), 300, nullptr);
  }
  void TearDown() override { SQLTerm::release(tables_); }

  // Creates NAME.dbf with the columns and rows (a null value leaves the
  // field blank); deleted lists 1-based records to mark deleted.
  void createTable(const char* name, std::initializer_list<ColumnSpec> columns,
                   const std::vector<std::vector<SQLConst*>>& rows, std::initializer_list<uint32_t> deleted = {}) {
    auto* create = new SQLTable(name, columnList(columns), directory(), 0, 0);
    create->setOption0(1);
    ASSERT_EQ(runStatement(create), "");
    SQLFile* file = create->takeFile(0);
    ASSERT_EQ(file->open(nullptr, 0), 1);
    for (const std::vector<SQLConst*>& row : rows) appendRow(file->asDbfFile(), row);
    for (uint32_t recNo : deleted) {
      ASSERT_EQ(file->gotoRecord(recNo), 1);
      ASSERT_EQ(file->deleteRecord(), 1);
    }
    ASSERT_EQ(file->flush(), 1);
    SQLTerm::release(create);
  }

  SQLTables* directory() { return static_cast<SQLTables*>(tables_->addRef()); }

  // A FROM entry over the stored table, with its own bound columns.
  SQLIterator* iterator(const char* name) {
    auto* it = new SQLIterator(new SQLTable(name, nullptr, directory(), 1, 0), 1);
    EXPECT_EQ(it->pendingError(), nullptr) << name;
    return it;
  }

  // A new reference to the iterator's column of that name.
  static SQLColumn* col(SQLIterator* it, const char* name) {
    SQLTerms* columns = it->columns();
    for (uint32_t i = 0; columns != nullptr && i < columns->count(); ++i) {
      SQLColumn* c = columns->at(i)->asColumn();
      if (c != nullptr && std::string(c->name()) == name) return static_cast<SQLColumn*>(c->addRef());
    }
    ADD_FAILURE() << "no column " << name;
    return nullptr;
  }

  static SQLTerms* list(std::initializer_list<SQLTerm*> items) {
    auto* l = new SQLTerms(deleteObjects, 10);
    for (SQLTerm* t : items) l->append(t);
    return l;
  }
  static SQLConst* I(int32_t v) { return SQLIntConst::fromInt(v); }
  static SQLConst* C(const char* text) { return SQLCharConst::create(text, std::char_traits<char>::length(text)); }
  static SQLCondition* cmp(SQLExpr* left, int32_t op, SQLExpr* right) { return new SQLComparison(left, op, right, 0); }
  static SQLSetFunc* agg(int32_t kind, SQLExpr* argument, bool distinct = false) {
    return new SQLSetFunc(kind, argument, distinct);
  }
  // An item written as an expression, or as a 1-based select position.
  static SQLOrder* by(SQLExpr* expression, bool ascending = true) { return new SQLOrder(expression, 0, ascending); }
  static SQLOrder* byPosition(int32_t position, bool ascending = true) {
    return new SQLOrder(nullptr, position, ascending);
  }

  // Prepares and runs the query, then reads every row through first/next:
  // the visible columns as "v1|v2"; a failure as "error: <text>".
  static std::vector<std::string> rows(SQLQuery* q) {
    if (q->prepare() == 0 || q->execute() == 0) return {"error: " + errorText(q)};
    return readRows(q);
  }
  static std::vector<std::string> readRows(SQLQuery* q) {
    std::vector<std::string> out;
    for (int ok = q->first(); ok != 0; ok = q->next()) {
      std::string row;
      for (int32_t i = 0; i < q->selectCount(); ++i) {
        if (i > 0) row += '|';
        row += textOf(q->columnValue(i));
      }
      out.push_back(row);
    }
    return out;
  }
  static std::string errorText(SQLStatement* s) {
    String out;
    if (s->pendingError() != nullptr) s->pendingError()->toString(out);
    return out.length() > 0 ? out.data() : "none";
  }

  TempDir dir_;
  SQLTables* tables_ = nullptr;
};

}  // namespace lomasql::testing
