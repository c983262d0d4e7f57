// SQLFunc: the root of every function node (scalar functions, arithmetic and
// concatenation operators, CAST, DECODE, aggregates, row values). A node
// carries a kind code (function_kinds.tsv), a declared result type and its
// arguments, which subclasses keep and expose through argCount() and arg().
//
// The same classes serve as prototypes: the parser's function catalogue and
// operator table hold prototype nodes whose arguments are sample constants of
// the accepted types; the parser asks a prototype how many arguments it
// takes, whether each argument fits (checkArgTypes) and lets it build() the
// node of a call. A plain SQLFunc is the prototype of a niladic function.
//
// Contracts:
// - Nodes are immutable once built: bind() and build() make new nodes.
// - build() consumes the argument list in every case and returns a new
//   reference (a node, a folded constant, a shared system node) or null.
// - arg(i) is borrowed; evaluate() gives a new reference or null.
// - The tree walks here (prepare, refersTo, collectTables, ...) run over
//   argCount()/arg(), so a subclass only supplies its arguments.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/values/sql_expr.h"

namespace lomasql {

class SQLCast;
class SQLDecode;
class SQLFunc1;
class SQLFunc2;
class SQLFunc3;
class SQLFunc4;

// Kind codes the code refers to by name (the full list with every kind's
// printed name is function_kinds.tsv).
namespace funckind {
inline constexpr int32_t kPlus = 0;
inline constexpr int32_t kMinus = 1;
inline constexpr int32_t kTimes = 2;
inline constexpr int32_t kDivide = 3;
inline constexpr int32_t kBitNot = 8;
inline constexpr int32_t kConcat = 9;
inline constexpr int32_t kDecode = 13;
inline constexpr int32_t kLower = 20;
inline constexpr int32_t kUpper = 30;
inline constexpr int32_t kCurdate = 31;
inline constexpr int32_t kCurtime = 32;
inline constexpr int32_t kNow = 43;
inline constexpr int32_t kTimestampAdd = 46;
inline constexpr int32_t kTimestampDiff = 47;
inline constexpr int32_t kPi = 64;
inline constexpr int32_t kRand = 67;
inline constexpr int32_t kCast = 74;
inline constexpr int32_t kCount = 75;
inline constexpr int32_t kMax = 79;
inline constexpr int32_t kRowValue = 80;
}  // namespace funckind

// The value a call argument folds to while the call is built (a new
// reference), or null: for anything but a constant, for a constant without
// a value, and for a placeholder even when it holds one, since its value is
// the parameter of the execution that reads it.
SQLConst* foldableValue(SQLExpr* argument);

class SQLFunc : public SQLExpr {
 public:
  // Takes over the reference to type (null allowed).
  SQLFunc(int32_t kind, SQLType* type);
  SQLFunc(const SQLFunc&) = delete;
  SQLFunc& operator=(const SQLFunc&) = delete;

  int32_t kind() const { return kind_; }

  // The printed name of a kind: "+" .. "||", the function names, "" for the
  // row value, "???" for a code outside 0..80. Never null.
  static const char* kindName(int32_t kind);
  // Binding level of an operator kind (1 "~"; 2 "*" "/" "%" "|"; 3 "+" "-"
  // "&" "^" "||"); 0 for every kind above 9.
  static int operatorLevel(int32_t kind);

  // ---- type tests ----
  SQLFunc* asFunc() override { return this; }
  virtual SQLCast* asCast() { return nullptr; }
  virtual SQLDecode* asDecode() { return nullptr; }
  // A node of this class itself (a niladic prototype), not of a subclass.
  virtual SQLFunc* asOtherFunc() { return this; }
  virtual SQLFunc1* asFunc1() { return nullptr; }
  virtual SQLFunc2* asFunc2() { return nullptr; }
  virtual SQLFunc3* asFunc3() { return nullptr; }
  virtual SQLFunc4* asFunc4() { return nullptr; }

  // ---- prototype protocol ----
  // Whether argument may stand at position i: false when i >= argCount();
  // true without argument, or when the prototype's argument i is missing or
  // untyped; else whether the two types share a family. count is the
  // number of arguments of the call (used by DECODE).
  virtual int checkArgTypes(int32_t i, SQLExpr* argument, int32_t count);
  // See the class comment. Niladic: the shared CURDATE(), CURTIME(), NOW(),
  // RAND() node or pi for those kinds, the prototype itself for others;
  // null for a missing or non-empty list.
  virtual SQLExpr* build(SQLTerms* arguments);
  virtual SQLExpr* arg(int32_t /*i*/) { return nullptr; }
  // The type of arg(i), borrowed; null when there is none.
  virtual SQLType* argType(int32_t i);
  virtual int32_t argCount() { return 0; }
  // Drops the scratch state of one call's checks (DECODE only).
  virtual void releaseArgs() {}
  virtual int acceptsArgCount(int32_t n) { return n == 0 ? 1 : 0; }
  virtual int isDecode() { return 0; }

  // ---- expression protocol ----
  // Canonical order: any non-function sorts before a function node; then
  // by argument count, kind and the arguments pairwise.
  int compare(SQLExpr* other) override;
  // Operators print infix with the parentheses their binding needs; every
  // other kind as name(arg,arg,...). 0 when an argument's text fails.
  int toSQL(String& out) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int containsAggregate() override;
  int registerAggregates(SQLTerm* query) override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  int usesTable(SQLTable* table) override;

 protected:
  // Appends the arguments' texts joined by "," (a missing one prints
  // nothing); 0 when one fails.
  int argumentsToSQL(String& out);

 private:
  int operatorToSQL(String& out);

  int32_t kind_;
};

}  // namespace lomasql
