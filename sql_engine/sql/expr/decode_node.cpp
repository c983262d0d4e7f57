// DECODE, IFNULL and NVL nodes (see decode_node.h).
#include "sql_engine/sql/expr/decode_node.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

// Hands no type to the base, because the type depends on the arguments and is worked out in
// type().
SQLDecode::SQLDecode(int32_t mode, SQLTerms* arguments)
    : SQLFunc(funckind::kDecode, nullptr), mode_(mode), arguments_(arguments) {}

SQLDecode::~SQLDecode() { SQLTerm::release(arguments_); }

// The argument list is a heap pointer of this class, so the base's relocation does not cover it.
void SQLDecode::relocate() {
  SQLFunc::relocate();
  Heap::hpRelocate(&arguments_);
}

// Gives a borrowed expression, or null for a position out of range or an element that is no
// expression. The negative check has to come before the cast, which would turn -1 into a huge
// index.
SQLExpr* SQLDecode::arg(int32_t i) {
  if (arguments_ == nullptr || i < 0 || static_cast<uint32_t>(i) >= arguments_->count()) return nullptr;
  SQLTerm* t = arguments_->at(static_cast<uint32_t>(i));
  return t != nullptr ? t->asExpr() : nullptr;
}

// IFNULL reports 2 even with no list, so arg() may still return null below this count. DECODE
// reports what the list holds.
int32_t SQLDecode::argCount() {
  if (mode_ == kIfNullForm) return 2;
  return arguments_ != nullptr ? static_cast<int32_t>(arguments_->count()) : 0;
}

// The shortest DECODE is x, search, result, default, which makes 4; each further pair adds 2, so
// an odd count has a search value without its result.
int SQLDecode::acceptsArgCount(int32_t n) {
  if (mode_ == kIfNullForm) return n == 2 ? 1 : 0;
  return n >= 4 && n % 2 == 0 ? 1 : 0;
}

// Called once per argument in order. In DECODE(x, s1, r1, s2, r2, d), count 6, x and r1 are kept;
// s1 and s2 are checked against x, r2 and d against r1. Position 5 is odd but equals count - 1, so
// it counts as a result.
int SQLDecode::checkArgTypes(int32_t i, SQLExpr* argument, int32_t count) {
  if (argument == nullptr) return 1;
  uint32_t held = arguments_ != nullptr ? arguments_->count() : 0;
  if ((i == 0 && held == 0) || (i == 2 && held == 1)) {
    if (arguments_ == nullptr) arguments_ = new SQLTerms(deleteObjects, 10);
    // The list owns its elements, so the borrowed argument needs a reference of its own.
    argument->addRef();
    arguments_->append(argument);
    return 1;
  }
  SQLTerm* reference;
  // The substitute of IFNULL sits at the last position, which the general rule would take for a
  // default, so it is tested separately.
  if ((mode_ == kIfNullForm && i == 1) || (i % 2 == 1 && i < count - 1)) {
    reference = held > 0 ? arguments_->at(0) : nullptr;
  } else if (i <= 2) {
    return 1;
  } else {
    reference = held > 1 ? arguments_->at(1) : nullptr;
  }
  SQLExpr* expected = reference != nullptr ? reference->asExpr() : nullptr;
  // Without a kept reference or without its type there is nothing to check against, and the
  // argument is accepted.
  if (expected == nullptr || expected->type() == nullptr) return 1;
  return expected->type()->hasClass(argument->type());
}

void SQLDecode::releaseArgs() {
  SQLTerm::release(arguments_);
  // checkArgTypes() reads an empty list as the start of a new call; a leftover one would check the
  // next call against old arguments.
  arguments_ = nullptr;
}

SQLExpr* SQLDecode::build(SQLTerms* arguments) {
  if (arguments == nullptr) return new SQLDecode(mode_, nullptr);
  SQLTerms* taken = new SQLTerms(deleteObjects, arguments->count() > 10 ? arguments->count() : 10);
  for (uint32_t i = 0; i < arguments->count(); ++i) {
    SQLTerm* t = arguments->at(i);
    SQLExpr* e = t != nullptr ? t->asExpr() : nullptr;
    if (e == nullptr) {
      // Both lists are given back, along with the elements already taken over.
      SQLTerm::release(taken);
      SQLTerm::release(arguments);
      return nullptr;
    }
    SQLConst* value = foldableValue(e);
    if (value != nullptr) {
      // The folded value arrives with a reference of its own and goes straight into the list; an
      // expression kept as it is needs an extra one, because the source list is released
      // afterwards.
      taken->append(value);
    } else {
      e->addRef();
      taken->append(e);
    }
  }
  SQLTerm::release(arguments);
  return new SQLDecode(mode_, taken);
}

SQLType* SQLDecode::type() {
  if (type_ != nullptr) return type_;
  if (arguments_ == nullptr) return nullptr;
  SQLExpr* first = arg(0);
  if (mode_ == kIfNullForm) return first != nullptr ? first->type() : nullptr;
  const int32_t n = argCount();
  SQLType* found = nullptr;
  // Results sit at 2, 4 and so on. With an even count the default has the odd position n - 1, so
  // the loop does not reach it and it is asked separately.
  for (int32_t i = 2; i < n && found == nullptr; i += 2) {
    SQLExpr* result = arg(i);
    if (result != nullptr) found = result->type();
  }
  if (found == nullptr) {
    SQLExpr* otherwise = arg(n - 1);
    found = otherwise != nullptr ? otherwise->type() : nullptr;
  }
  // Other types are borrowed from the argument and not stored. Only a character type gets a new
  // one, wide enough for the longest result: 'a' and 'abc' give width 3.
  if (found == nullptr || !found->isCharacterClass()) return found;
  type_ = new SQLType(SQLType::kChar, displaySize(), 0);
  return type_;
}

// The widest of the results and the default; search values do not count, since they are not
// returned.
int32_t SQLDecode::displaySize() {
  if (arguments_ == nullptr) return SQLExpr::displaySize();
  if (mode_ == kIfNullForm) {
    SQLExpr* first = arg(0);
    return first != nullptr ? first->displaySize() : 0;
  }
  const int32_t n = argCount();
  int32_t size = 0;
  for (int32_t i = 2; i < n; i += 2) {
    SQLExpr* result = arg(i);
    if (result != nullptr && result->displaySize() > size) size = result->displaySize();
  }
  SQLExpr* otherwise = arg(n - 1);
  if (otherwise != nullptr && otherwise->displaySize() > size) size = otherwise->displaySize();
  return size;
}

SQLConst* SQLDecode::evaluate() {
  SQLExpr* first = arg(0);
  if (first == nullptr) return nullptr;
  SQLConst* tested = first->evaluate();
  if (tested == nullptr) return nullptr;
  if (mode_ == kIfNullForm) {
    // The tested value passes to the caller here; otherwise it is released before the substitute
    // is evaluated.
    if (!tested->isEmpty()) return tested;
    SQLTerm::release(tested);
    SQLExpr* substitute = arg(1);
    return substitute != nullptr ? substitute->evaluate() : nullptr;
  }
  const int32_t n = argCount();
  SQLConst* result = nullptr;
  // For x = 2 in DECODE(x, 1, 'a', 2, 'b', 'c'): position 1 differs, step 2 to position 3, which
  // matches, step 1 to position 4, result 'b'. With no match the steps of 2 end at position 5, the
  // default.
  for (int32_t i = 1; i < n;) {
    SQLExpr* e = arg(i);
    SQLConst* value = e != nullptr ? e->evaluate() : nullptr;
    // An argument that gives no value ends the whole evaluation with null; it is not treated as a
    // mismatch.
    if (value == nullptr) break;
    if (i % 2 == 1 && i < n - 1) {
      bool equal = tested->compare(value) == 0;
      SQLTerm::release(value);
      i += equal ? 1 : 2;
    } else {
      result = value;
      break;
    }
  }
  SQLTerm::release(tested);
  return result;
}

SQLExpr* SQLDecode::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  if (arguments_ == nullptr) {
    // Without arguments there is nothing to bind, but the caller still expects a reference of its
    // own.
    addRef();
    return this;
  }
  SQLTerms* bound = new SQLTerms(deleteObjects, arguments_->count() > 10 ? arguments_->count() : 10);
  for (uint32_t i = 0; i < arguments_->count(); ++i) {
    SQLTerm* t = arguments_->at(i);
    SQLExpr* e = t != nullptr ? t->asExpr() : nullptr;
    SQLExpr* b = e != nullptr ? e->bind(variables, tables, flag) : nullptr;
    if (b == nullptr) {
      SQLTerm::release(bound);
      return nullptr;
    }
    bound->append(b);
  }
  return new SQLDecode(mode_, bound);
}

int SQLDecode::toSQL(String& out) {
  out.append(mode_ == kIfNullForm ? "ifnull(" : "decode(");
  if (!argumentsToSQL(out)) return 0;
  out.appendChar(')');
  return 1;
}

}  // namespace lomasql
