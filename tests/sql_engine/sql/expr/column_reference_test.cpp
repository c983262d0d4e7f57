// Column references, aliases and outer-join columns: name matching against
// correlation names, printed forms, key flags, ordering across tables, the
// alias in bound trees and the table marking of "(+)".
#include <gtest/gtest.h>

#include <string>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/outer_join_column.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {
namespace {

// Hands back a copy of the characters, so the result outlives the local String. The term is only
// read: its reference stays with the caller.
std::string text(SQLTerm* term) {
  String out;
  term->toSQL(out);
  return out.data();
}

// Everything made through source() and column() belongs to the two lists, so a test releases only
// the references it takes or creates beyond that.
class ColumnReference : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    foundationInitialize();
    valuesInitialize();
  }
  // A row source named name (with a correlation name) without a file.
  SQLIterator* source(const char* name, const char* alias = nullptr) {
    auto* it = new SQLIterator(name, nullptr, nullptr);
    if (alias != nullptr) it->setAlias(alias);
    sources_->append(it);
    return it;
  }
  SQLColumn* column(SQLTerm* table, const char* name, int32_t flags = 0) {
    // The INTEGER type is a shared object, so the column is given a reference of its own.
    auto* c = new SQLColumn(table, name, flags, static_cast<SQLType*>(SQLType::integer10()->addRef()), 0);
    columns_->append(c);
    return c;
  }
  void TearDown() override {
    // The columns go first, so that their tables still exist while they are destroyed.
    SQLTerm::release(columns_);
    SQLTerm::release(sources_);
  }

  SQLTerms* sources_ = new SQLTerms(deleteObjects, 4);
  SQLTerms* columns_ = new SQLTerms(deleteObjects, 4);
};

TEST_F(ColumnReference, NamesMatchBareOrQualifiedByTheCurrentTableName) {
  SQLColumn* x = column(source("T", "A"), "X");
  SQLColumn* free = column(nullptr, "Y");
  // This column has no table to take a qualifier from, so one is set by hand.
  free->setQualifier("Q");
  struct Case {
    SQLColumn* column;
    const char* text;
    int match;
  };
  // "AB.X" guards against comparing only the length of the correlation name, "X.A" against swapped
  // parts. ".X" shows that an empty qualifier is not the same as none, since plain "x" does match.
  const Case cases[] = {
      {x, "A.X", 1}, {x, "a.x", 1}, {x, "x", 1},  {x, "AB.X", 0}, {x, "X.A", 0},
      {x, "T.X", 0},  // the correlation name hides the table name
      {free, "Q.Y", 1}, {free, "R.Y", 0}, {free, "Y", 1}, {x, ".X", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.column->matchesName(c.text), c.match) << c.text;
  // Without a correlation name the table's own name is the qualifier.
  EXPECT_EQ(column(source("U"), "Z")->matchesName("U.Z"), 1);
}

TEST_F(ColumnReference, PrintedFormsAndKeyFlags) {
  SQLIterator* t = source("KUNDE");
  // A column named like its table is printed with the table as qualifier.
  EXPECT_EQ(text(column(t, "KUNDE")), "KUNDE.KUNDE");
  EXPECT_EQ(text(column(t, "NR")), "NR");
  SQLColumn* recordNumber = column(nullptr, "OBJECTID", SQLColumn::kRecordNumber);
  SQLColumn* key = column(nullptr, "ID", SQLColumn::kPrimaryKey);
  // The primary key flag alone implies both properties; neither kUnique nor kIndexed was passed.
  EXPECT_TRUE(key->isUnique());
  EXPECT_TRUE(key->isIndexed());
  // Full text turns a column into its declaration, with type and key clause. The switch stays on
  // until it is set back, so it has to return to 0 before anything expects short names again.
  setFullText(1);
  EXPECT_EQ(text(recordNumber), "OBJECTID NUMERIC(10)");
  EXPECT_EQ(text(key), "ID NUMERIC(10) PRIMARY KEY");
  EXPECT_EQ(text(column(nullptr, "U", SQLColumn::kUnique)), "U NUMERIC(10) UNIQUE");
  EXPECT_EQ(text(column(nullptr, "I", SQLColumn::kIndexed)), "I NUMERIC(10) INDEX");
  setFullText(0);
  EXPECT_TRUE(column(nullptr, "loma_dummy")->isDummy());
}

// Columns of two tables are two expressions even with one name: a join
// condition t1.a = t2.a must not read as a = a.
TEST_F(ColumnReference, ColumnsOfDifferentTablesNeverCompareEqual) {
  SQLColumn* a1 = column(source("T1"), "A");
  SQLColumn* a2 = column(source("T2"), "A");
  EXPECT_NE(a1->compare(a2), 0);
  // The sign must flip with the operands, otherwise sorting by compare() would depend on which
  // column is asked.
  EXPECT_EQ(a1->compare(a2), -a2->compare(a1));
  EXPECT_EQ(a1->equals(a2), 0);
  // A second column object with the same table and name compares as 0, so identity of the object
  // does not matter.
  EXPECT_EQ(a1->compare(column(a1->table(), "A")), 0);
}

TEST_F(ColumnReference, AnExpressionAliasDisappearsFromABoundTree) {
  SQLColumn* target = column(source("T"), "X");
  auto* alias = new SQLAlias("Y", static_cast<SQLExpr*>(target->addRef()), nullptr);
  // The outer alias takes over the only reference to the inner one, so releasing outer at the end
  // frees the whole chain.
  auto* outer = new SQLAlias("Z", alias, nullptr);
  EXPECT_EQ(text(outer), "Z");
  // With 0 the search stops after one step, at the inner alias; with 1 it follows Z to Y to the
  // column X.
  EXPECT_EQ(SQLAlias::finalTarget(outer, 0), alias);
  EXPECT_EQ(SQLAlias::finalTarget(outer, 1), target);
  EXPECT_EQ(outer->table(), target->table());
  // Binding drops both aliases and returns the column itself, with a reference that the test must
  // release.
  SQLExpr* bound = outer->bind(nullptr, nullptr, 0);
  EXPECT_EQ(bound, target);
  SQLTerm::release(bound);
  SQLTerm::release(outer);
}

TEST_F(ColumnReference, AnOuterJoinColumnMarksItsTableAndPrintsWithTheMark) {
  SQLIterator* left = source("T1");
  SQLIterator* right = source("T2");
  SQLColumn* x = column(right, "X");
  x->setQualified(1);
  // Building the node has a side effect on the column's table: T2 becomes pending outer and gets
  // T1 as its parent, while T1 stays unmarked.
  auto* marked = new SQLOJColumn(static_cast<SQLColumn*>(x->addRef()), left);
  // The marked form leaves out the qualifier even though x itself is set to print it.
  EXPECT_EQ(text(marked), "X(+)");
  EXPECT_EQ(text(x), "T2.X");
  EXPECT_EQ(right->isPendingOuter(), 1);
  EXPECT_EQ(right->parent(), left);
  EXPECT_EQ(left->isPendingOuter(), 0);
  // The mark does not take part in the order, so the wrapped column still equals the plain one.
  EXPECT_EQ(marked->compare(x), 0);
  SQLExpr* bound = marked->bind(nullptr, nullptr, 0);
  EXPECT_EQ(bound, x);
  SQLTerm::release(bound);
  SQLTerm::release(marked);
}

}  // namespace
}  // namespace lomasql
