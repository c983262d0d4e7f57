// Materialised query rows: filling, cursor, sort, set merges, membership and
// the SQL text of a result.
#include "sql_engine/sql/exec/sql_result.h"

#include <algorithm>
#include <vector>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/record_items.h"

namespace lomasql {

namespace {

// Membership up to this many rows walks them instead of hashing.
constexpr uint32_t kLinearProbeRows = 5;

// The slot's value, or null for an empty or missing slot.
SQLExpr* slotValue(DBSQLItem* row, uint32_t column) {
  if (row == nullptr || column >= row->count()) return nullptr;
  SQLTerm* t = row->at(column);
  return t != nullptr ? t->asExpr() : nullptr;
}

int compareSlots(DBSQLItem* a, DBSQLItem* b, uint32_t column) {
  SQLExpr* x = slotValue(a, column);
  SQLExpr* y = slotValue(b, column);
  if (x == y) return 0;  // a query interns its values: equal values are often one object
  if (x != nullptr && y != nullptr) return x->compare(y);
  if (x != nullptr) return 1;
  if (y != nullptr) return -1;
  return 0;
}

DBSQLItem* asRow(HeapObject* item) { return static_cast<DBSQLItem*>(item); }

}  // namespace

int compareRows(DBSQLItem* a, DBSQLItem* b, const int32_t* keys, int skipAggregates, uint32_t width) {
  if (keys != nullptr) {
    for (const int32_t* k = keys; k[0] >= 0; k += 3) {
      if (skipAggregates != 0 && k[2] != 0) continue;
      const uint32_t column = static_cast<uint32_t>(k[0]);
      if (width != 0 && column >= width) continue;
      const int c = compareSlots(a, b, column);
      if (c != 0) return k[1] != 0 ? c : -c;
    }
    return 0;
  }
  const uint32_t n = width != 0 ? width : (a != nullptr ? a->count() : 0);
  for (uint32_t column = 0; column < n; ++column) {
    const int c = compareSlots(a, b, column);
    if (c != 0) return c;
  }
  return 0;
}

SQLResult::SQLResult(uint32_t columnCount, uint32_t hiddenCount)
    : List(deleteObjects),
      valueSets_(nullptr),
      rows_(nullptr),
      arrayCursor_(-1),
      columnCount_(columnCount),
      hiddenCount_(hiddenCount),
      arrayCount_(0),
      flags_(0) {}

SQLResult::~SQLResult() {
  for (uint32_t i = 0; i < arrayCount_ && rows_ != nullptr; ++i) delete rows_[i];
  Heap::hpDelete(rows_);
  rows_ = nullptr;
  arrayCursor_ = -1;
  List::clear();
  dropValueSets();
}

void SQLResult::relocate() {
  SQLConst::relocate();
  List::relocate();
  Heap::hpRelocate(&valueSets_);
  // The slots are read where the array is now, before it moves.
  for (uint32_t i = 0; i < arrayCount_ && rows_ != nullptr; ++i) Heap::hpRelocate(&rows_[i]);
  Heap::hpRelocate(&rows_);
}

int SQLResult::deleteItem(HeapObject** cell) {
  if (deleteMode() == keepObjects) return 0;
  delete *cell;
  *cell = nullptr;
  return 1;
}

DBSQLItem* SQLResult::newRow() {
  if (isArrayMode()) return nullptr;
  dropValueSets();
  DBSQLItem* row = new DBSQLItem(columnCount_);
  List::append(row);
  return row;
}

int SQLResult::setCurrentValue(uint32_t column, SQLConst* value) {
  DBSQLItem* row = currentRow();
  if (row == nullptr || column >= row->count()) {
    SQLTerm::release(value);
    return 0;
  }
  return row->set(column, value);
}

int SQLResult::appendRow(DBSQLItem* row) {
  dropValueSets();
  return List::append(row);
}

uint32_t SQLResult::rowCount() const {
  return isArrayMode() ? arrayCount_ : static_cast<uint32_t>(List::count());
}

DBSQLItem* SQLResult::firstRow() { return asRow(List::first()); }
DBSQLItem* SQLResult::nextRow() { return asRow(List::next()); }
DBSQLItem* SQLResult::previousRow() { return asRow(List::prev()); }
DBSQLItem* SQLResult::lastRow() { return asRow(List::last()); }

DBSQLItem* SQLResult::currentRow() const {
  if (isArrayMode()) return arrayCursor_ >= 0 && rows_ != nullptr ? rows_[arrayCursor_] : nullptr;
  return asRow(List::current());
}

int32_t SQLResult::currentIndex() const {
  if (isArrayMode()) return arrayCount_ == 0 ? -1 : arrayCursor_;
  return List::index();
}

void SQLResult::toArrayMode() {
  if (isArrayMode()) return;
  flags_ |= kArrayMode;
  arrayCount_ = static_cast<uint32_t>(List::count());
  if (arrayCount_ == 0) return;
  rows_ = static_cast<DBSQLItem**>(Heap::hpNew(sizeof(DBSQLItem*) * uint64_t{arrayCount_}));
  setOwnsItems(false);
  uint32_t i = 0;
  List::first();
  while (List::count() != 0) {
    rows_[i++] = asRow(List::current());
    List::removeCurrent();
  }
  arrayCursor_ = 0;
}

int SQLResult::absolute(int32_t i) {
  toArrayMode();
  if (i < 0 || static_cast<uint32_t>(i) >= arrayCount_) return 0;
  arrayCursor_ = i;
  return 1;
}

int SQLResult::sort(const int32_t* keys, int skipAggregates, uint32_t width) {
  if (isArrayMode()) return 1;
  const uint32_t n = static_cast<uint32_t>(List::count());
  if (n < 2) return 1;
  if (width == 0) width = visibleWidth();
  // Nodes 1..n; only the rows move between them. A merge sort: n log n
  // comparisons on large results, and rows with equal keys keep the order
  // they came in. (Nothing here may compact the heap, so the row pointers
  // held outside it stay valid.)
  // Each row carries the value of its first key, so most comparisons do
  // not reach into the rows at all.
  int32_t firstColumn = -1;
  int firstAscending = 1;
  if (keys == nullptr) {
    firstColumn = 0;
  } else {
    for (const int32_t* k = keys; k[0] >= 0; k += 3) {
      if ((skipAggregates != 0 && k[2] != 0) || static_cast<uint32_t>(k[0]) >= width) continue;
      firstColumn = k[0];
      firstAscending = k[1];
      break;
    }
  }
  struct Entry {
    SQLExpr* first;  // the row's first key value, or null
    DBSQLItem* row;
  };
  List::Node** nodes = toArray();
  std::vector<Entry> rows(n);
  for (uint32_t i = 0; i < n; ++i) {
    DBSQLItem* row = asRow(nodes[i + 1]->item);
    rows[i] = Entry{firstColumn >= 0 ? slotValue(row, static_cast<uint32_t>(firstColumn)) : nullptr, row};
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const Entry& a, const Entry& b) {
    if (a.first != b.first) {
      int c = a.first == nullptr ? -1 : (b.first == nullptr ? 1 : a.first->compare(b.first));
      if (c != 0) return (firstAscending != 0 ? c : -c) < 0;
    }
    return compareRows(a.row, b.row, keys, skipAggregates, width) < 0;
  });
  for (uint32_t i = 0; i < n; ++i) nodes[i + 1]->item = rows[i].row;
  Heap::hpDelete(nodes);
  return 1;
}

int SQLResult::unionWith(SQLResult* other, bool all) {
  return merge(other, all ? Merge::kUnionAll : Merge::kUnion);
}
int SQLResult::intersect(SQLResult* other) { return merge(other, Merge::kIntersect); }
int SQLResult::minusWith(SQLResult* other) { return merge(other, Merge::kMinus); }

int SQLResult::merge(SQLResult* other, Merge kind) {
  if (other == nullptr) return 1;
  toArrayMode();
  other->toArrayMode();
  const uint32_t width = std::min(visibleWidth(), other->visibleWidth());

  // Both arrays are taken over here; this result returns to list mode at
  // once and collects the merged rows, the other ends empty.
  DBSQLItem** left = rows_;
  const uint32_t nl = arrayCount_;
  DBSQLItem** right = other->rows_;
  const uint32_t nr = other->arrayCount_;
  rows_ = nullptr;
  arrayCount_ = 0;
  arrayCursor_ = -1;
  flags_ &= ~kArrayMode;
  setOwnsItems(true);
  other->rows_ = nullptr;
  other->arrayCount_ = 0;
  other->arrayCursor_ = -1;

  auto take = [this](DBSQLItem** slot) {
    appendRow(*slot);
    *slot = nullptr;
  };
  auto drop = [](DBSQLItem** slot) {
    delete *slot;
    *slot = nullptr;
  };
  auto cmp = [width](DBSQLItem* a, DBSQLItem* b) { return compareRows(a, b, nullptr, 0, width); };

  uint32_t j = 0;
  for (uint32_t i = 0; i < nl; ++i) {
    DBSQLItem* l = left[i];
    switch (kind) {
      case Merge::kUnion:
      case Merge::kUnionAll:
        take(&left[i]);
        while (j < nr) {
          const int c = cmp(l, right[j]);
          if (c < 0) break;
          if (c > 0 || kind == Merge::kUnionAll) {
            take(&right[j]);
          } else {
            drop(&right[j]);
          }
          ++j;
        }
        break;
      case Merge::kIntersect: {
        bool decided = false;
        while (j < nr && !decided) {
          const int c = cmp(l, right[j]);
          if (c > 0) {
            drop(&right[j++]);
          } else if (c == 0) {
            drop(&right[j++]);
            take(&left[i]);
            decided = true;
          } else {
            drop(&left[i]);
            decided = true;
          }
        }
        if (!decided) drop(&left[i]);
        break;
      }
      case Merge::kMinus: {
        bool matched = false;
        while (j < nr) {
          const int c = cmp(l, right[j]);
          if (c < 0) break;
          if (c == 0) matched = true;
          drop(&right[j++]);
        }
        if (matched) {
          drop(&left[i]);
        } else {
          take(&left[i]);
        }
        break;
      }
    }
  }
  for (; j < nr; ++j) {
    if (kind == Merge::kUnion || kind == Merge::kUnionAll) {
      take(&right[j]);
    } else {
      drop(&right[j]);
    }
  }
  Heap::hpDelete(left);
  Heap::hpDelete(right);
  SQLTerm::release(other);
  return 1;
}

void SQLResult::buildValueSets() {
  if (valueSets_ != nullptr) return;
  const uint32_t rows = static_cast<uint32_t>(List::count());
  valueSets_ = new Vector(keepObjects, columnCount_);
  for (uint32_t c = 0; c < columnCount_; ++c) {
    SQLConstTable* table = new SQLConstTable(rows > UINT32_MAX / 2 ? UINT32_MAX : rows * 2);
    for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
      SQLExpr* e = slotValue(asRow(item), c);
      SQLConst* v = e != nullptr ? e->asConst() : nullptr;
      if (v == nullptr) continue;
      v->addRef();
      const uint32_t before = table->count();
      SQLConst* kept = table->intern(v);
      // Exactly one reference a distinct value stays with the table.
      if (table->count() == before) SQLTerm::release(kept);
    }
    valueSets_->append(table);
  }
}

void SQLResult::dropValueSets() {
  if (valueSets_ == nullptr) return;
  for (uint32_t c = 0; c < valueSets_->count(); ++c) {
    auto* table = static_cast<SQLConstTable*>(valueSets_->at(c));
    if (table == nullptr) continue;
    for (void* v = table->first(); !table->atEnd(); v = table->next()) {
      SQLTerm::release(static_cast<SQLConst*>(v));
    }
    delete table;
  }
  delete valueSets_;
  valueSets_ = nullptr;
}

int SQLResult::containsValue(SQLConst* value, uint32_t column) {
  if (value == nullptr || column >= columnCount_) return 0;
  if (valueSets_ == nullptr && List::count() <= static_cast<int32_t>(kLinearProbeRows)) {
    for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
      SQLExpr* slot = slotValue(asRow(item), column);
      if (slot != nullptr && value->compare(slot) == 0) return 1;
    }
    return 0;
  }
  buildValueSets();
  auto* table = static_cast<SQLConstTable*>(valueSets_->at(column));
  return table != nullptr ? table->contains(value) : 0;
}

uint32_t SQLResult::distinctCount(uint32_t column) {
  buildValueSets();
  auto* table = static_cast<SQLConstTable*>(valueSets_->at(column));
  return table != nullptr ? table->count() : 0;
}

int SQLResult::compare(SQLExpr* other) {
  return other != nullptr && other->asResult() != nullptr ? 0 : 1;
}

int SQLResult::compareValue(SQLConst* other) { return compare(other); }

int SQLResult::keyBytes(char* /*buffer*/, uint32_t& room) {
  room = 0;  // rows have no index key form
  return 1;
}

int SQLResult::toSQL(String& out) {
  const int32_t n = List::count();
  if (n == 0) {
    out.append("()");
    return 1;
  }
  if (n > 1) out.appendChar('(');
  bool firstRowDone = false;
  for (HeapObject* item = List::first(); !List::atEnd(); item = List::next()) {
    if (firstRowDone) out.appendChar(',');
    firstRowDone = true;
    DBSQLItem* row = asRow(item);
    if (columnCount_ > 1) out.appendChar('(');
    for (uint32_t c = 0; c < row->count(); ++c) {
      if (c != 0) out.appendChar(',');
      SQLTerm* t = row->at(c);
      if (t != nullptr && t->toSQL(out) == 0) return 0;
    }
    if (columnCount_ > 1) out.appendChar(')');
  }
  if (n > 1) out.appendChar(')');
  return 1;
}

}  // namespace lomasql
