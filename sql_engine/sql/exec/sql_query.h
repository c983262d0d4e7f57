// SQLQuery: the executable form of one SELECT. One object plays three roles:
//  - a statement: prepare() binds it and orders its iterator chain,
//    execute() walks the chain once, stores every row's select values in an
//    SQLResult and then sorts, groups, aggregates, filters by HAVING and
//    removes duplicates in memory (finishRows);
//  - a table-like iterator: after execution first()/next()/columnValue()
//    hand its rows out one at a time (a view's query, a query in FROM, the
//    catalog tables), with a row of NULLs when it stands outer-joined and
//    has no row;
//  - the operand of subquery conditions (through SQLQueryRows,
//    query_rows.h) and of set operations.
//
// Contracts:
//  - Every clause pointer is one owned reference (any may be null). The
//    FROM list owns the iterators; the chain head is borrowed from it.
//  - A result row holds the select values in select-list order followed by
//    the hidden items (arguments of HAVING aggregates no select item
//    provides); readers see the visible columns only.
//  - prepare() runs once (the prepared mark); execute() may run any number
//    of times and replaces the result each time unless it was installed
//    from outside (kResultInstalled, set queries).
//  - result() lends the result; takeResult() hands it over (the query then
//    has none until it runs again).
//  - Failures leave an SQLErr: a failing clause keeps its own, a chain
//    error is copied into the query's pending error.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/exec/sql_order.h"
#include "sql_engine/sql/store/record_images.h"
#include "sql_engine/sql/store/table_directory.h"

namespace lomasql {

class SQLBiQuery;
class SQLCondition;
class SQLConstTable;
class SQLDBFFile;
class DBSQLItem;
class SlotInterner;
struct StoredFieldPlace;
class SQLResult;

class SQLQuery : public SQLIterator {
 public:
  // The query's flag word.
  static constexpr uint32_t kSelectStar = 0x1;        // select list written as *
  static constexpr uint32_t kDistinct = 0x2;
  static constexpr uint32_t kResultInstalled = 0x4;   // execute keeps the result given
  static constexpr uint32_t kHasAggregate = 0x8;      // some select item is an aggregate
  static constexpr uint32_t kAllAggregates = 0x10;    // every select item is one
  static constexpr uint32_t kCountStarShortcut = 0x20;
  static constexpr uint32_t kViewsMerged = 0x40;
  // The rows are read by a result set's cursor alone (the statement's own
  // query): the record loop may hold them packed.
  static constexpr uint32_t kRowsReadByCursor = 0x80;

  // Adopts every reference given (any may be null; a null select list
  // means *).
  SQLQuery(int distinct, SQLTerms* selectList, SQLTerms* fromList, SQLCondition* where, SQLTerms* groupBy,
           SQLCondition* having, SQLTerms* orderBy);
  ~SQLQuery() override;
  SQLQuery(const SQLQuery&) = delete;
  SQLQuery& operator=(const SQLQuery&) = delete;
  void relocate() override;

  SQLQuery* asQuery() override { return this; }
  virtual SQLBiQuery* asBiQuery() { return nullptr; }

  // ---- clauses (borrowed) ----
  SQLCondition* where() const { return where_; }
  SQLTerms* fromList() const { return fromList_; }
  SQLTerms* groupBy() const { return groupBy_; }
  SQLCondition* having() const { return having_; }
  SQLTerms* orderBy() const { return orderBy_; }
  SQLTerms* selectList() const { return selectList_; }
  SQLTerms* hiddenItems() const { return hiddenItems_; }
  SQLTerms* aggregates() const { return aggregates_; }
  uint32_t queryFlags() const { return queryFlags_; }
  int isDistinct() const { return (queryFlags_ & kDistinct) != 0 ? 1 : 0; }
  const SortKey* sortKeys() const { return sortKeys_; }
  const SortKey* orderKeys() const { return orderKeys_; }

  // Each releases the held object and adopts the one given; 1.
  int setWhere(SQLCondition* where);
  int setGroupBy(SQLTerms* groupBy);
  int setOrderBy(SQLTerms* orderBy);
  int setSelectList(SQLTerms* selectList);
  int setDistinct(int on);
  int setQueryFlags(uint32_t flags);
  void setRowsReadByCursor() { queryFlags_ |= kRowsReadByCursor; }
  // Installs a result that execute() keeps (null clears the mark); 1.
  int setResult(SQLResult* result);

  // Builds the select list of a SELECT * from the FROM tables (without
  // their record-number columns); 1 at once when a list exists, 0 without
  // a FROM list.
  int expandStar();
  // Puts the tables and WHERE of every mergeable view of the FROM list into
  // this query (once).
  void mergeViews();

  // ---- statement ----
  int prepare() override;
  int execute() override;
  // A prepared query over one stored table, read from that table alone (no
  // view, subquery, query in FROM or set operation), no error pending: its
  // chain and conditions read the parameters and the data anew at every
  // execution, and with one table no plan choice depends on the data.
  int mayRunAgain() override;
  int readyToRunAgain() override;
  // Such a query reads its one table and nothing else: the table's own
  // entry is every entry a walk of its terms would add.
  int collectRunTables(SQLTerms* tables, Vector* marks) override;
  SQLResult* result() override { return result_; }
  SQLResult* takeResult();
  int reportProgress() override;
  int closeFiles() override;
  int printPlan(String& out, int32_t level, int32_t options, int32_t* counter) override;
  int clearPending() override;
  int toSQL(String& out) override;
  // Writes the result to standard output for diagnosis; 0 without result.
  virtual int dump();

  // ---- rows ----
  // A query is no stored table: the chain never searches it by index.
  int isPlainTable() override { return 0; }
  int first() override;
  int next() override;
  int firstOwnRow() override;
  int nextOwnRow() override;
  // A new reference to column i of the current row (the typed NULL on the
  // null row), or null.
  SQLConst* columnValue(int32_t i) override;
  // The value of column i of the current row, borrowed; null on the null
  // row (whose NULL is made) and where columnValue gives none.
  SQLConst* rowValue(int32_t i) override;
  // Stores value (the caller's reference) into column i of the current
  // row; 0 (value released) without a current row.
  int setColumnValue(int32_t i, SQLConst* value) override;
  uint32_t currentRowNumber() override;
  virtual int hasMaterializedRows();
  // The rows a run makes, estimated from the chain: one for aggregates
  // without GROUP BY; for GROUP BY as many groups as an equality on a
  // column of unknown spread leaves values; 0 without a chain.
  double estimatedRows() override;

  // ---- select list ----
  virtual SQLExpr* selectItem(int32_t position);
  virtual int32_t selectCount();
  int32_t columnIndex(const char* name) override;

  // ---- grouping, aggregates and ordering ----
  SQLExpr* resolveSelection(SQLOrder* item);
  // Position of expression in list, or -1; aggregate mode matches an
  // aggregate's argument against plain items and equal aggregates.
  static int32_t findSelectItem(SQLTerms* list, SQLExpr* expression, int aggregateMode);
  // Takes over the aggregate's reference; 0 without a select list.
  int addAggregate(SQLExpr* aggregate, int noSearch) override;
  int registerSelectAggregates();
  int evaluateAggregates();
  // A new key list (delete[] by the caller), or null.
  SortKey* makeKeySpec(SQLTerms* items, int includeAll);
  void buildSortKeys();
  int finishRows();
  // Whether queries may group their rows as they arrive instead of storing
  // and sorting all of them (on by default; both give the same rows, the
  // switch lets tests and diagnosis compare them). Process-wide.
  static void setArrivalGrouping(bool on);
  static bool arrivalGrouping();
  // Whether a query over one stored table may test its records in place
  // (query_record_loop.cpp; on by default; both give the same rows, the
  // switch lets tests and diagnosis compare them), and how many runs did
  // so since the process started. Process-wide.
  static void setRecordLoop(bool on);
  static bool recordLoop();
  static uint64_t recordLoopRuns();
  // How many runs the aggregate loop (aggregateRecordLoop) read.
  static uint64_t aggregateLoopRuns();
  int collapseGroups(const SortKey* keys);
  int addDefaultOrder();

  // ---- services for subqueries, views and the chain ----
  virtual int hasResultRows();
  int isProvablyEmpty(int32_t* flag) override;
  virtual int isSimple();
  SQLIterator* attachCondition(SQLCondition* condition) override;
  // A new query (consumes value) whose WHERE also holds "value op item";
  // null (value released) when a select item reads a table this query
  // outer-joins: tested in WHERE, that comparison would drop the rows the
  // outer join adds, so the caller then tests the value against the rows.
  virtual SQLQuery* membershipCondition(SQLExpr* value, int32_t op);
  virtual SQLQuery* expandIterators(SQLTerms* variables, SQLTerms* tables, int mode);
  SQLStatement* normalized() override;
  virtual int dependsOnlyOn(SQLTerms* tables, int mode);
  // 1 when the query reads nothing of an enclosing query (its select list
  // and WHERE use only its own tables), so that its rows change only with
  // the data; 0 when it may, and for set queries and grouped queries.
  int readsOnlyOwnTables();
  virtual int rebindTerms(SQLTerms* tables, SQLTable* replacement);
  virtual int whereHasIndexColumn();
  int usesTable(SQLTable* table) override;
  int isModifiable() override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  // A query is reached along several paths of one tree (the WHERE as
  // written, the conditions placed on its iterators, their cells): one
  // reset of the tree resets each query once, else a nesting of subqueries
  // would cost a multiple per level. resetOnce does the work.
  void reset() final;
  SQLTerm* clone() override;
  int equals(SQLTerm* other) override;
  virtual int compareQuery(SQLQuery* other);

 protected:
  virtual void resetOnce();

 private:
  // The defining query of a view whose query can stand in for it, or null.
  static SQLQuery* mergeableQueryOf(SQLTable* table);
  // Whether a query in FROM that makes its rows itself (not merged) reads a
  // column of a table beside it in this FROM.
  bool ownRowsReadATableBeside();
  // The head of the iterator chain (borrowed), or null.
  SQLIterator* chain() const;
  // The only iterator of a single-table query that may run again, or null.
  SQLIterator* soleStoredTable();
  int executeFromList();
  // Stores the select and hidden values of the chain's current row (interned
  // when interned is given) and gives the stored row; null when a value
  // could not be computed (the error is then pending).
  // repeatOf (null, or one entry a slot) names for a slot an earlier slot
  // that holds the same column's value (-1: none): that value is stored
  // again instead of being read a second time.
  // With record set, a slot whose place names a field (index >= 0) takes
  // the field's value from record's bytes (SQLDBFFile::recordFieldValue)
  // instead of from the table's current record.
  DBSQLItem* storeRow(SlotInterner* interned, const int32_t* repeatOf, const uint8_t* record = nullptr,
                      const StoredFieldPlace* places = nullptr);
  // storeRow into a packed result (every slot of the row, none repeating
  // another; interned shares the values kept as objects): the same values,
  // numbers and texts as bytes. False when a value could not be computed.
  bool storePackedRow(SlotInterner& interned, const uint8_t* record, const StoredFieldPlace* places);
  // Stores every row of the chain from its current row on (0: a value
  // could not be computed), then sorts, groups and filters them.
  int storeAllRows(SQLIterator* head);
  // storeRow for the rows of one run in turn: interning starts with the
  // second row (firstRow: the first row stored, null before it).
  DBSQLItem* storeNextRow(std::optional<SlotInterner>& interned, DBSQLItem*& firstRow, const int32_t* repeats,
                          uint32_t slots, const uint8_t* record = nullptr, const StoredFieldPlace* places = nullptr);
  // Grouping the rows as they arrive (query_arrival_grouping.cpp): the
  // query's key columns when its rows can be grouped so, else false.
  // kReadAgain: a record could not be read again by its number; the rows
  // are then read and stored as the chain gives them.
  // kGroupAgain: a key fell after groups HAVING refused were dropped; the
  // rows are to be grouped again, and this query drops no group early again.
  enum class Arrival { kNotApplicable, kDone, kFailed, kMixedKeys, kReadAgain, kGroupAgain };
  // The rows of a query over one stored table read by the record loop
  // (query_record_loop.cpp) instead of the chain: kNotApplicable when the
  // query or its table is not of the kind the loop reads (nothing done
  // then), else kDone or kFailed as storeAllRows.
  Arrival storeRecordLoop(SQLIterator* head);
  // The same for a query of aggregates alone over one stored table
  // (COUNT, SUM, AVG, MIN, MAX without DISTINCT, no GROUP BY, HAVING or
  // ORDER BY): each record's values go into the aggregates' states from
  // the record's bytes, with no row stored and, for numbers, no constant
  // made; kNotApplicable when the query is not of that kind.
  Arrival aggregateRecordLoop(SQLIterator* head);
  // For a chain of one stored table read through the chain (a search by
  // key): the table's file, with the place of each slot's field in
  // keyPlaces_ where the slot is a column of that table whose value its
  // record's bytes give (index -1 elsewhere); null for any other chain or
  // when no slot has a place. The places are found once for the file's
  // layout (stamp) and kept for the runs after, with what
  // findRepeatedColumns gives (repeats: null when no slot repeats another).
  // every: each slot has a place, so a row is made from the bytes alone.
  SQLDBFFile* placeStoredColumns(SQLIterator* head, uint32_t slots, uint64_t* stamp, bool* every,
                                 const int32_t** repeats);
  bool arrivalGroupingKeys(std::vector<uint32_t>& keys);
  // Reads the chain from its current row on into one row a group and
  // finishes them as finishRows() would. kMixedKeys: two groups' keys
  // compare equal, the result must be made again by storing all rows.
  Arrival groupArrivingRows(SQLIterator* head);
  // For a DISTINCT of stored columns of one whole table: the table file and
  // records that hold every distinct content of the columns (the rows to
  // group instead of every row), in record order, or with *keyOrder in the
  // order of the one column's values; false when the query is no such
  // DISTINCT or the file cannot give them. images: the records' bytes when
  // the file gave them (SQLDBFFile::firstRecordsOfKeys), else empty;
  // valuesDiffer: no two of the records hold equal values; keys: when the
  // file knows them, each record's value of the one INTEGER column (see
  // firstRecordsOfKeys), else empty.
  bool distinctRecords(SQLIterator* head, SQLDBFFile** file, std::vector<uint32_t>* records, bool* keyOrder,
                       RecordImages* images, bool* valuesDiffer, std::vector<int32_t>* keys);
  // For every slot the earlier slot reading the same stored column, or -1
  // (see storeRow); empty when no slot repeats another.
  void findRepeatedColumns(std::vector<int32_t>& repeatOf);
  // 1 (with the statement's error set) when a value operation left a fault.
  int failOnValueFault();
  bool chainOfStoredTables() const;
  // Whether a select item reads a FROM table of this query that is
  // outer-joined, also one inside a view merged into it.
  bool selectReadsOuterJoined();
  static bool readsOuterJoined(SQLTerms* read, SQLTerm* entry, bool outer);
  // The COUNT(*) of the shortcut: the live rows of the chain's tables
  // multiplied, exact beyond the INTEGER range.
  SQLConst* countStarValue();

  SQLCondition* where_ = nullptr;     // owned
  SortKey* sortKeys_ = nullptr;       // owned array: first sort and merging
  SQLTerms* fromList_ = nullptr;      // owned
  SQLTerms* groupBy_ = nullptr;       // owned, SQLOrder items
  SQLCondition* having_ = nullptr;    // owned
  SQLTerms* hiddenItems_ = nullptr;   // owned
  SQLTerms* orderBy_ = nullptr;       // owned, SQLOrder items
  SQLResult* result_ = nullptr;       // owned
  SortKey* orderKeys_ = nullptr;      // owned array: final sort of a grouped query
  SQLTerms* selectList_ = nullptr;    // owned; null until * is expanded
  SQLTerms* aggregates_ = nullptr;    // owned; null until registered
  uint32_t queryFlags_ = 0;
  // placeStoredColumns' places: a plain array outside the engine heap, as
  // sortKeys_; found in layout keyPlacesStamp_ for keyPlaceCount_ slots.
  StoredFieldPlace* keyPlaces_ = nullptr;
  int32_t* keyRepeats_ = nullptr;  // null: no slot repeats another
  uint64_t keyPlacesStamp_ = 0;
  uint32_t keyPlaceCount_ = 0;
  bool keyPlacesAny_ = false;
  bool keyPlacesEvery_ = false;
  TableNote tableNote_;  // how readyToRunAgain found the table last
  bool arrivalKeysFell_ = false;  // a run's rising key fell after groups were dropped (kGroupAgain)
  uint64_t resetPass_ = 0;  // the reset pass that last reset this query
};

}  // namespace lomasql
