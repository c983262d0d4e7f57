// Benchmarks of the function nodes: evaluating a call over a column (one
// value operation and the argument's evaluation per row), an operator tree,
// a DECODE that searches its values, and building a call from the catalogue
// with and without folding (the parser's cost per call).
#include <benchmark/benchmark.h>

#include <string>

#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/expr/fixed_arity_function.h"
#include "sql_engine/sql/parser/function_catalogue.h"
#include "sql_engine/sql/sql_init.h"

namespace {

using namespace lomasql;

// A column stand-in that gives the value of the current row.
class Column : public SQLExpr {
 public:
  // Takes over the caller's reference to the value; the destructor gives it back.
  explicit Column(SQLConst* value) : value_(value) {}
  ~Column() override { SQLTerm::release(value_); }
  void relocate() override {
    SQLExpr::relocate();
    // A heap compaction can move the value, so the pointer must be re-pointed here or evaluate()
    // would return a stale address.
    Heap::hpRelocate(&value_);
  }
  // Equality is identity: 0 for this very node, 1 for everything else, so the result gives no
  // order.
  int compare(SQLExpr* other) override { return other == this ? 0 : 1; }
  SQLConst* evaluate() override {
    // The caller releases each result, so it gets a reference of its own; without this the first
    // pass of evaluateLoop would use up the column's.
    value_->addRef();
    return value_;
  }

 private:
  SQLConst* value_;
};

// Function prototypes by name for one benchmark. The constructor has the engine report each
// function to add(), and operator[] then finds the prototype whose build() makes a call node.
class Catalogue {
 public:
  Catalogue() : list_(new SQLTerms(deleteObjects, 64)) {
    // A function-local static, so the engine is set up once however many benchmarks make a
    // Catalogue, and before the catalogue is filled.
    static bool ready = [] {
      foundationInitialize();
      valuesInitialize();
      sqlInitialize();
      FixedPoint::setDefaultDecimals(6);
      return true;
    }();
    (void)ready;
    fillFunctionCatalogue(list_, &Catalogue::add, this);
  }
  ~Catalogue() { SQLTerm::release(list_); }
  // A linear search, run outside the timed loops. An unknown name gives nullptr, which the
  // benchmarks do not check for, so they must ask for names the catalogue has.
  SQLFunc* operator[](const char* name) const {
    for (int i = 0; i < count_; ++i) {
      if (std::string(names_[i]) == name) return prototypes_[i];
    }
    return nullptr;
  }

 private:
  // Static so that it can be passed as a plain callback; self brings the instance back. The name
  // is kept as a pointer, not copied.
  static void add(void* self, const char* name, SQLFunc* prototype) {
    auto* c = static_cast<Catalogue*>(self);
    c->names_[c->count_] = name;
    c->prototypes_[c->count_++] = prototype;
  }
  SQLTerms* list_;
  // Parallel arrays: entry i of both belongs to the same function, and the first count_ entries
  // are filled.
  const char* names_[64];
  SQLFunc* prototypes_[64];
  int count_ = 0;
};

// The list takes over one reference to each term, so a caller that wants to keep a term must add
// one first.
SQLTerms* list(std::initializer_list<SQLTerm*> terms) {
  auto* l = new SQLTerms(deleteObjects, 10);
  for (SQLTerm* t : terms) l->append(t);
  return l;
}

// Takes over the node: each pass drops only the value it got, and the node goes after the last
// pass.
void evaluateLoop(benchmark::State& state, SQLExpr* node) {
  for (auto _ : state) {
    SQLConst* v = node->evaluate();
    benchmark::DoNotOptimize(v);
    SQLTerm::release(v);
  }
  SQLTerm::release(node);
}

void BM_EvaluateUpper(benchmark::State& state) {
  Catalogue c;
  evaluateLoop(state, c["UPPER"]->build(list({new Column(SQLCharConst::create("Mueller-Luedenscheidt", 21))})));
}
BENCHMARK(BM_EvaluateUpper);

void BM_EvaluateSubstring(benchmark::State& state) {
  Catalogue c;
  evaluateLoop(state, c["SUBSTRING"]->build(list({new Column(SQLCharConst::create("Mueller-Luedenscheidt", 21)),
                                                    SQLIntConst::fromInt(3), SQLIntConst::fromInt(8)})));
}
BENCHMARK(BM_EvaluateSubstring);

// round(c * 1.19 + 2, 2) over a NUMERIC column.
void BM_EvaluateNumericTree(benchmark::State& state) {
  Catalogue c;
  auto op = [](int32_t kind, SQLExpr* a, SQLExpr* b) {
    SQLType::numeric15_4()->addRef();
    return static_cast<SQLExpr*>(new SQLFunc2(kind, a, b, SQLType::numeric15_4()));
  };
  // With the column's value: 1234.56 * 1.19 = 1469.1264, plus 2 is 1471.1264, rounded to 1471.13.
  SQLExpr* tree = op(funckind::kPlus,
                     op(funckind::kTimes, new Column(SQLNumConst::fromString("1234.56", 0)),
                        SQLNumConst::fromString("1.19", 0)),
                     SQLIntConst::fromInt(2));
  evaluateLoop(state, c["ROUND"]->build(list({tree, SQLIntConst::fromInt(2)})));
}
BENCHMARK(BM_EvaluateNumericTree);

// DECODE over ten search values, matching the last.
void BM_EvaluateDecode(benchmark::State& state) {
  Catalogue c;
  // The arguments are the value 10, the pairs (1, r) to (10, r) and the default d, 22 in all; only
  // the tenth pair matches.
  SQLTerms* args = list({new Column(SQLIntConst::fromInt(10))});
  for (int i = 1; i <= 10; ++i) {
    args->append(SQLIntConst::fromInt(i));
    args->append(SQLCharConst::create("r", 1));
  }
  args->append(SQLCharConst::create("d", 1));
  evaluateLoop(state, c["DECODE"]->build(args));
}
BENCHMARK(BM_EvaluateDecode);

void BM_BuildFolded(benchmark::State& state) {
  Catalogue c;
  SQLFunc* p = c["LEFT"];
  for (auto _ : state) {
    // Both arguments are constants, so the call can be folded. They are made anew in each pass
    // because build() uses them up, and their cost is part of the time.
    SQLExpr* e = p->build(list({SQLCharConst::create("abcdef", 6), SQLIntConst::fromInt(3)}));
    benchmark::DoNotOptimize(e);
    SQLTerm::release(e);
  }
}
BENCHMARK(BM_BuildFolded);

void BM_BuildNode(benchmark::State& state) {
  Catalogue c;
  SQLFunc* p = c["LEFT"];
  Column* column = new Column(SQLCharConst::create("abcdef", 6));
  for (auto _ : state) {
    // Each built node drops one reference to the column when released; this one replaces it, so a
    // single column serves every pass.
    column->addRef();
    SQLExpr* e = p->build(list({column, SQLIntConst::fromInt(3)}));
    benchmark::DoNotOptimize(e);
    SQLTerm::release(e);
  }
  SQLTerm::release(column);
}
BENCHMARK(BM_BuildNode);

}  // namespace
