// Test support for conditions: a table stand-in, columns whose value a test
// sets, a range target that records every call the conditions make on it,
// and a subquery whose rows, failure and HAVING behaviour a test chooses.
// Builders read like the SQL they stand for: cmp(a, kLt, I(5)).
#pragma once

#include <string>
#include <vector>

#include "function_test_support.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/interval.h"
#include "sql_engine/sql/expr/like_condition.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"
#include "sql_engine/sql/expr/subquery_conditions.h"

namespace condtest {

using namespace lomasql;
using functest::C;
using functest::D;
using functest::F;
using functest::I;
using functest::N;
using functest::NUL;
using functest::textOf;
using functest::TS;
using functest::unboundPlaceholder;

// A table: only its identity matters to conditions.
class FakeTable : public SQLTerm {};

// A column of a table whose current value the test sets.
class TestColumn : public SQLColumn {
 public:
  // type: one reference taken over, or null.
  TestColumn(SQLTerm* table, const char* name, int32_t flags, SQLType* type = nullptr)
      : SQLColumn(table, name, flags, type, 0) {}
  ~TestColumn() override { SQLTerm::release(value_); }
  void relocate() override {
    SQLColumn::relocate();
    Heap::hpRelocate(&value_);
  }
  void set(SQLConst* value) {
    SQLTerm::release(value_);
    value_ = value;
  }
  SQLConst* evaluate() override {
    if (value_ != nullptr) value_->addRef();
    return value_;
  }

 private:
  SQLConst* value_ = nullptr;
};

inline SQLExpr* ref(SQLExpr* e) { return static_cast<SQLExpr*>(e->addRef()); }

// Conditions over references handed over.
inline SQLComparison* cmp(SQLExpr* l, int32_t op, SQLExpr* r, int32_t oj = 0) { return new SQLComparison(l, op, r, oj); }
inline SQLCondition* notOf(SQLCondition* c) {
  c->toggleNot();
  return c;
}
inline SQLCondition* andOf(SQLCondition* a, SQLCondition* b) { return new SQLConjunction(a, b); }
inline SQLCondition* orOf(SQLCondition* a, SQLCondition* b) { return new SQLDisjunction(a, b); }
inline SQLTerms* list(std::initializer_list<SQLTerm*> items) { return functest::args(items); }
inline SQLTuple* row(std::initializer_list<SQLTerm*> items) { return new SQLTuple(list(items)); }

// The text of the normal form (negate given), releasing both.
inline std::string normalText(SQLCondition* c, int negate = 0) {
  SQLCondition* n = c->normalize(negate);
  std::string text = textOf(n);
  SQLTerm::release(n);
  SQLTerm::release(c);
  return text;
}

// Records the range protocol as text lines: "add COL [low,high] mN",
// "combine N", "accept COL".
class RecordingTarget : public SQLRangeTarget {
 public:
  explicit RecordingTarget(SQLTerm* table) : table_(table) {}
  SQLTerm* searchedTable() override { return table_; }
  int addRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) override {
    calls.push_back("add " + std::string(column->name()) + " [" + bound(low) + "," + bound(high) + "] m" +
                    std::to_string(mode));
    SQLConst::drop(low, high);
    return 1;
  }
  int addWideRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) override {
    calls.push_back("wide " + std::string(column->name()) + " [" + bound(low) + "," + bound(high) + "] m" +
                    std::to_string(mode));
    SQLConst::drop(low, high);
    return 1;
  }
  int combineRanges(int32_t mode) override {
    calls.push_back("combine " + std::to_string(mode));
    return 1;
  }
  int tableAccepts(SQLColumn* column) override {
    calls.push_back("accept " + std::string(column->name()));
    return refuse ? 0 : 1;
  }
  std::vector<std::string> calls;
  bool refuse = false;

 private:
  static std::string bound(SQLConst* c) {
    if (c == nullptr) return "-";
    std::string s;
    for (const char* p = c->text(); *p != '\0'; ++p) {
      const unsigned char u = static_cast<unsigned char>(*p);
      s += u == 0x01 ? std::string("\\1") : (u == 0xFF ? std::string("\\FF") : std::string(1, *p));
    }
    return s;
  }
  SQLTerm* table_;
};

// A subquery with fixed rows. A restricted copy (membershipQuery) keeps the
// rows for which "left op item" holds for the left values current at run
// time, item by item, as a WHERE condition pushed into a query would.
class FakeQuery : public SQLSubquery {
 public:
  // rows: one SQLTerms of constants per row (references handed over).
  explicit FakeQuery(std::initializer_list<SQLTerms*> rows, const char* name = "SELECT Y FROM U")
      : rows_(new SQLTerms(deleteObjects, 8)), name_(Heap::hpStrDup(name)) {
    for (SQLTerms* r : rows) rows_->append(r);
  }
  ~FakeQuery() override {
    SQLTerm::release(rows_);
    SQLTerm::release(kept_);
    delete error_;
    SQLTerm::release(left_);
    SQLTerm::release(base_);
    Heap::hpDelete(name_);
  }
  void relocate() override {
    SQLSubquery::relocate();
    Heap::hpRelocate(&rows_);
    Heap::hpRelocate(&kept_);
    Heap::hpRelocate(&error_);
    Heap::hpRelocate(&left_);
    Heap::hpRelocate(&base_);
    Heap::hpRelocate(&name_);
  }

  void addRow(SQLTerms* values) { rows_->append(values); }

  // ---- what a test sets ----
  bool failing = false;         // run() and hasResultRows() fail
  bool simple = true;
  int firstRowAnswer = -2;      // hasResultRows() gives this when >= -1 (a query ignoring HAVING)
  SQLColumn* indexColumn = nullptr;
  bool provablyEmpty = false;
  int runs = 0;
  bool orderDropped = false;

  int run() override {
    ++runs;
    if (failing) {
      delete error_;
      error_ = new SQLErr(-143, "Undefined table", "GONE");
      return 0;
    }
    SQLTerm::release(kept_);
    kept_ = new SQLTerms(keepObjects, 8);
    FakeQuery* source = base_ != nullptr ? base_ : this;
    for (uint32_t r = 0; r < source->rows_->count(); ++r) {
      SQLTerms* values = source->rows_->at(r)->asTerms();
      if (left_ == nullptr || keeps(values)) kept_->append(values);
    }
    return 1;
  }
  int32_t rowCount() override { return kept_ != nullptr ? static_cast<int32_t>(kept_->count()) : 0; }
  int32_t columnCount() override { return 2; }
  SQLConst* valueAt(int32_t r, int32_t c) override {
    if (kept_ == nullptr || r < 0 || r >= rowCount()) return nullptr;
    SQLTerms* values = kept_->at(static_cast<uint32_t>(r))->asTerms();
    if (c < 0 || static_cast<uint32_t>(c) >= values->count()) return nullptr;
    return values->at(static_cast<uint32_t>(c))->asExpr()->asConst();
  }
  int hasResultRows() override {
    if (firstRowAnswer >= -1) return firstRowAnswer;
    if (run() == 0) return -1;
    return rowCount() > 0 ? 1 : 0;
  }
  SQLErr* error() override { return error_; }
  int isSimple() override { return simple ? 1 : 0; }
  SQLColumn* whereIndexColumn() override { return indexColumn; }
  int isProvablyEmpty() override { return provablyEmpty ? 1 : 0; }
  SQLSubquery* membershipQuery(SQLExpr* left, int32_t op) override {
    auto* q = new FakeQuery({}, name_);
    q->base_ = static_cast<FakeQuery*>(addRef());
    q->left_ = left;
    q->op_ = op;
    return q;
  }
  void dropOrderAndDistinct() override { orderDropped = true; }
  int toSQL(String& out) override {
    out.append(name_);
    if (left_ != nullptr) {
      out.append(" WHERE ");
      left_->toSQL(out);
      out.append(" ");
      out.append(comparisonOpName(op_));
      out.append(" item");
    }
    return 1;
  }

 private:
  bool keeps(SQLTerms* values) {
    SQLTuple* tuple = left_->asTuple();
    const int32_t n = tuple != nullptr ? tuple->argCount() : 1;
    for (int32_t i = 0; i < n; ++i) {
      SQLConst* mine = (tuple != nullptr ? tuple->arg(i) : left_)->evaluate();
      SQLConst* theirs = values->at(static_cast<uint32_t>(i))->asExpr()->asConst();
      const bool ok = mine != nullptr && SQLComparison::holds(op_, mine->compare(theirs));
      SQLTerm::release(mine);
      if (!ok) return false;
    }
    return true;
  }

  SQLTerms* rows_;              // owned rows
  SQLTerms* kept_ = nullptr;    // the rows of the last run (not owning)
  SQLErr* error_ = nullptr;     // owned
  SQLExpr* left_ = nullptr;     // owned: the pushed-in left side
  int32_t op_ = 0;
  FakeQuery* base_ = nullptr;   // owned: the query a restricted copy filters
  char* name_;                  // owned
};

// A membership EXISTS over a query (reference handed over).
inline SQLExists* members(FakeQuery* q) { return new SQLExists(q, SQLExists::kMembership, 0); }

class ConditionTest : public functest::FunctionTest {
 protected:
  void SetUp() override {
    functest::FunctionTest::SetUp();
    clearConditionError();
  }
  void TearDown() override {
    clearConditionError();
    functest::FunctionTest::TearDown();
  }
};

}  // namespace condtest
