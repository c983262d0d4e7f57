// The query object: construction, preparation, materialisation through the
// iterator chain, reading the rows, progress and the text forms.
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_view.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <optional>
#include <string_view>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/exec/packed_rows.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/value_interner.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/stored_field_place.h"

namespace lomasql {

namespace {

// Restores the full-definition text switch when a text form ends.
class FullTextOff {
 public:
  FullTextOff() : previous_(isFullText()) { setFullText(0); }
  ~FullTextOff() { setFullText(previous_); }
  FullTextOff(const FullTextOff&) = delete;
  FullTextOff& operator=(const FullTextOff&) = delete;

 private:
  int previous_;
};

}  // namespace

SQLQuery::SQLQuery(int distinct, SQLTerms* selectList, SQLTerms* fromList, SQLCondition* where, SQLTerms* groupBy,
                   SQLCondition* having, SQLTerms* orderBy)
    : SQLIterator("", nullptr, nullptr),
      where_(where),
      fromList_(fromList),
      groupBy_(groupBy),
      having_(having),
      orderBy_(orderBy),
      selectList_(selectList),
      queryFlags_((distinct != 0 ? kDistinct : 0) | (selectList == nullptr ? kSelectStar : 0)) {}

SQLQuery::~SQLQuery() {
  SQLTerm::release(selectList_);
  SQLTerm::release(fromList_);
  SQLTerm::release(where_);
  SQLTerm::release(orderBy_);
  SQLTerm::release(groupBy_);
  SQLTerm::release(having_);
  SQLTerm::release(hiddenItems_);
  SQLTerm::release(aggregates_);
  SQLTerm::release(result_);
  delete[] sortKeys_;
  delete[] orderKeys_;
  delete[] keyPlaces_;
  delete[] keyRepeats_;
}

void SQLQuery::relocate() {
  SQLIterator::relocate();
  Heap::hpRelocate(&where_);
  Heap::hpRelocate(&fromList_);
  Heap::hpRelocate(&groupBy_);
  Heap::hpRelocate(&having_);
  Heap::hpRelocate(&hiddenItems_);
  Heap::hpRelocate(&orderBy_);
  Heap::hpRelocate(&result_);
  Heap::hpRelocate(&selectList_);
  Heap::hpRelocate(&aggregates_);
  tableNote_.relocate();
  // sortKeys_, orderKeys_, keyPlaces_ and keyRepeats_ are plain arrays outside the engine heap: they
  // never move, and the heap cannot tell where such a block would go.
}

// ---- clauses ----

int SQLQuery::setWhere(SQLCondition* where) {
  if (where != where_) SQLTerm::release(where_);
  where_ = where;
  return 1;
}

int SQLQuery::setGroupBy(SQLTerms* groupBy) {
  if (groupBy != groupBy_) SQLTerm::release(groupBy_);
  groupBy_ = groupBy;
  return 1;
}

int SQLQuery::setOrderBy(SQLTerms* orderBy) {
  if (orderBy != orderBy_) SQLTerm::release(orderBy_);
  orderBy_ = orderBy;
  return 1;
}

int SQLQuery::setSelectList(SQLTerms* selectList) {
  if (selectList != selectList_) SQLTerm::release(selectList_);
  selectList_ = selectList;
  return 1;
}

int SQLQuery::setDistinct(int on) {
  queryFlags_ = on != 0 ? (queryFlags_ | kDistinct) : (queryFlags_ & ~kDistinct);
  return 1;
}

int SQLQuery::setQueryFlags(uint32_t flags) {
  queryFlags_ = flags;
  return 1;
}

int SQLQuery::setResult(SQLResult* result) {
  if (result != result_) SQLTerm::release(result_);
  result_ = result;
  queryFlags_ = result != nullptr ? (queryFlags_ | kResultInstalled) : (queryFlags_ & ~kResultInstalled);
  return 1;
}

SQLResult* SQLQuery::takeResult() {
  SQLResult* r = result_;
  result_ = nullptr;
  return r;
}

int SQLQuery::expandStar() {
  if (selectList_ != nullptr) return 1;
  if (fromList_ == nullptr) return 0;
  auto* list = new SQLTerms(deleteObjects, 10);
  for (uint32_t i = 0; i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
    if (table == nullptr) break;
    SQLTerms* columns = table->columns();
    for (uint32_t c = 0; columns != nullptr && c < columns->count(); ++c) {
      SQLColumn* column = columns->at(c) != nullptr ? columns->at(c)->asColumn() : nullptr;
      if (column == nullptr || column->isRecordNumber()) continue;
      list->append(column->addRef());
    }
  }
  selectList_ = list;
  return 1;
}

void SQLQuery::mergeViews() {
  if (fromList_ == nullptr || (queryFlags_ & kViewsMerged) != 0) return;
  queryFlags_ |= kViewsMerged;
  auto* merged = new SQLTerms(deleteObjects, fromList_->count() + 4);
  for (uint32_t i = 0; i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
    if (table == nullptr) break;
    if (SQLQuery* defining = mergeableQueryOf(table)) {
      defining->mergeViews();
      SQLTerms* inner = defining->fromList();
      for (uint32_t k = 0; inner != nullptr && k < inner->count(); ++k) {
        SQLTerm* innerEntry = inner->at(k);
        SQLTable* innerTable = innerEntry != nullptr ? innerEntry->asTable() : nullptr;
        if (innerTable == nullptr) break;
        if (mergeableQueryOf(innerTable) != nullptr) continue;
        merged->append(innerEntry->addRef());
      }
      if (SQLCondition* w = defining->where()) {
        // andWith leaves its receiver's reference with the caller.
        w->addRef();
        SQLCondition* combined = where_ != nullptr ? where_->andWith(w) : w;
        SQLTerm::release(where_);
        where_ = combined;
      }
    }
    // A merged view stays in the list behind its tables.
    merged->append(entry->addRef());
  }
  SQLTerm::release(fromList_);
  fromList_ = merged;
}

SQLQuery* SQLQuery::mergeableQueryOf(SQLTable* table) {
  SQLView* view = table != nullptr ? table->asView() : nullptr;
  return view != nullptr && view->isMergeable() != 0 ? view->query() : nullptr;
}

// A query in FROM that makes its rows itself (grouping, DISTINCT, a set
// operation) makes them as a whole, not for each row of the tables beside
// it: a column of one of those has no row to give it.
bool SQLQuery::ownRowsReadATableBeside() {
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLTable* table = fromList_->at(i) != nullptr ? fromList_->at(i)->asTable() : nullptr;
    SQLView* view = table != nullptr ? table->asView() : nullptr;
    if (view == nullptr || view->query() == nullptr || mergeableQueryOf(table) != nullptr) continue;
    auto* outer = new SQLTerms(keepObjects, 2);
    view->query()->dependsOnlyOn(outer, 0);
    bool beside = false;
    for (uint32_t k = 0; !beside && k < fromList_->count(); ++k) {
      beside = k != i && fromList_->at(k) != nullptr && outer->contains(fromList_->at(k)) != 0;
    }
    SQLTerm::release(outer);
    if (beside) return true;
  }
  return false;
}

// ---- statement ----

int SQLQuery::prepare() {
  if (isPrepared() != 0) return 1;
  if (expandStar() == 0) return 0;
  mergeViews();
  if (ownRowsReadATableBeside()) {
    setError(new SQLErr(-131, "Reference to a table beside it not supported",
                        "in a query in FROM with grouping, aggregates, DISTINCT or a set operation"));
    return 0;
  }
  if (fromList_ != nullptr) {
    for (uint32_t i = 0; i < fromList_->count(); ++i) {
      SQLTerm* entry = fromList_->at(i);
      if (entry == nullptr || entry->prepare() == 0) return 0;
    }
  }
  for (uint32_t i = 0; selectList_ != nullptr && i < selectList_->count(); ++i) {
    SQLTerm* item = selectList_->at(i);
    if (item == nullptr || item->prepare() == 0) return 0;
  }
  if (where_ != nullptr) {
    SQLCondition* normal = where_->normalize(0);
    SQLTerm::release(where_);
    where_ = normal;
    if (where_ != nullptr && where_->prepare() == 0) return 0;
  }
  SQLIterator* head = SQLIterator::buildChain(fromList_);
  if (head != nullptr) {
    if (where_ != nullptr) where_->addRef();
    head = head->attachCondition(where_);
    setIteratorChain(head);
    applyProgress();
  }
  clearPending();
  if (head != nullptr && isPendingOuter() != 0 && isSimple() != 0) head->setParent(1, parent());
  for (SQLTerms* items : {orderBy_, groupBy_}) {
    for (uint32_t i = 0; items != nullptr && i < items->count(); ++i) {
      SQLTerm* item = items->at(i);
      if (item != nullptr && item->prepare() == 0) return 0;
    }
  }
  if (having_ != nullptr) {
    if (having_->prepare() == 0) return 0;
    SQLCondition* normal = having_->normalize(0);
    SQLTerm::release(having_);
    having_ = normal;
  }
  registerSelectAggregates();
  if (selectList_ != nullptr && selectList_->count() == 1 && (queryFlags_ & kHasAggregate) != 0 &&
      where_ == nullptr && having_ == nullptr) {
    SQLExpr* item = exprAt(selectList_, 0);
    SQLSetFunc* f = item != nullptr ? item->asSetFunc() : nullptr;
    if (f != nullptr && f->isCountStar()) queryFlags_ |= kCountStarShortcut;
  }
  buildSortKeys();
  setPrepared(1);
  return 1;
}

SQLIterator* SQLQuery::soleStoredTable() {
  if (isSingleSource() == 0 || isPrepared() == 0 || asBiQuery() != nullptr || pendingError() != nullptr) return nullptr;
  if (fromList_ == nullptr || fromList_->count() != 1 || fromList_->at(0) == nullptr) return nullptr;
  SQLStatement* entry = fromList_->at(0)->asStatement();
  SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
  SQLIterator* it = table != nullptr ? table->asIterator() : nullptr;
  if (it == nullptr || it != chain() || it->asView() != nullptr || it->isPlainTable() == 0) return nullptr;
  return it->nextIterator() == nullptr && it->chainError(1) == nullptr ? it : nullptr;
}

int SQLQuery::mayRunAgain() { return soleStoredTable() != nullptr ? 1 : 0; }

int SQLQuery::readyToRunAgain() {
  SQLIterator* it = soleStoredTable();
  return it != nullptr ? it->reopenAsRead(&tableNote_) : 0;
}

int SQLQuery::collectRunTables(SQLTerms* tables, Vector* marks) {
  SQLIterator* it = soleStoredTable();
  if (it == nullptr) return 0;
  // The iterator holds its file object, and the object the synchronizer,
  // from before the run's tables are collected until they are let go of.
  SQLFile* file = it->takeFile(0);
  if (file == nullptr || !file->collectTableLent(tables, marks)) it->SQLTable::collectTables(tables, marks, 1);
  return 1;
}

SQLIterator* SQLQuery::chain() const {
  SQLStatement* head = iteratorChain();
  return head != nullptr ? head->asIterator() : nullptr;
}

// A FROM table that cannot be opened keeps its error; the query reports a
// copy, so that the statement running it has the reason to give.
int SQLQuery::executeFromList() {
  if (fromList_ == nullptr || fromList_->execute() != 0) return 1;
  for (uint32_t i = 0; i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    SQLStatement* table = entry != nullptr ? entry->asStatement() : nullptr;
    if (table != nullptr && table->pendingError() != nullptr) {
      setError(new SQLErr(*table->pendingError()));
      break;
    }
  }
  return 0;
}

// Whether every iterator of the chain reads a stored table: only then do
// the tables' row counts give COUNT(*) (a view or a query in FROM has rows
// of its own).
bool SQLQuery::chainOfStoredTables() const {
  for (SQLIterator* it = chain(); it != nullptr; it = it->nextIterator()) {
    if (it->isPlainTable() == 0) return false;
  }
  return true;
}

// Live rows of every table of the chain multiplied, without wrapping: a
// product beyond the INTEGER range comes back as an exact NUMERIC.
SQLConst* SQLQuery::countStarValue() {
  SQLIterator* head = chain();
  if (head == nullptr) return SQLIntConst::fromInt(0);
  uint64_t product = 1;
  for (SQLIterator* it = head; it != nullptr; it = it->nextIterator()) {
    SQLFile* file = it->takeFile(0);
    const uint64_t rows = file != nullptr ? file->liveRowCount() : 0;
    // Held at the largest value beyond it (beyond any real table; keeps the
    // loop sane), in 64 bits: 32-bit targets have no wider integer.
    if (__builtin_mul_overflow(product, rows, &product)) product = UINT64_MAX;
  }
  if (product <= 2147483647u) return SQLIntConst::fromInt(static_cast<int32_t>(product));
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(product));
  return SQLNumConst::fromString(text, 0);
}

// A value that could not be had (overflow, a value too large) fails the
// query instead of being stored as an absent value.
int SQLQuery::failOnValueFault() {
  const ValueFault fault = takeValueFault();
  if (fault.code == 0) return 0;
  setError(new SQLErr(fault.code, fault.text != nullptr ? fault.text : "value error"));
  return 1;
}

namespace {

// The stored column whose value the item stores: the item itself, or the
// argument of an aggregate that passes its values through; null for any
// other item.
SQLColumn* storedColumnOf(SQLExpr* item) {
  if (item == nullptr) return nullptr;
  if (SQLSetFunc* f = item->asSetFunc()) {
    if (!f->passesValuesThrough()) return nullptr;
    item = f->arg(0);
    if (item == nullptr) return nullptr;
  }
  SQLColumn* c = item->asColumn();
  return c != nullptr && item->asAlias() == nullptr ? c : nullptr;
}

// Whether two column nodes read one value of the current row: the same
// table, field, kind and type.
bool sameStoredColumn(SQLColumn* a, SQLColumn* b) {
  return a->table() == b->table() && a->index() == b->index() && a->flags() == b->flags() &&
         a->type() == b->type();
}

}  // namespace

void SQLQuery::findRepeatedColumns(std::vector<int32_t>& repeatOf) {
  repeatOf.clear();
  const uint32_t selected = selectList_->count();
  const uint32_t total = selected + (hiddenItems_ != nullptr ? hiddenItems_->count() : 0);
  // A short select list is looked at on the stack: most queries repeat no
  // column, and then nothing is allocated.
  constexpr uint32_t kFew = 16;
  SQLColumn* fewColumns[kFew];
  int32_t fewFound[kFew];
  std::vector<SQLColumn*> manyColumns;
  std::vector<int32_t> manyFound;
  SQLColumn** columns = fewColumns;
  int32_t* found = fewFound;
  if (total > kFew) {
    manyColumns.resize(total);
    manyFound.resize(total);
    columns = manyColumns.data();
    found = manyFound.data();
  }
  bool any = false;
  for (uint32_t i = 0; i < total; ++i) {
    found[i] = -1;
    columns[i] = storedColumnOf(i < selected ? exprAt(selectList_, i) : exprAt(hiddenItems_, i - selected));
    if (columns[i] == nullptr) continue;
    for (uint32_t j = 0; j < i; ++j) {
      if (columns[j] != nullptr && found[j] < 0 && sameStoredColumn(columns[i], columns[j])) {
        found[i] = static_cast<int32_t>(j);
        any = true;
        break;
      }
    }
  }
  if (any) repeatOf.assign(found, found + total);
}

DBSQLItem* SQLQuery::storeRow(SlotInterner* interned, const int32_t* repeatOf, const uint8_t* record,
                              const StoredFieldPlace* places) {
  DBSQLItem* row = result_->newRow();
  if (row == nullptr) return nullptr;
  // The row is new: every slot below its count is empty (an installed
  // result may be narrower than the select list).
  const uint32_t width = row->count();
  const uint32_t selected = selectList_->count();
  const uint32_t hidden = hiddenItems_ != nullptr ? hiddenItems_->count() : 0;
  for (uint32_t i = 0; i < selected + hidden; ++i) {
    if (repeatOf != nullptr && repeatOf[i] >= 0) {
      SQLTerm* earlier = row->slot(static_cast<uint32_t>(repeatOf[i]));
      if (earlier != nullptr) row->set(i, earlier->addRef());
      continue;
    }
    SQLConst* value = nullptr;
    bool internedNow = false;
    int32_t number = 0;
    SQLDBFFile::IntegerText text;
    if (record == nullptr || places[i].index < 0) {
      // A placed slot is a column of the table: only the others need their
      // select item.
      SQLExpr* item = i < selected ? exprAt(selectList_, i) : exprAt(hiddenItems_, i - selected);
      if (item == nullptr) continue;
      value = item->evaluate();
    } else if (i < width && places[i].type == 'N' && SQLDBFFile::recordFieldInteger(record, places[i], &number, &text)) {
      if (DBSQLItem::holdsInPlace(number)) {
        // The number itself in the slot: no value object until a reader
        // asks for it (most rows of a large result are read once, by a
        // cursor that drops them behind it).
        row->fillNumber(i, number);
        continue;
      }
      if (interned != nullptr) {
        value = interned->internInteger(i, number, reinterpret_cast<const char*>(record) + text.offset, text.length);
        internedNow = true;
      } else {
        value = SQLDBFFile::recordFieldValue(record, places[i]);
      }
    } else {
      value = SQLDBFFile::recordFieldValue(record, places[i]);
    }
    if (value == nullptr) {
      if (failOnValueFault() != 0) return nullptr;
      continue;
    }
    // A value the row has no slot for is dropped at once: the interner,
    // which holds no references, must not know it.
    SQLConst* kept = interned != nullptr && !internedNow && i < width ? interned->intern(i, value) : value;
    if (i < width) {
      row->fill(i, kept);
    } else {
      SQLTerm::release(kept);
    }
  }
  return row;
}

bool SQLQuery::storePackedRow(SlotInterner& interned, const uint8_t* record, const StoredFieldPlace* places) {
  PackedRows& rows = *result_->packedRows();
  rows.beginRow();
  const uint32_t selected = selectList_->count();
  for (uint32_t i = 0; i < selected; ++i) {
    SQLConst* value = nullptr;
    int32_t number = 0;
    std::string_view text;
    if (places[i].index < 0) {
      SQLExpr* item = exprAt(selectList_, i);
      value = item != nullptr ? item->evaluate() : nullptr;
      if (item == nullptr) {
        rows.addEmpty();
        continue;
      }
    } else if (places[i].type == 'N' && SQLDBFFile::recordFieldInteger(record, places[i], &number)) {
      rows.addInteger(number);
      continue;
    } else if (SQLDBFFile::recordFieldText(record, places[i], &text) && !text.empty()) {
      rows.addText(text.data(), static_cast<uint32_t>(text.size()));
      continue;
    } else {
      value = SQLDBFFile::recordFieldValue(record, places[i]);
    }
    if (value == nullptr) {
      if (failOnValueFault() != 0) {
        // The staged slots so far hold their values: the row goes in and
        // the failed query drops it with the others.
        for (uint32_t rest = i; rest < selected; ++rest) rows.addEmpty();
        result_->endPackedRow();
        return false;
      }
      rows.addEmpty();
      continue;
    }
    // A CHAR of its own (a memo text) is its bytes, as those of a field: a
    // CHAR is its text up to the NUL, which create() makes again.
    if (typeid(*value) == typeid(SQLCharConst) && value->text()[0] != '\0') {
      const char* chars = value->text();
      rows.addText(chars, static_cast<uint32_t>(std::strlen(chars)));
      SQLTerm::release(value);
      continue;
    }
    rows.addValue(interned.intern(i, value));
  }
  result_->endPackedRow();
  return true;
}

DBSQLItem* SQLQuery::storeNextRow(std::optional<SlotInterner>& interned, DBSQLItem*& firstRow, const int32_t* repeats,
                                  uint32_t slots, const uint8_t* record, const StoredFieldPlace* places) {
  if (firstRow != nullptr && !interned) {
    interned.emplace(slots);
    for (uint32_t i = 0; i < slots && i < firstRow->count(); ++i) {
      int32_t number = 0;
      if ((repeats != nullptr && repeats[i] >= 0) || firstRow->numberAt(i, &number)) continue;
      SQLTerm* slot = firstRow->slot(i);
      SQLExpr* expr = slot != nullptr ? slot->asExpr() : nullptr;
      interned->enter(i, expr != nullptr ? expr->asConst() : nullptr);
    }
  }
  DBSQLItem* row = storeRow(interned ? &*interned : nullptr, repeats, record, places);
  if (row != nullptr && firstRow == nullptr) firstRow = row;
  return row;
}

int SQLQuery::storeAllRows(SQLIterator* head) {
  const uint32_t slots = selectList_->count() + (hiddenItems_ != nullptr ? hiddenItems_->count() : 0);
  // Interning starts with the second row, when it enters the first row's
  // values as they stand: a one-row answer (a lookup by key) hashes nothing.
  std::optional<SlotInterner> interned;
  DBSQLItem* firstRow = nullptr;
  // The columns of a table read by key come from the bytes of its current
  // record, as getValue would decode them; a row made from those alone is
  // pure heap work, made under one hold of the heap (no locked instruction
  // for each of its blocks).
  bool everyPlaced = false;
  uint64_t stamp = 0;
  const int32_t* repeats = nullptr;
  SQLDBFFile* file = placeStoredColumns(head, slots, &stamp, &everyPlaced, &repeats);
  const StoredFieldPlace* places = keyPlaces_;
  std::vector<int32_t> repeatOf;
  if (file == nullptr) {
    findRepeatedColumns(repeatOf);
    repeats = repeatOf.empty() ? nullptr : repeatOf.data();
  }
  do {
    const uint8_t* record = file != nullptr && head->isOnNullRow() == 0 ? file->currentStoredRecord(stamp) : nullptr;
    HeapHold hold{HeapHold::Deferred{}};
    if (record != nullptr && everyPlaced) hold.take();
    const DBSQLItem* row = storeNextRow(interned, firstRow, repeats, slots, record, record != nullptr ? places : nullptr);
    hold.release();
    if (row == nullptr) return 0;
    if (conditionErrorPending()) break;
  } while (head->next() != 0);
  // The rows are all stored: the sharing tables (of the size of the
  // distinct values) go before the sort needs its own room.
  interned.reset();
  if ((queryFlags_ & kResultInstalled) == 0 && isCancelled() != 0) {
    SQLTerm::release(result_);
    result_ = nullptr;
  } else {
    finishRows();
  }
  return 1;
}

int SQLQuery::execute() {
  if (executeFromList() == 0) return 0;
  if (selectList_ == nullptr || selectList_->count() == 0) return 1;
  const uint32_t hidden = hiddenItems_ != nullptr ? hiddenItems_->count() : 0;
  const uint32_t total = selectList_->count() + hidden;
  if ((queryFlags_ & kResultInstalled) == 0 && (result_ == nullptr || !result_->startAgain(total, hidden))) {
    SQLTerm::release(result_);
    result_ = new SQLResult(total, hidden);
  }
  if (result_ == nullptr) return 0;
  if ((queryFlags_ & kCountStarShortcut) != 0 && chainOfStoredTables()) {
    result_->newRow();
    result_->setCurrentValue(0, countStarValue());
    return 1;
  }
  setFuncPhase(aggregates_, SQLSetFunc::kStart);
  clearValueFault();
  clearConditionError();
  SQLIterator* head = chain();
  int answer = 1;
  Arrival looped = head != nullptr ? storeRecordLoop(head) : Arrival::kNotApplicable;
  if (looped == Arrival::kNotApplicable && head != nullptr) looped = aggregateRecordLoop(head);
  if (looped != Arrival::kNotApplicable) {
    answer = looped == Arrival::kDone ? 1 : 0;
  } else if (head == nullptr || head->first() == 0) {
    if (aggregates_ != nullptr) collapseGroups(nullptr);
  } else {
    auto startAgain = [&] {
      SQLTerm::release(result_);
      result_ = new SQLResult(total, hidden);
      setFuncPhase(aggregates_, SQLSetFunc::kStart);
      clearValueFault();
      clearConditionError();
      return head->first() != 0;
    };
    Arrival grouped = groupArrivingRows(head);
    // Grouped again, without dropping groups early.
    if (grouped == Arrival::kGroupAgain) grouped = startAgain() ? groupArrivingRows(head) : Arrival::kMixedKeys;
    if (grouped == Arrival::kMixedKeys || grouped == Arrival::kReadAgain) {
      // Start again, storing every row.
      answer = startAgain() ? storeAllRows(head) : (aggregates_ != nullptr ? collapseGroups(nullptr) : 1);
    } else if (grouped == Arrival::kNotApplicable) {
      answer = storeAllRows(head);
    } else {
      answer = grouped == Arrival::kFailed ? 0 : 1;
      if (answer != 0 && isCancelled() != 0) {
        SQLTerm::release(result_);
        result_ = nullptr;
      }
    }
  }
  // A sum that left the NUMERIC range while the groups were finished fails
  // the query, as a value the rows could not have does.
  if (answer != 0 && failOnValueFault() != 0) answer = 0;
  if (SQLErr* conditionError = takeConditionError()) {
    setError(conditionError);
    answer = 0;
  }
  if (head != nullptr) {
    if (SQLErr* chainErr = head->chainError(1)) {
      setError(new SQLErr(*chainErr));
      answer = 0;
    }
  }
  return answer;
}

int SQLQuery::closeFiles() {
  SQLIterator* head = chain();
  return head != nullptr ? head->closeFiles() : 0;
}

int SQLQuery::printPlan(String& out, int32_t level, int32_t options, int32_t* counter) {
  SQLIterator* head = chain();
  return head != nullptr ? head->printPlan(out, level, options, counter) : 1;
}

int SQLQuery::clearPending() {
  int any = SQLTable::clearPending();
  for (uint32_t i = 0; fromList_ != nullptr && i < fromList_->count(); ++i) {
    SQLTerm* entry = fromList_->at(i);
    SQLTable* table = entry != nullptr ? entry->asTable() : nullptr;
    if (table != nullptr && table->clearPending() != 0) any = 1;
  }
  return any;
}

// ---- rows ----

int SQLQuery::first() {
  // The null-row mark goes first: grouping reads the rows through
  // columnValue while the query executes.
  setFlag2(0);
  if (result_ == nullptr && execute() == 0 && result_ == nullptr) return 0;
  // A walk through the query (a view, a join, a subquery) reads list rows.
  if (result_ != nullptr) result_->unpack();
  const int found = result_ != nullptr && result_->firstRow() != nullptr ? 1 : 0;
  reportProgress();
  if (found != 0) return 1;
  if (isPendingOuter() != 0) {
    setFlag2(1);
    return 1;
  }
  return 0;
}

int SQLQuery::next() {
  if (flag2() != 0 || result_ == nullptr) return 0;
  result_->nextRow();
  int found = result_->atEnd() ? 0 : 1;
  if (found == 0 && isPendingOuter() != 0) {
    setFlag2(1);
    found = 1;
  }
  reportProgress();
  return found;
}

int SQLQuery::firstOwnRow() {
  if (result_ == nullptr) return 0;
  result_->unpack();
  return result_->firstRow() != nullptr ? 1 : 0;
}

int SQLQuery::nextOwnRow() {
  if (result_ == nullptr) return 0;
  result_->nextRow();
  return result_->atEnd() ? 0 : 1;
}

SQLConst* SQLQuery::columnValue(int32_t i) {
  if (flag2() != 0) {
    SQLExpr* item = selectItem(i);
    if (item == nullptr) return nullptr;
    SQLConst* typed = item->type() != nullptr ? SQLNullConst::nullOf(item->type()) : nullptr;
    return typed != nullptr ? typed : SQLConst::shared(SQLNullConst::defaultNull());
  }
  DBSQLItem* row = result_ != nullptr ? result_->currentRow() : nullptr;
  if (row == nullptr || i < 0 || static_cast<uint32_t>(i) >= row->count()) return nullptr;
  SQLTerm* value = row->at(static_cast<uint32_t>(i));
  return value != nullptr ? static_cast<SQLConst*>(value->addRef()) : nullptr;
}

SQLConst* SQLQuery::rowValue(int32_t i) {
  if (flag2() != 0) return nullptr;
  DBSQLItem* row = result_ != nullptr ? result_->currentRow() : nullptr;
  if (row == nullptr || i < 0 || static_cast<uint32_t>(i) >= row->count()) return nullptr;
  SQLTerm* value = row->at(static_cast<uint32_t>(i));
  return value != nullptr ? static_cast<SQLConst*>(value) : nullptr;
}

int SQLQuery::setColumnValue(int32_t i, SQLConst* value) {
  if (result_ == nullptr || result_->currentRow() == nullptr || i < 0) {
    SQLTerm::release(value);
    return 0;
  }
  return result_->setCurrentValue(static_cast<uint32_t>(i), value);
}

uint32_t SQLQuery::currentRowNumber() {
  if (result_ == nullptr) return 0;
  const int32_t index = result_->currentIndex();
  return index < 0 ? 0 : static_cast<uint32_t>(index) + 1;
}

int SQLQuery::hasMaterializedRows() {
  if (result_ == nullptr) return 0;
  return result_->previousRow() != nullptr && !result_->atEnd() ? 1 : 0;
}

int SQLQuery::reportProgress() {
  ProgressCallback callback = progressCallback();
  if (callback == nullptr || result_ == nullptr) return 1;
  const uint32_t rows = result_->rowCount();
  if (rows == 0) return 1;
  const int32_t index = result_->currentIndex();
  const uint64_t percent = (static_cast<uint64_t>(index < 0 ? 0 : index) + 1) * 100 / rows;
  return callback(progressContext(), static_cast<int32_t>(scalePercent(static_cast<uint32_t>(percent))));
}

// ---- select list ----

SQLExpr* SQLQuery::selectItem(int32_t position) {
  if (selectList_ == nullptr || position < 0 || static_cast<uint32_t>(position) >= selectList_->count()) return nullptr;
  return exprAt(selectList_, static_cast<uint32_t>(position));
}

int32_t SQLQuery::selectCount() { return selectList_ != nullptr ? static_cast<int32_t>(selectList_->count()) : 0; }

int32_t SQLQuery::columnIndex(const char* name) {
  if (name == nullptr || selectList_ == nullptr) return -1;
  for (uint32_t i = 0; i < selectList_->count(); ++i) {
    SQLTerm* item = selectList_->at(i);
    SQLColumn* column = item != nullptr ? item->asColumn() : nullptr;
    if (column != nullptr && column->matchesName(name) != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// ---- text forms ----

int SQLQuery::toSQL(String& out) {
  FullTextOff fullTextOff;
  out.append("SELECT ");
  if (isDistinct() != 0) out.append("DISTINCT ");
  if ((queryFlags_ & kSelectStar) != 0) {
    out.append("* ");
  } else {
    for (uint32_t i = 0; selectList_ != nullptr && i < selectList_->count(); ++i) {
      if (i > 0) out.appendChar(',');
      SQLExpr* item = exprAt(selectList_, i);
      if (item == nullptr) return 0;
      SQLAlias* alias = item->asAlias();
      // A view's column is referred to by its name, like any column; an
      // item renamed with AS keeps its AS, also over a view's column.
      SQLStatement* owner = alias != nullptr && alias->table() != nullptr ? alias->table()->asStatement() : nullptr;
      SQLView* view = owner != nullptr ? owner->asView() : nullptr;
      if (view != nullptr && view->columns() != nullptr && view->columns()->indexOf(alias) >= 0) alias = nullptr;
      if (alias != nullptr) {
        SQLExpr* target = SQLAlias::finalTarget(alias, 0);
        if (target != nullptr && target->toSQL(out) == 0) return 0;
        out.append(" AS ");
        out.append(alias->name());
      } else if (item->toSQL(out) == 0) {
        return 0;
      }
    }
    out.appendChar(' ');
  }
  out.append("FROM ");
  if (fromList_ != nullptr) {
    const int previous = textFlag3();
    setTextFlag3(1);
    const int ok = fromList_->toSQL(out);
    setTextFlag3(previous);
    if (ok == 0) return 0;
  }
  if (where_ != nullptr) {
    out.append(" WHERE ");
    if (where_->toSQL(out) == 0) return 0;
  }
  if (groupBy_ != nullptr) {
    out.append(" GROUP BY ");
    if (groupBy_->toSQL(out) == 0) return 0;
  }
  if (having_ != nullptr) {
    out.append(" HAVING ");
    if (having_->toSQL(out) == 0) return 0;
  }
  if (orderBy_ != nullptr) {
    out.append(" ORDER BY ");
    if (orderBy_->toSQL(out) == 0) return 0;
  }
  return 1;
}

int SQLQuery::dump() {
  setFullText(0);
  setTextFlag4(0);
  if (result_ == nullptr) return 0;
  if (selectList_ == nullptr || selectList_->count() == 0) return 1;
  String line;
  for (uint32_t i = 0; i < selectList_->count(); ++i) {
    line.appendChar('[');
    if (SQLTerm* item = selectList_->at(i)) item->toSQL(line);
    line.append("] ");
  }
  std::fprintf(stdout, "%s\n", line.data());
  std::fprintf(stdout, "%s\n", "---------------------------------------------------------------------");
  String text;
  uint32_t number = 1;
  for (DBSQLItem* row = result_->firstRow(); row != nullptr && !result_->atEnd(); row = result_->nextRow()) {
    std::fprintf(stdout, "%5u: ", number++);
    for (uint32_t c = 0; c < selectList_->count(); ++c) {
      const char* value = c < row->count() ? row->at(c, &text) : nullptr;
      std::fprintf(stdout, "%10s ", value != nullptr ? value : " ?");
    }
    std::fprintf(stdout, "\n");
  }
  std::fflush(stdout);
  return 1;
}

}  // namespace lomasql
