// The record loop: the rows of a plain query over one stored table read
// straight from the table's records instead of through the iterator chain.
// The chain steps one record at a time through the iterator, the table file
// and the data file, copying each record into the file's record buffer and
// testing the WHERE through the condition objects; the loop reads the data
// file in runs of records, tests the deleted mark and the WHERE on the bytes
// in the run (RecordFilter), and positions the table only on the records
// whose rows it stores, which are then made exactly as the chain makes them
// (storeRow).
//
// What it takes is decided once a run: a query with no grouping, DISTINCT,
// aggregate or installed result; one stored table, not outer-joined, read
// without index ranges, a precheck or cached subexpressions; select items
// that are that table's columns or constants; a WHERE the filter compiles;
// no progress callback; and no change of the running transaction to the
// table (its rows are then more than the records). Anything else runs the
// chain as before.
//
// Why the rows are the chain's: the chain's scan visits every record of the
// data file in ascending number, skips deleted ones and keeps those whose
// condition holds; the loop visits the same records in the same order and
// for each record the filter either answers as the condition would or has
// the condition decide on the positioned record. A run ends as the chain's
// does: a read error becomes the table's pending error, a cancel drops the
// rows stored, a condition error stops after the row that met it.
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/sql/exec/record_filter.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/value_interner.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"

namespace lomasql {

namespace {

std::atomic<bool> g_recordLoop{true};
std::atomic<uint64_t> g_recordLoopRuns{0};

// Bytes of records read at once: a few pages of the cache, little memory.
constexpr uint32_t kRunBytes = 32 * 1024;
// Rows made under one hold of the heap: a few dozen microseconds at most
// that other threads' allocations wait.
constexpr uint32_t kRowsAHold = 64;

SQLExpr* exprIn(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list->at(i);
  return t != nullptr ? t->asExpr() : nullptr;
}

// Whether a select item reads nothing but the current record of table.
bool readsOnlyRecordOf(SQLExpr* item, SQLTable* table) {
  if (item == nullptr) return false;
  if (SQLColumn* column = item->asColumn()) {
    return column->asAlias() == nullptr && !column->isDummy() && column->tableObject() == table;
  }
  SQLConst* constant = item->asConst();
  return constant != nullptr && constant->asResult() == nullptr;
}

// A failed read becomes the iterator's pending error, as in the chain.
void takeReadError(SQLIterator* head, SQLFile* file) {
  if (file->error() != nullptr) head->setError(file->takeError());
}

}  // namespace

void SQLQuery::setRecordLoop(bool on) { g_recordLoop.store(on); }
bool SQLQuery::recordLoop() { return g_recordLoop.load(); }
uint64_t SQLQuery::recordLoopRuns() { return g_recordLoopRuns.load(); }

SQLQuery::Arrival SQLQuery::storeRecordLoop(SQLIterator* head) {
  constexpr uint32_t kUnwanted = kDistinct | kResultInstalled | kCountStarShortcut | kHasAggregate;
  if (!recordLoop() || (queryFlags_ & kUnwanted) != 0 || groupBy_ != nullptr || having_ != nullptr ||
      (aggregates_ != nullptr && aggregates_->count() != 0) || (hiddenItems_ != nullptr && hiddenItems_->count() != 0) || selectList_ == nullptr ||
      result_ == nullptr || progressCallback() != nullptr) {
    return Arrival::kNotApplicable;
  }
  if (head->nextIterator() != nullptr || head->isPlainTable() == 0 || head->asQuery() != nullptr ||
      head->asView() != nullptr || head->iteratorCondition() != nullptr || head->precheckCondition() != nullptr ||
      (head->variables() != nullptr && head->variables()->count() != 0) || head->isPendingOuter() != 0 ||
      head->isOnNullRow() != 0 || head->progressCallback() != nullptr || head->pendingError() != nullptr) {
    return Arrival::kNotApplicable;
  }
  SQLFile* plain = head->takeFile(0);
  SQLDBFFile* file = plain != nullptr ? plain->asDbfFile() : nullptr;
  if (file == nullptr || file->isClosed() != 0) return Arrival::kNotApplicable;
  const uint32_t slots = selectList_->count();
  // A column whose value its field's bytes give is read from the run; the
  // table is positioned on a kept record only for the others (the record
  // number, a memo field).
  std::vector<StoredFieldPlace> places(slots);
  bool positionKept = false;
  for (uint32_t i = 0; i < slots; ++i) {
    SQLExpr* item = exprIn(selectList_, i);
    if (!readsOnlyRecordOf(item, head)) return Arrival::kNotApplicable;
    SQLColumn* column = item->asColumn();
    if (column == nullptr) continue;
    if (column->isRecordNumber() || !file->fieldPlace(column->index(), &places[i]) || places[i].type == 'M' ||
        places[i].type == 'O') {
      places[i] = StoredFieldPlace{};
      positionKept = true;
    }
  }
  SQLCondition* check = head->checkCondition();
  RecordFilter filter;
  if (!filter.compile(check, head, file)) return Arrival::kNotApplicable;
  const uint32_t length = file->dbf().recordLength();
  if (length == 0 || !file->beginRecordRuns()) return Arrival::kNotApplicable;
  g_recordLoopRuns.fetch_add(1, std::memory_order_relaxed);

  std::vector<int32_t> repeatOf;
  findRepeatedColumns(repeatOf);
  const int32_t* repeats = repeatOf.empty() ? nullptr : repeatOf.data();
  std::optional<SlotInterner> interned;
  DBSQLItem* firstRow = nullptr;
  const uint32_t total = file->recordCount();
  const uint32_t perRun = kRunBytes / length > 0 ? kRunBytes / length : 1;
  std::vector<uint8_t> run(size_t{perRun} * length);
  bool stop = false;
  for (uint32_t first = 1; first <= total && !stop;) {
    // The chain looks for a cancel at every record; a run is short enough.
    if (head->isCancelled() != 0) break;
    const uint32_t n = total - first + 1 < perRun ? total - first + 1 : perRun;
    if (file->readRecordRun(first, n, run.data()) == 0) {
      takeReadError(head, file);
      break;
    }
    const uint8_t* record = run.data();
    // A row whose every value comes from the record's bytes is pure heap
    // work: a stretch of such rows is made under one hold of the heap, with
    // no locked instruction for each of their blocks (each would wait for
    // the stores of the rows before it). The hold is let go before any file
    // work or condition, and after a bounded number of rows.
    HeapHold hold{HeapHold::Deferred{}};
    uint32_t heldRows = 0;
    for (uint32_t k = 0; k < n; ++k, record += length) {
      if (record[0] == '*') continue;  // deleted
      const uint32_t number = first + k;
      int holds = filter.test(record);
      if (holds == 0) continue;
      if (holds == RecordFilter::kAsk || positionKept) hold.release();
      if ((holds == RecordFilter::kAsk || positionKept) && file->gotoRecordAhead(number) == 0) {
        takeReadError(head, file);
        stop = true;
        break;
      }
      if (holds == RecordFilter::kAsk && check->test(ojmode::kAll) == 0) continue;
      if (!positionKept && (!hold.taken() || heldRows == kRowsAHold)) {
        hold.release();
        hold.take();
        heldRows = 0;
      }
      ++heldRows;
      if (storeNextRow(interned, firstRow, repeats, slots, record, places.data()) == nullptr) {
        hold.release();
        file->endRecordRuns();
        return Arrival::kFailed;
      }
      if (conditionErrorPending()) {
        stop = true;
        break;
      }
    }
    hold.release();
    first += n;
  }
  file->endRecordRuns();
  if (firstRow == nullptr) {
    // As the chain finding no row: an empty aggregate list finishes nothing.
    if (aggregates_ != nullptr) collapseGroups(nullptr);
    return Arrival::kDone;
  }
  if (isCancelled() != 0) {
    SQLTerm::release(result_);
    result_ = nullptr;
  } else {
    finishRows();
  }
  return Arrival::kDone;
}

SQLDBFFile* SQLQuery::placeStoredColumns(SQLIterator* head, uint32_t slots, uint64_t* stamp, bool* every,
                                         const int32_t** repeats) {
  if (!recordLoop() || head == nullptr || selectList_ == nullptr || head->nextIterator() != nullptr ||
      head->isPlainTable() == 0 || head->asQuery() != nullptr || head->asView() != nullptr ||
      head->isPendingOuter() != 0) {
    return nullptr;
  }
  SQLFile* plain = head->takeFile(0);
  SQLDBFFile* file = plain != nullptr ? plain->asDbfFile() : nullptr;
  if (file == nullptr || file->isClosed() != 0) return nullptr;
  const uint64_t layout = file->dbf().layoutStamp();
  if (keyPlaces_ == nullptr || keyPlacesStamp_ != layout || keyPlaceCount_ != slots) {
    if (keyPlaceCount_ != slots) {
      delete[] keyPlaces_;
      keyPlaces_ = new StoredFieldPlace[slots];
      keyPlaceCount_ = slots;
    }
    const uint32_t selected = selectList_->count();
    bool any = false;
    bool all = true;
    for (uint32_t i = 0; i < slots; ++i) {
      StoredFieldPlace& place = keyPlaces_[i];
      place = StoredFieldPlace{};
      SQLExpr* item = i < selected ? exprIn(selectList_, i) : exprIn(hiddenItems_, i - selected);
      SQLColumn* column = item != nullptr ? item->asColumn() : nullptr;
      if (column == nullptr || !readsOnlyRecordOf(item, head) || column->isRecordNumber() ||
          !file->fieldPlace(column->index(), &place) || place.type == 'M' || place.type == 'O' ||
          place.stamp != layout) {
        place = StoredFieldPlace{};
        all = false;
      } else {
        any = true;
      }
    }
    std::vector<int32_t> repeatOf;
    findRepeatedColumns(repeatOf);
    delete[] keyRepeats_;
    keyRepeats_ = nullptr;
    if (!repeatOf.empty()) {
      keyRepeats_ = new int32_t[slots];
      std::copy(repeatOf.begin(), repeatOf.end(), keyRepeats_);
    }
    keyPlacesStamp_ = layout;
    keyPlacesAny_ = any;
    keyPlacesEvery_ = all;
  }
  if (!keyPlacesAny_) return nullptr;
  *stamp = layout;
  *every = keyPlacesEvery_;
  *repeats = keyRepeats_;
  return file;
}

}  // namespace lomasql
