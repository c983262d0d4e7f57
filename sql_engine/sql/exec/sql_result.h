// SQLResult: the rows of a query after it has run. It is a constant (so a
// subquery's rows can stand as a value inside an expression and print
// themselves as SQL text) and a List of rows at the same time.
//
// A row is a DBSQLItem of columnCount() slots; each slot holds one reference
// to a constant or is null. The last hiddenCount() slots are not select-list
// columns (arguments of aggregates kept for grouping): comparisons that are
// not told a width compare the visible columns only.
//
// Contracts:
//  - List mode (the start): the rows are in the list and owned through it;
//    removing a row from the list deletes it. The query fills, sorts and
//    collapses the result in this mode, touching the list directly.
//  - Array mode: absolute() switches to it for good; the rows are then in a
//    row array and the list is empty, so newRow() answers null and the
//    list-walking operations (firstRow, nextRow, membership, value sets,
//    toSQL) see no rows. The set merges pass through array mode and leave
//    the result in list mode holding the merged rows.
//  - Packed mode (startPacked, for a result that is only sorted and then
//    read by a cursor): the rows are encoded bytes (PackedRows) and the list
//    is empty. The cursor (firstRow, nextRow, currentRow, atEnd,
//    removeCurrent of the first row, rowCount, currentIndex, prefetchAhead)
//    and sort() work on them: the row the cursor stands on is decoded into
//    one window row, refilled at every move, so a row pointer and its
//    values are valid until the cursor moves. Every other operation turns
//    the rows into list rows first (unpack), as they would have been made.
//  - Membership, the value sets and toSQL walk the list with its cursor: a
//    caller that walks the rows itself must position again afterwards.
//  - The per-column value sets hold one reference to each distinct value;
//    adding a row drops them, the next probe builds them again.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/foundation/text/list.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class PackedRows;
struct SortKey;
class SQLConstTable;
class Vector;

// Sort keys: entries of three integers {column (0-based), ascending (not 0)
// or descending (0), holds an aggregate result (not 0)}, ended by an entry
// whose column is negative.
//
// Compares two rows: with keys, entry by entry (an aggregate entry skipped
// when skipAggregates is set, a column at or above a non-zero width
// skipped); without keys, the columns 0 .. width-1 ascending (width 0: all
// slots of a). A null slot sorts before every value, two null slots are
// equal; a missing slot (a row narrower than the column) counts as null.
int compareRows(DBSQLItem* a, DBSQLItem* b, const int32_t* keys, int skipAggregates, uint32_t width);

class SQLResult : public SQLConst, public List {
 public:
  // Both bases are heap objects: the whole object is one block.
  using SQLConst::operator new;
  using SQLConst::operator delete;

  SQLResult(uint32_t columnCount, uint32_t hiddenCount);
  ~SQLResult() override;
  SQLResult(const SQLResult&) = delete;
  SQLResult& operator=(const SQLResult&) = delete;

  // Empties the result for the next run of the query holding it, as a new
  // SQLResult(columnCount, hiddenCount) would start, without a new block:
  // only while that query is its sole holder and the width is the same
  // (false, nothing changed, otherwise).
  bool startAgain(uint32_t columnCount, uint32_t hiddenCount);

  HeapObject* self() override { return static_cast<SQLConst*>(this); }
  void relocate() override;
  // Deletes the row and clears the cell unless the list keeps its items.
  int deleteItem(HeapObject** cell) override;

  // ---- filling (list mode) ----
  // A new row of null slots appended to the list (the cursor on it); null in
  // array mode. Drops the value sets.
  DBSQLItem* newRow();
  // Stores value (taking over the reference, released on failure) in a slot
  // of the current row; 0 without a current row or for a bad column.
  int setCurrentValue(uint32_t column, SQLConst* value);
  // Appends a row the caller hands over, of any width; drops the value sets.
  int appendRow(DBSQLItem* row);
  // Packed mode for an empty result in list mode: true (and the rows to be
  // stored go through packedRows() and endPackedRow()), else false.
  bool startPacked();
  bool isPacked() const { return packed_ != nullptr; }
  // The rows being stored, to stage the next row in; null unless packed.
  PackedRows* packedRows() { return packed_; }
  // Appends the row staged in packedRows(); where the packed rows can take
  // no more, every row becomes a list row and so does this one.
  void endPackedRow();
  // Turns packed rows into list rows (the cursor on the same row); nothing
  // otherwise.
  void unpack();

  // ---- cursor ----
  uint32_t rowCount() const;
  bool isArrayMode() const { return (flags_ & kArrayMode) != 0; }
  DBSQLItem* firstRow();
  DBSQLItem* nextRow();
  DBSQLItem* previousRow();
  DBSQLItem* lastRow();
  // Inline: a result set reads it for every value it hands out.
  DBSQLItem* currentRow() const {
    if (packed_ != nullptr) return packedCursor_ >= 0 ? packedWindow() : nullptr;
    if (isArrayMode()) return arrayCursor_ >= 0 && rows_ != nullptr ? rows_[arrayCursor_] : nullptr;
    return static_cast<DBSQLItem*>(List::current());
  }
  // For a reader that walks the list forward a row a call: asks the
  // processor for the rows a few places ahead of the cursor and for their
  // values, so that they are in its cache when the reader comes to them
  // (after a sort, the rows in their order lie all over the heap). Reads
  // and changes nothing.
  void prefetchAhead() const;
  // As the list's: past the last row, or no rows.
  bool atEnd() const { return packed_ != nullptr ? packedAtEnd_ : List::atEnd(); }
  // Deletes the current row as the list's removeCurrent does.
  int removeCurrent();
  // 0-based; -1 without a current row (array mode: an empty array).
  int32_t currentIndex() const;
  // Switches to array mode and positions on row i (0-based): 1, or 0 with
  // the cursor unchanged when i is out of range.
  int absolute(int32_t i);
  // Positions the list's cursor on row i (0-based) and stays in list mode:
  // 1, or 0 (cursor unchanged) when i is out of range or in array mode. The
  // rows' places are listed at the first call after a change, so that a
  // walk jumping among the rows (a join grouping them by a key) costs one
  // step a row.
  int seekRow(int32_t i);
  // Which rows these are: identity() differs between any two results and
  // between the runs that refill one (startAgain); changes() steps with
  // every row added, removed, moved or written. Both the same, and the
  // rows are the same.
  uint64_t identity() const { return identity_; }
  uint32_t changes() const { return changes_; }

  uint32_t columnCount() const { return columnCount_; }
  uint32_t hiddenCount() const { return hiddenCount_; }
  uint32_t visibleWidth() const { return hiddenCount_ < columnCount_ ? columnCount_ - hiddenCount_ : 0; }

  // ---- ordering and set operations ----
  // Sorts the rows of the list in place (array mode: unchanged); width 0
  // means the visible width. Rows with equal keys keep their order. With
  // from, it is given each row's place before the sort, in the new order
  // (left empty when the rows were not sorted: array mode).
  int sort(const int32_t* keys, int skipAggregates, uint32_t width, std::vector<uint32_t>* from = nullptr);
  // Merge other (both sorted by sort(null, 0, 0)) into this result, taking
  // over the caller's reference to other; rows compare over the smaller
  // visible width. A null other changes nothing. UNION lists each left row
  // followed by the right rows between it and the previous left row.
  int unionWith(SQLResult* other, bool all);
  int intersect(SQLResult* other);
  int minusWith(SQLResult* other);

  // ---- membership ----
  // 1 when a row holds a value equal to value in column: up to 5 rows the
  // value's own comparison decides, above that the value sets (same type
  // and equal value). 0 for a null value or a column out of range.
  int containsValue(SQLConst* value, uint32_t column);
  // The number of distinct non-null values of column.
  uint32_t distinctCount(uint32_t column);
  void buildValueSets();
  void dropValueSets();
  bool hasValueSets() const { return valueSets_ != nullptr; }

  // ---- constant and expression protocol ----
  SQLResult* asResult() override { return this; }
  int compare(SQLExpr* other) override;  // 0 against a result, 1 else
  uint32_t hash() override { return 991; }
  // "()" without rows; one row of one column: the value alone; else the
  // rows in parentheses, hidden columns included.
  int toSQL(String& out) override;
  int appendText(String& out) override { return toSQL(out); }
  SQLType* type() override { return nullptr; }
  int32_t displaySize() override { return 0; }
  int compareValue(SQLConst* other) override;
  int keyBytes(char* buffer, uint32_t& room) override;

 private:
  static constexpr int32_t kArrayMode = 0x1;
  enum class Merge { kUnion, kUnionAll, kIntersect, kMinus };

  void toArrayMode();
  // Deletes every row (array and list) and the value sets.
  void dropRows();
  void changed() { ++changes_; }
  void dropRowIndex();
  int merge(SQLResult* other, Merge kind);
  // The cursor on packed row i (absolute), decoded into the window.
  DBSQLItem* standOnPacked(uint32_t i);
  // The window holding the row the cursor stands on, decoded when it
  // holds another (the window is the cursor's cache).
  DBSQLItem* packedWindow() const;
  // sort() of packed rows by the keys used; false (nothing changed) when a
  // key column holds values the packed ranks do not order.
  bool sortPacked(const std::vector<SortKey>& used, std::vector<uint32_t>* from);
  void dropPacked();

  Vector* valueSets_;     // one SQLConstTable a column, or null when not built
  DBSQLItem** rows_;      // owned row array in array mode, else null
  int32_t arrayCursor_;   // index into rows_; -1 without a current row
  uint32_t columnCount_;  // slots a row
  uint32_t hiddenCount_;  // trailing slots that are no select-list columns
  uint32_t arrayCount_;   // rows in rows_
  int32_t flags_;
  uint64_t identity_;
  uint32_t changes_ = 0;
  // seekRow's places: the list's nodes as toArray() gives them (null, the
  // rows' nodes, null) for rowIndexCount_ rows, listed at rowIndexChanges_;
  // owned, or null.
  List::Node** rowIndex_ = nullptr;
  uint32_t rowIndexCount_ = 0;
  uint32_t rowIndexChanges_ = 0;
  // Packed mode: the rows (owned, plain memory; their bytes and values on
  // the heap), the rows before packedFirst_ already removed, the cursor
  // (an absolute row, -1 for none) and the window row it is decoded into.
  PackedRows* packed_ = nullptr;
  mutable DBSQLItem* window_ = nullptr;
  uint32_t packedFirst_ = 0;
  int64_t packedCursor_ = -1;
  mutable int64_t windowRow_ = -1;
  bool packedAtEnd_ = false;
};

}  // namespace lomasql
