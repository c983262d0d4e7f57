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
//
// The aggregate loop reads a query of aggregates alone the same way, with
// no row stored: each kept record's fields go into the aggregates' states.
// A number field is added, counted or compared as the number its constant
// holds (SUM's exact sum and its bound are the constants' own), and a
// record whose field gives no such number, or that a MIN or MAX would
// take, hands the aggregate the constant the chain's row would hold.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/sql/exec/record_filter.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/value_interner.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"

namespace lomasql {

namespace {

std::atomic<bool> g_recordLoop{true};
std::atomic<uint64_t> g_recordLoopRuns{0};
std::atomic<uint64_t> g_aggregateLoopRuns{0};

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

// The open table file of a chain the loops may read in place: one stored
// table, not outer-joined, read without index ranges, a precheck or cached
// subexpressions, no progress callback, no pending error; else null.
SQLDBFFile* fileReadInPlace(SQLIterator* head) {
  if (head->nextIterator() != nullptr || head->isPlainTable() == 0 || head->asQuery() != nullptr ||
      head->asView() != nullptr || head->iteratorCondition() != nullptr || head->precheckCondition() != nullptr ||
      (head->variables() != nullptr && head->variables()->count() != 0) || head->isPendingOuter() != 0 ||
      head->isOnNullRow() != 0 || head->progressCallback() != nullptr || head->pendingError() != nullptr) {
    return nullptr;
  }
  SQLFile* plain = head->takeFile(0);
  SQLDBFFile* file = plain != nullptr ? plain->asDbfFile() : nullptr;
  return file != nullptr && file->isClosed() == 0 ? file : nullptr;
}

// Compiles the head's condition into filter for the records of file and
// begins the runs of records; false when they cannot be read so (the
// running transaction's own changes to the table among them).
bool beginRuns(SQLIterator* head, SQLDBFFile* file, RecordFilter& filter) {
  return filter.compile(head->checkCondition(), head, file) && file->dbf().recordLength() != 0 &&
         file->beginRecordRuns();
}

// What a loop's step answers for a record.
enum class Step : uint8_t { kGoOn, kStop, kFail };

// Visits the records of file in runs as the chain's scan meets them: each
// live record the filter keeps goes to visit(record), after the
// table is positioned on it (when position is set, or the condition is to
// decide) and the condition has kept it. quiet() comes before any file work
// or condition, and at the end of each run. A read error becomes the head's
// pending error and ends the walk, as a cancel does at the next run. False
// when visit failed (the walk ends there).
template <class Quiet, class Visit>
bool walkRecords(SQLIterator* head, SQLDBFFile* file, const RecordFilter& filter, SQLCondition* check, bool position,
                 Quiet quiet, Visit visit) {
  const uint32_t length = file->dbf().recordLength();
  const uint32_t total = file->recordCount();
  const uint32_t perRun = kRunBytes / length > 0 ? kRunBytes / length : 1;
  std::vector<uint8_t> run(size_t{perRun} * length);
  for (uint32_t first = 1; first <= total;) {
    // The chain looks for a cancel at every record; a run is short enough.
    if (head->isCancelled() != 0) break;
    const uint32_t n = total - first + 1 < perRun ? total - first + 1 : perRun;
    if (file->readRecordRun(first, n, run.data()) == 0) {
      takeReadError(head, file);
      break;
    }
    const uint8_t* record = run.data();
    for (uint32_t k = 0; k < n; ++k, record += length) {
      if (record[0] == '*') continue;  // deleted
      const uint32_t number = first + k;
      const int holds = filter.test(record);
      if (holds == 0) continue;
      if (holds == RecordFilter::kAsk || position) {
        quiet();
        if (file->gotoRecordAhead(number) == 0) {
          takeReadError(head, file);
          return true;
        }
      }
      if (holds == RecordFilter::kAsk && check->test(ojmode::kAll) == 0) continue;
      const Step step = visit(record);
      if (step == Step::kFail) return false;
      if (step == Step::kStop) return true;
    }
    quiet();
    first += n;
  }
  return true;
}

}  // namespace

void SQLQuery::setRecordLoop(bool on) { g_recordLoop.store(on); }
bool SQLQuery::recordLoop() { return g_recordLoop.load(); }
uint64_t SQLQuery::recordLoopRuns() { return g_recordLoopRuns.load(); }
uint64_t SQLQuery::aggregateLoopRuns() { return g_aggregateLoopRuns.load(); }

SQLQuery::Arrival SQLQuery::storeRecordLoop(SQLIterator* head) {
  constexpr uint32_t kUnwanted = kDistinct | kResultInstalled | kCountStarShortcut | kHasAggregate;
  if (!recordLoop() || (queryFlags_ & kUnwanted) != 0 || groupBy_ != nullptr || having_ != nullptr ||
      (aggregates_ != nullptr && aggregates_->count() != 0) || (hiddenItems_ != nullptr && hiddenItems_->count() != 0) || selectList_ == nullptr ||
      result_ == nullptr || progressCallback() != nullptr) {
    return Arrival::kNotApplicable;
  }
  SQLDBFFile* file = fileReadInPlace(head);
  if (file == nullptr) return Arrival::kNotApplicable;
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
  if (!beginRuns(head, file, filter)) return Arrival::kNotApplicable;
  g_recordLoopRuns.fetch_add(1, std::memory_order_relaxed);

  std::vector<int32_t> repeatOf;
  findRepeatedColumns(repeatOf);
  const int32_t* repeats = repeatOf.empty() ? nullptr : repeatOf.data();
  std::optional<SlotInterner> interned;
  DBSQLItem* firstRow = nullptr;
  // Rows only sorted and read by a result set are held packed, as the bytes
  // of their values, unless a slot repeats another (those share one value).
  // A view's or a subquery's rows are read by the query's own walk: list
  // rows, made at once.
  bool storedAny = false;
  if ((queryFlags_ & kRowsReadByCursor) != 0 && repeats == nullptr && result_->startPacked()) interned.emplace(slots);
  // A row whose every value comes from the record's bytes is pure heap
  // work: a stretch of such rows is made under one hold of the heap, with no
  // locked instruction for each of their blocks (each would wait for the
  // stores of the rows before it). The hold is let go before any file work
  // or condition, at the end of each run, and after a bounded number of rows.
  HeapHold hold{HeapHold::Deferred{}};
  uint32_t heldRows = 0;
  auto store = [&](const uint8_t* record) {
    if (!positionKept && (!hold.taken() || heldRows == kRowsAHold)) {
      hold.release();
      hold.take();
      heldRows = 0;
    }
    ++heldRows;
    if (result_->isPacked()) {
      storedAny = true;
      if (!storePackedRow(*interned, record, places.data())) return Step::kFail;
    } else if (storeNextRow(interned, firstRow, repeats, slots, record, places.data()) == nullptr) {
      return Step::kFail;
    }
    return conditionErrorPending() ? Step::kStop : Step::kGoOn;
  };
  const bool stored = walkRecords(head, file, filter, check, positionKept, [&] { hold.release(); }, store);
  hold.release();
  file->endRecordRuns();
  // The rows are all stored: the sharing tables (of the size of the
  // distinct values) go before the sort needs its own room.
  interned.reset();
  if (!stored) return Arrival::kFailed;
  if (firstRow == nullptr && !storedAny) {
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

namespace {

// How the aggregate loop gives one aggregate its value of a record.
enum class AggregateRead : uint8_t {
  kNoValue,     // COUNT(*)
  kField,       // a field the record's bytes give (place)
  kPositioned,  // a column read from the positioned record (a memo, the record number)
  kEvaluated,   // a constant
};

// One aggregate node of the loop and what it knows of its group's state.
struct LoopAggregate {
  SQLSetFunc* node = nullptr;
  SQLExpr* argument = nullptr;
  AggregateRead read = AggregateRead::kNoValue;
  StoredFieldPlace place;
  // MIN and MAX: the number of the accumulator, when its field was read
  // as one here (a field no better than it leaves the state as it is).
  bool bestKnown = false;
  int32_t bestWhole = 0;
  FixedPoint bestNumber;
};

// A field's number as the value its constant reads as: a whole 'N' field
// that reads as an INTEGER (*whole), or a decimal 'N' field whose text is
// a short literal, at the default decimals (*number), as the constants'
// arithmetic and comparison read it. False for every other field (a blank
// one among them): its constant decides.
bool fieldNumber(const uint8_t* record, const StoredFieldPlace& place, int32_t* whole, FixedPoint* number) {
  if (place.type != 'N') return false;
  if (place.decimals == 0) return SQLDBFFile::recordFieldInteger(record, place, whole, nullptr);
  const std::string_view text = SQLDBFFile::trimmedField(record, place);
  const int d = FixedPoint::defaultDecimals();
  return !text.empty() && FixedPoint::parseShortLiteral(text.data(), text.size(), d, *number) && number->decimals() == d;
}

// Whether a COUNT of a CHAR field counted this record's text: one that is
// there (a text is empty, a NULL, when it has no first character).
bool countsText(LoopAggregate& a, SQLSetFunc::Accumulation& state, const uint8_t* record) {
  if (a.place.type != 'C' || a.node->kind() != SQLSetFunc::kCount) return false;
  const std::string_view text = SQLDBFFile::trimmedField(record, a.place);
  return !text.empty() && text[0] != '\0' && a.node->countValue(state);
}

// Whether a MIN or MAX of a CHAR field keeps its accumulator, a text, at
// this record's text (counted then), comparing the two as accumulate
// compares the constants; false where accumulate is to decide.
bool keepsText(LoopAggregate& a, SQLSetFunc::Accumulation& state, const uint8_t* record) {
  SQLSetFunc* f = a.node;
  if (a.place.type != 'C' || (f->kind() != SQLSetFunc::kMin && f->kind() != SQLSetFunc::kMax) ||
      state.accumulator == nullptr || state.accumulator->asNullConst() != nullptr) {
    return false;
  }
  SQLCharConst* best = state.accumulator->asCharConst();
  const std::string_view text = SQLDBFFile::trimmedField(record, a.place);
  char terminated[256];
  if (best == nullptr || text.empty() || text.size() >= sizeof terminated) return false;
  std::memcpy(terminated, text.data(), text.size());
  terminated[text.size()] = '\0';
  const int c = compareGerman(best->text(), terminated);
  const bool takes = f->kind() == SQLSetFunc::kMin ? c > 0 : c < 0;
  return !takes && f->countKept(state);
}

}  // namespace

SQLQuery::Arrival SQLQuery::aggregateRecordLoop(SQLIterator* head) {
  constexpr uint32_t kUnwanted = kDistinct | kResultInstalled | kCountStarShortcut;
  if (!recordLoop() || (queryFlags_ & kUnwanted) != 0 || (queryFlags_ & kAllAggregates) == 0 || groupBy_ != nullptr ||
      having_ != nullptr || aggregates_ == nullptr || aggregates_->count() == 0 ||
      (hiddenItems_ != nullptr && hiddenItems_->count() != 0) || selectList_ == nullptr || result_ == nullptr ||
      progressCallback() != nullptr || (sortKeys_ != nullptr && sortKeys_[0].column >= 0)) {
    return Arrival::kNotApplicable;
  }
  SQLDBFFile* file = fileReadInPlace(head);
  if (file == nullptr) return Arrival::kNotApplicable;
  // The distinct nodes, and for each entry of the list its node: a node
  // listed twice accumulates twice on one state, as in the chain.
  std::vector<LoopAggregate> aggregates;
  std::vector<uint32_t> nodeOfEntry;
  bool positionKept = false;
  for (uint32_t i = 0; i < aggregates_->count(); ++i) {
    SQLExpr* entry = exprIn(aggregates_, i);
    SQLSetFunc* f = entry != nullptr ? entry->asSetFunc() : nullptr;
    if (f == nullptr || f->isDistinct()) return Arrival::kNotApplicable;
    uint32_t n = 0;
    while (n < aggregates.size() && aggregates[n].node != f) ++n;
    nodeOfEntry.push_back(n);
    if (n < aggregates.size()) continue;
    LoopAggregate a;
    a.node = f;
    a.argument = f->arg(0);
    if (a.argument != nullptr) {
      if (!readsOnlyRecordOf(a.argument, head)) return Arrival::kNotApplicable;
      SQLColumn* column = a.argument->asColumn();
      if (column == nullptr) {
        a.read = AggregateRead::kEvaluated;
      } else if (column->isRecordNumber() || !file->fieldPlace(column->index(), &a.place) || a.place.type == 'M' ||
                 a.place.type == 'O') {
        a.read = AggregateRead::kPositioned;
        positionKept = true;
      } else {
        a.read = AggregateRead::kField;
      }
    }
    aggregates.push_back(a);
  }
  SQLCondition* check = head->checkCondition();
  RecordFilter filter;
  if (!beginRuns(head, file, filter)) return Arrival::kNotApplicable;
  g_aggregateLoopRuns.fetch_add(1, std::memory_order_relaxed);

  // The group's states, one a node, each owning its accumulator until it
  // is handed to its node.
  struct States {
    std::vector<SQLSetFunc::Accumulation> of;
    ~States() {
      for (SQLSetFunc::Accumulation& s : of) s.release();
    }
  } states;
  states.of.resize(aggregates.size());
  // One record's value into one aggregate, as the chain's row gives it.
  // False when a value could not be had (the error is then pending).
  auto accumulate = [&](LoopAggregate& a, SQLSetFunc::Accumulation& state, const uint8_t* record) {
    SQLSetFunc* f = a.node;
    int32_t whole = 0;
    FixedPoint number;
    bool numbered = false;
    if (a.read == AggregateRead::kField) {
      numbered = fieldNumber(record, a.place, &whole, &number);
      if (numbered) {
        const bool decimal = a.place.decimals != 0;
        switch (f->kind()) {
          case SQLSetFunc::kCount:
            if (f->countValue(state)) return true;
            break;
          case SQLSetFunc::kSum:
          case SQLSetFunc::kAvg:
            if (decimal ? f->accumulateNumber(state, number) : f->accumulateInteger(state, whole)) return true;
            break;
          default:
            if (a.bestKnown) {
              const int c = decimal ? FixedPoint::compare(number, a.bestNumber)
                                    : static_cast<int>(whole > a.bestWhole) - static_cast<int>(whole < a.bestWhole);
              const bool better = f->kind() == SQLSetFunc::kMin ? c < 0 : c > 0;
              if (!better && f->countKept(state)) return true;
            }
            break;
        }
      }
    }
    if (!numbered && a.read == AggregateRead::kField && (countsText(a, state, record) || keepsText(a, state, record))) {
      return true;
    }
    SQLConst* value = nullptr;
    if (a.read == AggregateRead::kField) {
      value = SQLDBFFile::recordFieldValue(record, a.place);
    } else if (a.argument != nullptr) {
      value = a.argument->evaluate();
    }
    if (value == nullptr && a.read != AggregateRead::kNoValue && failOnValueFault() != 0) return false;
    const SQLConst* before = state.accumulator;
    f->accumulate(state, value);
    // A MIN or MAX that took this record's value knows its number (or
    // knows none, from a field that gave no number).
    if (state.accumulator != before) {
      a.bestKnown = numbered;
      a.bestWhole = whole;
      a.bestNumber = number;
    }
    return true;
  };

  uint64_t rows = 0;
  auto accumulateRecord = [&](const uint8_t* record) {
    ++rows;
    for (const uint32_t a : nodeOfEntry) {
      if (!accumulate(aggregates[a], states.of[a], record)) return Step::kFail;
    }
    return conditionErrorPending() ? Step::kStop : Step::kGoOn;
  };
  const bool walked = walkRecords(head, file, filter, check, positionKept, [] {}, accumulateRecord);
  file->endRecordRuns();
  if (!walked) return Arrival::kFailed;
  if (rows == 0) {
    // As the chain finding no row.
    collapseGroups(nullptr);
    return Arrival::kDone;
  }
  if (isCancelled() != 0) {
    SQLTerm::release(result_);
    result_ = nullptr;
    return Arrival::kDone;
  }
  // One row of the aggregates' results, each node finishing the state.
  setFuncPhase(aggregates_, SQLSetFunc::kFinish);
  for (size_t a = 0; a < aggregates.size(); ++a) {
    aggregates[a].node->swapAccumulation(states.of[a]);
    states.of[a].release();
  }
  if (result_->newRow() == nullptr) return Arrival::kFailed;
  evaluateAggregates();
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
