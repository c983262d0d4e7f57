// Benchmarks of the number and value classes: FixedPoint arithmetic and
// parsing, the packed-decimal key, and value operations that each make one
// constant and drop their operands (the per-row cost of an expression).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "sql_engine/foundation/numbers/decimal_key.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/values_init.h"

namespace {

using namespace lomasql;

// Sets up the engine once per process, on the first call. The benchmarks that make SQL constants
// call it before their loop; the FixedPoint and DecimalKey ones do without it and parse before or
// in the loop.
void init() {
  static bool done = [] {
    foundationInitialize();
    valuesInitialize();
    FixedPoint::setDefaultDecimals(6);
    return true;
  }();
  (void)done;
}

// The operands are parsed before the loop, so only the multiplication is timed. Each has six
// decimals, so the exact product has twelve.
void BM_FixedPointMultiply(benchmark::State& state) {
  FixedPoint a = FixedPoint::parse("12345.678901", 6), b = FixedPoint::parse("3.141593", 6);
  for (auto _ : state) {
    FixedPoint r = FixedPoint::times(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FixedPointMultiply);

void BM_FixedPointDivide(benchmark::State& state) {
  FixedPoint a = FixedPoint::parse("12345678.901234", 6), b = FixedPoint::parse("3.141593", 6);
  for (auto _ : state) {
    FixedPoint r = FixedPoint::dividedBy(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FixedPointDivide);

// Covers both directions in one figure: the text is parsed with 6 as its decimals though it has
// four, then written to a buffer reused by each pass.
void BM_FixedPointParseAndText(benchmark::State& state) {
  char buf[FixedPoint::kTextBytes];
  for (auto _ : state) {
    FixedPoint v = FixedPoint::parse("-98765.4321", 6);
    benchmark::DoNotOptimize(v.toText(buf));
  }
}
BENCHMARK(BM_FixedPointParseAndText);

// Three leading blanks and a minus sign make the parse deal with both before the digits.
void BM_DecimalKeyParse(benchmark::State& state) {
  DecimalKey k;
  for (auto _ : state) benchmark::DoNotOptimize(k.parse("   -12345.6789"));
}
BENCHMARK(BM_DecimalKeyParse);

void BM_IntegerPlus(benchmark::State& state) {
  init();
  for (auto _ : state) {
    // plus() drops both operands, so only the result, 8888888, is released; a pass makes three
    // constants.
    SQLConst* r = SQLIntConst::fromInt(1234567)->plus(SQLIntConst::fromInt(7654321));
    SQLTerm::release(r);
  }
}
BENCHMARK(BM_IntegerPlus);

void BM_NumericTimes(benchmark::State& state) {
  init();
  // The exact product is 43209.8761535, seven decimals against the default of six set in init().
  for (auto _ : state) {
    SQLConst* r = SQLNumConst::fromString("12345.678901", 0)->times(SQLNumConst::fromString("3.5", 0));
    SQLTerm::release(r);
  }
}
BENCHMARK(BM_NumericTimes);

void BM_CharUpperConcat(benchmark::State& state) {
  init();
  for (auto _ : state) {
    // The hex escape ends at the first l, which is no hex digit, so the text is 6 bytes, one of
    // them outside ASCII. Each step drops what it was given, which leaves only the last result to
    // release.
    SQLConst* r = SQLCharConst::create("M\x81ller", 6)->upper()->concat(SQLCharConst::create(", Hans", 6));
    SQLTerm::release(r);
  }
}
BENCHMARK(BM_CharUpperConcat);

void BM_DateAddMonth(benchmark::State& state) {
  init();
  for (auto _ : state) {
    // The arguments are day, month, year. One month after 31 January 2006 falls in a February of
    // 28 days, so the day cannot simply be carried over.
    SQLConst* r = SQLDateConst::create(31, 1, 2006)->addMonth(SQLIntConst::fromInt(1));
    SQLTerm::release(r);
  }
}
BENCHMARK(BM_DateAddMonth);

}  // namespace
