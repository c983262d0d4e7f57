// EXISTS and the quantified comparisons: running the subquery (a failure
// fails the statement), their truth over the subquery's rows, the rewrite
// of a quantified comparison over a simple subquery into EXISTS with the
// tested value pushed into its WHERE, and the index ranges of "= ANY/ALL".
#include "sql_engine/sql/expr/subquery_conditions.h"

#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/row_membership.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"

namespace lomasql {

namespace {

// Bounded: past this many distinct keys the answers are computed again.
constexpr size_t kMostKeptAnswers = 1 << 16;

// Appends the exact value to key: its kind, length and bytes; false for a
// kind whose text is not the value itself. Equal values written
// differently get different keys and are merely kept twice.
bool appendValueKey(std::string& key, SQLConst* value) {
  if (value == nullptr) return false;
  if (value->asNullConst() != nullptr) {
    key.push_back('n');
    return true;
  }
  char kind = 0;
  size_t length = 0;
  if (SQLCharConst* text = value->asCharConst()) {
    kind = 'c';
    length = text->textLength();
  } else if (value->asIntConst() != nullptr || value->asNumConst() != nullptr || value->asDateConst() != nullptr) {
    kind = value->asIntConst() != nullptr ? 'i' : (value->asNumConst() != nullptr ? 'm' : 'd');
    length = std::strlen(value->text());
  } else {
    return false;
  }
  key.push_back(kind);
  key.append(std::to_string(length));
  key.push_back(':');
  key.append(value->text(), length);
  return true;
}

// Whether row r of rows equals values column by column.
bool rowEquals(SQLSubquery* rows, int32_t r, const std::vector<SQLConst*>& values) {
  for (size_t c = 0; c < values.size(); ++c) {
    SQLConst* v = rows->valueAt(r, static_cast<int32_t>(c));
    if (v == nullptr || values[c]->compare(v) != 0) return false;
  }
  return true;
}
}  // namespace

// ---- EXISTS ----

SQLExists::~SQLExists() {
  forgetRows();
  SQLTerm::release(query_);
  SQLTerm::release(probe_);
  SQLTerm::release(probeSource_);
  SQLTerm::release(readColumns_);
}

void SQLExists::forgetRows() {
  keptEpoch_ = {};
  delete keptIndex_;
  keptIndex_ = nullptr;
}

void SQLExists::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&query_);
  Heap::hpRelocate(&probe_);
  Heap::hpRelocate(&probeSource_);
  Heap::hpRelocate(&readColumns_);
}

void SQLExists::startAnswers() {
  const data_epoch::Stamp epoch = data_epoch::current();
  if (!answers_ || answersEpoch_ != epoch) {
    answers_ = std::make_unique<std::unordered_map<std::string, bool>>();
    answersEpoch_ = epoch;
  }
}

int SQLExists::keptAnswer(const std::string& key) {
  if (!answers_) return -1;
  auto found = answers_->find(key);
  if (found == answers_->end()) return -1;
  ++answersMet_;
  return found->second ? 1 : 0;
}

void SQLExists::keepAnswer(std::string&& key, bool answer) {
  if (!answers_ || answers_->size() >= kMostKeptAnswers) return;
  answers_->emplace(std::move(key), answer);
  // Values that hardly ever come again (a key of the enclosing table) cost
  // the keeping and save nothing: past a first stretch that met fewer
  // than one in 32 of them again the run stops keeping answers by read
  // values (a subquery run costs far more than keeping its answer).
  constexpr uint32_t kTrialKeys = 4096;
  if (answers_->size() == kTrialKeys && answersMet_ < kTrialKeys / 32) readColumnsFound_ = 0;
}

bool SQLExists::readsOnlyOwn() {
  if (ownTablesOnly_ < 0) ownTablesOnly_ = query_ != nullptr && query_->readsOnlyOwnTables() != 0 ? 1 : 0;
  return ownTablesOnly_ != 0;
}

bool SQLExists::findReadColumns() {
  if (readColumnsFound_ >= 0) return readColumnsFound_ != 0;
  readColumnsFound_ = 0;
  if (query_ == nullptr || query_->namesWhatItReads() == 0) return false;
  auto* outer = new SQLTerms(keepObjects, 4);
  auto* read = new SQLTerms(keepObjects, 8);
  const bool known = query_->dependsOnlyOn(outer, 0) != 0 && query_->dependsOnlyOn(read, SQLColumn::kCollectColumns) != 0;
  auto* columns = new SQLTerms(deleteObjects, 4);
  auto* covered = new SQLTerms(keepObjects, 4);
  for (uint32_t i = 0; known && i < read->count(); ++i) {
    SQLExpr* e = read->at(i) != nullptr ? read->at(i)->asExpr() : nullptr;
    SQLColumn* column = e != nullptr ? e->asColumn() : nullptr;
    SQLTerm* table = column != nullptr ? column->table() : nullptr;
    if (table == nullptr || outer->contains(table) == 0) continue;
    columns->append(column->addRef());
    if (covered->contains(table) == 0) covered->append(table);
  }
  // Every table of an enclosing query must be read through the columns
  // found, or the answers would depend on something the key leaves out.
  if (known && covered->count() == outer->count()) {
    SQLTerm::release(readColumns_);
    readColumns_ = columns;
    readColumnsFound_ = 1;
  } else {
    SQLTerm::release(columns);
  }
  SQLTerm::release(covered);
  SQLTerm::release(read);
  SQLTerm::release(outer);
  return readColumnsFound_ != 0;
}

bool SQLExists::readValuesKey(std::string& key, const std::vector<SQLConst*>& extra) {
  if (!findReadColumns()) return false;
  key.assign(1, 'g');
  for (uint32_t i = 0; i < readColumns_->count(); ++i) {
    SQLExpr* column = readColumns_->at(i) != nullptr ? readColumns_->at(i)->asExpr() : nullptr;
    SQLConst* value = column != nullptr ? column->evaluate() : nullptr;
    const bool ok = appendValueKey(key, value);
    SQLTerm::release(value);
    if (!ok) return false;
  }
  for (SQLConst* value : extra) {
    if (!appendValueKey(key, value)) return false;
  }
  startAnswers();
  return true;
}

void SQLExists::setProbe(SQLExpr* probe, SQLExists* source) {
  SQLTerm::release(probe_);
  SQLTerm::release(probeSource_);
  probe_ = nullptr;
  probeSource_ = nullptr;
  probeUsable_ = -1;
  answers_.reset();
  // Only a column reads the same value however often it is evaluated.
  if (probe == nullptr || source == nullptr || probe->asColumn() == nullptr || probe->asAlias() != nullptr) {
    SQLTerm::release(probe);
    SQLTerm::release(source);
    return;
  }
  probe_ = probe;
  probeSource_ = source;
}

bool SQLExists::probeKey(std::string& key) {
  if (probe_ == nullptr || probeUsable_ == 0) return false;
  if (probeUsable_ < 0) {
    SQLSubquery* source = probeSource_ != nullptr ? probeSource_->query() : nullptr;
    probeUsable_ = source != nullptr && source->isSimple() != 0 && source->readsOnlyOwnTables() != 0 ? 1 : 0;
    if (probeUsable_ == 0) return false;
  }
  SQLConst* value = probe_->evaluate();
  if (value == nullptr) return false;
  // The exact value: its class and its text as held (equal values written
  // differently are merely kept twice).
  char kind = 0;
  size_t length = 0;
  if (value->asIntConst() != nullptr) {
    kind = 'i';
    length = std::strlen(value->text());
  } else if (SQLCharConst* text = value->asCharConst()) {
    kind = 'c';
    length = text->textLength();
  }
  if (kind != 0) {
    key.assign(1, kind);
    key.append(value->text(), length);
  }
  SQLTerm::release(value);
  if (kind == 0) return false;
  startAnswers();
  return true;
}

int SQLExists::runQuery() {
  if (query_ == nullptr || conditionErrorPending()) return 0;
  if (query_->run() != 0) return 1;
  setConditionError(query_->error());
  return 0;
}

int SQLExists::runQueryOnce() {
  if (!keptEpoch_.none() && keptEpoch_ == data_epoch::current() && query_ != nullptr && !conditionErrorPending()) return 1;
  forgetRows();
  if (runQuery() == 0) return 0;
  // Read after the run: the run itself may have moved the count.
  if (readsOnlyOwn()) keptEpoch_ = data_epoch::current();
  return 1;
}

RowMembership* SQLExists::keptMembership(int32_t width) {
  if (keptEpoch_.none()) return nullptr;
  if (keptIndex_ == nullptr || keptIndex_->width() != width) {
    delete keptIndex_;
    keptIndex_ = new RowMembership(query_, width);
  }
  keptIndex_->setResult(query_);
  return keptIndex_;
}

bool SQLExists::rowsContain(SQLConst* const* values, int32_t width) {
  if (RowMembership* kept = keptMembership(width)) return kept->contains(values);
  RowMembership rows(query_, width);
  return rows.contains(values);
}

int SQLExists::rowsContainInteger(int32_t value) {
  if (RowMembership* kept = keptMembership(1)) return kept->containsInteger(value);
  RowMembership rows(query_, 1);
  return rows.containsInteger(value);
}

int SQLExists::subqueryFlag() { return query_ != nullptr && query_->isSimple() != 0 ? 1 : 0; }

SQLExists* SQLExists::restrict(SQLExpr* left, int32_t op) {
  if (query_ == nullptr) {
    SQLTerm::release(left);
    return nullptr;
  }
  SQLSubquery* restricted = query_->membershipQuery(left, op);
  return restricted != nullptr ? new SQLExists(restricted, membership_, outerJoin()) : nullptr;
}

// The NOT mark counts: EXISTS keeps it after normalisation, and an
// uncorrelated EXISTS shares one cached value with every equal one, so
// EXISTS q and NOT EXISTS q must not be taken for each other.
int SQLExists::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  SQLExists* o = c != nullptr ? c->asExists() : nullptr;
  if (o == nullptr || o->membership_ != membership_ || o->negated() != negated()) return 0;
  if (query_ == nullptr || o->query_ == nullptr) return query_ == o->query_ ? 1 : 0;
  // compareQuery alone is the canonical order, blind to the select and FROM
  // lists: EXISTS (SELECT COUNT(*) FROM t) would pass for EXISTS (SELECT
  // x FROM u) and share its cached value. equals sees those lists,
  // compareQuery the grouping and HAVING.
  if (query_ == o->query_) return 1;
  return query_->equals(o->query_) != 0 && query_->compareQuery(o->query_) == 0 ? 1 : 0;
}

int SQLExists::compare(SQLExpr* other) {
  SQLCondition* o = other != nullptr ? other->asCondition() : nullptr;
  if (o != nullptr && o->asExists() != nullptr) {
    SQLExists* e = o->asExists();
    if (query_ != nullptr && e->query_ != nullptr) return query_->compareQuery(e->query_);
    if (query_ == e->query_) return 0;
    return query_ == nullptr ? -1 : 1;
  }
  if (o != nullptr && o->asDisjunction() != nullptr) return -o->compare(this);
  return SQLCondition::compare(other);
}

int SQLExists::toSQL(String& out) {
  if (membership_ == kExists) {
    if (negated() != 0) out.append("NOT ");
    out.append("EXISTS ");
  }
  out.appendChar('(');
  if (query_ != nullptr && query_->toSQL(out) == 0) return 0;
  out.appendChar(')');
  return 1;
}

int SQLExists::refersTo(SQLTerm* term) { return query_ != nullptr ? query_->refersTo(term) : 0; }
int SQLExists::totalCount() { return query_ != nullptr ? query_->totalCount() : 0; }
void SQLExists::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (query_ != nullptr) query_->collectTables(tables, marks, flag);
}
void SQLExists::reset() {
  forgetRows();
  answers_.reset();
  answersEpoch_ = {};
  // The tree may be bound anew before the next run.
  SQLTerm::release(readColumns_);
  readColumns_ = nullptr;
  readColumnsFound_ = -1;
  answersMet_ = 0;
  ownTablesOnly_ = -1;
  if (query_ != nullptr) query_->reset();
}
int SQLExists::dependsOnly(SQLTerms* tables, int mode) {
  return query_ != nullptr ? query_->dependsOnlyOn(tables, mode) : 1;
}
int SQLExists::setCancelled(int /*flag*/) { return 1; }

int SQLExists::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  if (query_ == nullptr) return negated();
  if (conditionErrorPending()) return 0;
  const bool simple = query_->isSimple() != 0;
  std::string key;
  const bool keep = (simple && probeKey(key)) || readValuesKey(key, {});
  if (keep) {
    const int kept = keptAnswer(key);
    if (kept >= 0) return kept ^ negated();
  }
  int rows;
  if (simple) {
    rows = query_->hasResultRows();
    if (rows < 0) {
      setConditionError(query_->error());
      return 0;
    }
  } else {
    // Grouping and HAVING decide whether a row comes out: count the rows the
    // query really yields.
    if (runQuery() == 0) return 0;
    rows = query_->rowCount() > 0 ? 1 : 0;
  }
  if (keep) keepAnswer(std::move(key), rows != 0);
  return (rows != 0 ? 1 : 0) ^ negated();
}

SQLColumn* SQLExists::indexColumn() { return query_ != nullptr ? query_->whereIndexColumn() : nullptr; }

SQLCondition* SQLExists::normalize(int negate) {
  const int e = negated() ^ negate;
  if (query_ == nullptr) return nullptr;
  if (query_->isProvablyEmpty() != 0) return new SQLFalse(e, outerJoin());
  query_->addRef();
  auto* copy = new SQLExists(query_, membership_, outerJoin());
  copy->setNegated(e);
  if (probe_ != nullptr && probeSource_ != nullptr) {
    copy->setProbe(static_cast<SQLExpr*>(probe_->addRef()), static_cast<SQLExists*>(probeSource_->addRef()));
  }
  return copy;
}

// ---- quantified comparisons ----

int SQLQuantified::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  SQLQuantified* o = c != nullptr ? c->asQuantified() : nullptr;
  return o != nullptr && o->all_ == all_ && o->negated() == negated() && SQLComparison::equals(other) != 0 ? 1 : 0;
}

int SQLQuantified::toSQL(String& out) {
  if (negated() != 0) out.append("NOT ");
  if (left() != nullptr && left()->toSQL(out) == 0) return 0;
  out.appendChar(' ');
  out.append(opName());
  out.append(all_ != 0 ? "ALL" : "SOME");
  out.appendChar(' ');
  return right() == nullptr || right()->toSQL(out) != 0 ? 1 : 0;
}

SQLExpr* SQLQuantified::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  SQLExpr* boundLeft = left() != nullptr ? left()->bind(variables, tables, flag) : nullptr;
  SQLExpr* boundRight = right() != nullptr ? right()->bind(variables, tables, flag) : nullptr;
  SQLExists* exists = boundRight != nullptr ? boundRight->asExists() : nullptr;
  if (exists == nullptr) SQLTerm::release(boundRight);
  auto* c = new SQLQuantified(boundLeft, op(), all_, exists, outerJoin());
  c->setNegated(negated());
  return c;
}

int SQLQuantified::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  SQLExists* exists = subquery();
  if (left() == nullptr || exists == nullptr) return 0;
  std::vector<SQLConst*> values;
  if (!leftValues(left(), values)) return 0;
  // A subquery that reads an enclosing query runs again for each of its
  // rows: its outcomes are kept by what it reads there and the left values.
  std::string key;
  const bool keep = !exists->readsOnlyOwn() && exists->readValuesKey(key, values);
  if (keep) {
    const int kept = exists->keptAnswer(key);
    if (kept >= 0) {
      releaseValues(values);
      return kept ^ negated();
    }
  }
  if (exists->runQueryOnce() == 0) {
    releaseValues(values);
    return 0;  // the statement fails with the pending error
  }
  SQLSubquery* rows = exists->query();
  const int32_t n = rows->rowCount();
  bool outcome;
  if (op() == cmpop::kEq || op() == cmpop::kNe) {
    // Whole rows: a row value matches a row only in all its columns.
    if (all_ == 0 && op() == cmpop::kEq) {
      outcome = exists->rowsContain(values.data(), static_cast<int32_t>(values.size()));
    } else if (all_ != 0 && op() == cmpop::kNe) {
      outcome = !exists->rowsContain(values.data(), static_cast<int32_t>(values.size()));
    } else {
      // = ALL (every row equal) and <> ANY (some row different) are both
      // decided by the first row that differs.
      outcome = all_ != 0;
      for (int32_t r = 0; r < n; ++r) {
        if (!rowEquals(rows, r, values)) {
          outcome = all_ == 0;
          break;
        }
      }
    }
  } else {
    outcome = all_ != 0;
    for (int32_t r = 0; r < n; ++r) {
      SQLConst* v = rows->valueAt(r, 0);
      if (v == nullptr) continue;
      const bool holdsHere = holds(op(), values[0]->compare(v));
      if (all_ == 0 && holdsHere) {
        outcome = true;
        break;
      }
      if (all_ != 0 && !holdsHere) {
        outcome = false;
        break;
      }
    }
  }
  releaseValues(values);
  if (keep) exists->keepAnswer(std::move(key), outcome);
  return (outcome ? 1 : 0) ^ negated();
}

SQLCondition* SQLQuantified::normalize(int negate) {
  const int e = negated() ^ negate;
  SQLExists* exists = subquery();
  if (exists != nullptr && exists->subqueryFlag() != 0 && left() != nullptr) {
    const int32_t pushedOp = all_ != 0 ? negatedOp(op()) : op();
    SQLExists* restricted = pushedOp >= 0 ? exists->restrict(ref(left()), pushedOp) : nullptr;
    // An equality with a column that has no index would have the subquery
    // read its rows again for every value tested: a subquery that reads
    // nothing of the enclosing query then runs once, and its rows are
    // hashed for the test.
    if (restricted != nullptr && pushedOp == cmpop::kEq && all_ == 0 && exists->readsOnlyOwn() &&
        exists->query()->selectsIndexedColumn() == 0) {
      SQLTerm::release(restricted);
      restricted = nullptr;
    }
    if (restricted != nullptr) {
      // Order and duplicates mean nothing to EXISTS.
      auto* plain = new SQLExists(static_cast<SQLSubquery*>(restricted->query()->addRef()), SQLExists::kExists,
                                  outerJoin());
      plain->query()->dropOrderAndDistinct();
      if (pushedOp == cmpop::kEq) plain->setProbe(ref(left()), static_cast<SQLExists*>(exists->addRef()));
      SQLTerm::release(restricted);
      SQLCondition* result = plain->normalize(all_ != 0 ? e ^ 1 : e);
      SQLTerm::release(plain);
      return result;
    }
  }
  if (negate == 0 && negated() == 0) {
    addRef();
    return this;
  }
  auto* copy = new SQLQuantified(ref(left()), e != 0 ? negatedOp(op()) : op(), e != 0 ? all_ ^ 1 : all_,
                                 exists != nullptr ? static_cast<SQLExists*>(exists->addRef()) : nullptr, outerJoin());
  return copy;
}

int SQLQuantified::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (skippedByMode(ojMode) || op() != cmpop::kEq || left() == nullptr || subquery() == nullptr) return 0;
  SQLExpr* base = left()->baseColumn();
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr || subquery()->runQueryOnce() == 0) return 0;
  SQLSubquery* rows = subquery()->query();
  const int32_t n = rows->rowCount();
  bool decided = n == 0;
  bool everyRow = all_ != 0;  // the decided set: every record, or none
  SQLConst* common = nullptr;
  if (!decided && all_ != 0) {
    common = rows->valueAt(0, 0);
    for (int32_t r = 1; r < n && common != nullptr; ++r) {
      SQLConst* v = rows->valueAt(r, 0);
      if (v == nullptr || common->compare(v) != 0) common = nullptr;
    }
    if (common == nullptr) {
      decided = true;
      everyRow = false;
    }
  }
  if (decided) {
    if (everyRow) {
      if (rangeMode == rangemode::kIntersect) return 1;
      return target->addRange(column, nullptr, nullptr, rangeMode == rangemode::kUnite ? rangemode::kUnite : rangemode::kPush);
    }
    if (rangeMode == rangemode::kUnite) return 1;
    target->combineRanges(rangemode::kEmpty);
    if (rangeMode == rangemode::kIntersect) target->combineRanges(rangemode::kIntersect);
    return 1;
  }
  if (common != nullptr) {
    common->addRef();
    common->addRef();
    return target->addRange(column, common, common, rangeMode);
  }
  int32_t mode = rangeMode == rangemode::kIntersect ? rangemode::kPush : rangeMode;
  for (int32_t r = 0; r < n; ++r) {
    SQLConst* v = rows->valueAt(r, 0);
    if (v == nullptr) return 0;
    v->addRef();
    v->addRef();
    if (target->addRange(column, v, v, mode) == 0) return 0;
    mode = rangemode::kUnite;
  }
  if (rangeMode == rangemode::kIntersect) target->combineRanges(rangemode::kIntersect);
  return 1;
}

}  // namespace lomasql
