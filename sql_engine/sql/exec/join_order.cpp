// Join order, condition placement and cached subexpressions of an iterator
// chain (sql_iterator.h). Ordering is greedy: in each pass the WHERE parts
// that can be evaluated once the iterators placed so far are known are
// attached, then the best of the remaining iterators (by pairwise
// comparison) is placed next. Variables are then hoisted towards the head,
// each to the iterator right after the last table it uses.
//
// The pairwise comparison first asks a rough cost estimate: rows read in the
// first table plus, for each row it yields, the cost of reaching the second
// one (an index probe through an equality on the join, its own index search,
// or a full scan). Only a clear difference on tables of some size decides
// there (a nested full scan where the other order probes an index); anything
// closer is left to the rule of conditions and row counts. Over the whole
// chain, an estimate of every order (OrderCost below) then overrides a
// choice that leads to a clearly dearer order than another would: a join
// through a column of few distinct values (every customer of a nation for
// every supplier of it) before the joins that narrow the rows.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/exec/join_hash.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/interval.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/variable.h"
#include "sql_engine/sql/store/sql_file.h"

namespace lomasql {

// What one ordering pass knows besides the iterators: the WHERE parts not
// yet attached (each still waiting for two or more unplaced tables).
struct JoinScope {
  SQLCondition* rest;  // borrowed, or null
  SQLTerms* placed;    // the iterators placed so far (borrowed)
  SQLTerms* all;       // the iterators not yet placed (borrowed)
};

namespace {

// Guesses of the estimate: the share of rows a filter or a range keeps.
constexpr double kFilterKeeps = 0.25;
constexpr double kRangeKeeps = 0.25;
// An equality drives a table's search alone when a range beside it is
// guessed to keep at least this many times the rows it finds.
constexpr double kEqualityAloneFactor = 16;
// The estimate overrides the rule only when one order costs this many times
// the other, and the dearer one reads at least this many rows.
constexpr double kDecisiveFactor = 16;
constexpr double kDecisiveRows = 20000;

bool isKey(SQLColumn* column) {
  return column != nullptr &&
         (column->flags() & (SQLColumn::kUnique | SQLColumn::kPrimaryKey | SQLColumn::kRecordNumber)) != 0;
}

// The distinct values of column as its table's index tells them (a few
// pages read, kept while the index is unchanged); 0 when unknown.
// together receives the share of neighbouring index entries whose records lie
// together (0 when unknown).
double indexedDistinct(SQLColumn* column, double* together = nullptr) {
  if (together != nullptr) *together = 0;
  if (column == nullptr || !column->isIndexed()) return 0;
  SQLIterator* owner = column->table() != nullptr ? column->table()->asIterator() : nullptr;
  SQLFile* file = owner != nullptr && owner->isPlainTable() != 0 ? owner->takeFile(0) : nullptr;
  return file != nullptr ? file->indexDistinctKeys(column, together) : 0;
}

// Rows an equality with a value on column finds in a table of rows rows:
// one for a key, the rows over the distinct values when the index tells
// them, else a guess between one and all of them.
double equalRows(SQLColumn* column, double rows) {
  if (isKey(column)) return 1;
  const double distinct = indexedDistinct(column);
  if (distinct >= 1) return std::max(1.0, rows / distinct);
  return std::max(1.0, std::sqrt(rows));
}

// The indexed column of target that part (an equality, unplaced) would
// search once first is placed: the part uses target, first and otherwise only
// placed iterators or tables outside the chain; null when there is none.
// With indexed false, the column of target the equality compares (indexed
// or not).
SQLColumn* joinProbeColumn(SQLCondition* part, SQLIterator* first, SQLIterator* target, const JoinScope& scope,
                           bool indexed = true) {
  SQLComparison* equality = part->asComparison();
  if (equality == nullptr || equality->op() != cmpop::kEq || equality->negated() != 0 || part->asLike() != nullptr ||
      part->asQuantified() != nullptr) {
    return nullptr;
  }
  auto* used = new SQLTerms(keepObjects, 8);
  part->dependsOnly(used, 0);
  bool usesTarget = false;
  bool reachable = true;
  for (uint32_t i = 0; i < used->count(); ++i) {
    SQLTerm* table = used->at(i);
    if (table == target) usesTarget = true;
    else if (table != first && scope.all->contains(table) != 0) reachable = false;
  }
  SQLTerm::release(used);
  if (!usesTarget || !reachable) return nullptr;
  for (SQLExpr* side : {equality->left(), equality->right()}) {
    SQLColumn* column = indexed ? indexedBaseColumn(side) : side->asColumn();
    SQLExpr* otherSide = side == equality->left() ? equality->right() : equality->left();
    if (column != nullptr && column->table() == target && independentOf(otherSide, target) != 0) return column;
  }
  return nullptr;
}

// The fewest rows one probe of target (targetRows rows) finds through a
// part of rest for each row of first (firstRows rows); -1 when no part
// probes it. A join on a key finds one row; on another column the rows are
// guessed spread evenly over the rows of first, as a foreign key's are.
// With indexed false, the equalities on columns without an index count
// too (those the table's records are grouped by, hashedStepCost).
double probeRows(SQLCondition* rest, SQLIterator* first, SQLIterator* target, const JoinScope& scope,
                 double firstRows, double targetRows, bool indexed = true) {
  if (rest == nullptr) return -1;
  if (SQLConjunction* both = rest->asConjunction()) {
    const double left =
        both->left() != nullptr ? probeRows(both->left(), first, target, scope, firstRows, targetRows, indexed) : -1;
    const double right =
        both->right() != nullptr ? probeRows(both->right(), first, target, scope, firstRows, targetRows, indexed) : -1;
    if (left < 0) return right;
    return right < 0 ? left : std::min(left, right);
  }
  SQLColumn* column = joinProbeColumn(rest, first, target, scope, indexed);
  if (column == nullptr) return -1;
  return isKey(column) ? 1 : std::max(1.0, targetRows / firstRows);
}

// Rows read in first, then in second for every row first yields; -1 when a
// row count is unknown. A second table searched by no index is read once
// and grouped when an equality joins it (hashedStepCost), else read for
// every row.
double pairCost(SQLIterator* first, SQLIterator* second, const JoinScope& scope) {
  const double firstRows = first->estimatedRows();
  const double secondRows = second->estimatedRows();
  if (firstRows <= 0 || secondRows <= 0) return -1;
  const double read = first->iteratorCondition() != nullptr ? first->iteratorRows() : firstRows;
  const double yielded = first->checkCondition() != nullptr ? read * kFilterKeeps : read;
  double reach = second->iteratorCondition() != nullptr ? 1 + second->iteratorRows() : secondRows;
  double probe = -1;
  if (second->isPlainTable() != 0) {
    probe = probeRows(scope.rest, first, second, scope, firstRows, secondRows);
    if (probe >= 0) reach = std::min(reach, 1 + probe);
  }
  const double grouped = SQLIterator::joinHashing() && second->rowsGroupable() &&
                                 second->iteratorCondition() == nullptr && probe < 0
                             ? probeRows(scope.rest, first, second, scope, firstRows, secondRows, false)
                             : -1;
  if (grouped >= 0) return read + std::min(yielded * reach, SQLIterator::hashedStepCost(yielded, secondRows, grouped));
  return read + yielded * reach;
}

// The parts of an AND (not negated) from left to right, borrowed.
void collectAndParts(SQLCondition* condition, std::vector<SQLCondition*>& parts) {
  SQLConjunction* both = condition->asConjunction();
  if (both == nullptr || both->negated() != 0 || both->left() == nullptr || both->right() == nullptr) {
    parts.push_back(condition);
    return;
  }
  collectAndParts(both->left(), parts);
  collectAndParts(both->right(), parts);
}

// The plain AND of a and b (each reference taken over; either may be null).
SQLCondition* plainAnd(SQLCondition* a, SQLCondition* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  return new SQLConjunction(a, b);
}

// A fresh list that points at its items without holding them.
SQLTerms* pointerList() { return new SQLTerms(keepObjects, 8); }

// The condition bound with (cells, tables, mode); the old one is released.
SQLCondition* rebound(SQLCondition* condition, SQLTerms* cells, SQLTerms* tables, int mode) {
  if (condition == nullptr) return nullptr;
  SQLExpr* bound = condition->bind(cells, tables, mode);
  SQLTerm::release(condition);
  SQLCondition* result = bound != nullptr ? bound->asCondition() : nullptr;
  if (result == nullptr) SQLTerm::release(bound);
  return result;
}

// ---- the order by estimated cost over whole orders ----
//
// For chains of up to kMostCostedTables iterators, the cost of every order
// that the outer joins allow is estimated: each step reads, for every row
// the tables before it yield, the rows of its best access (an index search
// through one of its own parts or through an equality with a column of a
// table before it, else a full read), and yields those rows times the rows
// of its table times the share every part it completes keeps. The shares
// come from the indexes where they can tell the distinct values of a
// column (an equality keeps one row per distinct value) and are guessed
// otherwise. At each choice of the greedy ordering the choice the rules
// make is kept unless the best order that starts with another iterator is
// estimated clearly cheaper than the best that starts with it.
constexpr uint32_t kMostCostedTables = 10;
constexpr double kOverrideFactor = 1.5;
constexpr double kOverrideRows = 2000;
// An equality with a value on a column of unknown spread, and any other part.
constexpr double kEqualityGuessKeeps = 0.1;
constexpr double kOtherKeeps = 0.25;
// A record an index search reaches out of record order in a table of at
// least kLargeTableRows costs kFarFetch times one read in sequence (a full
// read, or the next records of a key stored together): on this store such
// a fetch is a page-cache read of its own whose bytes are seldom in the
// processor's caches, the same measure that lets a scan take over a wide
// range.
constexpr double kFarFetch = 1 / SQLIterator::kWideRangeShare;
constexpr double kLargeTableRows = 10000;

// The share of a table's records the index ranges of one part of its own
// hold, as the table's indexes estimate each range: the part's ranges are
// added here as the search would add them. Unknown (-1) when a range has an
// open end (a bound may be a parameter not yet set) or the file cannot tell.
// A comparison or an interval of a column of table with constants only
// (nothing that reads other rows or runs a subquery to give a bound).
bool rangeOfConstants(SQLCondition* part, SQLIterator* table) {
  const auto ownColumn = [table](SQLExpr* e) {
    SQLExpr* base = e != nullptr ? e->baseColumn() : nullptr;
    SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
    return column != nullptr && column->table() == table;
  };
  const auto constant = [](SQLExpr* e) { return e == nullptr || e->asConst() != nullptr; };
  if (SQLInterval* interval = part->asInterval()) {
    return ownColumn(interval->expr()) && constant(interval->low()) && constant(interval->high());
  }
  SQLComparison* comparison = part->asComparison();
  if (comparison == nullptr || part->asLike() != nullptr || part->asQuantified() != nullptr) return false;
  SQLExpr* left = comparison->left();
  SQLExpr* right = comparison->right();
  return left != nullptr && right != nullptr &&
         ((ownColumn(left) && right->asConst() != nullptr) || (ownColumn(right) && left->asConst() != nullptr));
}

class ShareOfRanges : public SQLRangeTarget {
 public:
  ShareOfRanges(SQLIterator* it, SQLFile* file) : it_(it), file_(file) {}
  double share(SQLCondition* part) {
    if (part->addRanges(this, rangemode::kStart, ojmode::kAll) == 0 || unknown_ || stack_.size() != 1) return -1;
    return stack_.back();
  }
  SQLTerm* searchedTable() override { return it_; }
  int addRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) override {
    const double s = low != nullptr && high != nullptr ? file_->indexRangeShare(column, low, high) : -1;
    SQLConst::drop(low, high);
    if (s < 0) unknown_ = true;
    if (mode == rangemode::kStart) stack_.clear();
    if (mode == rangemode::kUnite && !stack_.empty()) stack_.back() = std::min(1.0, stack_.back() + s);
    else if (mode == rangemode::kIntersect && !stack_.empty()) stack_.back() *= s;
    else stack_.push_back(s);
    return 1;
  }
  int combineRanges(int32_t mode) override {
    if (mode == rangemode::kStart) {
      stack_.clear();
    } else if (mode == rangemode::kPush) {
      stack_.push_back(1);
    } else if (mode == rangemode::kEmpty) {
      stack_.push_back(0);
    } else if (stack_.size() >= 2) {
      const double top = stack_.back();
      stack_.pop_back();
      if (mode == rangemode::kUnite) stack_.back() = std::min(1.0, stack_.back() + top);
      else stack_.back() *= top;
    } else {
      unknown_ = true;
    }
    return 1;
  }
  int tableAccepts(SQLColumn* column) override { return column != nullptr && column->isIndexed() ? 1 : 0; }

 private:
  SQLIterator* it_;
  SQLFile* file_;
  std::vector<double> stack_;
  bool unknown_ = false;
};

class OrderCost {
 public:
  // Nothing usable (usable() false) for chains of one iterator, of more
  // than kMostCostedTables, or when the outer joins allow no order.
  OrderCost(SQLIterator* head, SQLCondition* condition);
  bool usable() const { return usable_; }
  uint32_t bitOf(SQLIterator* it) const {
    for (size_t i = 0; i < tables_.size(); ++i) {
      if (tables_[i].it == it) return uint32_t{1} << i;
    }
    return 0;
  }
  // The estimated cost of the best order that places chosen after the
  // iterators of placed; infinite when the order is not allowed.
  double costWith(uint32_t placed, SQLIterator* chosen) const;

 private:
  struct Table {
    SQLIterator* it;
    double rows;
    // plain: a stored table, searched through its indexes; groupable: its
    // rows may be grouped by a join column (a stored table's, a view's).
    bool plain, outer, groupable;
    uint32_t before = 0;  // iterators that must precede it
  };
  struct Part {
    uint32_t tables;  // the iterators the part uses
    double keeps;     // the share of rows it keeps
  };
  struct Search {
    uint32_t table;   // index of the searched table
    uint32_t needs;   // the iterators that must be placed before
    double rows;      // rows one search finds
    bool hashed;      // an equality on a column without an index: the
                      // table's records grouped by it once a run
    double together;  // share of the rows found next to the one before
  };
  struct Spread {
    SQLColumn* column;
    double distinct;  // 0 when unknown
    double together;  // of the column's index entries, 0 when unknown
  };

  void addPart(SQLCondition* part);
  int indexOf(SQLTerm* table) const;
  uint32_t tablesOf(SQLCondition* part) const;
  // The distinct values of a column of a chain table, 0 when unknown.
  double distinctOf(SQLColumn* column, double* together = nullptr);
  // Rows read by one search that finds rows rows, together of them next to
  // the one before: the ones out of record order weigh more in a large
  // table.
  double searchCost(const Table& t, const Search& s) const;
  double rowsOfTableOf(SQLColumn* column) const;
  double prefixRows(uint32_t mask) const;
  // Rows read by the step over table after the iterators of placed: for
  // every row before it an index search, else its records grouped once by
  // an equality's column and one key's records a row, else a full read.
  double stepCost(uint32_t table, uint32_t placed) const;

  std::vector<Table> tables_;
  std::vector<Part> parts_;
  std::vector<Search> searches_;
  std::vector<Spread> distinct_;
  std::vector<double> rows_;        // by set of placed iterators
  std::vector<double> completion_;  // by set: the cheapest way to place the rest
  bool usable_ = false;
};

OrderCost::OrderCost(SQLIterator* head, SQLCondition* condition) {
  for (SQLIterator* it = head; it != nullptr; it = it->nextIterator()) {
    if (tables_.size() == kMostCostedTables) return;
    tables_.push_back({it, std::max(1.0, it->estimatedRows()), it->isPlainTable() != 0, it->isPendingOuter() != 0,
                       it->rowsGroupable()});
  }
  const auto n = static_cast<uint32_t>(tables_.size());
  if (n < 2) return;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      const int r = tables_[i].it->compareOrder(tables_[j].it);
      if (r == 0) tables_[j].before |= uint32_t{1} << i;
      else if (r == 1) tables_[i].before |= uint32_t{1} << j;
    }
  }
  if (condition != nullptr) {
    std::vector<SQLCondition*> pending{condition};
    while (!pending.empty()) {
      SQLCondition* c = pending.back();
      pending.pop_back();
      if (SQLConjunction* both = c->asConjunction()) {
        if (both->right() != nullptr) pending.push_back(both->right());
        if (both->left() != nullptr) pending.push_back(both->left());
      } else {
        addPart(c);
      }
    }
  }
  const uint32_t full = (uint32_t{1} << n) - 1;
  rows_.assign(full + 1, 1);
  for (uint32_t mask = 1; mask <= full; ++mask) rows_[mask] = prefixRows(mask);
  const double none = std::numeric_limits<double>::infinity();
  completion_.assign(full + 1, none);
  completion_[full] = 0;
  for (uint32_t mask = full; mask-- > 0;) {
    for (uint32_t t = 0; t < n; ++t) {
      const uint32_t bit = uint32_t{1} << t;
      if ((mask & bit) != 0 || (tables_[t].before & ~mask) != 0) continue;
      completion_[mask] = std::min(completion_[mask], stepCost(t, mask) + completion_[mask | bit]);
    }
  }
  usable_ = completion_[0] < none;
}

int OrderCost::indexOf(SQLTerm* table) const {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].it == table) return static_cast<int>(i);
  }
  return -1;
}

uint32_t OrderCost::tablesOf(SQLCondition* part) const {
  auto* used = new SQLTerms(keepObjects, 8);
  part->dependsOnly(used, 0);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < used->count(); ++i) {
    const int at = indexOf(used->at(i));
    if (at >= 0) mask |= uint32_t{1} << at;
  }
  SQLTerm::release(used);
  return mask;
}

double OrderCost::distinctOf(SQLColumn* column, double* together) {
  if (together != nullptr) *together = 0;
  const int at = column != nullptr ? indexOf(column->table()) : -1;
  if (at < 0 || !tables_[static_cast<size_t>(at)].plain) return 0;
  for (const Spread& known : distinct_) {
    if (known.column != column) continue;
    if (together != nullptr) *together = known.together;
    return known.distinct;
  }
  const double rows = tables_[static_cast<size_t>(at)].rows;
  double nearShare = 0;
  double distinct = indexedDistinct(column, &nearShare);
  if (isKey(column)) distinct = rows;
  if (distinct > 0) distinct = std::min(rows, std::max(1.0, distinct));
  distinct_.push_back({column, distinct, nearShare});
  if (together != nullptr) *together = nearShare;
  return distinct;
}

double OrderCost::searchCost(const Table& t, const Search& s) const {
  if (t.rows < kLargeTableRows) return s.rows;
  // The first row of a search is out of order; of the rest, those not next
  // to the row before.
  const double scattered = 1 + (s.rows - 1) * (1 - s.together);
  return scattered * kFarFetch + (s.rows - scattered);
}

double OrderCost::rowsOfTableOf(SQLColumn* column) const {
  const int at = column != nullptr ? indexOf(column->table()) : -1;
  return at >= 0 ? tables_[static_cast<size_t>(at)].rows : 1;
}

void OrderCost::addPart(SQLCondition* part) {
  const uint32_t mask = tablesOf(part);
  if (mask == 0) return;  // a PRECHECK: the same for every order
  double keeps = kOtherKeeps;
  SQLComparison* equality = part->asComparison();
  if (equality != nullptr && (equality->op() != cmpop::kEq || equality->negated() != 0 || part->asLike() != nullptr ||
                              part->asQuantified() != nullptr)) {
    equality = nullptr;
  }
  if (equality != nullptr) {
    SQLColumn* sides[2] = {nullptr, nullptr};
    SQLExpr* exprs[2] = {equality->left(), equality->right()};
    double spread = 0;  // the larger known number of distinct values of a side
    int chainSides = 0;
    for (int k = 0; k < 2; ++k) {
      SQLExpr* base = exprs[k] != nullptr ? exprs[k]->baseColumn() : nullptr;
      SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
      if (column == nullptr || indexOf(column->table()) < 0) continue;
      sides[k] = column;
      ++chainSides;
      spread = std::max(spread, distinctOf(column));
    }
    if (spread >= 1) {
      keeps = 1 / spread;
    } else if (chainSides == 2) {
      // A join of two columns of unknown spread: taken as a key of the
      // larger table, each row of the other finding one.
      keeps = 1 / std::max(rowsOfTableOf(sides[0]), rowsOfTableOf(sides[1]));
    } else {
      keeps = kEqualityGuessKeeps;
    }
    for (int k = 0; k < 2; ++k) {
      SQLColumn* column = sides[k];
      const int at = column != nullptr ? indexOf(column->table()) : -1;
      if (at < 0 || independentOf(exprs[1 - k], column->table()) == 0) continue;
      const Table& searched = tables_[static_cast<size_t>(at)];
      if (!searched.plain && !searched.groupable) continue;
      const bool indexed = searched.plain && indexedBaseColumn(exprs[k]) == column;
      // Only a join groups the records of an unindexed column.
      if (!indexed && chainSides < 2) continue;
      double together = 0;
      const double d = distinctOf(column, &together);
      const double rows = tables_[static_cast<size_t>(at)].rows;
      double found;
      if (d >= 1) found = rows / d;
      else if (!indexed) found = rows / rowsOfTableOf(sides[1 - k]);  // a foreign key of the other table's rows
      else found = std::sqrt(rows);
      searches_.push_back(
          {static_cast<uint32_t>(at), mask & ~(uint32_t{1} << at), std::max(1.0, found), !indexed, together});
    }
  } else if ((mask & (mask - 1)) == 0) {
    const int at = std::countr_zero(mask);
    const Table& t = tables_[static_cast<size_t>(at)];
    if (t.plain && part->indexesTable(t.it) != 0) {
      SQLFile* file = rangeOfConstants(part, t.it) ? t.it->takeFile(0) : nullptr;
      if (file != nullptr) {
        ShareOfRanges ranges(t.it, file);
        const double share = ranges.share(part);
        if (share >= 0) keeps = std::max(share, 1 / t.rows);
      }
      double together = 0;
      distinctOf(part->indexColumn(), &together);
      searches_.push_back({static_cast<uint32_t>(at), 0, std::max(1.0, t.rows * keeps), false, together});
    }
  }
  parts_.push_back({mask, keeps});
}

double OrderCost::prefixRows(uint32_t mask) const {
  double rows = 1;
  for (size_t i = 0; i < tables_.size(); ++i) {
    if ((mask >> i & 1) != 0) rows *= tables_[i].rows;
  }
  for (const Part& p : parts_) {
    if ((p.tables & ~mask) == 0) rows *= p.keeps;
  }
  // An outer-joined table yields at least one row (its null row) for each
  // row before it.
  for (size_t i = 0; i < tables_.size(); ++i) {
    if ((mask >> i & 1) == 0 || !tables_[i].outer) continue;
    double own = tables_[i].rows;
    for (const Part& p : parts_) {
      if ((p.tables >> i & 1) != 0 && (p.tables & ~mask) == 0) own *= p.keeps;
    }
    if (own < 1) rows /= own;
  }
  return std::max(rows, 1e-9);
}

double OrderCost::stepCost(uint32_t table, uint32_t placed) const {
  const Table& t = tables_[table];
  const double before = rows_[placed];
  double searched = -1;  // cost of the best index search
  double grouped = -1;   // rows a key of the best grouping column
  for (const Search& s : searches_) {
    if (s.table != table || (s.needs & ~placed) != 0) continue;
    double& best = s.hashed ? grouped : searched;
    const double c = s.hashed ? s.rows : searchCost(t, s);
    if (best < 0 || c < best) best = c;
  }
  const double scan = before * (1 + t.rows);
  if (searched >= 0) return std::min(scan, before * (1 + searched));
  if (grouped >= 0 && SQLIterator::joinHashing()) {
    return std::min(scan, SQLIterator::hashedStepCost(before, t.rows, grouped));
  }
  return scan;
}

double OrderCost::costWith(uint32_t placed, SQLIterator* chosen) const {
  const uint32_t bit = bitOf(chosen);
  if (!usable_ || bit == 0 || (placed & bit) != 0) return std::numeric_limits<double>::infinity();
  const auto t = static_cast<uint32_t>(std::countr_zero(bit));
  if ((tables_[t].before & ~placed) != 0) return std::numeric_limits<double>::infinity();
  return stepCost(t, placed) + completion_[placed | bit];
}

// The iterator to place next: chosen (the rules' choice, heading the rest
// of the chain) unless another of the rest starts a clearly cheaper order;
// that one is then moved to the head of the rest.
SQLIterator* cheaperChoice(const OrderCost& cost, uint32_t placed, SQLIterator* chosen) {
  if (!cost.usable()) return chosen;
  const double kept = cost.costWith(placed, chosen);
  SQLIterator* best = nullptr;
  SQLIterator* beforeBest = nullptr;
  double bestCost = kept;
  SQLIterator* previous = chosen;
  for (SQLIterator* it = chosen->nextIterator(); it != nullptr; previous = it, it = it->nextIterator()) {
    const double c = cost.costWith(placed, it);
    if (c < bestCost) {
      bestCost = c;
      best = it;
      beforeBest = previous;
    }
  }
  if (best == nullptr || !(kept > kOverrideFactor * bestCost && kept - bestCost > kOverrideRows)) return chosen;
  beforeBest->setNext(best->nextIterator());
  best->setNext(chosen);
  return best;
}

}  // namespace

SQLIterator* SQLIterator::attachCondition(SQLCondition* condition) {
  SQLTerms* all = pointerList();
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    all->append(it);
    // A file taken over from an earlier statement still holds that one's
    // index result, which would pass for this table's row count.
    if (SQLFile* file = it->takeFile(0)) file->combineResults(0);
  }
  SQLTerms* placed = pointerList();
  const OrderCost cost(this, condition);
  uint32_t placedBits = 0;
  SQLIterator* head = nullptr;
  SQLIterator* previous = nullptr;
  SQLIterator* current = this;
  while (current != nullptr) {
    condition = current->placeCondition(condition, placed, all);
    const JoinScope scope{condition, placed, all};
    SQLIterator* chosen = cheaperChoice(cost, placedBits, current->chooseFirst(&scope));
    placedBits |= cost.bitOf(chosen);
    chosen->offerIteratorCondition();
    if (previous != nullptr) previous->next_ = chosen;
    else head = chosen;
    placed->append(chosen);
    all->remove(chosen);
    previous = chosen;
    current = chosen->next_;
  }
  for (SQLIterator* it = head; it != nullptr; it = it->next_) it->letEqualityDriveAlone();
  head->hoistVariables(nullptr);
  head->setChainHead(nullptr);
  SQLTerm::release(condition);
  SQLTerm::release(placed);
  SQLTerm::release(all);
  return head;
}

SQLCondition* SQLIterator::placeCondition(SQLCondition* condition, SQLTerms* placed, SQLTerms* all) {
  if (condition == nullptr) return nullptr;
  if (all == nullptr) return condition;
  if (SQLConjunction* both = condition->asConjunction()) {
    SQLCondition* left = both->left() != nullptr ? static_cast<SQLCondition*>(both->left()->addRef()) : nullptr;
    SQLCondition* right = both->right() != nullptr ? static_cast<SQLCondition*>(both->right()->addRef()) : nullptr;
    SQLTerm::release(condition);
    SQLCondition* leftRest = placeCondition(left, placed, all);
    SQLCondition* rightRest = placeCondition(right, placed, all);
    if (leftRest != nullptr && rightRest != nullptr) {
      SQLCondition* rest = leftRest->andWith(rightRest);
      SQLTerm::release(leftRest);
      return rest;
    }
    return leftRest != nullptr ? leftRest : rightRest;
  }
  SQLTerms* used = pointerList();
  condition->dependsOnly(used, 0);
  for (uint32_t i = 0; placed != nullptr && i < placed->count(); ++i) used->remove(placed->at(i));
  const bool usesOwn = used->remove(this) != 0;
  for (uint32_t i = 0; i < used->count(); ++i) {
    // Tables outside the chain (an enclosing query's) do not hold a part back.
    if (all->contains(used->at(i)) == 0) continue;
    SQLTerm::release(used);
    return next_ != nullptr ? next_->placeCondition(condition, placed, all) : condition;
  }
  SQLTerm::release(used);
  SQLCondition* bound = bindCondition(condition);
  if (bound == nullptr) return nullptr;
  if (usesOwn) {
    bound->orientToTable(this);
    if (isPendingOuter() != 0 && bound->isInner() != 0 && !refusesNullRow(bound)) {
      // Tested on the joined row once the marked parts have chosen the
      // records that join (or the null row stands in): among the records
      // it would refuse partners and let the null row in for a row that
      // has some.
      SQLCondition* after = bound->andWith(afterJoin_);
      SQLTerm::release(bound);
      afterJoin_ = after;
    } else if (isPlainTable() != 0 && bound->indexesTable(this) != 0) {
      addIteratorCondition(bound);
    } else {
      SQLCondition* check = bound->andWith(check_);
      SQLTerm::release(bound);
      check_ = check;
    }
  } else {
    SQLExpr* cell = addVariable(bound);
    SQLCondition* c = cell != nullptr ? cell->asCondition() : nullptr;
    if (c == nullptr) SQLTerm::release(cell);
    addPrecheck(c);
  }
  return nullptr;
}

// On the null row every column reads NULL: a test of this table's columns
// and constants alone is asked there. Of the forms that read other rows
// only "a column of this table > x" is known false on it: NULL lies below
// every value and equals NULL, and an x without a value makes any
// comparison false.
bool SQLIterator::refusesNullRow(SQLCondition* part) {
  if (part == nullptr) return false;
  if (SQLFalse* constant = part->asFalse()) return constant->value() == 0;
  if (SQLConjunction* both = part->asConjunction()) {
    return both->negated() == 0 && (refusesNullRow(both->left()) || refusesNullRow(both->right()));
  }
  if (SQLDisjunction* either = part->asDisjunction()) {
    return either->negated() == 0 && either->left() != nullptr && either->right() != nullptr &&
           refusesNullRow(either->left()) && refusesNullRow(either->right());
  }
  if (isOwnRecordTest(part)) {
    const int standing = isOnNullRow();
    setNullRow(1);
    const int truth = part->test(ojmode::kAll);
    setNullRow(standing);
    return truth == 0;
  }
  SQLComparison* comparison = part->asComparison();
  if (comparison == nullptr || part->asLike() != nullptr || part->asQuantified() != nullptr ||
      comparison->negated() != 0 || comparison->left() == nullptr || comparison->right() == nullptr) {
    return false;
  }
  const auto ownColumn = [this](SQLExpr* e) {
    SQLColumn* column = e->asColumn();
    return column != nullptr && column->table() == this && !column->isDummy();
  };
  return (comparison->op() == cmpop::kGt && ownColumn(comparison->left())) ||
         (comparison->op() == cmpop::kLt && ownColumn(comparison->right()));
}

SQLIterator* SQLIterator::chooseFirst(const JoinScope* scope) {
  if (next_ == nullptr) return this;
  SQLIterator* other = next_->chooseFirst(scope);
  next_ = other;
  int r = compareOrder(other);
  if (r < 0) r = conditionsPreferOther(other, scope) ? 1 : 0;
  if (r == 0) return this;
  next_ = nullptr;
  other->appendToChain(this);
  return other;
}

int SQLIterator::compareOrder(SQLIterator* other) {
  if (other == nullptr) return 0;
  const int mine = isPendingOuter();
  const int theirs = other->isPendingOuter();
  if (mine == 0 && theirs != 0) return 0;
  if (mine != 0 && theirs == 0) return 1;
  if (sameTable(other) != 0) return 1;
  if (other->sameTable(this) != 0) return 0;
  if (chainHead_ != nullptr && other->chainHead_ == chainHead_) return 0;
  return -1;
}

double SQLIterator::iteratorRows() {
  const auto rows = static_cast<double>(fileRowCount());
  if (iteratorCondition_ == nullptr) return rows;
  SQLConjunction* both = iteratorCondition_->asConjunction();
  // Parts are ANDed most selective first.
  SQLCondition* leading = both != nullptr ? both->firstLeaf() : iteratorCondition_;
  const int rank = SQLCondition::evaluationRank(leading);
  if (rank == 6) return std::min(rows, equalRows(leading->indexColumn(), rows));
  if (rank == 5) return std::min(rows, 4 * equalRows(leading->indexColumn(), rows));
  return rows * kRangeKeeps;
}

double SQLIterator::chainRowEstimate() {
  double rows = 1;
  for (SQLIterator* it = this; it != nullptr; it = it->next_) {
    const double own = std::max(0.0, it->estimatedRows());
    double found = own;
    if (it->iteratorCondition_ != nullptr) {
      found = it->iteratorRows();
    } else if (it->hashedJoinKey() != nullptr) {
      found = own / std::max(1.0, rows);
    } else if (it->check_ != nullptr) {
      found = own * kFilterKeeps;
    }
    if (it->isPendingOuter() != 0) found = std::max(1.0, found);
    rows = std::min(rows * found, 1e18);
  }
  return rows;
}

double SQLIterator::hashedStepCost(double outerRows, double innerRows, double rowsPerKey) {
  if (innerRows > JoinHash::maxRows()) return std::numeric_limits<double>::infinity();
  return innerRows + outerRows * (1 + rowsPerKey);
}

int SQLIterator::costPrefersOther(SQLIterator* other, const JoinScope& scope) {
  const double mine = pairCost(this, other, scope);
  const double theirs = pairCost(other, this, scope);
  if (mine < 0 || theirs < 0) return -1;
  const double dearer = std::max(mine, theirs);
  if (dearer < kDecisiveRows || dearer < kDecisiveFactor * std::min(mine, theirs)) return -1;
  return theirs < mine ? 1 : 0;
}

// A clear cost difference decides first (see the top of the file); then the
// conditions: an index-driven iterator before one without, the more
// selective ITERATOR first, a filtered table before an unfiltered one, and
// at last the table with fewer rows. Ties keep the current order.
bool SQLIterator::conditionsPreferOther(SQLIterator* other, const JoinScope* scope) {
  const int byCost = scope != nullptr ? costPrefersOther(other, *scope) : -1;
  if (byCost >= 0) return byCost != 0;
  const auto fewerRowsThere = [&] { return estimatedRows() > other->estimatedRows(); };
  if (other->iteratorCondition_ != nullptr) {
    const int s = other->iteratorCondition_->selectivity(iteratorCondition_);
    if (s != 0) return s > 0;
    if (other->check_ == nullptr) return false;
    if (check_ == nullptr) return true;
    const int c = check_->compare(other->check_);
    if (c != 0) return c > 0;
    return fewerRowsThere();
  }
  if (iteratorCondition_ != nullptr) return false;
  if (other->check_ != nullptr && check_ == nullptr) return true;
  if (other->check_ != nullptr) return check_->compare(other->check_) > 0;
  if (check_ != nullptr) return false;
  return fewerRowsThere();
}

// A search through an equality on an indexed column that finds a few rows,
// intersected with a range of another part (a date after some day: a good
// share of its index), the values of a subquery or another equality that
// finds far more rows (a foreign key of few values), walks that range or
// those rows at every start of the iterator to keep some of those few
// rows; the part is then tested on the rows the equality finds instead
// (moved to CHECK, where the plan shows it).
void SQLIterator::letEqualityDriveAlone() {
  if (iteratorCondition_ == nullptr || iteratorCondition_->asConjunction() == nullptr || isPlainTable() == 0 ||
      isPendingOuter() != 0) {
    return;
  }
  const auto rows = static_cast<double>(fileRowCount());
  if (rows <= 0) return;
  std::vector<SQLCondition*> parts;
  collectAndParts(iteratorCondition_, parts);
  // The rows each equality finds (-1 for other parts) and the fewest.
  std::vector<double> found(parts.size(), -1);
  double fewest = -1;
  for (size_t i = 0; i < parts.size(); ++i) {
    SQLColumn* column = SQLCondition::evaluationRank(parts[i]) == 6 ? parts[i]->indexColumn() : nullptr;
    if (column == nullptr) continue;
    found[i] = equalRows(column, rows);
    if (fewest < 0 || found[i] < fewest) fewest = found[i];
  }
  if (fewest < 0) return;
  const bool rangesMove = rows * kRangeKeeps >= kEqualityAloneFactor * fewest;
  SQLCondition* kept = nullptr;
  SQLCondition* moved = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    SQLCondition* part = parts[i];
    part->addRef();
    // Equalities and IN lists stay unless the rule above moves them: each
    // finds few rows itself. An IN over a subquery may hold any number of
    // values, searched at every start.
    SQLIn* in = part->asIn();
    bool stays = SQLCondition::evaluationRank(part) >= 5 && (in == nullptr || in->subquery() == nullptr);
    if (!stays) stays = !rangesMove;
    else if (found[i] >= 0) stays = found[i] < kEqualityAloneFactor * fewest;
    if (stays) kept = plainAnd(kept, part);
    else moved = plainAnd(moved, part);
  }
  if (moved == nullptr) {
    SQLTerm::release(kept);
    return;
  }
  SQLTerm::release(iteratorCondition_);
  iteratorCondition_ = kept;
  check_ = plainAnd(moved, check_);
}

int SQLIterator::offerIteratorCondition() {
  return iteratorCondition_ != nullptr ? iteratorCondition_->offerToTable(this) : 1;
}

void SQLIterator::setChainHead(SQLIterator* head) {
  if (head == nullptr) head = this;
  for (SQLIterator* it = this; it != nullptr; it = it->next_) it->chainHead_ = head;
}

int SQLIterator::addIteratorCondition(SQLCondition* condition) {
  if (iteratorCondition_ == nullptr) {
    iteratorCondition_ = condition;
    return 1;
  }
  SQLCondition* combined = iteratorCondition_->andOrdered(condition);
  SQLTerm::release(iteratorCondition_);
  iteratorCondition_ = combined;
  return combined != nullptr ? 1 : 0;
}

int SQLIterator::addPrecheck(SQLCondition* condition) {
  if (condition == nullptr) return 1;
  SQLCondition* combined = condition->andWith(precheck_);
  SQLTerm::release(condition);
  precheck_ = combined;
  return 1;
}

SQLExpr* SQLIterator::addVariable(SQLExpr* expression) {
  if (variables_ == nullptr) variables_ = new SQLTerms(deleteObjects, 4);
  return internVariable(variables_, expression, false);
}

SQLCondition* SQLIterator::bindCondition(SQLCondition* condition) {
  if (condition == nullptr) return nullptr;
  if (variables_ == nullptr) variables_ = new SQLTerms(deleteObjects, 4);
  SQLTerms* own = pointerList();
  own->append(this);
  SQLExpr* bound = condition->bind(variables_, own, 0);
  SQLTerm::release(own);
  SQLTerm::release(condition);
  if (variables_->count() == 0) {
    SQLTerm::release(variables_);
    variables_ = nullptr;
  }
  SQLCondition* result = bound != nullptr ? bound->asCondition() : nullptr;
  if (result == nullptr) SQLTerm::release(bound);
  return result;
}

void SQLIterator::hoistVariables(SQLIterator* predecessor) {
  if (next_ != nullptr) next_->hoistVariables(this);
  if (variables_ != nullptr && predecessor != nullptr) distributeVariables(nullptr, nullptr, predecessor, 0);
}

void SQLIterator::distributeVariables(SQLTerms* targetList, SQLTerms* tables, SQLIterator* target, int mode) {
  if (mode != 0) {
    rebindAfterMove(targetList, tables);
    return;
  }
  if (variables_ == nullptr) return;
  if (target == nullptr && (targetList == nullptr || tables == nullptr)) return;
  SQLTerms* targetTables = nullptr;
  if (target != nullptr) {
    targetTables = pointerList();
    targetTables->append(target);
    tables = targetTables;
  }
  auto* stay = new SQLTerms(deleteObjects, variables_->count());
  // Duplicates to be merged away, each wrapping the cell that survives.
  auto* moved = new SQLTerms(deleteObjects, 4);
  for (uint32_t i = 0; i < variables_->count(); ++i) {
    SQLVariable* cell = variables_->at(i) != nullptr ? variables_->at(i)->asVariable() : nullptr;
    if (cell == nullptr) continue;
    const bool keep = cell->dependsOnly(tables, 1) == 0 ||
                      (cell->expression() != nullptr && stay->count() != 0 && cell->expression()->refersTo(stay) != 0);
    if (keep) {
      stay->append(cell->addRef());
      continue;
    }
    cell->addRef();
    SQLExpr* found = target != nullptr ? target->addVariable(cell) : internVariable(targetList, cell, false);
    if (found == cell) {
      SQLTerm::release(found);
      continue;
    }
    SQLVariable* other = found != nullptr ? found->asVariable() : nullptr;
    if (other == nullptr) {
      SQLTerm::release(found);
      continue;
    }
    if (target != nullptr) {
      other->setExpression(static_cast<SQLExpr*>(cell->addRef()));
      moved->append(other);
    } else {
      cell->setExpression(other);
      moved->append(cell->addRef());
    }
  }
  if (moved->count() != 0) {
    if (target != nullptr) target->distributeVariables(moved, tables, nullptr, 1);
    else bindVariables(moved, tables, 1);
  }
  SQLTerm::release(variables_);
  variables_ = stay;
  if (stay->count() == 0) {
    SQLTerm::release(stay);
    variables_ = nullptr;
  }
  SQLCondition* old = precheck_;
  precheck_ = nullptr;
  redistributePrecheck(target, old);
  SQLTerm::release(moved);
  SQLTerm::release(targetTables);
}

// After a merge: a duplicate in this list gives way to the cell it wraps,
// and every reference to a duplicate is bound to its survivor.
void SQLIterator::rebindAfterMove(SQLTerms* moved, SQLTerms* tables) {
  for (uint32_t i = 0; variables_ != nullptr && i < variables_->count(); ++i) {
    SQLVariable* cell = variables_->at(i) != nullptr ? variables_->at(i)->asVariable() : nullptr;
    if (cell == nullptr || cell->expression() == nullptr) continue;
    SQLVariable* inner = cell->expression()->asVariable();
    if (inner != nullptr && moved != nullptr && moved->contains(cell) != 0) {
      variables_->replaceAt(inner->addRef(), i);
      continue;
    }
    cell->setExpression(cell->expression()->bind(moved, tables, 1));
  }
  precheck_ = rebound(precheck_, moved, tables, 1);
  check_ = rebound(check_, moved, tables, 1);
  afterJoin_ = rebound(afterJoin_, moved, tables, 1);
  iteratorCondition_ = rebound(iteratorCondition_, moved, tables, 1);
}

void SQLIterator::bindVariables(SQLTerms* list, SQLTerms* tables, int mode) {
  for (SQLIterator* it = this; it != nullptr; it = it->next_) it->distributeVariables(list, tables, nullptr, mode);
}

void SQLIterator::redistributePrecheck(SQLIterator* target, SQLCondition* condition) {
  if (condition == nullptr) return;
  if (target == nullptr) {
    addPrecheck(condition);
    return;
  }
  if (SQLConjunction* both = condition->asConjunction()) {
    SQLCondition* left = both->left() != nullptr ? static_cast<SQLCondition*>(both->left()->addRef()) : nullptr;
    SQLCondition* right = both->right() != nullptr ? static_cast<SQLCondition*>(both->right()->addRef()) : nullptr;
    SQLTerm::release(condition);
    redistributePrecheck(target, left);
    redistributePrecheck(target, right);
    return;
  }
  if (variables_ != nullptr && condition->refersTo(variables_) != 0) addPrecheck(condition);
  else target->addPrecheck(condition);
}

}  // namespace lomasql
