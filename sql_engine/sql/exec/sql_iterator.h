// SQLIterator: one table of a FROM list as a loop of a nested-loop join.
// The iterators of a statement are linked into a chain (next); a row of the
// chain is one current row in every iterator, the last iterator changing
// fastest. Each iterator holds up to three conditions placed on it when the
// chain is ordered (attachCondition):
//   PRECHECK  parts that use no table of the chain, tested once per start;
//   ITERATOR  parts over indexed columns of its own table: turned into key
//             ranges for the table file's index search, then tested on
//             every record found;
//   CHECK     every other part that uses its own table.
// An outer-joined iterator holds a fourth condition, AFTER JOIN: the parts
// without the outer-join mark that its null row may meet. Its other
// conditions decide which records join the row of the tables before it;
// AFTER JOIN is then tested on each joined row. Only when no record joins
// does the iterator stand on its null row, once, every column of its table
// then reading as NULL, and AFTER JOIN is tested on that row too. An
// unmarked part that no null row meets filters among the records instead
// (in ITERATOR or CHECK), and with it the null row never stands in.
// Subexpressions that do not depend on an iterator's own table are cached
// in variables (SQLVariable cells), computed at most once per start of the
// iterator holding them.
//
// Contracts:
//  - Iterators are owned by their FROM list (or table term); next and
//    chainHead are links without references. The three conditions and the
//    variable list hold one reference each.
//  - first/next answer 1 when the chain stands on a row. 0 means no further
//    row; whether that came from an error is asked with chainError, which
//    the statement running the chain must copy into its own error.
//  - The iterator is the SQLRangeTarget of its ITERATOR condition: ranges
//    become the open file's indexSearch/combineResults calls; a range never
//    excludes a qualifying record (every candidate is tested again).
//  - A cancelled statement finds no further rows and reports no error.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/foundation/heap/system_ptr.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

class JoinHash;
class SQLTables;
class SQLTerms;
class String;
struct JoinScope;

class SQLIterator : public SQLTable, public SQLRangeTarget {
 public:
  // Takes over one reference of table (the parser's resolved reference:
  // its name, path, flags, open file, columns and directory). With
  // bindColumns set the iterator gets its own copies of the columns, whose
  // table is this iterator.
  SQLIterator(SQLTable* table, int bindColumns);
  // A named row source without a stored table (views); takes over the
  // columns and the directory reference; opens nothing.
  SQLIterator(const char* name, SQLTerms* columns, SQLTables* tables);
  ~SQLIterator() override;
  void relocate() override;

  SQLIterator* asIterator() override { return this; }

  // ---- iterator protocol (views, queries and catalog tables override) ----
  // Extra plan lines of a view; a table prints nothing and answers 1.
  virtual int printViewPlan(String& out, int32_t level, int32_t options, int32_t* counter);
  // Positions the chain from this iterator on at its first row; 1 when there is one.
  virtual int first();
  // The own table file on its first record; 1 when positioned.
  virtual int firstOwnRow();
  // 1 for a stored table: only such iterators take an ITERATOR condition.
  virtual int isPlainTable() { return 1; }
  // Advances the chain from this iterator on; 1 when it stands on a row.
  virtual int next();
  virtual int nextOwnRow();
  // With the chain on a row where this iterator, the last of its chain,
  // stands on a record its search for the number of the row before found:
  // how many rows the rest of this start would give, counted without their
  // records, the start then ended (the next next() moves an iterator before
  // this one). Each of those rows holds a value in every column of counted
  // (count of them, this table's). -1, with nothing moved, where that is
  // not known (SQLDBFFile::takeRestOfPointHits says when it is).
  int64_t countRestOfStart(SQLColumn* const* counted, uint32_t count);
  // For a reader of counts alone (no column of this table read but through
  // counted, whose rows it counts): from now on a start that countRestOfStart
  // could count stands on its first hit without reading it, and
  // standsUnread() tells such a row, whose own columns must not be read.
  // Null counted switches it off; the reader does so before it lets go.
  void countStartsUnread(SQLColumn* const* counted, uint32_t count);
  bool standsUnread() const;
  // Orders the chain headed by this iterator and distributes the condition
  // (consumed; null allowed) over it; returns the new head.
  virtual SQLIterator* attachCondition(SQLCondition* condition);
  // A view whose defining query stands in for it: left out of the chain.
  virtual int isMergeable() { return 0; }

  // ---- statement operations ----
  int equals(SQLTerm* other) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int toSQL(String& out) override;
  int reportProgress() override;
  int closeFiles() override;
  int printPlan(String& out, int32_t level, int32_t options, int32_t* counter) override;
  int isProvablyEmpty(int32_t* flag) override;
  int setCancelled(int on) override;
  // The correlation name when one was given, else the table name.
  const char* name() override;
  // The ITERATOR and CHECK conditions along the chain as SQL text, a part
  // in "[" "]" when a next iterator follows; 0 when a text fails.
  int appendConditions(String& out);
  // A line "<structure>" at level, then one line per column at level + 1.
  void printStructure(String& out, int32_t level);

  // ---- accessors ----
  const char* alias() const { return alias_; }
  void setAlias(const char* alias);
  SQLCondition* precheckCondition() const { return precheck_; }
  SQLCondition* iteratorCondition() const { return iteratorCondition_; }
  SQLCondition* checkCondition() const { return check_; }
  SQLCondition* afterJoinCondition() const { return afterJoin_; }
  SQLIterator* nextIterator() const { return next_; }
  void setNext(SQLIterator* next) { next_ = next; }
  SQLIterator* chainHeadOf() const { return chainHead_; }
  SQLTerms* variables() const { return variables_; }
  // Outer-joined: the outer-join mark without the parent-only mark.
  int isPendingOuter() const;
  // Whether the iterator stands on its row of NULLs.
  int isOnNullRow() const { return (flags() & kNullRow) != 0 ? 1 : 0; }
  uint32_t rowsRead() const { return rowsRead_; }
  uint32_t expectedRows() const { return expectedRows_; }
  // The column of this table, or the expression of its columns (a few
  // operators and functions of their operands' values alone), by which
  // its records are grouped once a run (JoinHash), so that each row of the
  // tables before it finds its partners without reading the table again:
  // an iterator after the head of its chain, of a stored table without an
  // ITERATOR condition or of rows made once a run (rowsGroupable: a view,
  // a query in FROM), whose CHECK holds an equality of that key with an
  // expression that reads nothing of this table. Null when the table is
  // read for each start, also when it holds more records than a grouping
  // takes (JoinHash::maxRows).
  // The equality stays a part of the CHECK, tested on every record found.
  SQLExpr* hashedJoinKey();
  // Whether tables are grouped so at all: process-wide, on unless a test or
  // a benchmark compares with the scan.
  static void setJoinHashing(bool on);
  static bool joinHashing();
  // Called on the run's thread every 256 records a grouping reads, just
  // before its cancel check, with the records read so far: where a test
  // cancels a run at a known point of a grouping. Null: none.
  using GroupingWatch = void (*)(void* context, uint32_t recordsRead);
  static void setGroupingWatch(GroupingWatch watch, void* context);

  // ---- index ranges (SQLRangeTarget): calls from the ITERATOR condition ----
  SQLTerm* searchedTable() override { return this; }
  int addRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) override;
  // A range open at one end is searched only while it holds at most
  // kWideRangeShare of the table's records (or kWideRangeFloor, whichever
  // is more); past that the table is read.
  int addWideRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) override;
  int addIntegerPoint(SQLColumn* column, int32_t value, int32_t mode) override;
  static constexpr double kWideRangeShare = 0.125;
  static constexpr uint32_t kWideRangeFloor = 16;
  int combineRanges(int32_t mode) override;
  int tableAccepts(SQLColumn* column) override;
  // Range mode of the conditions -> operation code of the table file.
  static int32_t rangeModeCode(int32_t mode);

  // ---- the chain ----
  // Links the iterators of a FROM list (up to its first entry that is no
  // table) into a chain; mergeable views and repeats are left out. The head,
  // or null.
  static SQLIterator* buildChain(SQLTerms* fromList);
  // Appends it at the end of the chain starting here, unless it is in the
  // chain already or a mergeable view.
  void appendToChain(SQLIterator* it);
  // The pending error of this iterator, or with all set of the first
  // iterator of the chain that has one (borrowed); null when none.
  SQLErr* chainError(int all);
  // Product of the row counts of the chain's tables; it does not wrap (the
  // largest value stands for any larger product).
  uint64_t chainRowProduct();

  // ---- join order and condition placement ----
  SQLCondition* placeCondition(SQLCondition* condition, SQLTerms* placed, SQLTerms* all);
  // scope (null allowed) gives the WHERE parts still unplaced, for the
  // cost estimate of the join order.
  SQLIterator* chooseFirst(const JoinScope* scope = nullptr);
  // Estimated rows one start reads through the ITERATOR condition (all
  // rows without one), for the join order.
  double iteratorRows();
  // The rows the join order counts for this iterator: a stored table's
  // records; a view or a query in FROM estimates the rows it makes (its
  // stored rows once made). 0 when unknown.
  virtual double estimatedRows() { return static_cast<double>(fileRowCount()); }
  // The rows the chain from here on yields, estimated step by step as a
  // run finds them: the rows of each start (its search, else its rows, a
  // filter keeping a share, a hashed join's key the rows of one key of a
  // join on a foreign key), at least one for an outer-joined iterator.
  double chainRowEstimate();
  // Whether the rows may be grouped by a join at all (hashedJoinKey): a
  // stored table's records, a view's rows made once a run.
  virtual bool rowsGroupable() { return isPlainTable() != 0; }
  // The cost of a step reached through the grouping of its records by a
  // join column without an index (hashedJoinKey): one read of its
  // innerRows records per run, then for each of the outerRows rows before
  // it the records of one key (rowsPerKey). Infinite when innerRows are
  // more than a grouping takes: the table is then read for every row.
  static double hashedStepCost(double outerRows, double innerRows, double rowsPerKey);
  // 0 this stays first, 1 other goes first, -1 the conditions decide.
  int compareOrder(SQLIterator* other);
  int offerIteratorCondition();
  // Moves the range parts of the ITERATOR condition to CHECK when an
  // equality part finds far fewer rows than they keep.
  void letEqualityDriveAlone();
  void setChainHead(SQLIterator* head);
  int addIteratorCondition(SQLCondition* condition);
  int addPrecheck(SQLCondition* condition);
  SQLExpr* addVariable(SQLExpr* expression);
  SQLCondition* bindCondition(SQLCondition* condition);
  void hoistVariables(SQLIterator* predecessor);
  // mode 0 with (targetList, tables) or with target; mode 1 rebinds after
  // a move (targetList holds the moved cells).
  void distributeVariables(SQLTerms* targetList, SQLTerms* tables, SQLIterator* target, int mode);
  // distributeVariables(list, tables, null, mode) on this and every
  // following iterator.
  void bindVariables(SQLTerms* list, SQLTerms* tables, int mode);
  void redistributePrecheck(SQLIterator* target, SQLCondition* condition);
  void clearVariables();

 protected:
  // Cancelled, or the pending-error copy of a failed file call.
  void takeFileError();

  // ---- the rows a join hash groups (hashedJoinKey) ----
  // A stored table's records by default. A row source whose rows stay the
  // same for every start of a run (a view or a query in FROM, once its
  // rows are made) answers for those rows instead.
  // What tells that a grouping still describes the rows: for a table the
  // data epoch, the file's layout and its record count; for the rows of a
  // view their result's identity and changes (as the epoch's two parts)
  // and their count.
  struct RowsStamp {
    data_epoch::Stamp epoch;
    uint64_t layout = 0;
    uint32_t count = 0;
    friend bool operator==(const RowsStamp&, const RowsStamp&) = default;
  };
  // The rows' count where known before they are read for a run, else -1.
  virtual int64_t rowsToGroup();
  // At a start: 1 with the rows' stamp (they are made if need be); 0 when
  // this start reads them as before; -1 when the run ends (cancelled, an
  // error kept as the pending error).
  virtual int groupingStamp(RowsStamp* stamp);
  // The grouping's walk over every row: 1 while it stands on one, whose
  // 1-based number groupedRowNumber gives; at its end groupingFailed tells
  // whether a read failed (the error then pending).
  virtual int firstGroupedRow();
  virtual int nextGroupedRow();
  virtual uint32_t groupedRowNumber();
  virtual bool groupingFailed();
  // Stands on the row a number of groupedRowNumber names; 1 when it does
  // (0: a read failed, the error pending).
  virtual int standOnGroupedRow(uint32_t number);

 private:
  // The first candidate that passes CHECK and AFTER JOIN; 1 when there is
  // one. Otherwise *unmatched tells whether the null row may stand in: no
  // PRECHECK failed and no record passed the conditions of the join to be
  // refused by AFTER JOIN.
  int firstQualifying(bool* unmatched);
  // From a candidate that passed CHECK: the first that AFTER JOIN keeps.
  int firstJoinedRow(bool* unmatched);
  // The next candidate that passes CHECK. AFTER JOIN is asked by the
  // callers (refusedAfterJoin): the loop every join step runs stays as
  // small as without it.
  int nextQualifying();
  bool refusedAfterJoin() { return afterJoin_ != nullptr && holds(afterJoin_) == 0; }
  // After a start of an outer-joined iterator found no row: puts it on its
  // null row when no condition placed here refuses that; whether it stands
  // there.
  bool standsOnNullRow();
  // Whether part, placed here, is false whenever this iterator stands on
  // its null row, whatever the rows before hold.
  bool refusesNullRow(SQLCondition* part);
  // Whether part reads this table's columns and constants alone (a
  // comparison, an interval or an IN list), the same at every start.
  bool isOwnRecordTest(SQLCondition* part);
  int firstCandidate();
  int nextCandidate();
  int walkHits(int first);
  // The hashed join's equality parts (see hashedJoinKey): the key and
  // the expression of the rows before; false when there is none.
  bool hashedJoinSides(SQLExpr** key, SQLExpr** probe);
  // Starts the walk of the records whose key is the probe's: true when
  // the grouping answers this start (*found: its first record, or 0),
  // false when the table is to be read as before.
  bool startHashedWalk(int* found);
  int nextHashedRecord();
  // Groups the rows of stamp by key (after a change since the last
  // grouping, anew), leaving out those a test of the CHECK on the row
  // alone refuses. 1 grouped; 0 not grouped (read the table instead);
  // -1 the run ends (cancelled, a read error kept as the pending error).
  int groupRecords(const RowsStamp& stamp, SQLExpr* key);
  // Takes the ITERATOR condition apart for the rest of the hits of this
  // start (hitFilter_), when it is of the forms RecordFilter takes and the
  // table has no change of the running transaction.
  void prepareHitFilter(SQLFile* file);
  // What the ITERATOR condition answers on the hit the file stands on, from
  // the record's bytes: 1, 0, or RecordFilter::kAsk when the condition
  // itself must decide.
  int hitAnswer(SQLFile* file);
  // The ITERATOR condition that is one equality of a column of this table
  // with a column of a table before it (the key of a join searched through
  // the index): its two columns, false when it is of another form.
  bool pointSides(SQLColumn** own, SQLColumn** other);
  // At a start: the other column's INTEGER, read once, so that each hit is
  // tested by its own field's number alone (that column stays on its row
  // while this table's hits are walked). Nothing when either is no INTEGER.
  void preparePointTest();
  // What the equality answers on the current hit, as its test would: 1 or
  // 0 when the hit's field holds an INTEGER, else RecordFilter::kAsk.
  int pointAnswer();
  // Whether the start's hits can be counted (countRestOfStart): the last
  // iterator, not on its null row, searched by one equality alone whose
  // number was read at this start; its own column.
  SQLColumn* countedPointColumn();
  // The fields of counted, this table's columns (at most kMostCounted), or
  // false.
  bool countedFields(SQLColumn* const* counted, uint32_t count, std::vector<int32_t>* fields);
  static constexpr uint32_t kMostCounted = 8;
  // Does the condition (null: true) hold for the current rows?
  static int holds(SQLCondition* condition);
  void setNullRow(int on);
  // Whether the conditions place other before this iterator.
  bool conditionsPreferOther(SQLIterator* other, const JoinScope* scope);
  // 1 other first, 0 this first, -1 when the cost estimate does not decide.
  int costPrefersOther(SQLIterator* other, const JoinScope& scope);
  void rebindAfterMove(SQLTerms* moved, SQLTerms* tables);

  char* alias_ = nullptr;                     // owned copy, or null
  SQLCondition* check_ = nullptr;             // one reference, or null
  SQLCondition* afterJoin_ = nullptr;         // one reference, or null
  SQLCondition* iteratorCondition_ = nullptr; // one reference, or null
  SQLIterator* next_ = nullptr;               // no reference
  int32_t lastPercent_ = 101;
  // The hit filter's state (see hitFilter_), beside lastPercent_ where the
  // object has room: the iterator stays a small block the heap can move.
  bool hitFilterOn_ = false;
  bool hitFilterRefused_ = false;
  uint8_t hitsTested_ = 0;  // hits of the current start met so far, counted up to 2
  // The current start walks the records of a key of the join hash.
  bool hashWalk_ = false;
  SQLCondition* precheck_ = nullptr;          // one reference, or null
  uint32_t rowsRead_ = 0;                     // candidates read since the start
  uint32_t expectedRows_ = 0;                 // for progress
  SQLIterator* chainHead_ = nullptr;          // no reference
  SQLTerms* variables_ = nullptr;             // one reference, or null
  // What the iterator keeps in system memory for a run (made at first
  // use): the ITERATOR condition taken apart for the records of the table
  // and the field layout it was taken apart for; the records grouped by
  // hashedJoinKey (given back at reset()).
  // hitFilterOn_: the filter answers for the hits of the current start.
  // hitFilterRefused_: the condition is of no form it takes, so a join's
  // inner table does not try again at every start of the run (reset()
  // forgets it).
  struct HitFilter;
  SystemPtr<HitFilter> hitFilter_;
};

}  // namespace lomasql
