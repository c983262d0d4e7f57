// EXISTS and the quantified comparisons: running the subquery (a failure
// fails the statement), their truth over the subquery's rows, the rewrite
// of a quantified comparison over a simple subquery into EXISTS with the
// tested value pushed into its WHERE, and the index ranges of "= ANY/ALL".
#include "sql_engine/sql/expr/subquery_conditions.h"

#include <cstring>
#include <vector>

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
}

void SQLExists::forgetRows() {
  keptEpoch_ = 0;
  delete keptIndex_;
  keptIndex_ = nullptr;
  answers_.reset();
  answersEpoch_ = 0;
}

void SQLExists::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&query_);
  Heap::hpRelocate(&probe_);
  Heap::hpRelocate(&probeSource_);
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
  const uint64_t epoch = data_epoch::current();
  if (!answers_ || answersEpoch_ != epoch) {
    answers_ = std::make_unique<std::unordered_map<std::string, bool>>();
    answersEpoch_ = epoch;
  }
  return true;
}

int SQLExists::runQuery() {
  if (query_ == nullptr || conditionErrorPending()) return 0;
  if (query_->run() != 0) return 1;
  setConditionError(query_->error());
  return 0;
}

int SQLExists::runQueryOnce() {
  if (keptEpoch_ != 0 && keptEpoch_ == data_epoch::current() && query_ != nullptr && !conditionErrorPending()) return 1;
  forgetRows();
  if (runQuery() == 0) return 0;
  // Read after the run: the run itself may have moved the count.
  if (query_->readsOnlyOwnTables() != 0) keptEpoch_ = data_epoch::current();
  return 1;
}

RowMembership* SQLExists::keptMembership(int32_t width) {
  if (keptEpoch_ == 0) return nullptr;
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
  int rows;
  if (query_->isSimple() != 0) {
    std::string key;
    const bool keep = probeKey(key);
    if (keep) {
      auto found = answers_->find(key);
      if (found != answers_->end()) return (found->second ? 1 : 0) ^ negated();
    }
    rows = query_->hasResultRows();
    if (rows < 0) {
      setConditionError(query_->error());
      return 0;
    }
    // Bounded: past this many distinct values the answers are searched again.
    constexpr size_t kMostKeptAnswers = 1 << 16;
    if (keep && answers_ && answers_->size() < kMostKeptAnswers) answers_->emplace(std::move(key), rows != 0);
  } else {
    // Grouping and HAVING decide whether a row comes out: count the rows the
    // query really yields.
    if (runQuery() == 0) return 0;
    rows = query_->rowCount() > 0 ? 1 : 0;
  }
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
  return (outcome ? 1 : 0) ^ negated();
}

SQLCondition* SQLQuantified::normalize(int negate) {
  const int e = negated() ^ negate;
  SQLExists* exists = subquery();
  if (exists != nullptr && exists->subqueryFlag() != 0 && left() != nullptr) {
    const int32_t pushedOp = all_ != 0 ? negatedOp(op()) : op();
    SQLExists* restricted = pushedOp >= 0 ? exists->restrict(ref(left()), pushedOp) : nullptr;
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
