// Join order, condition placement and cached subexpressions of an iterator
// chain (sql_iterator.h). Ordering is greedy: in each pass the WHERE parts
// that can be evaluated once the iterators placed so far are known are
// attached, then the best of the remaining iterators (by pairwise
// comparison) is placed next. Variables are then hoisted towards the head,
// each to the iterator right after the last table it uses.
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/sql/exec/sql_iterator.h"
#include "sql_engine/sql/expr/variable.h"
#include "sql_engine/sql/store/sql_file.h"

namespace lomasql {

namespace {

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
  SQLIterator* head = nullptr;
  SQLIterator* previous = nullptr;
  SQLIterator* current = this;
  while (current != nullptr) {
    condition = current->placeCondition(condition, placed, all);
    SQLIterator* chosen = current->chooseFirst();
    chosen->offerIteratorCondition();
    if (previous != nullptr) previous->next_ = chosen;
    else head = chosen;
    placed->append(chosen);
    all->remove(chosen);
    previous = chosen;
    current = chosen->next_;
  }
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
    if (isPlainTable() != 0 && bound->indexesTable(this) != 0) {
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

SQLIterator* SQLIterator::chooseFirst() {
  if (next_ == nullptr) return this;
  SQLIterator* other = next_->chooseFirst();
  next_ = other;
  int r = compareOrder(other);
  if (r < 0) r = conditionsPreferOther(other) ? 1 : 0;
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

// The conditions decide: an index-driven iterator before one without, the
// more selective ITERATOR first, a filtered table before an unfiltered one,
// and at last the table with fewer rows. Ties keep the current order.
bool SQLIterator::conditionsPreferOther(SQLIterator* other) {
  const auto fewerRowsThere = [&] { return fileRowCount() > other->fileRowCount(); };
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
