// Assignments: the value of a subquery's rows for one target or a list of
// targets (its one row, NULLs of the targets' types for no row, -186 on the
// owning statement for several), and the target list handed to the change
// buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/assignment.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql {
namespace {

// Checks how an assignment turns the rows of a result into values for its targets, and how the
// targets of several assignments are gathered into one list. The helpers build columns and
// two-column results in memory, so neither a table file nor the parser takes part. A computed term
// is flattened to one string and compared with a table of cases, while an error is read from the
// statement that was set as owner before the computation.
class Assignment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    foundationInitialize();
    valuesInitialize();
    sqlInitialize();
  }
  static SQLColumn* column(const char* name, uint32_t code, int32_t length) {
    return new SQLColumn(nullptr, name, 0, new SQLType(code, length, 0), -1);
  }
  // A result of two columns holding the given rows of (integer, text).
  static SQLResult* rows(std::vector<std::pair<int32_t, const char*>> values) {
    auto* r = new SQLResult(2, 0);
    for (const auto& [n, text] : values) {
      // The row must exist before its values are set, since they go to the current row. An empty
      // vector leaves a result without rows.
      r->newRow();
      r->setCurrentValue(0, SQLIntConst::fromInt(n));
      r->setCurrentValue(1, SQLCharConst::create(text, std::strlen(text)));
    }
    return r;
  }
  // The computed value(s) as text ("<none>" for none).
  static std::string text(SQLTerm* v) {
    if (v == nullptr) return "<none>";
    String out;
    SQLTerms* list = v->asTerms();
    // A single value is handled as a list of one, so both forms share the loop.
    for (uint32_t i = 0; i < (list != nullptr ? list->count() : 1); ++i) {
      SQLConst* c = (list != nullptr ? list->at(i) : v)->asExpr()->asConst();
      if (i > 0) out.append("|");
      if (isNullConst(c)) {
        out.append(c->type() != nullptr ? "NULL:typed" : "NULL");
      } else {
        c->appendText(out);
      }
    }
    // The term is released here, so a caller must not use it after the call.
    SQLTerm::release(v);
    return out.data();
  }
};

TEST_F(Assignment, SubqueryRowsGiveTheValues) {
  struct Case {
    std::vector<std::pair<int32_t, const char*>> rows;
    const char* pair;    // (A, B) = the rows
    const char* single;  // A = the rows
    const char* error;
  } cases[] = {
      {{{7, "sieben"}}, "7|sieben", "7", ""},
      {{}, "NULL:typed|", "NULL:typed", ""},
      {{{1, "a"}, {2, "b"}}, "<none>", "<none>", "subquery result is not unique for column(s) A, B [-186]"},
  };
  for (const Case& c : cases) {
    // A new owner for each case keeps the error of one case out of the next.
    SQLStatement owner;
    auto* targets = new SQLTerms(deleteObjects, 2);
    targets->append(column("A", SQLType::kInteger, 10));
    targets->append(column("B", SQLType::kChar, 8));
    SQLAssign pair(targets, rows(c.rows));
    // The owner is set before computeValue, which reports several rows by returning null and
    // leaving the error on that statement.
    pair.setOwner(&owner);
    EXPECT_EQ(text(pair.computeValue()), c.pair);
    String err;
    if (owner.pendingError() != nullptr) owner.pendingError()->toString(err);
    EXPECT_EQ(std::string(err.length() > 0 ? err.data() : ""), c.error);

    // Without an owner the several-row case still gives null, there is just no statement to read
    // an error from.
    SQLAssign single(column("A", SQLType::kInteger, 10), rows(c.rows));
    EXPECT_EQ(text(single.computeValue()), c.single);
  }
}

TEST_F(Assignment, TargetsInItemOrder) {
  auto* list = new SQLTerms(deleteObjects, 2);
  auto* both = new SQLTerms(deleteObjects, 2);
  both->append(column("B", SQLType::kChar, 8));
  both->append(column("C", SQLType::kChar, 8));
  list->append(new SQLAssign(column("A", SQLType::kInteger, 10), SQLIntConst::fromInt(1)));
  list->append(new SQLAssign(both, rows({})));
  SQLTerms* targets = collectAssignTargets(list);
  String names;
  targets->toSQL(names);
  // The pair (B, C) is flattened in place after A, so three names come out of two items.
  EXPECT_STREQ(names.data(), "A,B,C");
  String printed;
  list->at(1)->toSQL(printed);
  EXPECT_STREQ(printed.data(), "(B, C) = ()");
  SQLTerm::release(targets);
  SQLTerm::release(list);
}

}  // namespace
}  // namespace lomasql
