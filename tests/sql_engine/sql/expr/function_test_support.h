// Test support for function nodes: a fixture that initialises the
// foundation, checks that every case gives back every constant it made and
// compacts the heap after each case (a node or shared cell that is not
// re-pointed fails the next case); a row cell that stands for a column (an
// expression whose value a test sets and whose evaluations it counts); an
// unbound placeholder (a constant without a value); the catalogue's
// prototypes by name; and short makers for argument lists and texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "tests/sql_engine/foundation/values/value_test_support.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/cast_node.h"
#include "sql_engine/sql/expr/decode_node.h"
#include "sql_engine/sql/expr/fixed_arity_function.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/system_value.h"
#include "sql_engine/sql/parser/function_catalogue.h"
#include "sql_engine/sql/sql_init.h"

namespace functest {

using namespace lomasql;

// A column stand-in: evaluates to the value a test put in it (none when
// empty) and counts its evaluations; its own base column; prints its name.
class RowCell : public SQLExpr {
 public:
  RowCell(const char* name, SQLType* type) : name_(Heap::hpStrDup(name)) {
    if (type != nullptr) type->addRef();
    type_ = type;
  }
  ~RowCell() override {
    SQLTerm::release(value_);
    Heap::hpDelete(name_);
  }
  void relocate() override {
    SQLExpr::relocate();
    Heap::hpRelocate(&value_);
    Heap::hpRelocate(&name_);
  }
  // Takes over the reference; null empties the cell.
  void set(SQLConst* value) {
    SQLTerm::release(value_);
    value_ = value;
  }
  int32_t evaluations() const { return evaluations_; }
  int compare(SQLExpr* other) override {
    if (other == this) return 0;
    return serial() < other->serial() ? -1 : 1;
  }
  SQLConst* evaluate() override {
    ++evaluations_;
    if (value_ != nullptr) value_->addRef();
    return value_;
  }
  SQLExpr* baseColumn() override { return this; }
  int toSQL(String& out) override {
    out.append(name_);
    return 1;
  }

 private:
  char* name_;               // owned heap copy
  SQLConst* value_ = nullptr;  // one reference, or null
  int32_t evaluations_ = 0;
};

// A placeholder of a prepared statement before its parameter is set: a
// constant without a value.
inline SQLPlaceHolder* unboundPlaceholder() { return new SQLPlaceHolder(0); }

// The value classes' fixture (live-constant count, compaction after each
// case) with the SQL layer's load-time work and shared prototypes made first.
class FunctionTest : public valuetest::ValuesTest {
 protected:
  static void SetUpTestSuite() {
    valuetest::ValuesTest::SetUpTestSuite();
    ASSERT_EQ(sqlInitialize(), 1);
    // The process-wide samples exist before the first count.
    argumentPrototype(ArgumentPrototype::kCharacter);
  }
};

// Heap objects a test keeps across a compaction; a relocation hook re-points
// the cells the way the engine's statics are re-pointed.
inline SQLTerm* g_keptCells[16];
inline void relocateKeptCells() {
  for (SQLTerm*& c : g_keptCells) Heap::hpRelocate(&c);
}
// Registers the hook once, whatever Kept types a test uses.
inline void hookKeptCells() { static ClsInitializer hook(relocateKeptCells); }
// Keeps t in cell i (taking over the reference) across compactions.
template <class T>
class Kept {
 public:
  Kept(int i, T* t) : i_(i) {
    hookKeptCells();
    g_keptCells[i_] = t;
  }
  ~Kept() {
    SQLTerm::release(g_keptCells[i_]);
    g_keptCells[i_] = nullptr;
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  T* get() const { return static_cast<T*>(g_keptCells[i_]); }
  T* operator->() const { return get(); }

 private:
  int i_;
};

// The catalogue's prototypes by upper-case name, held in one list.
class Catalogue {
 public:
  Catalogue() : prototypes_(new SQLTerms(deleteObjects, 64)) {
    fillFunctionCatalogue(prototypes_, &Catalogue::add, this);
  }
  ~Catalogue() { SQLTerm::release(prototypes_); }
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  SQLFunc* operator[](const std::string& name) const {
    auto it = byName_.find(name);
    return it != byName_.end() ? it->second : nullptr;
  }
  const std::vector<std::string>& names() const { return names_; }
  SQLTerms* prototypes() const { return prototypes_; }

 private:
  static void add(void* self, const char* name, SQLFunc* prototype) {
    auto* c = static_cast<Catalogue*>(self);
    c->byName_[name] = prototype;
    c->names_.push_back(name);
  }
  SQLTerms* prototypes_;
  std::map<std::string, SQLFunc*> byName_;
  std::vector<std::string> names_;
};

// An argument list (taking over the references).
inline SQLTerms* args(std::initializer_list<SQLTerm*> terms) {
  SQLTerms* list = new SQLTerms(deleteObjects, 10);
  for (SQLTerm* t : terms) list->append(t);
  return list;
}

inline SQLConst* I(int32_t v) { return SQLIntConst::fromInt(v); }
inline SQLConst* F(const char* t) { return SQLFloatConst::fromText(t); }
inline SQLConst* N(const char* t) { return SQLNumConst::fromString(t, 0); }
inline SQLConst* C(const char* t) { return SQLCharConst::create(t, std::char_traits<char>::length(t)); }
inline SQLConst* D(unsigned d, unsigned m, unsigned y) { return SQLDateConst::create(d, m, y); }
inline SQLConst* TM(const char* t) { return SQLTimeConst::fromText(t); }
inline SQLConst* TS(const char* t) { return SQLTimeStampConst::fromText(t); }
inline SQLConst* NUL() { return SQLNullConst::create(nullptr); }
inline SQLExpr* unit(int32_t u) {  // an interval unit node with a reference
  SQLSysConst* s = SQLSysConst::of(SQLSysConst::kSecond + u);
  s->addRef();
  return s;
}

// The SQL text of a term, without releasing it.
inline std::string textOf(SQLTerm* t) {
  if (t == nullptr) return "<none>";
  String s;
  if (!t->toSQL(s)) return "<failed>";
  return std::string(s.data(), s.length());
}

inline std::string typeText(SQLType* t) {
  if (t == nullptr) return "<untyped>";
  String s;
  t->toSQL(s);
  return std::string(s.data(), s.length());
}

// "<kind> <text>" of a value ("INTEGER 5", "NULL:FLOAT", "CHAR abc"), then
// releases it; "<none>" for no value.
inline std::string describe(SQLConst* c) {
  if (c == nullptr) return "<none>";
  std::string k;
  if (c->asNullConst() != nullptr) {
    SQLType* t = c->type();
    std::string out = "NULL:" + (t == nullptr                         ? std::string("<untyped>")
                                 : t->code() == SQLType::kInteger ? std::string("INTEGER")
                                                                  : typeText(t));
    SQLTerm::release(c);
    return out;
  }
  if (c->asIntConst()) k = "INTEGER";
  else if (c->asFloatConst()) k = "FLOAT";
  else if (c->asNumConst()) k = "NUMERIC";
  else if (c->asCharConst()) k = "CHAR";
  else if (c->asBitConst()) k = "BIT";
  else if (c->asBinaryConst()) k = "BINARY";
  else if (c->asTimeStampConst()) k = "TIMESTAMP";
  else if (c->asDateConst()) k = "DATE";
  else if (c->asTimeConst()) k = "TIME";
  else k = "?";
  String s;
  c->appendText(s);
  std::string out = k + " " + std::string(s.data(), s.length());
  SQLTerm::release(c);
  return out;
}

// describe() of what an expression result is: a constant's value, or
// "node <text>" for anything else; then releases it.
inline std::string describeExpr(SQLExpr* e) {
  if (e == nullptr) return "<none>";
  if (e->asConst() != nullptr) return describe(e->asConst());
  std::string out = "node " + textOf(e);
  SQLTerm::release(e);
  return out;
}

}  // namespace functest
