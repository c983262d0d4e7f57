// Test support for the value classes: a fixture that initialises the
// foundation and the values layer, checks that every case gives back every
// constant it made (the live-object counter returns to its start) and
// compacts the heap after each case, so that a shared instance whose cell is
// not re-pointed fails the next case; and short makers for operands.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sql_engine/foundation/heap/cls_initializer.h"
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

namespace valuetest {

using namespace lomasql;

class ValuesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    foundationInitialize();
    ASSERT_EQ(valuesInitialize(), 1);
    savedDecimals_ = FixedPoint::defaultDecimals();
    FixedPoint::setDefaultDecimals(6);  // as once the JDBC driver exists
  }
  // The decimals are process-wide: a later suite of the same binary that
  // expects the engine's own default must not inherit the driver's.
  static void TearDownTestSuite() { FixedPoint::setDefaultDecimals(savedDecimals_); }
  void SetUp() override {
    clearValueFault();
    live_ = SQLConst::liveCount();
  }
  void TearDown() override {
    EXPECT_EQ(SQLConst::liveCount(), live_) << "a constant was leaked or released once too often";
    Heap::hpCompact();
  }

 private:
  int32_t live_ = 0;
  static inline int savedDecimals_ = 0;
};

// Cells in which a test keeps heap objects across a compaction; a relocation
// hook re-points them as the engine's statics are re-pointed.
inline void* g_testCells[8];
inline void relocateTestCells() {
  for (void*& c : g_testCells) Heap::hpRelocate(&c);
}
// One hook for all cells: a hook a cell type would re-point every cell once
// for each type used, sending a moved object's cell past its destination.
inline void hookTestCells() { static ClsInitializer hook(relocateTestCells); }
template <class T>
T*& cell(int i) {
  hookTestCells();
  return reinterpret_cast<T*&>(g_testCells[i]);
}

inline SQLConst* I(int32_t v) { return SQLIntConst::fromInt(v); }
inline SQLConst* IT(const char* t) { return SQLIntConst::fromText(t); }
inline SQLConst* F(const char* t) { return SQLFloatConst::fromText(t); }
inline SQLConst* FD(double x) { return SQLFloatConst::fromDouble(x); }
inline SQLConst* N(const char* t) { return SQLNumConst::fromString(t, 0); }
inline SQLConst* C(const char* t) { return SQLCharConst::create(t, std::char_traits<char>::length(t)); }
inline SQLConst* D(unsigned d, unsigned m, unsigned y) { return SQLDateConst::create(d, m, y); }
inline SQLConst* T(const char* t) { return SQLTimeConst::fromText(t); }
inline SQLConst* TS(const char* t) { return SQLTimeStampConst::fromText(t); }
inline SQLConst* NUL() { return SQLNullConst::create(nullptr); }

// The value text of c, then releases it; "<none>" for no constant.
inline std::string take(SQLConst* c) {
  if (c == nullptr) return "<none>";
  String s;
  c->appendText(s);
  std::string out(s.data(), s.length());
  SQLTerm::release(c);
  return out;
}

// The SQL text of c, then releases it.
inline std::string sql(SQLConst* c) {
  if (c == nullptr) return "<none>";
  String s;
  c->toSQL(s);
  std::string out(s.data(), s.length());
  SQLTerm::release(c);
  return out;
}

// What kind of constant c is ("INTEGER", "FLOAT", ..., "NULL:<type>"), then
// releases it.
inline std::string kind(SQLConst* c) {
  if (c == nullptr) return "<none>";
  std::string k;
  if (c->asNullConst() != nullptr) {
    SQLType* t = c->type();
    String s;
    if (t != nullptr) t->toSQL(s);
    k = "NULL:" + std::string(t != nullptr ? s.data() : "untyped");
  } else if (c->asIntConst()) k = "INTEGER";
  else if (c->asFloatConst()) k = "FLOAT";
  else if (c->asNumConst()) k = "NUMERIC";
  else if (c->asCharConst()) k = "CHAR";
  else if (c->asBitConst()) k = "BIT";
  else if (c->asBinaryConst()) k = "BINARY";
  else if (c->asTimeStampConst()) k = "TIMESTAMP";
  else if (c->asDateConst()) k = "DATE";
  else if (c->asTimeConst()) k = "TIME";
  SQLTerm::release(c);
  return k;
}

// Both kind and text: "INTEGER 5".
inline std::string describe(SQLConst* c) {
  if (c == nullptr) return "<none>";
  c->addRef();
  std::string k = kind(c);
  return k + " " + take(c);
}

// Releases a borrowed-and-kept operand at the end of a scope.
struct Held {
  SQLConst* c;
  explicit Held(SQLConst* constant) : c(constant) {}
  ~Held() { SQLTerm::release(c); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  SQLConst* operator->() const { return c; }
  SQLConst* ref() const {
    c->addRef();
    return c;
  }
};

}  // namespace valuetest
