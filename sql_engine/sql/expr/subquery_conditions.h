// The subquery predicates: SQLExists (EXISTS, NOT EXISTS, and in its
// membership form the holder of the subquery of an IN or a quantified
// comparison) and SQLQuantified (x op ALL / ANY / SOME (subquery)).
//
// Contracts:
//  - A subquery that fails to run makes the statement fail with its error
//    (condition_fault.h): the predicate never reads a failure as "no rows".
//  - EXISTS over a subquery that groups or filters by HAVING counts the rows
//    the query really yields, HAVING applied; only a simple subquery stops
//    at its first row.
//  - A row value is compared as a whole row: (a, b) = ANY (...) holds when
//    one row of the subquery has a in its first and b in its second column.
//  - The membership form runs a subquery that reads no column of an
//    enclosing query once, and answers from those rows (and their hashed
//    index) for as long as data_epoch.h does not move.
//  - The EXISTS an "x = ANY" over a simple subquery becomes (x pushed into
//    its WHERE) answers by x's value alone when x is a column and the
//    subquery as written reads nothing of the enclosing query: its answers
//    are kept by the exact value of x (an INTEGER or CHAR value) while
//    data_epoch.h does not move, so a value met again is not searched again.
//  - Any other EXISTS keeps its answers by the exact values of the columns
//    of enclosing queries it reads (none for an uncorrelated one; INTEGER,
//    NUMERIC, DATE, CHAR values and NULL) while data_epoch.h does not move:
//    its subquery runs once per distinct combination of them (a run that
//    meets few of them twice stops keeping them). A quantified
//    comparison over a subquery that must run as a whole (grouping, HAVING,
//    DISTINCT) keeps its outcomes so by those values and its own left
//    values; one over a subquery that reads nothing of enclosing queries
//    runs it once and answers from its rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/data_epoch.h"

namespace lomasql {

class RowMembership;
class SQLSubquery;

class SQLExists : public SQLCondition {
 public:
  static constexpr int32_t kExists = 0;
  static constexpr int32_t kMembership = 1;

  // Takes over the query reference (null allowed).
  SQLExists(SQLSubquery* query, int32_t form, int32_t outerJoin)
      : SQLCondition(outerJoin), membership_(form), query_(query) {}
  ~SQLExists() override;
  SQLExists(const SQLExists&) = delete;
  SQLExists& operator=(const SQLExists&) = delete;
  void relocate() override;

  SQLSubquery* query() const { return query_; }
  int32_t form() const { return membership_; }
  // Runs the subquery for the membership form: 1 with its rows ready, 0
  // when there is no subquery or it failed (the error is then pending).
  int runQuery();
  // As runQuery, but rows of an earlier run that still hold are kept.
  int runQueryOnce();
  // The membership test over the rows of the last run, compared over width
  // columns; built once for rows that are kept.
  bool rowsContain(SQLConst* const* values, int32_t width);
  // As rowsContain for one INTEGER value over one column; -1 when the rows
  // hold some other kind of value (then ask rowsContain).
  int rowsContainInteger(int32_t value);
  // The key of the kept answers for the current values of the columns of
  // enclosing queries the subquery reads, followed by extra (borrowed);
  // false when answers cannot be kept (a value of another kind). Starts
  // the kept answers afresh when the data moved.
  bool readValuesKey(std::string& key, const std::vector<SQLConst*>& extra);
  // Whether the subquery reads nothing of an enclosing query (asked once a
  // run).
  bool readsOnlyOwn();
  // A kept answer (0 or 1) for key, or -1; and keeping one (bounded).
  int keptAnswer(const std::string& key);
  void keepAnswer(std::string&& key, bool answer);
  int subqueryFlag();
  // A new EXISTS over the query with "left op item" pushed into its WHERE
  // (consumes left); null when the query refuses.
  SQLExists* restrict(SQLExpr* left, int32_t op);
  // Marks this EXISTS as the one "probe = item" was pushed into, over the
  // membership subquery source as written (takes over both references; a
  // probe that is no plain column is dropped and nothing is kept).
  void setProbe(SQLExpr* probe, SQLExists* source);

  SQLExists* asExists() override { return this; }
  int equals(SQLTerm* other) override;
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int setCancelled(int flag) override;

  int test(int32_t mode) override;
  SQLColumn* indexColumn() override;
  SQLCondition* normalize(int negate) override;

 private:
  void forgetRows();
  // The columns of enclosing queries the subquery reads, found once
  // (readColumnsFound_); false when some table of an enclosing query is
  // read otherwise than through a column.
  bool findReadColumns();
  // The kept answers, started afresh when the data moved.
  void startAnswers();
  // The membership index of the kept rows over width columns, built once
  // for them; null when no rows are kept.
  RowMembership* keptMembership(int32_t width);
  // The key of the probe's current value in the kept answers; false when
  // answers cannot be kept (no probe, a correlated source, another kind of
  // value). Starts the kept answers afresh when the data moved.
  bool probeKey(std::string& key);

  int32_t membership_;   // kExists or kMembership
  SQLSubquery* query_;   // owned, or null
  // The pushed probe and the subquery as written (owned, or null), whether
  // the source reads only its own tables (-1: not asked yet), and the kept
  // answers by probe value with their epoch (plain allocation).
  SQLExpr* probe_ = nullptr;
  SQLExists* probeSource_ = nullptr;
  int32_t probeUsable_ = -1;
  data_epoch::Stamp answersEpoch_;
  std::unique_ptr<std::unordered_map<std::string, bool>> answers_;
  // The kept rows' epoch (0: none kept) and their membership index (plain
  // allocation, no heap object: compaction leaves it alone; its result is
  // re-pointed at each use).
  data_epoch::Stamp keptEpoch_;
  RowMembership* keptIndex_ = nullptr;
  // The columns of enclosing queries the subquery reads (owned list of
  // references, or null) and whether they were looked for (-1: not yet, 0:
  // answers are not kept by them, found or not: the run stopped keeping
  // answers whose values hardly come again; 1: found).
  SQLTerms* readColumns_ = nullptr;
  int32_t readColumnsFound_ = -1;
  int32_t ownTablesOnly_ = -1;  // readsOnlyOwn: -1 not asked yet
  uint32_t answersMet_ = 0;     // kept answers found again this run
};

class SQLQuantified : public SQLComparison {
 public:
  // all: 1 ALL, 0 ANY/SOME. Takes over left and the membership EXISTS.
  SQLQuantified(SQLExpr* left, int32_t op, int32_t all, SQLExists* subquery, int32_t outerJoin)
      : SQLComparison(left, op, subquery, outerJoin), all_(all) {}

  int32_t all() const { return all_; }
  SQLExists* subquery() const { return right() != nullptr ? right()->asExists() : nullptr; }

  SQLQuantified* asQuantified() override { return this; }
  int equals(SQLTerm* other) override;
  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  SQLCondition* andWith(SQLCondition* other) override { return SQLCondition::andWith(other); }
  SQLCondition* orWith(SQLCondition* other) override { return SQLCondition::orWith(other); }
  int orientToTable(SQLTerm* /*table*/) override { return 1; }
  int test(int32_t mode) override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;

 private:
  int32_t all_;
};

}  // namespace lomasql
