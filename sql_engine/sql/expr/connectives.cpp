// AND and OR: normal form (NOT pushed to the leaves by De Morgan, OR
// distributed over AND), merging of the AND chain, evaluation order, the
// index ranges of both parts combined on the target's set stack.
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/in_condition.h"

namespace lomasql {

namespace {

// Takes one more reference for a callee that keeps or consumes its argument; a null part stays
// null.
SQLCondition* ref(SQLCondition* c) { return c != nullptr ? static_cast<SQLCondition*>(c->addRef()) : nullptr; }

// Selectivity of part a against part b where either may be null.
int partSelectivity(SQLCondition* a, SQLCondition* b) {
  // A null part ranks below a present one and two null parts tie, so the callers need no null
  // checks of their own.
  if (a == nullptr) return b == nullptr ? 0 : -1;
  return b == nullptr ? 1 : a->selectivity(b);
}

// Decides a pair of part selectivities; 2 when they disagree.
int decide(int x, int y) {
  // A tie leaves the decision to the other pair: (0, -1) gives -1 and (0, 0) gives 0, while (1,
  // -1) is a disagreement and gives 2.
  if (x == 0) return y;
  if (y == 0) return x;
  if (x > 0 && y > 0) return 1;
  if (x < 0 && y < 0) return -1;
  return 2;
}

// Binds one side and narrows the result to a condition. The caller owns what comes back; a null
// part, or a bound expression that is no condition, gives null.
SQLCondition* bindPart(SQLCondition* part, SQLTerms* variables, SQLTerms* tables, int flag) {
  if (part == nullptr) return nullptr;
  SQLExpr* bound = part->bind(variables, tables, flag);
  SQLCondition* c = conditionOf(bound);
  // The bound expression is a reference held here, so one that cannot be used has to be given
  // back.
  if (c == nullptr) SQLTerm::release(bound);
  return c;
}

}  // namespace

// The node owns one reference to each part, which is why callers wrap a borrowed part in ref()
// before handing it to a constructor.
SQLConnective::~SQLConnective() {
  SQLTerm::release(left_);
  SQLTerm::release(right_);
}

// Passes the addresses of the two pointers, not their values, so that they can be updated in
// place. A further heap pointer added to this class needs its own line here.
void SQLConnective::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&left_);
  Heap::hpRelocate(&right_);
}

// AND equals only AND, OR only OR, and both must carry the same negation. Parts are matched by
// position, so a AND b does not equal b AND a.
int SQLConnective::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  if (c == nullptr) return 0;
  SQLConnective* o = nullptr;
  if (asConjunction() != nullptr && c->asConjunction() != nullptr) o = c->asConjunction();
  if (asDisjunction() != nullptr && c->asDisjunction() != nullptr) o = c->asDisjunction();
  if (o == nullptr || o->negated() != negated()) return 0;
  auto same = [](SQLCondition* a, SQLCondition* b) {
    // Two null parts count as the same, a null and a present one do not.
    if (a == nullptr || b == nullptr) return a == b;
    return a->equals(b) != 0;
  };
  return same(left_, o->left_) && same(right_, o->right_) ? 1 : 0;
}

// Stops at the first part that fails, so the right part stays unprepared when the left one gives
// 0. A null part counts as prepared.
int SQLConnective::prepare() {
  if (left_ != nullptr && left_->prepare() == 0) return 0;
  return right_ == nullptr || right_->prepare() != 0 ? 1 : 0;
}

int SQLConnective::refersTo(SQLTerm* term) {
  return (left_ != nullptr && left_->refersTo(term) != 0) || (right_ != nullptr && right_->refersTo(term) != 0) ? 1
                                                                                                             : 0;
}

int SQLConnective::totalCount() {
  return (left_ != nullptr ? left_->totalCount() : 0) + (right_ != nullptr ? right_->totalCount() : 0);
}

void SQLConnective::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (left_ != nullptr) left_->collectTables(tables, marks, flag);
  if (right_ != nullptr) right_->collectTables(tables, marks, flag);
}

void SQLConnective::reset() {
  if (left_ != nullptr) left_->reset();
  if (right_ != nullptr) right_->reset();
}

int SQLConnective::containsAggregate() {
  return (left_ != nullptr && left_->containsAggregate() != 0) ||
                 (right_ != nullptr && right_->containsAggregate() != 0)
             ? 1
             : 0;
}

int SQLConnective::registerAggregates(SQLTerm* query) {
  if (left_ != nullptr && left_->registerAggregates(query) == 0) return 0;
  return right_ == nullptr || right_->registerAggregates(query) != 0 ? 1 : 0;
}

// Both parts must agree, and a null part raises no objection.
int SQLConnective::dependsOnly(SQLTerms* tables, int mode) {
  if (left_ != nullptr && left_->dependsOnly(tables, mode) == 0) return 0;
  return right_ == nullptr || right_->dependsOnly(tables, mode) != 0 ? 1 : 0;
}

int SQLConnective::setCancelled(int flag) {
  if (left_ != nullptr) left_->setCancelled(flag);
  if (right_ != nullptr) right_->setCancelled(flag);
  return 1;
}

int SQLConnective::rebind(SQLTerms* tables, SQLTable* newTable) {
  if (left_ != nullptr) left_->rebind(tables, newTable);
  if (right_ != nullptr) right_->rebind(tables, newTable);
  return 1;
}

int SQLConnective::usesTable(SQLTable* table) {
  return (left_ != nullptr && left_->usesTable(table) != 0) || (right_ != nullptr && right_->usesTable(table) != 0)
             ? 1
             : 0;
}

// One inner part is enough, but both parts must be present; a half-empty node answers 0 even when
// its only part is inner.
int SQLConnective::isInner() {
  return left_ != nullptr && right_ != nullptr && (left_->isInner() != 0 || right_->isInner() != 0) ? 1 : 0;
}

// The left part has precedence; the right one is asked only when the left names no column.
SQLColumn* SQLConnective::indexColumn() {
  SQLColumn* c = left_ != nullptr ? left_->indexColumn() : nullptr;
  if (c == nullptr && right_ != nullptr) c = right_->indexColumn();
  return c;
}

// Sets the flag on the node itself and on the whole subtree, and returns the flag just given, not
// the former one.
int32_t SQLConnective::setOuterJoin(int32_t flag) {
  SQLCondition::setOuterJoin(flag);
  if (left_ != nullptr) left_->setOuterJoin(flag);
  if (right_ != nullptr) right_->setOuterJoin(flag);
  return flag;
}

int SQLConnective::orientToTable(SQLTerm* table) {
  if (left_ != nullptr) left_->orientToTable(table);
  if (right_ != nullptr) right_->orientToTable(table);
  return 1;
}

// Needs the consent of both parts. The right part is not offered once the left refuses, whereas a
// left part that accepted has already met the target when the right refuses.
int SQLConnective::offerToTable(SQLRangeTarget* target) {
  return left_ != nullptr && right_ != nullptr && left_->offerToTable(target) != 0 && right_->offerToTable(target) != 0
             ? 1
             : 0;
}

// Parentheses go round an OR only where the caller asks for them: under an AND, (a OR b) AND c
// would otherwise read back as a OR (b AND c). A null part writes nothing and counts as success.
int SQLConnective::partToSQL(String& out, SQLCondition* part, bool wrap) {
  if (part == nullptr) return 1;
  const bool parens = wrap && part->asDisjunction() != nullptr;
  if (parens) out.appendChar('(');
  if (part->toSQL(out) == 0) return 0;
  if (parens) out.appendChar(')');
  return 1;
}

// ---- AND ----

SQLCondition* SQLConjunction::firstLeaf() {
  // Follows the left links as long as the node is an AND: for (a AND b) AND c this gives a. An OR
  // counts as a leaf here, and the result is null when the leftmost part is null.
  SQLCondition* c = this;
  while (c != nullptr && c->asConjunction() != nullptr) c = c->asConjunction()->left();
  return c;
}

int SQLConjunction::toSQL(String& out) {
  if (negated() != 0) out.append("NOT (");
  if (partToSQL(out, left(), true) == 0) return 0;
  out.append(" AND ");
  if (partToSQL(out, right(), true) == 0) return 0;
  if (negated() != 0) out.appendChar(')');
  return 1;
}

// Builds a new node and leaves this one unchanged, so one parsed condition can be bound
// repeatedly. A part that does not bind becomes null, and test() then answers 0.
SQLExpr* SQLConjunction::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  auto* c = new SQLConjunction(bindPart(left(), variables, tables, flag), bindPart(right(), variables, tables, flag));
  // The constructor gets only the two parts, so the negation has to be carried over separately.
  c->setNegated(negated());
  return c;
}

// Consumes the reference to other and returns a reference the caller owns, while this node keeps
// its own. With nothing to add, the result is this node with one more reference.
SQLCondition* SQLConjunction::andWith(SQLCondition* other) {
  if (other == nullptr) {
    addRef();
    return this;
  }
  if (other->asComparison() != nullptr) {
    // The comparison looks among the AND parts for one it merges with.
    SQLCondition* result = other->andWith(static_cast<SQLCondition*>(addRef()));
    SQLTerm::release(other);
    return result;
  }
  SQLConjunction* o = other->asConjunction();
  if (o != nullptr && negated() == 0 && o->negated() == 0) {
    // Each part of other meets the parts already present, one at a time.
    SQLCondition* t = andWith(ref(o->left()));
    SQLCondition* result = t != nullptr ? t->andWith(ref(o->right())) : nullptr;
    SQLTerm::release(t);
    SQLTerm::release(other);
    return result;
  }
  return SQLCondition::andWith(other);
}

// Inserts other into the chain by selectivity and consumes its reference. Nodes along the path are
// built anew and untouched subtrees are shared by reference, so existing holders of this chain see
// no change.
SQLCondition* SQLConjunction::andOrdered(SQLCondition* other) {
  // Nothing to rank here: an empty or false condition, or a node with a null part, goes through
  // the plain merge.
  if (other == nullptr || other->asFalse() != nullptr || left() == nullptr || right() == nullptr) {
    return andWith(other);
  }
  // A condition ranking above the first leaf goes in front of the whole chain.
  if (other->selectivity(firstLeaf()) >= 1) {
    addRef();
    return new SQLConjunction(other, this);
  }
  // Compares with the first leaf of the right part to choose a side. In a AND (b AND c), an x that
  // ranks above b but not above a is handed to the left part and so stays ahead of b; otherwise
  // the search goes on in b AND c.
  SQLCondition* g = right()->asConjunction() != nullptr ? right()->asConjunction()->firstLeaf() : right();
  if (other->selectivity(g) < 1) return new SQLConjunction(ref(left()), right()->andOrdered(other));
  return new SQLConjunction(left()->andOrdered(other), ref(right()));
}

// Distributes OR over AND: (a AND b) OR c becomes (a OR c) AND (b OR c). Consumes other on every
// path.
SQLCondition* SQLConjunction::orWith(SQLCondition* other) {
  if (left() == nullptr || right() == nullptr) {
    SQLTerm::release(other);
    return nullptr;
  }
  // other is used twice: the left part gets an extra reference, the right one consumes the
  // reference passed in. Swapping the two would let the first call release it too early.
  SQLCondition* p = left()->orWith(ref(other));
  SQLCondition* q = right()->orWith(other);
  if (p == nullptr) return q;
  SQLCondition* result = p->andWith(q);
  SQLTerm::release(p);
  return result;
}

// The right part is not tested when the left is false, so the order chosen by andOrdered() decides
// how much work a row costs. A null part makes the answer 0.
int SQLConjunction::test(int32_t mode) {
  return left() != nullptr && right() != nullptr && left()->test(mode) != 0 && right()->test(mode) != 0 ? 1 : 0;
}

// Ranks this AND against another condition: positive when it goes first, negative when it goes
// after.
int SQLConjunction::selectivity(SQLCondition* other) {
  if (other == nullptr) return 1;
  SQLConjunction* o = other->asConjunction();
  if (o == nullptr) {
    const int a = left() != nullptr ? left()->selectivity(other) : -1;
    const int b = right() != nullptr ? right()->selectivity(other) : -1;
    // Against a condition that is no AND, the node ranks lower only if both parts do. Anything
    // else gives 1, even two ties, so this branch does not return 0.
    return a < 0 && b < 0 ? -1 : 1;
  }
  // Two ANDs are compared part by part, and crosswise when the straight pairs disagree. Straight
  // results 1 and -1 give 2, so the crossed pairs decide; if they disagree as well, the two rank
  // equal.
  int r = decide(partSelectivity(left(), o->left()), partSelectivity(right(), o->right()));
  if (r != 2) return r;
  r = decide(partSelectivity(left(), o->right()), partSelectivity(right(), o->left()));
  return r == 2 ? 0 : r;
}

// An AND writes no line of its own and keeps the level, so a chain appears as a flat list of its
// parts.
int SQLConjunction::explain(String& out, int32_t level, int32_t flags, void* context) {
  if (left() != nullptr) left()->explain(out, level, flags, context);
  if (right() != nullptr) right()->explain(out, level, flags, context);
  return 1;
}

// One indexed part is enough: its ranges already bound the rows, and the other part can only
// remove some of them.
int SQLConjunction::indexesTable(SQLTerm* table) {
  return left() != nullptr && right() != nullptr && (left()->indexesTable(table) != 0 || right()->indexesTable(table) != 0)
             ? 1
             : 0;
}

// Returns a new reference to an equivalent condition with the negation moved into the parts. The
// two flags cancel each other: a negated node under an outer negation has e = 0 and stays an AND.
SQLCondition* SQLConjunction::normalize(int negate) {
  const int e = negated() ^ negate;
  SQLCondition* l = left() != nullptr ? left()->normalize(e) : nullptr;
  SQLCondition* r = right() != nullptr ? right()->normalize(e) : nullptr;
  if (l == nullptr) {
    // De Morgan over a missing part leaves no condition; an AND keeps r.
    if (e != 0) {
      SQLTerm::release(r);
      return nullptr;
    }
    return r;
  }
  // NOT (a AND b) becomes NOT a OR NOT b; the parts were already normalized with e, so only the
  // connective changes. The merge consumes r but not l, hence the release of l alone.
  SQLCondition* result = e != 0 ? l->orWith(r) : l->andWith(r);
  SQLTerm::release(l);
  return result;
}

int SQLConjunction::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (left() == nullptr || right() == nullptr) return 0;
  // Uniting directly would compute (S or A) and B instead of S or (A and B). With S = 1..3, A =
  // 5..9 and B = 7..12 that leaves 7..9 and loses 1..3, so A is pushed as a set of its own,
  // narrowed by B to 7..9, and then united with S.
  const int a = left()->addRanges(target, rangeMode == rangemode::kUnite ? rangemode::kPush : rangeMode, ojMode);
  const int b = right()->addRanges(target, rangemode::kIntersect, ojMode);
  if (rangeMode == rangemode::kUnite && a != 0 && b != 0) target->combineRanges(rangemode::kUnite);
  return a != 0 || b != 0 ? 1 : 0;
}

// ---- OR ----

int SQLDisjunction::compare(SQLExpr* other) {
  // Places the OR before an EXISTS, a quantified comparison or an IN over a subquery, provided
  // both parts sort before it. An IN over a plain list has no subquery and follows the base order.
  SQLCondition* o = other != nullptr ? other->asCondition() : nullptr;
  if (o != nullptr && left() != nullptr && right() != nullptr) {
    const bool subqueryKind = o->asExists() != nullptr || o->asQuantified() != nullptr ||
                              (o->asIn() != nullptr && o->asIn()->subquery() != nullptr);
    if (subqueryKind && left()->compare(o) < 0 && right()->compare(o) < 0) return -1;
  }
  return SQLCondition::compare(other);
}

// No parentheses are requested for the parts, because AND binds tighter than OR and a nested OR
// means the same without them.
int SQLDisjunction::toSQL(String& out) {
  if (negated() != 0) out.append("NOT (");
  if (partToSQL(out, left(), false) == 0) return 0;
  out.append(" OR ");
  if (partToSQL(out, right(), false) == 0) return 0;
  if (negated() != 0) out.appendChar(')');
  return 1;
}

SQLExpr* SQLDisjunction::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  auto* c = new SQLDisjunction(bindPart(left(), variables, tables, flag), bindPart(right(), variables, tables, flag));
  c->setNegated(negated());
  return c;
}

// The right part is tested only when the left is false. With a null part the answer is 0 even if
// the other part would be true.
int SQLDisjunction::test(int32_t mode) {
  return left() != nullptr && right() != nullptr && (left()->test(mode) != 0 || right()->test(mode) != 0) ? 1 : 0;
}

// Unlike AND, an OR writes its own line and puts its parts one level deeper, which shows that they
// are alternatives.
int SQLDisjunction::explain(String& out, int32_t level, int32_t flags, void* context) {
  appendIndent(out, level);
  toSQL(out);
  appendNewline(out);
  if (left() != nullptr) left()->explain(out, level + 1, flags, context);
  if (right() != nullptr) right()->explain(out, level + 1, flags, context);
  return 1;
}

// Both parts need an index: a row may qualify through either one, so ranges for one side alone
// would skip matching rows.
int SQLDisjunction::indexesTable(SQLTerm* table) {
  return left() != nullptr && right() != nullptr && left()->indexesTable(table) != 0 && right()->indexesTable(table) != 0
             ? 1
             : 0;
}

// Mirror of the AND case: NOT (a OR b) becomes NOT a AND NOT b, and a plain OR is rebuilt through
// orWith(), which distributes it over any AND among its parts.
SQLCondition* SQLDisjunction::normalize(int negate) {
  const int e = negated() ^ negate;
  SQLCondition* l = left() != nullptr ? left()->normalize(e) : nullptr;
  SQLCondition* r = right() != nullptr ? right()->normalize(e) : nullptr;
  if (l == nullptr) {
    // Negated, the node is an AND and can go on with r alone. As an OR, a null side leaves no
    // condition at all, so r is dropped.
    if (e != 0) return r;
    SQLTerm::release(r);
    return nullptr;
  }
  SQLCondition* result = e != 0 ? l->andWith(r) : l->orWith(r);
  SQLTerm::release(l);
  return result;
}

int SQLDisjunction::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (left() == nullptr || right() == nullptr) return 0;
  // Intersecting directly would compute (S and A) or B instead of S and (A or B). With S = 1..10,
  // A = 2..3 and B = 8..20 that would let in 11..20; pushing A, uniting B and intersecting last
  // gives 2..3 and 8..10.
  const int a = left()->addRanges(target, rangeMode == rangemode::kIntersect ? rangemode::kPush : rangeMode, ojMode);
  const int b = right()->addRanges(target, rangemode::kUnite, ojMode);
  if (rangeMode == rangemode::kIntersect && a != 0 && b != 0) target->combineRanges(rangemode::kIntersect);
  return a != 0 || b != 0 ? 1 : 0;
}

}  // namespace lomasql
