// The iterator chain: construction, the row protocol, index-range
// callbacks, progress, plan and text forms (sql_iterator.h). Join order and
// condition placement live in join_order.cpp.
#include "sql_engine/sql/exec/sql_iterator.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <vector>

#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/exec/join_hash.h"
#include "sql_engine/sql/exec/record_filter.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/function_node.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/interval.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/variable.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {

namespace {
SQLCondition* withRef(SQLCondition* c) { return c != nullptr ? static_cast<SQLCondition*>(c->addRef()) : nullptr; }

// Whether the running transaction changed the table: its rows are then
// more than the stored records.
bool hasBufferedChanges(SQLFile* file) {
  SQLVirtualFile* buffer = file->changeBuffer();
  return buffer != nullptr && buffer->isEmpty() == 0;
}
}  // namespace

struct SQLIterator::HitFilter {
  RecordFilter filter;
  uint64_t layout = 0;  // DBFFile::layoutStamp of the compile
  // The join hash; joinRefused: the table was found not to be grouped for
  // the data it holds (a value without key, too many records) as the rows'
  // stamp joinRefusedAt tells them, and is not read again for that until
  // something changes.
  JoinHash joinHash;
  bool joinRefused = false;
  RowsStamp joinRefusedAt;
  // Starts the current grouping served (counted up to 2); joinChurn: a
  // grouping went out of date after serving one start, so the run reads
  // the table from then on.
  uint8_t joinStarts = 0;
  bool joinChurn = false;
  // The ITERATOR condition's other side as a number, read once for the
  // current start (preparePointTest), while pointOn; pointOwnLeft: the
  // comparison's left side is this table's column.
  bool pointOn = false;
  bool pointOwnLeft = false;
  int32_t pointValue = 0;
  // countStartsUnread: the counted fields, whether starts may stand unread,
  // and whether the current one does.
  std::vector<int32_t> countedFields;
  bool startUnread = false;
  bool standsUnread = false;
};

SQLIterator::SQLIterator(SQLTable* table, int bindColumns) : SQLTable(table) {
  if (bindColumns == 0 || columns() == nullptr) return;
  SQLTerms* source = columns();
  auto* own = new SQLTerms(deleteObjects, source->count() + 1);
  // The columns may be the file's own, which a commit of another connection
  // lets go of (under the file's mutex) when it reads the file again.
  SQLFile* file = takeFile(0);
  if (file != nullptr) file->lock();
  for (uint32_t i = 0; i < source->count(); ++i) {
    SQLColumn* column = source->at(i) != nullptr ? source->at(i)->asColumn() : nullptr;
    if (column == nullptr) break;
    auto* copy = new SQLColumn(*column);
    copy->setTable(this);
    own->append(copy);
  }
  if (file != nullptr) file->unlock();
  setColumns(own);
}

SQLIterator::SQLIterator(const char* name, SQLTerms* columns, SQLTables* tables)
    : SQLTable(name, columns, tables, 0, 0) {}

SQLIterator::~SQLIterator() {
  Heap::hpDelete(alias_);
  SQLTerm::release(check_);
  SQLTerm::release(afterJoin_);
  SQLTerm::release(iteratorCondition_);
  SQLTerm::release(precheck_);
  SQLTerm::release(variables_);
}

void SQLIterator::relocate() {
  SQLTable::relocate();
  Heap::hpRelocate(&alias_);
  Heap::hpRelocate(&check_);
  Heap::hpRelocate(&afterJoin_);
  Heap::hpRelocate(&iteratorCondition_);
  Heap::hpRelocate(&next_);
  Heap::hpRelocate(&precheck_);
  Heap::hpRelocate(&chainHead_);
  Heap::hpRelocate(&variables_);
}

const char* SQLIterator::name() { return alias_ != nullptr ? alias_ : SQLTable::name(); }

void SQLIterator::setAlias(const char* alias) {
  Heap::hpDelete(alias_);
  alias_ = alias != nullptr ? Heap::hpStrDup(alias) : nullptr;
}

int SQLIterator::isPendingOuter() const {
  return (flags() & kOuterJoined) != 0 && (flags() & kParentOnly) == 0 ? 1 : 0;
}

void SQLIterator::setNullRow(int on) { setFlag2(on); }

// ---- the row protocol ----

int SQLIterator::holds(SQLCondition* condition) {
  return condition == nullptr || condition->test(ojmode::kAll) != 0 ? 1 : 0;
}

void SQLIterator::takeFileError() {
  SQLFile* file = takeFile(0);
  if (file != nullptr && file->error() != nullptr) setError(file->takeError());
}

int SQLIterator::first() {
  clearVariables();
  setNullRow(0);
  lastPercent_ = 101;
  // The rows expected serve the progress reports alone.
  SQLFile* file = progressCallback() != nullptr ? takeFile(0) : nullptr;
  expectedRows_ = file != nullptr ? static_cast<uint32_t>(file->rowCount(1)) : 0;
  if (iteratorCondition_ != nullptr) expectedRows_ >>= 2;
  bool unmatched = false;
  if (firstQualifying(&unmatched) == 0 && !(unmatched && isPendingOuter() != 0 && standsOnNullRow())) return 0;
  if (next_ != nullptr && next_->first() == 0) {
    if (isOnNullRow() != 0) return 0;
    do {
      if (nextQualifying() == 0) return 0;
    } while (refusedAfterJoin() || next_->first() == 0);
  }
  reportProgress();
  return 1;
}

bool SQLIterator::standsOnNullRow() {
  // A failed read is no missing partner: the row is dropped and the error
  // reaches the statement through chainError. A cancelled run ends.
  if (pendingError() != nullptr || isCancelled() != 0) return false;
  // An unmarked part among the search's conditions is one no null row meets
  // (placeCondition).
  if ((iteratorCondition_ != nullptr && iteratorCondition_->isInner() != 0) ||
      (check_ != nullptr && check_->isInner() != 0)) {
    return false;
  }
  setNullRow(1);
  if (holds(afterJoin_) != 0) return true;
  setNullRow(0);
  return false;
}

int SQLIterator::next() {
  if (next_ != nullptr && next_->next() != 0) {
    reportProgress();
    return 1;
  }
  if (isOnNullRow() != 0) {
    rowsRead_ = expectedRows_;
    reportProgress();
    return 0;
  }
  for (;;) {
    if (nextQualifying() == 0) {
      rowsRead_ = expectedRows_;
      reportProgress();
      return 0;
    }
    if (refusedAfterJoin()) continue;
    if (next_ == nullptr || next_->first() != 0) {
      reportProgress();
      return 1;
    }
  }
}

int SQLIterator::firstQualifying(bool* unmatched) {
  rowsRead_ = 1;
  *unmatched = false;
  if (precheck_ != nullptr && precheck_->test(ojmode::kAll) == 0) return 0;
  *unmatched = true;
  if (firstCandidate() == 0) return 0;
  while (holds(check_) == 0) {
    reportProgress();
    ++rowsRead_;
    if (nextCandidate() == 0) return 0;
  }
  return afterJoin_ == nullptr ? 1 : firstJoinedRow(unmatched);
}

int SQLIterator::firstJoinedRow(bool* unmatched) {
  *unmatched = false;
  while (holds(afterJoin_) == 0) {
    do {
      reportProgress();
      ++rowsRead_;
      if (nextCandidate() == 0) return 0;
    } while (holds(check_) == 0);
  }
  return 1;
}

int SQLIterator::nextQualifying() {
  ++rowsRead_;
  if (nextCandidate() == 0) return 0;
  while (holds(check_) == 0) {
    reportProgress();
    ++rowsRead_;
    if (nextCandidate() == 0) return 0;
  }
  return 1;
}

int SQLIterator::firstCandidate() {
  hitFilterOn_ = false;
  hashWalk_ = false;
  if (hitFilter_) hitFilter_->standsUnread = false;
  if (isCancelled() != 0) return 0;
  if (iteratorCondition_ == nullptr) {
    int found = 0;
    if (startHashedWalk(&found)) return found;
    return firstOwnRow();
  }
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  file->combineResults(0);
  iteratorCondition_->addRanges(this, rangemode::kPush, ojmode::kAll);
  if (progressCallback() != nullptr) expectedRows_ = static_cast<uint32_t>(file->rowCount(1));
  hitsTested_ = 0;
  preparePointTest();
  if (hitFilter_ && hitFilter_->startUnread) {
    SQLColumn* own = countedPointColumn();
    SQLDBFFile* dbf = own != nullptr ? file->asDbfFile() : nullptr;
    const std::vector<int32_t>& fields = hitFilter_->countedFields;
    const int found = dbf != nullptr ? dbf->takeFirstPointHitUnread(own->index(), hitFilter_->pointValue, fields.data(),
                                                                    static_cast<uint32_t>(fields.size()))
                                     : -1;
    if (found >= 0) {
      hitFilter_->standsUnread = found == 1;
      return found;
    }
  }
  return walkHits(1);
}

bool SQLIterator::pointSides(SQLColumn** own, SQLColumn** other) {
  SQLComparison* c = iteratorCondition_ != nullptr ? iteratorCondition_->asComparison() : nullptr;
  if (c == nullptr || c->asLike() != nullptr || c->asQuantified() != nullptr || c->negated() != 0 ||
      c->op() != cmpop::kEq || c->left() == nullptr || c->right() == nullptr) {
    return false;
  }
  SQLColumn* left = c->left()->asAlias() == nullptr ? c->left()->asColumn() : nullptr;
  SQLColumn* right = c->right()->asAlias() == nullptr ? c->right()->asColumn() : nullptr;
  if (left == nullptr || right == nullptr || left->isDummy() || right->isDummy()) return false;
  const bool leftOwn = left->table() == this;
  if (leftOwn == (right->table() == this)) return false;
  *own = leftOwn ? left : right;
  *other = leftOwn ? right : left;
  return true;
}

void SQLIterator::preparePointTest() {
  if (hitFilter_) hitFilter_->pointOn = false;
  SQLColumn* own = nullptr;
  SQLColumn* other = nullptr;
  int32_t value = 0;
  if (!pointSides(&own, &other) || !other->storedInteger(&value)) return;
  if (!hitFilter_) hitFilter_.emplace();
  hitFilter_->pointValue = value;
  hitFilter_->pointOwnLeft = own == iteratorCondition_->asComparison()->left();
  hitFilter_->pointOn = true;
}

int SQLIterator::pointAnswer() {
  if (!hitFilter_ || !hitFilter_->pointOn) return RecordFilter::kAsk;
  // The condition and its sides are those preparePointTest found at the
  // start: they stay while its hits are walked.
  auto* equality = static_cast<SQLComparison*>(iteratorCondition_);
  SQLExpr* side = hitFilter_->pointOwnLeft ? equality->left() : equality->right();
  int32_t mine = 0;
  if (!static_cast<SQLColumn*>(side)->storedInteger(&mine)) return RecordFilter::kAsk;
  return mine == hitFilter_->pointValue ? 1 : 0;
}

SQLColumn* SQLIterator::countedPointColumn() {
  // The one equality the search was made of (no other condition placed
  // here, none tested after the join), and its number read at this start.
  SQLColumn* own = nullptr;
  SQLColumn* other = nullptr;
  if (next_ != nullptr || isOnNullRow() != 0 || isPlainTable() == 0 || check_ != nullptr || afterJoin_ != nullptr ||
      hashWalk_ || !pointSides(&own, &other) || !hitFilter_ || !hitFilter_->pointOn) {
    return nullptr;
  }
  return own;
}

bool SQLIterator::countedFields(SQLColumn* const* counted, uint32_t count, std::vector<int32_t>* fields) {
  fields->clear();
  if (count > kMostCounted) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (counted[i] == nullptr || counted[i]->table() != this || counted[i]->asAlias() != nullptr) return false;
    fields->push_back(counted[i]->index());
  }
  return true;
}

int64_t SQLIterator::countRestOfStart(SQLColumn* const* counted, uint32_t count) {
  SQLColumn* own = countedPointColumn();
  SQLFile* file = own != nullptr ? takeFile(0) : nullptr;
  SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
  if (dbf == nullptr) return -1;
  // The fields countStartsUnread took are these.
  std::vector<int32_t>& fields = hitFilter_->countedFields;
  if (!hitFilter_->startUnread && !countedFields(counted, count, &fields)) return -1;
  const int64_t rest = dbf->takeRestOfPointHits(own->index(), hitFilter_->pointValue, fields.data(),
                                                static_cast<uint32_t>(fields.size()));
  if (rest > 0) rowsRead_ += static_cast<uint32_t>(std::min<int64_t>(rest, UINT32_MAX - rowsRead_));
  return rest;
}

void SQLIterator::countStartsUnread(SQLColumn* const* counted, uint32_t count) {
  if (counted == nullptr) {
    if (hitFilter_) hitFilter_->startUnread = hitFilter_->standsUnread = false;
    return;
  }
  if (!hitFilter_) hitFilter_.emplace();
  hitFilter_->standsUnread = false;
  hitFilter_->startUnread = countedFields(counted, count, &hitFilter_->countedFields);
}

bool SQLIterator::standsUnread() const { return hitFilter_ && hitFilter_->standsUnread; }

int SQLIterator::nextCandidate() {
  if (isCancelled() != 0) return 0;
  if (iteratorCondition_ == nullptr) return hashWalk_ ? nextHashedRecord() : nextOwnRow();
  return walkHits(0);
}

// ---- the hashed join ----

namespace {
std::atomic<bool> g_joinHashing{true};
std::atomic<SQLIterator::GroupingWatch> g_groupingWatch{nullptr};
std::atomic<void*> g_groupingWatchContext{nullptr};

void collectParts(SQLCondition* condition, std::vector<SQLCondition*>& parts) {
  SQLConjunction* both = condition->asConjunction();
  if (both == nullptr || both->negated() != 0 || both->left() == nullptr || both->right() == nullptr) {
    parts.push_back(condition);
    return;
  }
  collectParts(both->left(), parts);
  collectParts(both->right(), parts);
}
}  // namespace

void SQLIterator::setJoinHashing(bool on) { g_joinHashing.store(on, std::memory_order_relaxed); }
bool SQLIterator::joinHashing() { return g_joinHashing.load(std::memory_order_relaxed); }

void SQLIterator::setGroupingWatch(GroupingWatch watch, void* context) {
  g_groupingWatchContext.store(context, std::memory_order_relaxed);
  g_groupingWatch.store(watch, std::memory_order_release);
}

namespace {
// Whether e computes a value from the columns of table alone, so that it
// may key a grouping: a column, or one of a few operators and functions
// whose result depends on their operands' values alone (no clock, no
// chance), over such expressions and constants, at least one a column.
bool ownKeyExpression(SQLExpr* e, SQLTerm* table) {
  if (SQLColumn* own = e->asColumn()) return own->table() == table && !own->isDummy();
  SQLFunc* f = e->asFunc();
  if (f == nullptr || (f->asFunc1() == nullptr && f->asFunc2() == nullptr)) return false;
  switch (f->kind()) {
    case funckind::kPlus:
    case funckind::kMinus:
    case funckind::kTimes:
    case funckind::kDivide:
    case funckind::kConcat:
    case funckind::kLower:
    case funckind::kUpper:
      break;
    default:
      return false;
  }
  bool readsColumn = false;
  for (int32_t i = 0; i < f->argCount(); ++i) {
    SQLExpr* argument = f->arg(i);
    if (argument == nullptr) return false;
    if (foldableConst(argument) != nullptr) continue;
    if (!ownKeyExpression(argument, table)) return false;
    readsColumn = true;
  }
  return readsColumn;
}

// The grouping key found so far in a CHECK: rank 0 a column of the table
// against the rows before (a join), 1 an expression of its columns against
// them, 2 and 3 the same against a constant; 4 none.
struct KeyChoice {
  SQLExpr* key = nullptr;
  SQLExpr* probe = nullptr;
  int rank = 4;
};

// Walks the AND parts of condition left to right (no list made: it is
// asked at every start) for equalities of a key of table (ownKeyExpression)
// with an expression reading nothing of table; the first of the best rank
// wins.
void keyEquality(SQLCondition* condition, SQLTerm* table, KeyChoice* best) {
  if (condition == nullptr || best->rank == 0) return;
  SQLConjunction* both = condition->asConjunction();
  if (both != nullptr && both->negated() == 0) {
    keyEquality(both->left(), table, best);
    keyEquality(both->right(), table, best);
    return;
  }
  SQLComparison* equality = condition->asComparison();
  if (equality == nullptr || equality->op() != cmpop::kEq || equality->negated() != 0 || condition->asLike() != nullptr ||
      condition->asQuantified() != nullptr || equality->left() == nullptr || equality->right() == nullptr) {
    return;
  }
  for (SQLExpr* side : {equality->left(), equality->right()}) {
    SQLExpr* other = side == equality->left() ? equality->right() : equality->left();
    const int rank = (other->asConst() != nullptr ? 2 : 0) + (side->asColumn() != nullptr ? 0 : 1);
    if (rank >= best->rank || !ownKeyExpression(side, table) || independentOf(other, table) == 0) continue;
    *best = {side, other, rank};
  }
}
}  // namespace

bool SQLIterator::hashedJoinSides(SQLExpr** key, SQLExpr** probe) {
  if (!joinHashing() || check_ == nullptr || iteratorCondition_ != nullptr || chainHead_ == nullptr ||
      chainHead_ == this || !rowsGroupable()) {
    return false;
  }
  // An equality with the rows before (a join) is preferred to one with a
  // constant, which the same grouping serves as well; a column to an
  // expression, which costs an evaluation a record.
  KeyChoice best;
  keyEquality(check_, this, &best);
  if (best.key == nullptr) return false;
  *key = best.key;
  *probe = best.probe;
  return true;
}

SQLExpr* SQLIterator::hashedJoinKey() {
  SQLExpr* key = nullptr;
  SQLExpr* probe = nullptr;
  if (!hashedJoinSides(&key, &probe)) return nullptr;
  // More records than a grouping takes: the run reads the table per row.
  const int64_t rows = rowsToGroup();
  return rows <= static_cast<int64_t>(JoinHash::maxRows()) ? key : nullptr;
}

int64_t SQLIterator::rowsToGroup() {
  SQLFile* file = takeFile(0);
  return file != nullptr ? static_cast<int64_t>(file->recordCount()) : -1;
}

int SQLIterator::groupingStamp(RowsStamp* stamp) {
  SQLFile* file = takeFile(0);
  SQLDBFFile* dbf = file != nullptr ? file->asDbfFile() : nullptr;
  // Rows the transaction changed are not records of the file: such a
  // table is read as before.
  if (dbf == nullptr || dbf->isClosed() != 0 || hasBufferedChanges(file)) return 0;
  *stamp = {data_epoch::current(), dbf->dbf().layoutStamp(), file->recordCount()};
  return 1;
}

int SQLIterator::firstGroupedRow() {
  SQLFile* file = takeFile(0);
  return file != nullptr ? file->firstRecord() : 0;
}

int SQLIterator::nextGroupedRow() {
  SQLFile* file = takeFile(0);
  return file != nullptr ? file->nextRecord() : 0;
}

uint32_t SQLIterator::groupedRowNumber() {
  SQLFile* file = takeFile(0);
  return file != nullptr ? file->currentRowNumber(0) : 0;
}

bool SQLIterator::groupingFailed() {
  SQLFile* file = takeFile(0);
  if (file == nullptr || file->error() == nullptr) return false;
  takeFileError();
  return true;
}

int SQLIterator::standOnGroupedRow(uint32_t number) {
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  if (file->gotoRecord(number) != 0) return 1;
  takeFileError();
  return 0;
}

bool SQLIterator::startHashedWalk(int* found) {
  SQLExpr* key = nullptr;
  SQLExpr* probe = nullptr;
  if (!hashedJoinSides(&key, &probe)) return false;
  RowsStamp stamp;
  const int ready = groupingStamp(&stamp);
  if (ready <= 0) {
    *found = 0;
    return ready < 0;
  }
  if (hitFilter_ && hitFilter_->joinRefused && hitFilter_->joinRefusedAt == stamp) return false;
  if (!hitFilter_ || !hitFilter_->joinHash.fresh(stamp.epoch, stamp.layout, stamp.count)) {
    // Data that change between every two starts (an UPDATE whose subquery
    // joins another table, each row it changes a change) would have the
    // table grouped anew for every start, dearer than reading it.
    if (hitFilter_ && hitFilter_->joinHash.built() && hitFilter_->joinStarts < 2) {
      hitFilter_->joinHash.clear();
      hitFilter_->joinChurn = true;
    }
    if (hitFilter_ && hitFilter_->joinChurn) return false;
    const int grouped = groupRecords(stamp, key);
    if (grouped < 0) {
      *found = 0;
      return true;
    }
    if (grouped == 0) return false;
    hitFilter_->joinStarts = 0;
  }
  if (hitFilter_->joinStarts < 2) ++hitFilter_->joinStarts;
  // An empty table asks the rows before for nothing, as its scan does not.
  JoinHash& hash = hitFilter_->joinHash;
  if (hash.records() == 0) {
    *found = 0;
    return true;
  }
  SQLConst* value = probe->evaluate();
  uint64_t probeKey = 0;
  JoinHash::Kind kind = JoinHash::Kind::kNone;
  const bool keyed = JoinHash::keyOf(value, &probeKey, &kind) && hash.answers(kind);
  SQLTerm::release(value);
  if (!keyed) return false;
  hash.seek(probeKey);
  hashWalk_ = true;
  *found = nextHashedRecord();
  return true;
}

int SQLIterator::nextHashedRecord() {
  if (!hitFilter_) return 0;
  const uint32_t recNo = hitFilter_->joinHash.next();
  return recNo != 0 ? standOnGroupedRow(recNo) : 0;
}

// Whether part tests a record of this table by itself, the same at every
// start: this table's columns compared with each other or with constants,
// within constant bounds or among a list of them. A record it refuses is
// left out of the grouping (it would be refused for every row before).
bool SQLIterator::isOwnRecordTest(SQLCondition* part) {
  const auto own = [this](SQLExpr* e) {
    if (e == nullptr) return false;
    SQLColumn* column = e->asColumn();
    return column != nullptr ? column->table() == this && !column->isDummy() : foldableConst(e) != nullptr;
  };
  if (SQLInterval* interval = part->asInterval()) {
    return own(interval->expr()) && (interval->low() == nullptr || own(interval->low())) &&
           (interval->high() == nullptr || own(interval->high()));
  }
  if (SQLIn* in = part->asIn()) {
    SQLTerms* list = in->list();
    if (list == nullptr || in->subquery() != nullptr || !own(in->left())) return false;
    for (uint32_t i = 0; i < list->count(); ++i) {
      if (!own(list->at(i) != nullptr ? list->at(i)->asExpr() : nullptr)) return false;
    }
    return true;
  }
  SQLComparison* comparison = part->asComparison();
  return comparison != nullptr && part->asQuantified() == nullptr && own(comparison->left()) &&
         own(comparison->right());
}

int SQLIterator::groupRecords(const RowsStamp& stamp, SQLExpr* key) {
  SQLColumn* column = key->asColumn();
  std::vector<SQLCondition*> parts;
  std::vector<SQLCondition*> ownTests;
  collectParts(check_, parts);
  for (SQLCondition* part : parts) {
    if (isOwnRecordTest(part)) ownTests.push_back(part);
  }
  const uint32_t count = stamp.count;
  if (!hitFilter_) hitFilter_.emplace();
  JoinHash& hash = hitFilter_->joinHash;
  const auto refuse = [&] {
    hash.clear();
    hitFilter_->joinRefused = true;
    hitFilter_->joinRefusedAt = stamp;
    return 0;
  };
  if (count > JoinHash::maxRows()) return refuse();
  const bool faultBefore = peekValueFault().code != 0;
  try {
    hash.begin(count);
    uint32_t read = 0;
    for (int ok = firstGroupedRow(); ok != 0; ok = nextGroupedRow()) {
      if ((++read & 255) == 0) {
        if (GroupingWatch watch = g_groupingWatch.load(std::memory_order_acquire)) {
          watch(g_groupingWatchContext.load(std::memory_order_relaxed), read);
        }
        if (isCancelled() != 0) {
          hash.clear();
          return -1;
        }
      }
      // A computed key is had for every record before the record's own
      // tests, as the scan may compute it first: a record whose key cannot
      // be had (a value the key has no kind for, a NUMERIC beyond its
      // digits) leaves the table to the scan, which meets that record's
      // value or fault as it always did (or, refusing the record first,
      // does not).
      uint64_t hashKey = 0;
      JoinHash::Kind kind = JoinHash::Kind::kNumber;
      int32_t whole = 0;
      if (column == nullptr) {
        SQLConst* value = key->evaluate();
        const bool keyed = JoinHash::keyOf(value, &hashKey, &kind);
        SQLTerm::release(value);
        if (!keyed) {
          if (!faultBefore) clearValueFault();
          return refuse();
        }
      }
      if (!std::all_of(ownTests.begin(), ownTests.end(), holds)) continue;
      if (column != nullptr) {
        if (column->storedInteger(&whole)) {
          hashKey = JoinHash::integerKey(whole);
        } else {
          SQLConst* value = column->evaluate();
          const bool keyed = JoinHash::keyOf(value, &hashKey, &kind);
          SQLTerm::release(value);
          if (!keyed) return refuse();
        }
      }
      if (!hash.add(groupedRowNumber(), hashKey, kind)) return refuse();
    }
    if (groupingFailed()) {
      hash.clear();
      return -1;
    }
    hash.finish(stamp.epoch, stamp.layout, count);
  } catch (const std::bad_alloc&) {
    return refuse();
  }
  return 1;
}

// Walks the file's index result until a record for which the whole ITERATOR
// condition holds: a range may be wider than its condition, and an index
// entry may be stale or damaged (the record it names holds another value).
int SQLIterator::walkHits(int first) {
  if (hitFilter_) hitFilter_->standsUnread = false;
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  int found = first != 0 ? file->firstHit() : file->nextHit();
  while (found != 0) {
    // A start that finds more than one record takes the condition apart
    // for the rest; for a single record that costs more than it saves.
    if (!hitFilterOn_ && hitsTested_ < 2 && ++hitsTested_ == 2) prepareHitFilter(file);
    int answer = hitFilterOn_ ? hitAnswer(file) : RecordFilter::kAsk;
    if (answer == RecordFilter::kAsk) answer = pointAnswer();
    if (answer == 1) return 1;
    if (answer == RecordFilter::kAsk && iteratorCondition_->test(ojmode::kAll) != 0) return 1;
    if (isCancelled() != 0) return 0;
    found = file->nextHit();
  }
  takeFileError();
  return 0;
}

// The condition's own test of a hit positions nothing: it reads the fields
// of the table's current record, which for a stored hit are that record's
// bytes. The filter reads the same bytes and answers as the test does, or
// asks; it is used only where those bytes are the whole row: no buffered
// change of the transaction (an own insert, update or delete), not the
// null row of an outer join.
void SQLIterator::prepareHitFilter(SQLFile* file) {
  hitFilterOn_ = false;
  if (hitFilterRefused_) return;
  SQLDBFFile* dbf = file->asDbfFile();
  if (dbf == nullptr || dbf->isClosed() != 0 || hasBufferedChanges(file)) return;
  if (!hitFilter_) hitFilter_.emplace();
  if (!hitFilter_->filter.compile(iteratorCondition_, this, dbf)) {
    hitFilterRefused_ = true;
    return;
  }
  hitFilter_->layout = dbf->dbf().layoutStamp();
  hitFilterOn_ = true;
}

int SQLIterator::hitAnswer(SQLFile* file) {
  if (isOnNullRow() != 0 || hasBufferedChanges(file)) return RecordFilter::kAsk;
  SQLDBFFile* dbf = file->asDbfFile();
  // None for a buffered record or a table read again with another layout.
  const uint8_t* record = dbf != nullptr ? dbf->currentStoredRecord(hitFilter_->layout) : nullptr;
  return record != nullptr ? hitFilter_->filter.test(record) : RecordFilter::kAsk;
}

int SQLIterator::firstOwnRow() {
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  const int ok = file->firstRecord();
  if (ok == 0) takeFileError();
  return ok;
}

int SQLIterator::nextOwnRow() {
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  const int ok = file->nextRecord();
  if (ok == 0) takeFileError();
  return ok;
}

// ---- index ranges ----

int32_t SQLIterator::rangeModeCode(int32_t mode) {
  switch (mode) {
    case rangemode::kStart: return 0;
    case rangemode::kPush: return 3;
    case rangemode::kUnite: return 1;
    case rangemode::kIntersect: return 2;
    default: return 4;
  }
}

int SQLIterator::addRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) {
  SQLFile* file = takeFile(0);
  if (column == nullptr || file == nullptr) {
    SQLConst::drop(low, high);
    return 0;
  }
  const int ok = file->indexSearch(column->index(), low, high, rangeModeCode(mode));
  takeFileError();
  return ok;
}

int SQLIterator::addIntegerPoint(SQLColumn* column, int32_t value, int32_t mode) {
  SQLFile* file = takeFile(0);
  if (column == nullptr || file == nullptr) return 0;
  const int ok = file->indexSearchInteger(column->index(), value, rangeModeCode(mode));
  takeFileError();
  return ok;
}

int SQLIterator::addWideRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) {
  SQLFile* file = takeFile(0);
  if (column == nullptr || file == nullptr) {
    SQLConst::drop(low, high);
    return 0;
  }
  // A record found through the index costs about what a scan pays for six
  // or seven records (the search, the sort of the record numbers, a jump to
  // each), so the index wins only on a small share of a table; on a small
  // table either way is quick.
  const uint32_t limit =
      std::max(kWideRangeFloor, static_cast<uint32_t>(static_cast<double>(file->recordCount()) * kWideRangeShare));
  const int ok = file->indexSearchUpTo(column->index(), low, high, rangeModeCode(mode), limit);
  takeFileError();
  return ok;
}

int SQLIterator::combineRanges(int32_t mode) {
  SQLFile* file = takeFile(0);
  if (file == nullptr) return 0;
  return file->combineResults(rangeModeCode(mode)) != 0 ? 1 : 0;
}

int SQLIterator::tableAccepts(SQLColumn* column) {
  SQLFile* file = takeFile(0);
  if (column == nullptr || file == nullptr) return 0;
  const int ok = file->openIndexFor(column) != 0 ? 1 : 0;
  takeFileError();
  return ok;
}

// ---- progress ----

int SQLIterator::reportProgress() {
  ProgressCallback callback = progressCallback();
  if (callback == nullptr) return 1;
  uint64_t percent = 0;
  if (expectedRows_ != 0) {
    if (rowsRead_ > expectedRows_) {
      expectedRows_ = expectedRows_ > std::numeric_limits<uint32_t>::max() / 2 ? std::numeric_limits<uint32_t>::max()
                                                                                : expectedRows_ * 2;
    }
    percent = static_cast<uint64_t>(rowsRead_) * 100 / expectedRows_;
  } else {
    const uint64_t rows = fileRowCount();
    if (rows == 0) return 1;
    percent = static_cast<uint64_t>(currentRowNumber()) * 100 / rows;
  }
  const auto p = static_cast<int32_t>(percent > 0x7FFFFFFF ? 0x7FFFFFFF : percent);
  if (p == lastPercent_) return 1;
  lastPercent_ = p;
  return callback(progressContext(), static_cast<int32_t>(scalePercent(static_cast<uint32_t>(p))));
}

// ---- statement operations ----

int SQLIterator::equals(SQLTerm* other) {
  SQLStatement* s = other != nullptr ? other->asStatement() : nullptr;
  SQLTable* t = s != nullptr ? s->asTable() : nullptr;
  SQLIterator* it = t != nullptr ? t->asIterator() : nullptr;
  return it != nullptr && compareNoCase(it->name(), name()) == 0 ? 1 : 0;
}

int SQLIterator::prepare() {
  // A table that cannot be opened fails when the statement executes it.
  SQLTable::prepare();
  if (precheck_ != nullptr && precheck_->prepare() == 0) return 0;
  if (iteratorCondition_ != nullptr && iteratorCondition_->prepare() == 0) return 0;
  if (check_ != nullptr && check_->prepare() == 0) return 0;
  if (afterJoin_ != nullptr && afterJoin_->prepare() == 0) return 0;
  // A file opened afresh knows no index yet: let the ranges find theirs.
  offerIteratorCondition();
  return 1;
}

int SQLIterator::refersTo(SQLTerm* term) {
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    if (it->precheck_ != nullptr && it->precheck_->refersTo(term) != 0) return 1;
    if (it->iteratorCondition_ != nullptr && it->iteratorCondition_->refersTo(term) != 0) return 1;
    if (it->check_ != nullptr && it->check_->refersTo(term) != 0) return 1;
    if (it->afterJoin_ != nullptr && it->afterJoin_->refersTo(term) != 0) return 1;
  }
  return 0;
}

void SQLIterator::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  SQLTable::collectTables(tables, marks, flag);
  if (iteratorCondition_ != nullptr) iteratorCondition_->collectTables(tables, marks, flag);
  if (check_ != nullptr) check_->collectTables(tables, marks, flag);
  if (afterJoin_ != nullptr) afterJoin_->collectTables(tables, marks, flag);
  if (precheck_ != nullptr) precheck_->collectTables(tables, marks, flag);
  if (variables_ != nullptr) variables_->collectTables(tables, marks, flag);
}

void SQLIterator::reset() {
  SQLTable::reset();
  hitFilterOn_ = false;
  hitFilterRefused_ = false;
  hashWalk_ = false;
  if (hitFilter_) {
    hitFilter_->joinHash.clear();
    hitFilter_->joinRefused = false;
    hitFilter_->joinStarts = 0;
    hitFilter_->joinChurn = false;
    hitFilter_->startUnread = hitFilter_->standsUnread = false;
  }
  if (iteratorCondition_ != nullptr) iteratorCondition_->reset();
  if (check_ != nullptr) check_->reset();
  if (afterJoin_ != nullptr) afterJoin_->reset();
  if (precheck_ != nullptr) precheck_->reset();
  if (variables_ != nullptr) variables_->reset();
}

int SQLIterator::closeFiles() {
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    SQLFile* file = it->takeFile(0);
    if (file != nullptr && file->close() == 0) return 0;
  }
  return 1;
}

int SQLIterator::setCancelled(int on) {
  SQLIterStatement::setCancelled(on);
  return next_ != nullptr ? next_->setCancelled(on) : 1;
}

int SQLIterator::isProvablyEmpty(int32_t* flag) {
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    SQLFalse* constant = it->precheck_ != nullptr ? it->precheck_->asFalse() : nullptr;
    if (constant != nullptr && constant->value() == 0) {
      if (flag != nullptr) *flag = 1;
      return 1;
    }
  }
  return 0;
}

// ---- text forms ----

int SQLIterator::printViewPlan(String& /*out*/, int32_t /*level*/, int32_t /*options*/, int32_t* /*counter*/) {
  return 1;
}

int SQLIterator::printPlan(String& out, int32_t level, int32_t options, int32_t* counter) {
  int32_t ownCounter = 0;
  if (counter == nullptr) counter = &ownCounter;
  const int savedNumbers = textFlag5();
  appendIndent(out, level).append(name());
  if ((flags() & kOuterJoined) != 0) out.append((flags() & kParentOnly) != 0 ? " [+]" : " (+)");
  if (SQLExpr* key = hashedJoinKey()) {
    out.append(" hashed by ");
    key->toSQL(out);
  }
  appendNewline(out);
  if ((options & 2) != 0) printStructure(out, level + 1);
  printViewPlan(out, level, options, counter);
  setTextFlag5((options & 4) != 0 ? 1 : 0);
  if ((options & 4) != 0 && variables_ != nullptr) {
    for (uint32_t i = 0; i < variables_->count(); ++i) {
      SQLVariable* cell = variables_->at(i) != nullptr ? variables_->at(i)->asVariable() : nullptr;
      if (cell == nullptr) continue;
      appendIndent(out, level + 1).appendChar('$');
      out.appendInt(cell->number(*counter));
      out.append(" := ");
      SQLExpr* e = cell->expression();
      if (e != nullptr) e->toSQL(out);
      appendNewline(out);
      SQLCondition* c = e != nullptr ? e->asCondition() : nullptr;
      if (c != nullptr && c->asExists() != nullptr) c->explain(out, level + 2, options, counter);
    }
  }
  if (precheck_ != nullptr) precheck_->explain(out, level + 1, options, counter);
  if (iteratorCondition_ != nullptr) {
    iteratorCondition_->explain(out, level + 1, options | 1, counter);
  } else if (precheck_ == nullptr && check_ == nullptr) {
    appendIndent(out, level + 1).append("?TRUE");
    appendNewline(out);
  }
  if (check_ != nullptr) check_->explain(out, level + 1, options, counter);
  if (afterJoin_ != nullptr) {
    appendIndent(out, level + 1).append("AFTER JOIN");
    appendNewline(out);
    afterJoin_->explain(out, level + 2, options, counter);
  }
  int ok = 1;
  if (next_ != nullptr) ok = next_->printPlan(out, level, options, counter);
  setTextFlag5(savedNumbers);
  return ok;
}

void SQLIterator::printStructure(String& out, int32_t level) {
  appendIndent(out, level).append("<structure>");
  appendNewline(out);
  SQLTerms* list = columns();
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    SQLColumn* column = list->at(i) != nullptr ? list->at(i)->asColumn() : nullptr;
    if (column == nullptr) continue;
    appendIndent(out, level + 1);
    // The definition: name, type and key, without the query's qualifier.
    const int32_t flags = column->flags();
    column->setQualified(0);
    const int full = isFullText();
    setFullText(1);
    column->toSQL(out);
    setFullText(full);
    column->setFlags(flags);
    appendNewline(out);
  }
}

int SQLIterator::toSQL(String& out) {
  if (textFlag3() != 0 && alias_ != nullptr) {
    out.append(SQLTable::name()).appendChar(' ').append(alias_);
    return 1;
  }
  out.append(name());
  if (textFlag4() == 0) return 1;
  out.append("/* ");
  if ((flags() & kOuterJoined) != 0) out.append("OUTERJOIN ");
  if (precheck_ != nullptr) {
    out.append("PRECHECK: ");
    if (precheck_->toSQL(out) == 0) return 0;
  }
  if (iteratorCondition_ != nullptr) {
    out.append("\n   ITERATOR: ");
    if (iteratorCondition_->toSQL(out) == 0) return 0;
  }
  if (check_ != nullptr) {
    out.append("\n      CHECK: ");
    if (check_->toSQL(out) == 0) return 0;
  }
  if (afterJoin_ != nullptr) {
    out.append("\n AFTER JOIN: ");
    if (afterJoin_->toSQL(out) == 0) return 0;
  }
  out.append(" */\n");
  return next_ != nullptr ? next_->toSQL(out) : 1;
}

int SQLIterator::appendConditions(String& out) {
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    if (it->iteratorCondition_ == nullptr && it->check_ == nullptr) continue;
    const bool bracket = it->next_ != nullptr;
    if (bracket) out.appendChar('[');
    int ok = 0;
    if (it->iteratorCondition_ != nullptr && it->check_ != nullptr) {
      auto* both = new SQLConjunction(withRef(it->iteratorCondition_), withRef(it->check_));
      ok = both->toSQL(out);
      SQLTerm::release(both);
    } else {
      ok = (it->iteratorCondition_ != nullptr ? it->iteratorCondition_ : it->check_)->toSQL(out);
    }
    if (ok == 0) return 0;
    if (bracket) out.appendChar(']');
  }
  return 1;
}

// ---- the chain ----

SQLIterator* SQLIterator::buildChain(SQLTerms* fromList) {
  if (fromList == nullptr) return nullptr;
  SQLIterator* head = nullptr;
  for (uint32_t i = 0; i < fromList->count(); ++i) {
    SQLTerm* term = fromList->at(i);
    SQLStatement* statement = term != nullptr ? term->asStatement() : nullptr;
    SQLTable* table = statement != nullptr ? statement->asTable() : nullptr;
    if (table == nullptr) break;
    SQLIterator* it = table->asIterator();
    if (it == nullptr) continue;
    if (head == nullptr) {
      if (it->isMergeable() != 0) continue;
      it->next_ = nullptr;
      head = it;
      continue;
    }
    head->appendToChain(it);
  }
  return head;
}

void SQLIterator::appendToChain(SQLIterator* it) {
  if (it == nullptr || it->isMergeable() != 0) return;
  SQLIterator* last = this;
  for (;;) {
    if (last == it) return;
    if (last->next_ == nullptr) break;
    last = last->next_;
  }
  it->next_ = nullptr;
  last->next_ = it;
}

SQLErr* SQLIterator::chainError(int all) {
  if (all == 0) return pendingError();
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    if (it->pendingError() != nullptr) return it->pendingError();
  }
  return nullptr;
}

uint64_t SQLIterator::chainRowProduct() {
  uint64_t product = 1;
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    const uint64_t rows = it->fileRowCount();
    if (rows != 0 && product > std::numeric_limits<uint64_t>::max() / rows) return std::numeric_limits<uint64_t>::max();
    product *= rows;
  }
  return product;
}

void SQLIterator::clearVariables() { clearVariableCache(variables_); }

}  // namespace lomasql
