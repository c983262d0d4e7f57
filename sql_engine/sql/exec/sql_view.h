// SQLView: a named query stored as the text of its CREATE VIEW in the file
// NAME.vw, and with its create flag the CREATE VIEW statement itself. In a
// statement that names it the view is an iterator over its defining query:
// its columns are aliases of the query's select items. A view whose query
// is simple (no grouping, DISTINCT or aggregates) is mergeable: the query's
// tables and WHERE stand in for it in the statement that uses it. A query
// written in FROM is a view without a name.
//
// Contracts:
//  - The view holds one reference to its query and its columns; column i
//    is an SQLAlias whose target is select item i and whose table is the
//    view.
//  - Column mapping fails (prepare gives 0 with an error) when the view
//    names a different number of columns than the query selects, or has no
//    names and a select item is not a column.
//  - CREATE VIEW checks that no table or view of the name exists, then
//    writes the file exclusively (temporary file, flush, rename): a failure
//    leaves nothing behind and is reported as the statement's error.
#pragma once

#include <cstdint>

#include "sql_engine/sql/exec/sql_iterator.h"

namespace lomasql {

class SQLQuery;

class SQLView : public SQLIterator {
 public:
  // Takes over the columns (SQLAlias names, or null), the query and the
  // directory reference (any may be null).
  SQLView(const char* name, SQLTerms* columns, SQLQuery* query, SQLTables* tables);
  ~SQLView() override;
  SQLView(const SQLView&) = delete;
  SQLView& operator=(const SQLView&) = delete;
  void relocate() override;

  SQLView* asView() override { return this; }
  SQLQuery* query() const { return query_; }
  // Replaces the query (taking over the reference), hands it the view's
  // progress settings and maps the columns again.
  void setQuery(SQLQuery* query);
  // The defining query can stand in for the view: it is simple, it is not
  // the joined partner of an outer join over several tables, and it was not
  // outer-joined with a computed select item (merged, that item would be
  // computed over the NULLs of the missing partner instead of reading NULL)
  // or a WHERE part that reads no table (merged, that part would be tested
  // before the join and drop the rows it should keep).
  int isMergeable() override;
  // The first iterator of a mergeable view's query, else the view.
  SQLIterator* effectiveSource();

  // ---- statement ----
  int isDDL() override { return isCreate(); }
  int prepare() override;
  int execute() override;
  int drop() override;
  int toSQL(String& out) override;
  int isDerived() override;
  int equals(SQLTerm* other) override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int setCancelled(int on) override;
  int setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) override;
  int closeFiles() override;
  int printViewPlan(String& out, int32_t level, int32_t options, int32_t* counter) override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;

  // ---- row source ----
  int isPlainTable() override { return 0; }
  int firstOwnRow() override;
  int nextOwnRow() override;
  SQLConst* columnValue(int32_t i) override;
  SQLConst* rowValue(int32_t i) override;
  int32_t columnIndex(const char* name) override;
  SQLIterator* attachCondition(SQLCondition* condition) override;
  int sameTable(SQLTable* table) override;
  int setParent(int outer, SQLTable* parent) override;
  int usesTable(SQLTable* table) override;
  int isModifiable() override;
  double estimatedRows() override;
  // The rows the query made for the run, the same for every start, are
  // grouped by a join like a table's records; not those made anew for
  // every start (a query that reads a row of an enclosing query).
  bool rowsGroupable() override;

 protected:
  int64_t rowsToGroup() override;
  int groupingStamp(RowsStamp* stamp) override;
  int firstGroupedRow() override { return firstOwnRow(); }
  int nextGroupedRow() override { return nextOwnRow(); }
  uint32_t groupedRowNumber() override;
  bool groupingFailed() override { return pendingError() != nullptr; }
  int standOnGroupedRow(uint32_t number) override;

 private:
  // Hands the view's progress settings to its query (see the definition).
  void passProgress();
  // Binds the view's column aliases to the query's select items; 0 when
  // the two do not fit.
  int mapColumns();
  int writeFile();

  SQLQuery* query_;  // one reference, or null
  // Outer-joined while its query has a computed select item or a WHERE
  // part reading no table: the view then makes its rows itself. Decided
  // once, when the view becomes outer-joined, since preparing the query may
  // fold such a part away.
  bool makesOwnRows_ = false;
  // Whether the query reads a table of an enclosing query (-1: not asked
  // yet): its rows are then made anew for each row it is read for.
  int8_t readsOuterRow_ = -1;
  bool readsOuterRow();
};

}  // namespace lomasql
