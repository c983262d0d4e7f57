// The search-condition grammar: OR, AND and NOT over predicates
// (comparisons, quantified comparisons, BETWEEN, LIKE, IN, IS [NOT] NULL,
// EXISTS), row values on the left of a predicate, and the outer-join mark
// "(+)" with the rules of where it may stand. Subqueries are read by the
// query grammar through the installed subquery reader.
#include <cstring>
#include <string>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/like_condition.h"
#include "sql_engine/sql/expr/outer_join_column.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"
#include "sql_engine/sql/expr/subquery_conditions.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

namespace {

// Reads a search condition by recursive descent and builds its tree bottom up.
// parseSearchCondition() enters parseCondition(), whose levels 0 to 2 stand for OR, AND and NOT
// and whose level 3 is parsePredicate(); that one reads the left operand, leaves the rest to
// parsePredicateTail(), and re-enters at the top for a parenthesis. The levels share parser state:
// openParens_ and conditionFloor_ decide which condition a connective belongs to, while
// conditionContext_ and outerJoinTable_ tell readOuterJoinMark() where it stands. Failures travel
// in status_, and after a hard error the partial trees are released. setSubqueryReader() must have
// run before a subquery can be read.
SQLParser::SubqueryReader g_subqueryReader = nullptr;

SQLExpr* ref(SQLExpr* e) { return e != nullptr ? static_cast<SQLExpr*>(e->addRef()) : nullptr; }

// The items a subquery's select list must match: a row value's items or
// the left operand alone (a new keeping list).
SQLTerms* leftListOf(SQLExpr* left) {
  // The list keeps its items without owning them: left stays with the caller, who releases the
  // list once the subquery is read.
  auto* list = new SQLTerms(keepObjects, 4);
  SQLTuple* row = left != nullptr ? left->asTuple() : nullptr;
  if (row == nullptr) {
    list->append(left);
    return list;
  }
  for (int32_t i = 0; i < row->argCount(); ++i) list->append(row->arg(i));
  return list;
}

// Whether a condition holds a comparison, BETWEEN or LIKE with the
// outer-join mark, through AND, OR and NOT.
bool holdsOuterJoinMark(SQLCondition* c) {
  if (c == nullptr) return false;
  if (c->outerJoin() != 0) return true;
  SQLConnective* parts = c->asConjunction() != nullptr ? static_cast<SQLConnective*>(c->asConjunction())
                         : c->asDisjunction() != nullptr ? static_cast<SQLConnective*>(c->asDisjunction())
                                                         : nullptr;
  // NOT needs no case of its own, because toggleNot() works on the node itself and adds none
  // around it.
  return parts != nullptr && (holdsOuterJoinMark(parts->left()) || holdsOuterJoinMark(parts->right()));
}
}  // namespace

void SQLParser::setSubqueryReader(SubqueryReader reader) { g_subqueryReader = reader; }

SQLParser& SQLParser::parseSubquery(SQLSubquery*& out, SQLTerms* leftList, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  if (!isAt(tok::kSelect)) {
    // An optional caller learns from kAbsent that no SELECT stands here and may try another
    // reading, as the IN list does; nothing has been consumed at that point.
    if (optional) {
      status_ = kAbsent;
    } else {
      reportExpected("subquery");
    }
    return *this;
  }
  if (g_subqueryReader == nullptr) {
    reportError(-134, "not supported", "subquery", position());
    status_ |= kHardError;
    return *this;
  }
  ++rowSourcesRead_;
  return g_subqueryReader(*this, out, leftList, optional);
}

int SQLParser::checkComparisonTypes(SQLCondition* condition, SourcePosition at) {
  SQLComparison* c = condition != nullptr ? condition->asComparison() : nullptr;
  if (c == nullptr) return 1;
  return unifyTypes(c->left(), c->right(), at);
}

SQLCondition* SQLParser::parseConditionText(const char* text, const char* endName, bool whereOfSelect,
                                            bool keepNames) {
  setText(text, 1, 1, !keepNames, endName);
  const uint32_t savedMode = queryMode_;
  if (whereOfSelect) queryMode_ |= kWhereOfSelect;
  SQLCondition* condition = nullptr;
  parseSearchCondition(condition, false);
  bool bad = !ok() || failed_ != 0;
  // The text must be used up. With "a = 1 )" the condition itself is read, but the parenthesis
  // left over makes the result null.
  if (!bad) bad = !expectEnd(endName != nullptr ? endName : "end of input").ok();
  if (bad) {
    SQLTerm::release(condition);
    condition = nullptr;
  }
  queryMode_ = savedMode;
  // With keepNames the names and the current table stay in the parser after the call, for the
  // caller to go on with.
  if (!keepNames) {
    resetNames();
    currentTable_ = nullptr;
  }
  wipeInput();
  return condition;
}

SQLParser& SQLParser::parseSearchCondition(SQLCondition*& out, bool optional, uint32_t parenFloor) {
  out = nullptr;
  const Nesting nested(*this);
  if (!nested.ok()) return *this;
  const uint32_t savedFloor = conditionFloor_;
  // The floor is the number of open parentheses this condition needs to go on taking connectives.
  // It is saved and restored because a nested condition sets its own.
  conditionFloor_ = parenFloor;
  parseCondition(out, 0, optional);
  conditionFloor_ = savedFloor;
  outerJoinTable_ = nullptr;
  return *this;
}

SQLParser& SQLParser::parseCondition(SQLCondition*& out, int level, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  if (level >= 3) return parsePredicate(out, optional);
  if (level == 2) {
    const bool negate = isAt(tok::kNot);
    if (negate) advance();
    // Once NOT has been read a predicate must follow, so the operand is no longer optional.
    parseCondition(out, 3, optional && !negate);
    if (negate && out != nullptr) out->toggleNot();
    return *this;
  }
  SQLCondition* left = nullptr;
  parseCondition(left, level + 1, optional);
  if (status_ == kAbsent) return *this;
  const uint32_t connective = level == 0 ? tok::kOr : tok::kAnd;
  // Once an expression has closed the parenthesis this condition stands in,
  // what follows belongs to the condition around that parenthesis.
  ChainLinks links(*this);
  // In "(a + 1) > 2 OR b = 3" the inner condition starts with floor 1. The expression closes the
  // parenthesis and openParens_ falls to 0, so the inner loop leaves the OR to the condition
  // outside.
  while (!hardError() && isAt(connective) && openParens_ >= conditionFloor_) {
    if (!links.add()) break;
    // A marked condition before an OR has no outer join to give: the
    // disjunction would have run as an inner join. It is refused as a mark
    // after an OR is.
    if (level == 0 && holdsOuterJoinMark(left)) {
      reportError(-131, "outer join not supported", "inside OR-condition", position());
      clearStatus(kSoftBits);
    }
    advance();
    const uint32_t savedContext = conditionContext_;
    // Marks the right operand so that readOuterJoinMark() refuses a "(+)" in it; the saved context
    // is put back once the operand is read.
    if (level == 0) conditionContext_ |= kAfterOr;
    SQLCondition* right = nullptr;
    parseCondition(right, level + 1, false);
    conditionContext_ = savedContext;
    clearStatus(kSoftBits);
    if (level == 0) {
      left = new SQLDisjunction(left, right);
    } else {
      // The tree grows to the left: "a AND b AND c" becomes (a AND b) AND c. After a hard error
      // right may be null; the node is built all the same, and releasing it below frees both
      // sides.
      left = new SQLConjunction(left, right);
    }
  }
  if (hardError()) {
    SQLTerm::release(left);
    left = nullptr;
  }
  out = left;
  return *this;
}

SQLParser& SQLParser::parsePredicate(SQLCondition*& out, bool optional) {
  out = nullptr;
  const SourcePosition at = position();
  if (isAt(tok::kOpenParen)) {
    // The parenthesis may open a condition, an expression or a row value:
    // it stays pending until an expression or the condition inside closes
    // it.
    const uint32_t pending = openParens_;
    advance();
    ++openParens_;
    parseSearchCondition(out, false, openParens_);
    // The count is still above pending when no expression inside has closed the parenthesis, as in
    // "(a = 1)". For "(a + 1) > 2" it is back at pending, and expecting another ")" would be
    // wrong.
    if (!hardError() && openParens_ > pending) {
      expect(tok::kCloseParen);
      --openParens_;
    }
    if (hardError()) {
      SQLTerm::release(out);
      out = nullptr;
    }
    return *this;
  }
  if (isAt(tok::kExists)) {
    advance();
    expect(tok::kOpenParen);
    SQLSubquery* query = nullptr;
    parseSubquery(query, nullptr, false);
    expect(tok::kCloseParen);
    if (hardError()) {
      SQLTerm::release(query);
      return *this;
    }
    out = new SQLExists(query, SQLExists::kExists, 0);
    return *this;
  }
  const uint32_t savedContext = conditionContext_;
  outerJoinTable_ = nullptr;
  // Each predicate starts with a fresh record of its left-hand tables. While kLeftOperand is set,
  // readOuterJoinMark() notes the table of the columns it is given.
  conditionContext_ = (conditionContext_ | kLeftOperand) & ~kSeveralTables;
  SQLExpr* left = nullptr;
  parseExpression(left, optional, false, true);
  conditionContext_ &= ~kLeftOperand;
  if (hardError() || status_ == kAbsent) {
    SQLTerm::release(left);
    conditionContext_ = savedContext;
    return *this;
  }
  const uint32_t pending = openParens_;
  // Parentheses opened before this predicate are hidden while its right side is read. In "(a = b)"
  // the count is 0 during b, so the ")" is left for parsePredicate(). The value put back
  // afterwards already reflects what the left operand closed.
  openParens_ = 0;
  parsePredicateTail(out, left, at);
  openParens_ = pending;
  conditionContext_ = savedContext;
  if (hardError()) {
    SQLTerm::release(out);
    out = nullptr;
  }
  return *this;
}

// Consumes left on each path: it ends up inside out or is released, so the caller must not touch
// it afterwards. A null out stands for failure, with the error already reported or the status set.
SQLParser& SQLParser::parsePredicateTail(SQLCondition*& out, SQLExpr* left, SourcePosition /*at*/) {
  const bool rowValue = left != nullptr && left->asTuple() != nullptr;
  SourcePosition opAt = position();
  int32_t op = 0;
  parseComparisonOperator(op);
  if (ok()) {
    // Rows have no order here, so "(a, b) = (1, 2)" is taken and "(a, b) < (1, 2)" is a hard
    // error.
    if (rowValue && op != cmpop::kEq && op != cmpop::kNe) {
      const std::string text = std::string("comparison operator '") + comparisonOpName(op) + "' not supported";
      reportError(-131, text.c_str(), "with tuple expressions", opAt);
      status_ |= kHardError;
      SQLTerm::release(left);
      return *this;
    }
    int32_t quantifier = 0;
    parseQuantifier(quantifier);
    if (ok()) {
      expect(tok::kOpenParen);
      // The subquery's select list is matched against the left operand, so the list has to exist
      // before the query is read.
      SQLTerms* leftList = leftListOf(left);
      SQLSubquery* query = nullptr;
      parseSubquery(query, leftList, false);
      SQLTerm::release(leftList);
      expect(tok::kCloseParen);
      if (hardError() || left == nullptr || query == nullptr) {
        SQLTerm::release(left);
        SQLTerm::release(query);
        return *this;
      }
      out = new SQLQuantified(left, op, quantifier, new SQLExists(query, SQLExists::kMembership, 0), 0);
      return *this;
    }
    clearStatus(kAbsent);
    // The bit is cleared first so that it speaks for this operand alone; readOuterJoinMark() sets
    // it when the operand holds a "(+)".
    conditionContext_ &= ~kMarkedRight;
    const SourcePosition rightAt = position();
    SQLExpr* right = nullptr;
    if (rowValue) {
      expect(tok::kOpenParen);
      parseExpression(right, false, true, true);
      expect(tok::kCloseParen);
    } else {
      parseExpression(right, false, false, true);
    }
    if (hardError() || left == nullptr || right == nullptr) {
      SQLTerm::release(left);
      SQLTerm::release(right);
      return *this;
    }
    const int32_t marked = (conditionContext_ & kMarkedRight) != 0 ? 1 : 0;
    SQLCondition* c = new SQLComparison(left, op, right, marked);
    if (checkComparisonTypes(c, rightAt) == 0) {
      // The comparison owns both operands by now, so releasing it frees them as well.
      SQLTerm::release(c);
      return *this;
    }
    out = c;
    return *this;
  }
  clearStatus(kAbsent);
  const bool negate = isAt(tok::kNot);
  if (negate) advance();
  SQLCondition* result = nullptr;
  if (!rowValue && isAt(tok::kBetween)) {
    advance();
    conditionContext_ &= ~kMarkedRight;
    const SourcePosition lowAt = position();
    SQLExpr* low = nullptr;
    // The bounds are read as arithmetic, which leaves the AND between them for the expect() below.
    // Each bound has its own mark, hence the bit is cleared twice.
    parseArithmetic(low, 0, false);
    const int32_t lowMarked = (conditionContext_ & kMarkedRight) != 0 ? 1 : 0;
    expect(tok::kAnd);
    conditionContext_ &= ~kMarkedRight;
    const SourcePosition highAt = position();
    SQLExpr* high = nullptr;
    parseArithmetic(high, 0, false);
    const int32_t highMarked = (conditionContext_ & kMarkedRight) != 0 ? 1 : 0;
    if (hardError() || left == nullptr || low == nullptr || high == nullptr) {
      SQLTerm::release(left);
      SQLTerm::release(low);
      SQLTerm::release(high);
      return *this;
    }
    // "x BETWEEN 1 AND 5" becomes x >= 1 AND x <= 5. Both halves hold the same left operand: this
    // one gets an extra reference, the upper one takes the original.
    SQLCondition* lower = new SQLComparison(ref(left), cmpop::kGe, low, lowMarked);
    SQLCondition* upper = new SQLComparison(left, cmpop::kLe, high, highMarked);
    // When the lower bound fails the upper one is not checked. The conjunction is built before
    // typed is tested, so that one release frees both halves.
    const bool typed = checkComparisonTypes(lower, lowAt) != 0 && checkComparisonTypes(upper, highAt) != 0;
    result = new SQLConjunction(lower, upper);
    if (!typed) {
      SQLTerm::release(result);
      return *this;
    }
  } else if (!rowValue && isAt(tok::kLike)) {
    advance();
    conditionContext_ &= ~kMarkedRight;
    const SourcePosition patternAt = position();
    SQLExpr* pattern = nullptr;
    parseArithmetic(pattern, 0, false);
    if (hardError() || left == nullptr || pattern == nullptr) {
      SQLTerm::release(left);
      SQLTerm::release(pattern);
      return *this;
    }
    result = new SQLLike(left, pattern, (conditionContext_ & kMarkedRight) != 0 ? 1 : 0);
    if (checkComparisonTypes(result, patternAt) == 0) {
      SQLTerm::release(result);
      return *this;
    }
  } else if (isAt(tok::kIn)) {
    advance();
    expect(tok::kOpenParen);
    SQLTerms* leftList = leftListOf(left);
    SQLSubquery* query = nullptr;
    parseSubquery(query, leftList, true);
    SQLTerm::release(leftList);
    // Anything but kAbsent means a SELECT was found; kAbsent means the parenthesis holds a list of
    // values.
    if (status_ != kAbsent) {
      expect(tok::kCloseParen);
      if (hardError() || left == nullptr || query == nullptr) {
        SQLTerm::release(left);
        SQLTerm::release(query);
        return *this;
      }
      result = new SQLIn(left, new SQLExists(query, SQLExists::kMembership, 0), 0);
    } else if (rowValue) {
      clearStatus(kAbsent);
      reportExpected("subquery");
      SQLTerm::release(left);
      return *this;
    } else {
      clearStatus(kAbsent);
      const uint32_t savedContext = conditionContext_;
      // A "(+)" on a list item is refused through this bit.
      conditionContext_ |= kInList;
      auto* items = new SQLTerms(deleteObjects, 8);
      bool typed = left != nullptr;
      for (uint32_t n = 0; n < 3000000 && !hardError(); ++n) {
        const SourcePosition itemAt = position();
        SQLExpr* item = nullptr;
        parseExpression(item, false, true, false);
        if (item == nullptr) break;
        items->append(item);
        // After the first type clash the remaining items are still read, up to the closing
        // parenthesis, but no longer checked against left; the list is then dropped.
        if (typed && unifyTypes(left, item, itemAt) == 0) typed = false;
        if (!isAt(tok::kComma)) break;
        advance();
      }
      conditionContext_ = savedContext;
      expect(tok::kCloseParen);
      if (hardError() || !typed) {
        SQLTerm::release(left);
        SQLTerm::release(items);
        return *this;
      }
      result = new SQLIn(left, items, 0);
    }
  } else if (rowValue) {
    reportExpected("IN");
    SQLTerm::release(left);
    return *this;
  } else if (isAt(tok::kIs)) {
    advance();
    bool isNot = negate;
    // A second NOT is not accepted: "x NOT IS NOT NULL" stops at the expected NULL.
    if (!negate && isAt(tok::kNot)) {
      advance();
      isNot = true;
    }
    expect(tok::kNull);
    if (hardError() || left == nullptr) {
      SQLTerm::release(left);
      return *this;
    }
    // IS NULL is an equality with the null constant, and IS NOT NULL is the same node toggled.
    result = new SQLComparison(left, cmpop::kEq, SQLNullConst::create(nullptr), 0);
    if (checkComparisonTypes(result, position()) == 0) {
      SQLTerm::release(result);
      return *this;
    }
    // A NOT before IS was read already; the one after IS toggles here.
    if (isNot && !negate) result->toggleNot();
  } else {
    reportExpected(negate ? "BETWEEN or IN or LIKE" : "comparison operator");
    SQLTerm::release(left);
    return *this;
  }
  // Applies the NOT read before the keyword to the finished condition as a whole, so a negated
  // BETWEEN toggles the conjunction and not its two halves.
  if (negate && result != nullptr) result->toggleNot();
  out = result;
  return *this;
}

SQLTerm* SQLParser::outerJoinParent(SQLTerm* table) const {
  if (outerJoins_ == nullptr || table == nullptr) return nullptr;
  // The list is flat, in pairs of a marked table and its partner. With B, A, C, B in it the
  // partner of C is B and that of B is A; A has none and gives null.
  for (uint32_t i = 0; i + 1 < outerJoins_->count(); i += 2) {
    if (outerJoins_->at(i) == table) return outerJoins_->at(i + 1);
  }
  return nullptr;
}

// Has two tasks. On the left of a predicate it records the column's table as the possible partner;
// at a "(+)" it checks the place, notes the pair and returns the column wrapped. Without a mark
// the expression comes back as it was.
SQLExpr* SQLParser::readOuterJoinMark(SQLExpr* expression) {
  SQLColumn* column = expression != nullptr ? expression->asColumn() : nullptr;
  SQLTerm* table = column != nullptr ? column->table() : nullptr;
  if ((conditionContext_ & kLeftOperand) != 0) {
    // Stays set until the next predicate begins, so "a.x + b.y = c.z(+)" is refused for having two
    // tables on its left, even if a later column is of the first table again.
    if (outerJoinTable_ != nullptr && table != outerJoinTable_) conditionContext_ |= kSeveralTables;
    outerJoinTable_ = table;
  }
  if (!isAt(tok::kOuterJoinMark)) return expression;
  const SourcePosition at = position();
  advance();
  const char* refusal = nullptr;
  // The first reason that applies is the one reported, so the order of these tests decides the
  // message.
  if ((queryMode_ & kWhereOfSelect) == 0) {
    refusal = "outside WHERE-clause";
  } else if ((conditionContext_ & kLeftOperand) != 0) {
    refusal = "inside left hand side of condition";
  } else if ((conditionContext_ & kAfterOr) != 0) {
    refusal = "inside OR-condition";
  } else if ((conditionContext_ & kInList) != 0) {
    refusal = "inside IN-list";
  } else if ((conditionContext_ & kSeveralTables) != 0) {
    refusal = "with multiple tables";
  } else {
    SQLTerm* parent = outerJoinParent(table);
    // A table can be joined to one partner. After "a.x = b.x(+)" the condition "c.y = b.y(+)"
    // finds a as the partner of b and is refused.
    if (parent != nullptr && parent != outerJoinTable_) refusal = "with multiple tables";
  }
  if (refusal != nullptr) {
    reportError(-131, "outer join not supported", refusal, at);
    clearStatus(kSoftBits);
  } else if (outerJoinTable_ != nullptr) {
    // The column's table must not lie on the chain of partners that starts
    // at the left-hand table (the chain has at most one link per pair).
    uint32_t steps = outerJoins_ != nullptr ? outerJoins_->count() / 2 + 1 : 1;
    // After "a.x = b.x(+)" the condition "b.y = a.y(+)" starts at b, steps to its partner a and
    // meets the marked table: a cycle. With one pair steps is 2, enough for both tables, and the
    // bound ends the walk in any case.
    for (SQLTerm* t = outerJoinTable_; t != nullptr && steps > 0; t = outerJoinParent(t), --steps) {
      if (t != table) continue;
      const std::string detail =
          std::string("involving ") + tableNameOf(table) + " and " + tableNameOf(outerJoinTable_);
      reportError(-131, "cyclic outer join", detail.c_str(), at);
      clearStatus(kSoftBits);
      refusal = "cyclic";
      break;
    }
  }
  if (column == nullptr) return expression;
  // A pair is added once per marked table, so further conditions between the same two tables leave
  // the list alone and outerJoinParent() has one answer.
  if (refusal == nullptr && table != nullptr && outerJoinParent(table) == nullptr) {
    if (outerJoins_ == nullptr) outerJoins_ = new SQLTerms(keepObjects, 8);
    outerJoins_->append(table);
    outerJoins_->append(outerJoinTable_);
  }
  // Set for a refused mark too: the error is already reported, and reading goes on with a wrapped
  // column as usual.
  conditionContext_ |= kMarkedRight;
  return new SQLOJColumn(column, outerJoinTable_);
}

const char* SQLParser::tableNameOf(SQLTerm* table) {
  if (table == nullptr || idTable_ == nullptr) return "???";
  for (void* v = idTable_->first(); !idTable_->atEnd(); v = idTable_->next()) {
    auto* info = static_cast<SQLIdInfo*>(v);
    // A table is registered under its name, or under its alias (kind bits
    // beside kTable): either is how the statement wrote it.
    if (info != nullptr && (info->itemKind() & idkind::kTable) != 0 && info->owner() == table && info->name() != nullptr) {
      return info->name();
    }
  }
  return "???";
}

}  // namespace lomasql
