// The value-expression grammar: two arithmetic levels over primaries
// (parenthesised expressions, negative literals, ODBC escapes, aggregates,
// CAST and scalar function calls, system values, literals, column
// references), with the checks of operand types and of where aggregates may
// stand; row values where a predicate allows them. The condition grammar
// and the outer-join mark are in conditions.cpp.
#include <mutex>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/expr/cast_node.h"
#include "sql_engine/sql/expr/fixed_arity_function.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/set_function.h"
#include "sql_engine/sql/parser/function_catalogue.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

namespace {

// The operator prototypes shared by every parser: "+", "-", "||" (level 0)
// and "*", "/" (level 1), made once and re-pointed after compaction.
struct OperatorTable {
  // A further operator needs its field here, its construction in operators(), its line in
  // relocateOperators() and its token in operatorAt().
  SQLFunc2* plus = nullptr;
  SQLFunc2* minus = nullptr;
  SQLFunc2* times = nullptr;
  SQLFunc2* divide = nullptr;
  SQLFunc2* concat = nullptr;
};
OperatorTable g_operators;
std::once_flag g_operatorsMade;

// The sample operands carry the types that checkArgument later compares real operands with:
// character for "||", numeric for the rest. Both samples and the result type are shared objects,
// so a reference is added for each before the node takes them.
SQLFunc2* makeOperator(int32_t kind) {
  const ArgumentPrototype sample =
      kind == funckind::kConcat ? ArgumentPrototype::kCharacter : ArgumentPrototype::kNumeric;
  SQLExpr* first = argumentPrototype(sample);
  SQLExpr* second = argumentPrototype(sample);
  first->addRef();
  second->addRef();
  SQLType* type = kind == funckind::kConcat ? SQLType::char255() : SQLType::numeric15_4();
  type->addRef();
  return new SQLFunc2(kind, first, second, type);
}

// The table lies outside the heap and holds plain pointers into it. A field left out here would
// still point at the old place after a compaction.
void relocateOperators() {
  Heap::hpRelocate(&g_operators.plus);
  Heap::hpRelocate(&g_operators.minus);
  Heap::hpRelocate(&g_operators.times);
  Heap::hpRelocate(&g_operators.divide);
  Heap::hpRelocate(&g_operators.concat);
}

const OperatorTable& operators() {
  // Parsers on several threads may arrive together: call_once lets one of them fill the table
  // while the others wait for it to finish.
  std::call_once(g_operatorsMade, [] {
    // The hook is registered before the first prototype is made, so a compaction between two
    // makeOperator calls already reaches the table.
    static ClsInitializer hook(relocateOperators);
    g_operators.plus = makeOperator(funckind::kPlus);
    g_operators.minus = makeOperator(funckind::kMinus);
    g_operators.times = makeOperator(funckind::kTimes);
    g_operators.divide = makeOperator(funckind::kDivide);
    g_operators.concat = makeOperator(funckind::kConcat);
  });
  return g_operators;
}

// The order matters: index 0 is the left operand and index 1 the right, the same indexes
// buildOperator has checked.
SQLTerms* pair(SQLExpr* left, SQLExpr* right) {
  auto* list = new SQLTerms(0, 10);
  list->append(left);
  list->append(right);
  return list;
}

}  // namespace

// Calling this builds the operator table ahead of the first expression; later calls find it ready.
int makeParserOperators() { return operators().plus != nullptr ? 1 : 0; }

// Consumes the operator only if it belongs to the given level. On "+" at level 1 it returns null
// and leaves the token, which ends the "*" chain and lets level 0 pick it up. The prototype is
// shared, so callers do not release it.
SQLFunc* SQLParser::operatorAt(int level) {
  if (hardError()) return nullptr;
  SQLFunc2* prototype = nullptr;
  const OperatorTable& table = operators();
  if (level == 0) {
    if (token_ == tok::kPlus) prototype = table.plus;
    if (token_ == tok::kMinus) prototype = table.minus;
    if (token_ == tok::kConcat) prototype = table.concat;
  } else {
    if (token_ == tok::kStar) prototype = table.times;
    if (token_ == tok::kSlash) prototype = table.divide;
  }
  if (prototype != nullptr) advance();
  return prototype;
}

// Called where an operand is about to follow, and effective only in a select item. In "SUM(a) + 1"
// the aggregate has been seen, so it is reported at its own position and the bit cleared, to
// report it once. In "1 + SUM(a)" nothing was seen yet, so kAggRefused is set and parseAggregate
// reports the error. The result is 1 in either case.
int SQLParser::checkAggregateOperand() {
  if ((aggregateContext_ & kAggSelectItem) == 0) return 1;
  if ((aggregateContext_ & kAggSeen) != 0) {
    reportError(-150, "Aggregate function not allowed", nullptr, aggregatePosition_);
    clearStatus(kNameError);
    aggregateContext_ &= ~kAggSeen;
  } else {
    aggregateContext_ |= kAggRefused;
  }
  return 1;
}

// Returns 0 only after reporting a type mismatch. A null argument passes, because its error
// belongs to whoever failed to build it. An argument without a type, such as a parameter, takes on
// the type the prototype has at that index, with a reference added for it.
int SQLParser::checkArgument(SQLFunc* prototype, int32_t index, SQLExpr* argument, SourcePosition at,
                             int32_t count) {
  if (prototype == nullptr || argument == nullptr) return 1;
  if (argument->type() == nullptr) {
    SQLType* lent = prototype->argType(index);
    if (lent != nullptr) {
      lent->addRef();
      argument->setType(lent);
    }
    return 1;
  }
  if (prototype->checkArgTypes(index, argument, count) != 0) return 1;
  reportTypeMismatch(prototype->argType(index), argument->type(), at);
  return 0;
}

// Takes over both operands: they go into the new node or are released here, so callers must not
// touch them afterwards. The right operand is checked only if the left one fits, which gives one
// mismatch message per operator.
SQLExpr* SQLParser::buildOperator(SQLFunc* prototype, SQLExpr* left, SQLExpr* right, SourcePosition at) {
  // An operand that failed softly (an undefined name) leaves no node, but
  // the rest of the expression is still read for its errors.
  const bool fits = left != nullptr && right != nullptr && checkArgument(prototype, 0, left, at, 2) != 0 &&
                    checkArgument(prototype, 1, right, at, 2) != 0;
  if (!fits) {
    SQLTerm::release(left);
    SQLTerm::release(right);
    return nullptr;
  }
  return buildChecked(prototype, pair(left, right), at);
}

SQLExpr* SQLParser::buildChecked(SQLFunc* prototype, SQLTerms* arguments, SourcePosition at) {
  // A fault left by earlier work would otherwise be reported as the failure of this build.
  clearValueFault();
  SQLExpr* node = prototype->build(arguments);
  if (node == nullptr) {
    // Folding constants failed (an overflow): the error the value left.
    const ValueFault fault = takeValueFault();
    if (fault.code != 0) reportError(fault.code, fault.text != nullptr ? fault.text : "", "", at);
    clearStatus(kSoftBits);
  }
  return node;
}

// Precedence comes from the recursion: level 0 reads its operands through level 1, and level 1
// through parsePrimary. In "a + b * c" the right operand of "+" is read at level 1, which takes "b
// * c" whole before the sum is built.
SQLParser& SQLParser::parseArithmetic(SQLExpr*& out, int level, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  if (level >= 2) return parsePrimary(out, optional);
  SQLExpr* left = nullptr;
  parseArithmetic(left, level + 1, optional);
  if (hardError() || status_ == kAbsent) {
    SQLTerm::release(left);
    return *this;
  }
  return continueArithmetic(out, level, left);
}

// Takes over left and returns the grown tree in out. Each result becomes the next left operand, so
// "a - b - c" is built as (a - b) - c. When parseArithmetic calls this at level 0, the "*" chain
// has already been read and the inner call simply finds no operator.
SQLParser& SQLParser::continueArithmetic(SQLExpr*& out, int level, SQLExpr* left) {
  out = nullptr;
  if (level == 0) {
    // The level above first: an operand closed by ")" continues with "*".
    SQLExpr* first = nullptr;
    continueArithmetic(first, 1, left);
    left = first;
  }
  // The loop deepens the tree to the left without recursing, so chain length is counted here,
  // separately from the nesting check in parseExpression.
  ChainLinks links(*this);
  while (!hardError()) {
    SQLFunc* prototype = operatorAt(level);
    if (prototype == nullptr || !links.add()) break;
    // The operator is already consumed, so this is the start of the right operand. buildOperator
    // uses it for errors of either operand.
    const SourcePosition at = position();
    checkAggregateOperand();
    SQLExpr* right = nullptr;
    parseArithmetic(right, level + 1, false);
    left = buildOperator(prototype, left, right, at);
  }
  if (hardError()) {
    SQLTerm::release(left);
    left = nullptr;
  }
  out = left;
  return *this;
}

// Leading parentheses are counted in openParens_ instead of being recursed into. For "((a + b) *
// c)" the count is 2; "a + b" is read, ")" lowers it to 1, "* c" continues the group, and the last
// ")" brings it to 0. With ownParens false the count is shared with the caller, so a parenthesis
// may stay open for a condition to close.
SQLParser& SQLParser::parseExpression(SQLExpr*& out, bool optional, bool ownParens, bool rowValue) {
  out = nullptr;
  if (hardError()) return *this;
  const Nesting nested(*this);
  // Checked before openParens_ is changed, so this return has nothing to restore.
  if (!nested.ok()) return *this;
  const uint32_t saved = openParens_;
  if (ownParens) openParens_ = 0;
  const uint32_t outer = openParens_;
  while (isAt(tok::kOpenParen)) {
    advance();
    ++openParens_;
  }
  SQLExpr* expression = nullptr;
  // The expression may be absent only if no parenthesis was consumed here. After "(" the parser
  // cannot step back, so a missing operand is an error.
  parseArithmetic(expression, 0, optional && openParens_ == outer);
  // A ")" while a parenthesis is pending closes it; the group is one operand
  // that an operator behind it continues.
  while (!hardError() && status_ != kAbsent && openParens_ > 0 && isAt(tok::kCloseParen)) {
    advance();
    --openParens_;
    SQLExpr* continued = nullptr;
    continueArithmetic(continued, 0, expression);
    expression = continued;
  }
  // A row value: "a, b" on the left of a predicate, or "(a, b)" closing one
  // pending parenthesis.
  if (rowValue && !hardError() && expression != nullptr && isAt(tok::kComma)) {
    advance();
    const uint32_t pending = openParens_;
    // The count is set aside so that the ")" behind the last item is left for the expect below.
    // For "(a, b)" one parenthesis is pending, b is read with a count of 0, and then the pending
    // one is closed.
    openParens_ = 0;
    SQLTerms* rest = nullptr;
    parseExpressionList(rest, false);
    openParens_ = pending;
    if (openParens_ > 0) {
      expect(tok::kCloseParen);
      --openParens_;
    }
    auto* items = new SQLTerms(0, rest != nullptr ? rest->count() + 1 : 2);
    items->append(expression);
    expression = new SQLTuple(items->appendAll(rest));
  }
  if (ownParens) {
    // Parentheses that belong to this call must be closed before it returns. If another token
    // stands here, expect reports the missing ")" and the loop ends on a hard error.
    while (!hardError() && openParens_ > 0) {
      expect(tok::kCloseParen);
      --openParens_;
      if (!hardError()) {
        SQLExpr* continued = nullptr;
        continueArithmetic(continued, 0, expression);
        expression = continued;
      }
    }
    // The caller's count comes back on failure too, since nothing returns between its replacement
    // and this line.
    openParens_ = saved;
  }
  if (hardError()) {
    SQLTerm::release(expression);
    expression = nullptr;
  }
  out = expression;
  return *this;
}

// The caller owns the list in out, which is empty but not null if no item was read. Only the first
// item may be absent: after a comma an expression is required, so "a, " is an error. An item that
// yields no node ends the list.
SQLParser& SQLParser::parseExpressionList(SQLTerms*& out, bool optional) {
  out = new SQLTerms(0, 10);
  bool first = true;
  for (uint32_t n = 0; n < 3000000; ++n) {
    SQLExpr* item = nullptr;
    parseExpression(item, first && optional, true, false);
    first = false;
    if (item == nullptr) break;
    out->append(item);
    if (!accept(tok::kComma).ok()) break;
  }
  clearStatus(kSoftBits);
  return *this;
}

SQLParser& SQLParser::parsePrimary(SQLExpr*& out, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  // parseExpression counts the leading parentheses itself. One behind an operator, as in "a * (b +
  // c)", arrives here and is read as an expression with a count of its own.
  if (isAt(tok::kOpenParen)) {
    advance();
    parseExpression(out, false, true, false);
    expect(tok::kCloseParen);
    if (hardError()) {
      SQLTerm::release(out);
      out = nullptr;
    }
    return *this;
  }
  // A leading minus is accepted only before a literal, because parseLiteral is called as required;
  // "-a" on a column is therefore an error.
  if (isAt(tok::kMinus)) {
    advance();
    const SourcePosition at = position();
    SQLExpr* literal = nullptr;
    parseLiteral(literal, false);
    SQLConst* constant = literal != nullptr ? literal->asConst() : nullptr;
    // A parameter becomes the subtraction 0 - ?, and checkArgument lends it the operand type of
    // the minus prototype if it has none yet.
    if (constant != nullptr && constant->asPlaceHolder() != nullptr) {
      // The value of a parameter is not known yet: negate it when it is.
      out = buildOperator(operators().minus, SQLIntConst::fromInt(0), constant, at);
    } else if (constant != nullptr) {
      clearValueFault();
      out = constant->negate();
      if (out == nullptr) {
        // A number too large to negate: its overflow is the statement's
        // error, never a silently missing operand.
        const ValueFault fault = takeValueFault();
        reportError(fault.code != 0 ? fault.code : -131, fault.text != nullptr ? fault.text : "invalid constant", "",
                    at);
        clearStatus(kSoftBits);
      }
    } else {
      out = literal;
    }
    return *this;
  }
  using Alternative = SQLParser& (SQLParser::*)(SQLExpr*&, bool);
  // The order matters. A function call and a column reference can both start with an identifier,
  // so the function is tried first and reports kAbsent without consuming the name if no such
  // function exists. An alternative added here must keep that rule.
  static constexpr Alternative kAlternatives[] = {
      &SQLParser::parseEscape,         &SQLParser::parseAggregate, &SQLParser::parseFunctionCall,
      &SQLParser::parseSystemConstant, &SQLParser::parseLiteral,   &SQLParser::columnReference};
  bool matched = false;
  for (Alternative alternative : kAlternatives) {
    (this->*alternative)(out, true);
    // An error also ends the search, not only a success, so a broken function call is reported as
    // such and not retried as a column.
    if (status_ != kAbsent) {
      matched = true;
      break;
    }
    status_ = 0;
  }
  if (!matched) {
    if (optional) {
      status_ = kAbsent;
    } else {
      reportExpected("expression");
    }
    return *this;
  }
  // Only a column can carry the outer-join mark. Behind another operand it is reported and
  // consumed here, except in the WHERE clause of a select, where it is left unread at this point.
  if (out != nullptr && out->asColumn() != nullptr) {
    out = readOuterJoinMark(out);
  } else if (out != nullptr && isAt(tok::kOuterJoinMark) && (queryMode_ & kWhereOfSelect) == 0) {
    reportError(-131, "outer join not supported", "outside WHERE-clause", position());
    advance();
  }
  return *this;
}

// Reads "{fn f(x)}" as a function call and other braces as a typed literal. Once "{" is consumed
// the content is required, so both inner parsers are called with optional false.
SQLParser& SQLParser::parseEscape(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  if (!isAt(tok::kOpenBrace)) {
    status_ = optional ? kAbsent : status_;
    if (!optional) reportExpected("{");
    return *this;
  }
  advance();
  if (isAt(tok::kFn)) {
    advance();
    parseFunctionCall(out, false);
  } else {
    parseTypedLiteral(out, false);
  }
  expect(tok::kCloseBrace);
  if (hardError()) {
    SQLTerm::release(out);
    out = nullptr;
  }
  return *this;
}

SQLParser& SQLParser::parseAggregate(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  int32_t kind;
  switch (token_) {
    case tok::kCount: kind = SQLSetFunc::kCount; break;
    case tok::kSum: kind = SQLSetFunc::kSum; break;
    case tok::kAvg: kind = SQLSetFunc::kAvg; break;
    case tok::kMin: kind = SQLSetFunc::kMin; break;
    case tok::kMax: kind = SQLSetFunc::kMax; break;
    default:
      if (optional) {
        status_ = kAbsent;
      } else {
        reportExpected("aggregate function");
      }
      return *this;
  }
  const SourcePosition at = position();
  // The state on entry is kept because the argument is parsed under a different one; at the end it
  // is put back, with kAggSeen added if the aggregate was allowed.
  const uint32_t entry = aggregateContext_;
  const bool allowed = (aggregateContext_ & kAggRefused) == 0;
  if (!allowed) {
    reportError(-150, "Aggregate function not allowed", nullptr, at);
    clearStatus(kNameError);
  } else {
    // Assigning, not or-ing, drops kAggSelectItem as well. So the "+" in "SUM(a + b)" has no
    // effect in checkAggregateOperand, while the inner call of "SUM(MAX(a))" meets kAggRefused and
    // is reported.
    aggregateContext_ = kAggRefused;
    aggregatePosition_ = at;
  }
  advance();
  expect(tok::kOpenParen);
  SQLExpr* argument = nullptr;
  bool distinct = false;
  SourcePosition argumentAt = position();
  // For COUNT(*) the argument stays null, which is why the type check below first tests arg(0).
  if (kind == SQLSetFunc::kCount && isAt(tok::kStar)) {
    advance();
  } else {
    if (isAt(tok::kDistinct)) {
      distinct = true;
      advance();
    } else {
      accept(tok::kAll);
      clearStatus(kAbsent);
    }
    argumentAt = position();
    parseExpression(argument, false, true, false);
  }
  expect(tok::kCloseParen);
  SQLSetFunc* node = nullptr;
  if (!hardError()) {
    node = new SQLSetFunc(kind, argument, distinct);
    // The node owns the argument now. Clearing the pointer keeps the release below from dropping
    // it a second time.
    argument = nullptr;
    if (node->arg(0) != nullptr && node->checkArgTypes(0, node->arg(0), 1) == 0) {
      reportTypeMismatch(SQLType::numeric15_4(), node->arg(0)->type(), argumentAt);
    }
  }
  SQLTerm::release(argument);
  if (hardError()) {
    SQLTerm::release(node);
    node = nullptr;
  }
  out = node;
  // A refused aggregate is reported already: only an allowed one makes an
  // operand beside it an error.
  aggregateContext_ = allowed ? (entry | kAggSeen) : entry;
  return *this;
}

SQLParser& SQLParser::parseFunctionCall(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  if (isAt(tok::kCast)) {
    advance();
    expect(tok::kOpenParen);
    const SourcePosition at = position();
    // The operand of CAST counts as an operand for aggregates too: in a select item "CAST(SUM(a)
    // AS INT)" is refused.
    checkAggregateOperand();
    SQLExpr* operand = nullptr;
    parseExpression(operand, false, true, false);
    expect(tok::kAs);
    SQLType* target = nullptr;
    parseTypeSpec(target, false);
    expect(tok::kCloseParen);
    if (hardError() || operand == nullptr || target == nullptr) {
      SQLTerm::release(operand);
      SQLTerm::release(target);
      return *this;
    }
    // This cast has no operand and serves as a prototype: checkArgument tests against it and
    // create() makes the real result. It holds the target type, so releasing it at the end covers
    // that as well.
    auto* cast = new SQLCast(nullptr, target);
    if (checkArgument(cast, 0, operand, at, 1) != 0) {
      clearValueFault();
      out = cast->create(operand);
      if (out == nullptr) {
        // A constant beyond the target's range is its overflow; any other
        // that does not convert is no cast at all.
        const ValueFault fault = takeValueFault();
        if (fault.code != 0) reportError(fault.code, fault.text != nullptr ? fault.text : "", "", at);
        else reportError(-157, "Illegal cast", "", at);
      }
    } else {
      SQLTerm::release(operand);
    }
    SQLTerm::release(cast);
    return *this;
  }
  // INSERT and CHAR have tokens of their own but are also names of functions, so they are let
  // through to the lookup beside plain identifiers.
  if (!isAt(tok::kIdentifier) && !isAt(tok::kInsert) && !isAt(tok::kChar)) {
    if (optional) {
      status_ = kAbsent;
    } else {
      reportExpected("function name");
    }
    return *this;
  }
  SQLIdInfo* info = nullptr;
  resolveName(info, 0x2C010, true);
  SQLTerm* owner = ok() && info != nullptr ? info->owner() : nullptr;
  SQLExpr* expression = owner != nullptr ? owner->asExpr() : nullptr;
  SQLFunc* prototype = expression != nullptr ? expression->asFunc() : nullptr;
  if (prototype == nullptr) {
    // No function of that name: nothing consumed, the next alternative tries.
    status_ = optional ? kAbsent : status_;
    if (!optional) reportExpected("function name");
    return *this;
  }
  // DECODE takes a variable number of arguments, up to 10000; for other functions the prototype's
  // argument count is the limit. A count of 0 skips the loop and leaves just "()".
  const int32_t most = prototype->isDecode() != 0 ? 10000 : prototype->argCount();
  expect(tok::kOpenParen);
  auto* arguments = new SQLTerms(0, 10);
  // Runs parallel to arguments, so a type error found after the whole list is read still points at
  // the right argument. It can be one entry longer if the last argument gave no node.
  std::vector<SourcePosition> positions;
  for (int32_t i = 0; i < most && !hardError(); ++i) {
    positions.push_back(position());
    checkAggregateOperand();
    SQLExpr* argument = nullptr;
    parseExpression(argument, false, true, false);
    if (argument == nullptr) break;
    arguments->append(argument);
    // Allows shorter calls. If a function of three arguments also accepts two, "f(a, b)" stops
    // here after b. If it does not, the comma expected next is reported as missing. A surplus
    // argument fails at the closing parenthesis.
    if (!isAt(tok::kComma) && prototype->acceptsArgCount(i + 1) != 0) break;
    if (i < most - 1) expect(tok::kComma);
  }
  clearStatus(kSoftBits);
  expect(tok::kCloseParen);
  if (ok()) {
    const int32_t count = static_cast<int32_t>(arguments->count());
    for (int32_t i = 0; i < count && ok(); ++i) {
      SQLExpr* argument = arguments->at(static_cast<uint32_t>(i))->asExpr();
      if (argument == nullptr) break;
      checkArgument(prototype, i, argument, positions[static_cast<size_t>(i)], count);
    }
    if (ok() && prototype->isDecode() != 0 && count == 2) {
      unifyTypes(arguments->at(0)->asExpr(), arguments->at(1)->asExpr(), positions[1]);
    }
    if (ok() && prototype->isDecode() != 0 && count >= 3) {
      // The search values unify with the tested value, the results and the
      // default with the first result.
      auto item = [&](int32_t i) { return arguments->at(static_cast<uint32_t>(i))->asExpr(); };
      // In DECODE(x, 1, 'a', 2, 'b', 'c') the count is 6. Indexes 1 and 3 are the search values
      // matched with x, index 4 is a result matched with index 2, and the even count makes index 5
      // the default. With 5 arguments there is no default.
      for (int32_t i = 1; i < count - 1 && ok(); i += 2) {
        unifyTypes(item(0), item(i), positions[static_cast<size_t>(i)]);
      }
      for (int32_t i = 4; i < count && ok(); i += 2) {
        unifyTypes(item(2), item(i), positions[static_cast<size_t>(i)]);
      }
      if (ok() && count % 2 == 0) unifyTypes(item(2), item(count - 1), positions[static_cast<size_t>(count - 1)]);
    }
  }
  // Either buildChecked receives the argument list or it is released here, never both. A call
  // without arguments has no recorded position, so the current one is used for errors.
  if (status_ == 0) {
    out = buildChecked(prototype, arguments, positions.empty() ? position() : positions[0]);
  } else {
    SQLTerm::release(arguments);
  }
  // Runs after a successful and a failed call alike. The prototype belongs to the owner found by
  // name and serves later calls, so it is not released itself.
  prototype->releaseArgs();
  return *this;
}

}  // namespace lomasql
