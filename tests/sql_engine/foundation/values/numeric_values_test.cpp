// INTEGER, FLOAT and NUMERIC constants: arithmetic, comparison, conversion
// and the NULL rows of each operation; the wider type between INTEGER or
// NUMERIC and FLOAT; NUMERIC overflow as an error.
#include <cstring>
#include <functional>
#include <string>

#include "value_test_support.h"

namespace valuetest {
namespace {

using Op = std::function<SQLConst*(SQLConst*, SQLConst*)>;

// The wrappers have static storage, so a table row can name its operation by address. Each one
// calls the method of the left operand, which is why swapping operands is a different test: 1 +
// NULL gives a NULL typed NUMERIC(10), while NULL + 1 gives the untyped NULL itself.
const Op kPlus = [](SQLConst* a, SQLConst* b) { return a->plus(b); };
const Op kMinus = [](SQLConst* a, SQLConst* b) { return a->minus(b); };
const Op kTimes = [](SQLConst* a, SQLConst* b) { return a->times(b); };
const Op kDivide = [](SQLConst* a, SQLConst* b) { return a->divide(b); };
const Op kPower = [](SQLConst* a, SQLConst* b) { return a->power(b); };
const Op kMod = [](SQLConst* a, SQLConst* b) { return a->mod(b); };
const Op kRound = [](SQLConst* a, SQLConst* b) { return a->round(b); };
const Op kTruncate = [](SQLConst* a, SQLConst* b) { return a->truncate(b); };
const Op kBitAnd = [](SQLConst* a, SQLConst* b) { return a->bitAnd(b); };

// One row of the table for two-operand methods. The operands are factories rather than finished
// constants, so they are built while the row runs, after the fault state has been cleared, and a
// fault raised in building one counts for that row.
struct BinaryCase {
  // Printed only when a check fails, to tell which row it was.
  const char* name;
  std::function<SQLConst*()> a;
  const Op* op;
  std::function<SQLConst*()> b;
  // The text holds the type as well as the value, so INTEGER 1073741824 for 2 ^ 30 and NUMERIC
  // 2147483648.0 for 2 ^ 31 also pin down the moment the result type changes.
  const char* expected;  // describe() of the result
};

using NumericValues = ValuesTest;

// Integer division truncates and MOD takes the sign of the dividend, so the two agree: -7 / 2 is
// -3, MOD(-7, 2) is -1, and -3 * 2 - 1 is -7 again. INT32_MIN with -1 needs its own rows, because
// the quotient 2147483648 does not fit 32 bits and the plain C++ expression would be undefined for
// both division and remainder.
TEST_F(NumericValues, BinaryOperations) {
  // Fractional exponents are made whole before the power is taken, by the conversion rule of their
  // type: FLOAT 0.5 truncates to 0, so 2 ^ 0.5 is 1.0, and NUMERIC 2.5 rounds to 3, so 2.0 ^ 2.5
  // is 8.0. NUMERIC rounds halves away from zero: 0.000005 * 0.5 is 0.0000025 and becomes
  // 0.000003. A computed NUMERIC shows six decimals, or just .0 when it is whole. ROUND and
  // TRUNCATE with a negative number of places leave the value as it is.
  const BinaryCase cases[] = {
      // INTEGER: 32-bit, truncating division; a result beyond 32 bits
      // goes on as an exact NUMERIC instead of wrapping.
      {"int max + 1", [] { return I(2147483647); }, &kPlus, [] { return I(1); }, "NUMERIC 2147483648.0"},
      {"int min - 1", [] { return I(INT32_MIN); }, &kMinus, [] { return I(1); }, "NUMERIC -2147483649.0"},
      {"65536 * 65536", [] { return I(65536); }, &kTimes, [] { return I(65536); }, "NUMERIC 4294967296.0"},
      {"int max * -1", [] { return I(2147483647); }, &kTimes, [] { return I(-1); }, "INTEGER -2147483647"},
      {"-7 / 2", [] { return I(-7); }, &kDivide, [] { return I(2); }, "INTEGER -3"},
      {"7 / 0", [] { return I(7); }, &kDivide, [] { return I(0); }, "NULL:NUMERIC(10) "},
      {"int min / -1", [] { return I(INT32_MIN); }, &kDivide, [] { return I(-1); }, "NUMERIC 2147483648.0"},
      {"7 / FLOAT 2", [] { return I(7); }, &kDivide, [] { return F("2"); }, "FLOAT 3.5"},
      {"2 ^ 31", [] { return I(2); }, &kPower, [] { return I(31); }, "NUMERIC 2147483648.0"},
      {"2 ^ 30", [] { return I(2); }, &kPower, [] { return I(30); }, "INTEGER 1073741824"},
      {"-2 ^ 31", [] { return I(-2); }, &kPower, [] { return I(31); }, "INTEGER -2147483648"},
      {"-1 ^ 2147483647", [] { return I(-1); }, &kPower, [] { return I(2147483647); }, "INTEGER -1"},
      {"1 ^ 2147483647", [] { return I(1); }, &kPower, [] { return I(2147483647); }, "INTEGER 1"},
      {"0 ^ 400", [] { return I(0); }, &kPower, [] { return I(400); }, "INTEGER 0"},
      {"2 ^ -1", [] { return I(2); }, &kPower, [] { return I(-1); }, "INTEGER 0"},
      {"0 ^ 0", [] { return I(0); }, &kPower, [] { return I(0); }, "INTEGER 1"},
      {"-2 ^ 3", [] { return I(-2); }, &kPower, [] { return I(3); }, "INTEGER -8"},
      {"5 - 7", [] { return I(5); }, &kMinus, [] { return I(7); }, "INTEGER -2"},
      {"MOD(-7, 2)", [] { return I(-7); }, &kMod, [] { return I(2); }, "INTEGER -1"},
      {"MOD(7, -2)", [] { return I(7); }, &kMod, [] { return I(-2); }, "INTEGER 1"},
      {"MOD(7, 0)", [] { return I(7); }, &kMod, [] { return I(0); }, "NULL:NUMERIC(10) "},
      {"MOD(int min, -1)", [] { return I(INT32_MIN); }, &kMod, [] { return I(-1); }, "INTEGER 0"},
      {"BITAND(6, 3)", [] { return I(6); }, &kBitAnd, [] { return I(3); }, "INTEGER 2"},
      {"BITAND(-1, 3)", [] { return I(-1); }, &kBitAnd, [] { return I(3); }, "NULL:NUMERIC(10) "},
      {"ROUND(+007)", [] { return IT("+007"); }, &kRound, [] { return I(2); }, "INTEGER 7"},
      {"ROUND(1234, -2)", [] { return I(1234); }, &kRound, [] { return I(-2); }, "INTEGER 1234"},
      // INTEGER with NULL.
      {"int + NULL", [] { return I(1); }, &kPlus, NUL, "NULL:NUMERIC(10) "},
      {"int - NULL", [] { return I(1); }, &kMinus, NUL, "NULL:NUMERIC(10) "},
      {"int * NULL", [] { return I(1); }, &kTimes, NUL, "NULL:NUMERIC(10) "},
      {"int / NULL", [] { return I(1); }, &kDivide, NUL, "NULL:NUMERIC(10) "},
      {"int ^ NULL", [] { return I(1); }, &kPower, NUL, "NULL:NUMERIC(10) "},
      {"ROUND(int, NULL)", [] { return I(1); }, &kRound, NUL, "NULL:NUMERIC(10) "},
      // INTEGER with the wider types.
      {"int + FLOAT", [] { return I(1); }, &kPlus, [] { return F("1.5"); }, "FLOAT 2.5"},
      {"int - FLOAT", [] { return I(1); }, &kMinus, [] { return F("1.5"); }, "FLOAT -0.5"},
      {"int - NUMERIC", [] { return I(1); }, &kMinus, [] { return N("0.25"); }, "NUMERIC 0.750000"},
      {"int / NUMERIC 0", [] { return I(1); }, &kDivide, [] { return N("0.0"); }, "NULL:NUMERIC(15,4) "},
      // FLOAT: six decimals.
      {"1 / 3", [] { return F("1"); }, &kDivide, [] { return F("3"); }, "FLOAT 0.333333"},
      {"2 * 0.5", [] { return F("2"); }, &kTimes, [] { return F("0.5"); }, "FLOAT 1.0"},
      {"0.0000001 + 0", [] { return F("0.0000001"); }, &kPlus, [] { return F("0"); }, "FLOAT 0.0000001"},
      {"-1 * 0.0000001", [] { return F("-1"); }, &kTimes, [] { return F("0.0000001"); }, "FLOAT -0.0000001"},
      // Beyond what six decimals show the value keeps its magnitude: it read
      // as 0.0 or in 301 digits.
      {"1.5E300 * 2", [] { return F("1.5E300"); }, &kTimes, [] { return I(2); }, "FLOAT 3.0E300"},
      {"1.5E-300 / 3", [] { return F("1.5E-300"); }, &kDivide, [] { return I(3); }, "FLOAT 5.0E-301"},
      {"-1.0E20 * 0.5", [] { return F("-1.0E20"); }, &kTimes, [] { return F("0.5"); }, "FLOAT -5.0E19"},
      {"1.0E15 * 1", [] { return F("1.0E15"); }, &kTimes, [] { return I(1); }, "FLOAT 1000000000000000.0"},
      {"999999999999999.5 * 1", [] { return F("999999999999999.5"); }, &kTimes, [] { return I(1); }, "FLOAT 999999999999999.5"},
      {"2 ^ 10", [] { return F("2"); }, &kPower, [] { return I(10); }, "FLOAT 1024.0"},
      {"2 ^ -2", [] { return F("2"); }, &kPower, [] { return I(-2); }, "FLOAT 0.25"},
      {"2 ^ 0.5", [] { return F("2"); }, &kPower, [] { return F("0.5"); }, "FLOAT 1.0"},
      {"0 ^ 0", [] { return F("0"); }, &kPower, [] { return F("0"); }, "FLOAT 1.0"},
      {"FLOAT / 0", [] { return F("1.5"); }, &kDivide, [] { return I(0); }, "NULL:FLOAT "},
      {"FLOAT / 0.0", [] { return F("1.5"); }, &kDivide, [] { return F("0.0"); }, "NULL:FLOAT "},
      {"0.0 ^ -1 divides by zero", [] { return F("0.0"); }, &kPower, [] { return I(-1); }, "NULL:FLOAT "},
      {"FLOAT + NULL", [] { return F("1.5"); }, &kPlus, NUL, "NULL:FLOAT "},
      {"FLOAT ^ NULL", [] { return F("1.5"); }, &kPower, NUL, "NULL:FLOAT "},
      {"ROUND(FLOAT, 2)", [] { return F("2.345"); }, &kRound, [] { return I(2); }, "NUMERIC 2.35"},
      {"ROUND(FLOAT, NULL)", [] { return F("2.345"); }, &kRound, NUL, "NULL:NUMERIC(15,4) "},
      // NUMERIC: exact, six decimals.
      {"1.5 + INTEGER 1", [] { return N("1.5"); }, &kPlus, [] { return I(1); }, "NUMERIC 2.500000"},
      {"2.5 + 0.5", [] { return N("2.5"); }, &kPlus, [] { return N("0.5"); }, "NUMERIC 3.0"},
      {"0.1 + 0.2", [] { return N("0.1"); }, &kPlus, [] { return N("0.2"); }, "NUMERIC 0.300000"},
      {"1.0 / 3.0", [] { return N("1.0"); }, &kDivide, [] { return N("3.0"); }, "NUMERIC 0.333333"},
      {"2.0 / 3.0", [] { return N("2.0"); }, &kDivide, [] { return N("3.0"); }, "NUMERIC 0.666667"},
      {"1.0 / 0.0", [] { return N("1.0"); }, &kDivide, [] { return N("0.0"); }, "NULL:NUMERIC(15,4) "},
      {"1.0 / INTEGER 0", [] { return N("1.0"); }, &kDivide, [] { return I(0); }, "NULL:NUMERIC(15,4) "},
      {"0.000005 * 0.5", [] { return N("0.000005"); }, &kTimes, [] { return N("0.5"); }, "NUMERIC 0.000003"},
      {"ROUND(2.5, 0)", [] { return N("2.5"); }, &kRound, [] { return I(0); }, "NUMERIC 3.0"},
      {"ROUND(-2.5, 0)", [] { return N("-2.5"); }, &kRound, [] { return I(0); }, "NUMERIC -3.0"},
      {"ROUND(2.4999, 0)", [] { return N("2.4999"); }, &kRound, [] { return I(0); }, "NUMERIC 2.0"},
      {"ROUND(2.345, 2)", [] { return N("2.345"); }, &kRound, [] { return I(2); }, "NUMERIC 2.35"},
      {"ROUND(2.345, 8)", [] { return N("2.345"); }, &kRound, [] { return I(8); }, "NUMERIC 2.345000"},
      {"ROUND(1234.5, -2)", [] { return N("1234.5"); }, &kRound, [] { return I(-2); }, "NUMERIC 1234.5"},
      {"TRUNCATE(-2.789, 1)", [] { return N("-2.789"); }, &kTruncate, [] { return I(1); }, "NUMERIC -2.7"},
      {"TRUNCATE(2.789, 0)", [] { return N("2.789"); }, &kTruncate, [] { return I(0); }, "NUMERIC 2.0"},
      {"TRUNCATE(2.789, -1)", [] { return N("2.789"); }, &kTruncate, [] { return I(-1); }, "NUMERIC 2.789"},
      {"POWER(1.1, 2)", [] { return N("1.1"); }, &kPower, [] { return I(2); }, "NUMERIC 1.210000"},
      {"POWER(2.0, 2.5)", [] { return N("2.0"); }, &kPower, [] { return N("2.5"); }, "NUMERIC 8.0"},
      {"POWER(x, 0)", [] { return N("7.25"); }, &kPower, [] { return I(0); }, "NUMERIC 1.0"},
      {"POWER(2.0, -2)", [] { return N("2.0"); }, &kPower, [] { return I(-2); }, "NUMERIC 0.250000"},
      {"NUMERIC + NULL", [] { return N("1.5"); }, &kPlus, NUL, "NULL:NUMERIC(15,4) "},
      {"NUMERIC * NULL", [] { return N("1.5"); }, &kTimes, NUL, "NULL:NUMERIC(15,4) "},
      {"NUMERIC / NULL", [] { return N("1.5"); }, &kDivide, NUL, "NULL:NUMERIC(15,4) "},
      {"ROUND(NUMERIC, NULL)", [] { return N("1.5"); }, &kRound, NUL, "NULL:NUMERIC(15,4) "},
      {"TRUNCATE(NUMERIC, NULL)", [] { return N("1.5"); }, &kTruncate, NUL, "NULL:NUMERIC(15,4) "},
      // The wider type: NUMERIC with FLOAT computes in FLOAT.
      {"NUMERIC 1.5 + FLOAT 0.4", [] { return N("1.5"); }, &kPlus, [] { return F("0.4"); }, "FLOAT 1.9"},
      {"NUMERIC 1.5 - FLOAT 0.4", [] { return N("1.5"); }, &kMinus, [] { return F("0.4"); }, "FLOAT 1.1"},
      {"NUMERIC 1.5 * FLOAT 0.5", [] { return N("1.5"); }, &kTimes, [] { return F("0.5"); }, "FLOAT 0.75"},
      {"NUMERIC 1 / FLOAT 0.5", [] { return N("1"); }, &kDivide, [] { return F("0.5"); }, "FLOAT 2.0"},
      {"FLOAT 0.4 + NUMERIC 1.5", [] { return F("0.4"); }, &kPlus, [] { return N("1.5"); }, "FLOAT 1.9"},
      // NULL on the left: the NULL itself.
      {"NULL + 1", NUL, &kPlus, [] { return I(1); }, "NULL:untyped "},
      {"NULL - 1", NUL, &kMinus, [] { return I(1); }, "NULL:untyped "},
  };
  for (const auto& c : cases) {
    // Starts the row with no pending fault, so that one left by earlier code is not charged to it.
    clearValueFault();
    // The operands are not released afterwards, unlike those of the comparison test, which stay in
    // a Held. C++ does not fix which of the two factories runs first, so a row must not depend on
    // that order.
    EXPECT_EQ(describe((*c.op)(c.a(), c.b())), c.expected) << c.name;
    // A NULL result is a value, not an error: 7 / 0 must yield a typed NULL and still leave fault
    // code 0. The fault is read after describe(), so one raised while the result is turned into
    // text would show here as well.
    EXPECT_EQ(takeValueFault().code, 0) << c.name;
  }
}

// The limit follows from a 64-bit magnitude that counts millionths: 2^64 - 1 is
// 18446744073709551615, which at six decimals is 18446744073709.551615. So 10000000000000.0 fits
// as an operand, at 10^19 millionths, but the sum of two of them needs 2 * 10^19 and does not.
TEST_F(NumericValues, NumericBeyond64BitsIsAnError) {
  // Some rows sit where a simpler range test would miss the overflow. 3 ^ 39 is about 4.05 *
  // 10^18, which a signed 64-bit integer can hold although NUMERIC with six decimals cannot.
  // 4294967296 times itself is 2^64, whose low 64 bits are zero, so a wrapped product would look
  // like a valid 0.
  struct {
    const char* name;
    std::function<SQLConst*()> run;
  } cases[] = {
      {"product", [] { return N("10000000000000.0")->times(N("10000000000000.0")); }},
      {"sum", [] { return N("10000000000000.0")->plus(N("10000000000000.0")); }},
      {"operand text", [] { return N("99999999999999999999999")->plus(I(1)); }},
      {"argument text", [] { return N("1.0")->plus(N("99999999999999999999999")); }},
      {"negation of a huge text", [] { return N("-18446744073710")->negate(); }},
      {"CHAR to NUMERIC", [] { return C("99999999999999999999")->convertTo(SQLType::numeric15_4()); }},
      {"FLOAT to NUMERIC", [] { return F("1e300")->convertTo(SQLType::numeric15_4()); }},
      {"integer times itself", [] { return N("4294967296.0")->times(N("4294967296.0")); }},
      // Whole numbers beyond NUMERIC, and FLOAT results beyond the
      // double's range: never 0 and never an infinity.
      {"INTEGER POWER(10, 400)", [] { return I(10)->power(I(400)); }},
      {"INTEGER POWER(10, 19)", [] { return I(10)->power(I(19)); }},
      {"INTEGER POWER(3, 39)", [] { return I(3)->power(I(39)); }},
      {"INTEGER POWER(-7, 2147483647)", [] { return I(-7)->power(I(2147483647)); }},
      {"FLOAT POWER(10, 400)", [] { return F("10")->power(I(400)); }},
      {"FLOAT POWER(0.5, -2000)", [] { return F("0.5")->power(I(-2000)); }},
      {"FLOAT product", [] { return F("1.0E200")->times(F("1.0E200")); }},
      {"FLOAT sum", [] { return F("1.7E308")->plus(F("1.7E308")); }},
      {"FLOAT difference", [] { return F("-1.7E308")->minus(F("1.7E308")); }},
      {"FLOAT quotient", [] { return F("1.0E300")->divide(F("1.0E-300")); }},
      {"NUMERIC times FLOAT", [] { return N("1000.0")->times(F("1.7E308")); }},
      {"INTEGER times FLOAT", [] { return I(1000)->times(F("1.7E308")); }},
      {"EXP(1000)", [] { return I(1000)->exp(); }},
      {"DEGREES(1.7E308)", [] { return F("1.7E308")->degrees(); }},
  };
  for (const auto& c : cases) {
    clearValueFault();
    // Overflow is reported by a null pointer together with a fault, which keeps it apart from SQL
    // NULL, a real constant. Callers therefore have to test the pointer before they chain another
    // method on the result.
    EXPECT_EQ(c.run(), nullptr) << c.name;
    // Taken once into a local, since both the code and the text are checked.
    ValueFault f = takeValueFault();
    EXPECT_EQ(f.code, valuefault::kNumericOverflow) << c.name;
    EXPECT_STREQ(f.text, "Numeric Overflow") << c.name;
  }
  // The two sides of the limit: 2^64 - 1 millionths still fit, one millionth more does not.
  EXPECT_TRUE(SQLNumConst::fitsNumeric("18446744073709.551615"));
  EXPECT_FALSE(SQLNumConst::fitsNumeric("18446744073709.551616"));
  // Arithmetic must be able to reach the largest value exactly. The sum here is the last one that
  // fits, so a check that refused the limit itself would fail.
  EXPECT_EQ(describe(N("18446744073709.551614")->plus(N("0.000001"))), "NUMERIC 18446744073709.551615");
}

// INTEGER minus NUMERIC is computed as one difference: the same value, text
// and faults as the NUMERIC minus the INTEGER, negated.
TEST_F(NumericValues, IntegerMinusNumericIsTheNegatedDifference) {
  // The last three rows end in an overflow, so faults are compared as well as values. For example
  // 2147483647 + 18446744073708 is 18448891557355, above the limit of 18446744073709.551615, and
  // the 23-digit text is too large even as an operand. The row with 0.0000004 has a digit below
  // the six decimals kept, where rounding before or after the sign change could differ.
  const struct {
    int32_t a;
    const char* n;
  } cases[] = {{1, "0.25"},  {1, "1"},        {0, "0"},         {0, "0.5"},
               {-5, "-2.2199"}, {1, "0.0000004"}, {2147483647, "-18446744073708.0"},
               {-2147483647, "18446744073709.551615"}, {3, "99999999999999999999999"}};
  for (const auto& c : cases) {
    clearValueFault();
    SQLConst* direct = I(c.a)->minus(N(c.n));
    // Taken before the reversed computation starts, so that each fault variable holds what its own
    // direction reported.
    const ValueFault directFault = takeValueFault();
    SQLConst* reversed = N(c.n)->minus(I(c.a));
    // An overflowing difference is a null pointer, on which negate() cannot be called. It stays
    // null, and describe() then gets a null from both directions.
    if (reversed != nullptr) reversed = reversed->negate();
    const ValueFault reversedFault = takeValueFault();
    EXPECT_EQ(describe(direct), describe(reversed)) << c.a << " - " << c.n;
    EXPECT_EQ(directFault.code, reversedFault.code) << c.a << " - " << c.n;
  }
}

// INT32_MIN has no positive counterpart in 32 bits, so ABS and negation widen it to NUMERIC, while
// -2147483647 still fits. CHAR takes the code modulo 256: 321 - 256 is 65, the letter A. DEGREES
// divides by pi as rounded to six decimals, so one radian gives 57.295773 where the exact pi would
// give 57.295780, and DEGREES(PI()) comes out as a clean 180.0.
TEST_F(NumericValues, UnaryOperations) {
  // Negation works on the written digits, not on a rounded number: 2.2199999 keeps its seventh
  // decimal, and 0.0000001 does not collapse to zero. NUMERIC zero is the exception in form, as it
  // gets no minus sign. For EXP(700) only the sign is checked, since the point is that a result
  // near the top of the double's range is still a finite number.
  struct {
    const char* name;
    std::function<SQLConst*()> run;
    const char* expected;
  } cases[] = {
      {"ABS int min", [] { return I(INT32_MIN)->abs(); }, "NUMERIC 2147483648.0"},
      {"-(int min)", [] { return I(INT32_MIN)->negate(); }, "NUMERIC 2147483648.0"},
      {"-(int max)", [] { return I(2147483647)->negate(); }, "INTEGER -2147483647"},
      {"SQRT(-1) is no number", [] { return I(-1)->sqrt(); }, "NULL:FLOAT "},
      {"LOG(0) is a pole", [] { return I(0)->log(); }, "NULL:FLOAT "},
      {"LOG10(0.0) is a pole", [] { return F("0.0")->log10(); }, "NULL:FLOAT "},
      {"COT(0) is a pole", [] { return I(0)->cot(); }, "NULL:FLOAT "},
      {"EXP(700)", [] { return I(700)->exp()->sign(); }, "INTEGER 1"},
      {"SIGN(-5)", [] { return I(-5)->sign(); }, "INTEGER -1"},
      {"CEILING(int)", [] { return I(5)->ceiling(); }, "INTEGER 5"},
      {"SQRT(16)", [] { return I(16)->sqrt(); }, "FLOAT 4.0"},
      {"SQRT(INTEGER NULL)", [] { return SQLConst::shared(SQLIntConst::nullValue())->sqrt(); }, "NULL:FLOAT "},
      {"ABS(FLOAT NULL)", [] { return SQLConst::shared(SQLFloatConst::nullValue())->abs(); }, "NULL:NUMERIC(10) "},
      {"DEGREES(1) divides by 3.141593", [] { return I(1)->degrees(); }, "FLOAT 57.295773"},
      {"DEGREES(PI())", [] { return SQLConst::shared(SQLFloatConst::pi())->degrees(); }, "FLOAT 180.0"},
      {"RADIANS(180)", [] { return I(180)->radians(); }, "FLOAT 3.141593"},
      {"PI()", [] { return SQLConst::shared(SQLFloatConst::pi()); }, "FLOAT 3.141593"},
      // A sign change keeps the digits: -2.5E-300 is no -0.0.
      {"-1.5E3", [] { return F("1.5E3")->negate(); }, "FLOAT -1.5E3"},
      {"-(2.5E-300)", [] { return F("2.5E-300")->negate(); }, "FLOAT -2.5E-300"},
      {"-(-0.0000001)", [] { return F("-0.0000001")->negate(); }, "FLOAT 0.0000001"},
      {"-(1/3)", [] { return F("1")->divide(I(3))->negate(); }, "FLOAT -0.333333"},
      {"SIGN(FLOAT -0.5)", [] { return F("-0.5")->sign(); }, "INTEGER -1"},
      {"FLOOR(FLOAT -2.5)", [] { return F("-2.5")->floor(); }, "FLOAT -3.0"},
      {"CEILING(2.1)", [] { return N("2.1")->ceiling(); }, "NUMERIC 3.0"},
      {"CEILING(-2.5)", [] { return N("-2.5")->ceiling(); }, "NUMERIC -2.0"},
      {"FLOOR(2.9)", [] { return N("2.9")->floor(); }, "NUMERIC 2.0"},
      {"FLOOR(-2.5)", [] { return N("-2.5")->floor(); }, "NUMERIC -3.0"},
      {"FLOOR(-3.0)", [] { return N("-3.0")->floor(); }, "NUMERIC -3.0"},
      {"SIGN(0.3)", [] { return N("0.3")->sign(); }, "INTEGER 1"},
      {"SIGN(-0.000001)", [] { return N("-0.000001")->sign(); }, "INTEGER -1"},
      {"SIGN(0.0)", [] { return N("0.0")->sign(); }, "INTEGER 0"},
      {"-NUMERIC 0", [] { return N("0.0")->negate(); }, "NUMERIC 0.0"},
      {"-NUMERIC with more decimals than kept", [] { return N("2.2199999")->negate(); }, "NUMERIC -2.2199999"},
      {"-NUMERIC -0.0000001", [] { return N("-0.0000001")->negate(); }, "NUMERIC 0.0000001"},
      {"ABS(CHAR -5)", [] { return C("-5")->abs(); }, "INTEGER 5"},
      {"FLOOR(CHAR 7.9)", [] { return C("7.9")->floor(); }, "INTEGER 7"},
      {"SIGN(empty CHAR)", [] { return SQLConst::shared(SQLCharConst::empty())->sign(); }, "INTEGER 0"},
      {"CHAR(65)", [] { return I(65)->charFromCode(); }, "CHAR A"},
      {"CHAR(321)", [] { return I(321)->charFromCode(); }, "CHAR A"},
      {"SPACE(3)", [] { return I(3)->space(); }, "CHAR    "},
      {"SPACE(-3)", [] { return I(-3)->space(); }, "CHAR "},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.run()), c.expected) << c.name;
  // Zero spaces yield the one shared empty constant, which the next check proves by address
  // instead of by content. The reference returned has to be released like that of a new constant.
  SQLConst* empty = I(0)->space();
  EXPECT_EQ(empty, SQLCharConst::empty());
  SQLTerm::release(empty);
}

// An integer constant keeps its text and its value side by side: +007 is written back as +007 yet
// counts as 7. Reading skips leading blanks, stops at the first character that is no digit, and
// clamps at the 32-bit limits instead of wrapping, so 99999999999 reads as 2147483647.
TEST_F(NumericValues, TextsAndFactories) {
  EXPECT_EQ(Held(IT("99999999999")).c->asInt(), 2147483647);
  EXPECT_EQ(Held(IT("-99999999999")).c->asInt(), INT32_MIN);
  EXPECT_EQ(Held(IT("  -12abc")).c->asInt(), -12);
  EXPECT_EQ(sql(IT("+007")), "+007");
  EXPECT_EQ(Held(IT("+007")).c->asInt(), 7);
  // The capture has to surround both the creation and the reading of the constant, whichever of
  // them writes the message. GoogleTest allows one stderr capture at a time, so each must be
  // fetched before the next one starts.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Held(IT("")).c->asInt(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad int constant!!!\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(take(SQLNumConst::fromText("1", 0)), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad numeric constant!!!\n");

  // The literal tests look at the permitted characters and their order, not at whether a number is
  // complete, so an empty text and a lone minus pass. They are stricter than reading: a leading
  // blank is refused here, though readInt skips it.
  for (const char* ok : {"", "-", "+12", "007"}) EXPECT_TRUE(SQLIntConst::isIntLiteral(ok)) << ok;
  for (const char* bad : {" 12", "1.0", "12a"}) EXPECT_FALSE(SQLIntConst::isIntLiteral(bad)) << bad;
  // An exponent is accepted only after a decimal point and without a sign of its own: 1.5E3
  // passes, 1e5 and 1.5E-3 do not. The digits after the E may be absent.
  for (const char* ok : {"1.5E3", ".5", "5", "5.", ".", "+1.5e"}) {
    EXPECT_TRUE(SQLFloatConst::isFloatLiteral(ok)) << ok;
  }
  for (const char* bad : {"1e5", "1.5E-3", " 1.5"}) EXPECT_FALSE(SQLFloatConst::isFloatLiteral(bad)) << bad;
  for (const char* ok : {"-12.50", "+.5", "12.", "", "."}) EXPECT_TRUE(SQLNumConst::isNumLiteral(ok)) << ok;
  for (const char* bad : {"1e5", "1,5", "1.5 "}) EXPECT_FALSE(SQLNumConst::isNumLiteral(bad)) << bad;
  // A null text gets the answer false, in contrast to the empty text, which passes.
  EXPECT_FALSE(SQLNumConst::isNumLiteral(nullptr));

  // The values lie where writing digits tends to go wrong: each side of a change in length (9 and
  // 10, 99 and 100), inner zeros, both signs, and INT32_MIN, which cannot be negated in 32 bits
  // before its digits are taken.
  for (int32_t v : {INT32_MIN, INT32_MIN + 1, -1000000000, -10, -1, 0, 4, 5, 9, 10, 99, 100, 2147483647}) {
    EXPECT_EQ(take(I(v)), std::to_string(v)) << v;
  }

  // Two requests for 3 return the same object, two requests for 5 return separate ones. Code must
  // therefore not take pointer equality for equality of values, nor change a constant in place as
  // if it had a single owner.
  SQLConst* three = I(3);
  SQLConst* again = I(3);
  EXPECT_EQ(three, again);
  SQLConst* five = I(5);
  SQLConst* other = I(5);
  EXPECT_NE(five, other);
  // The object for 3 is passed twice on purpose, because each call of I(3) handed out a reference
  // of its own.
  SQLConst::drop(three, again, five, other);

  // A FLOAT made from a double gets its text from the value: up to six decimals, trailing zeros
  // removed but one decimal kept, and the sign of negative zero preserved. One made from text
  // keeps that text, as the last line of this test shows.
  EXPECT_EQ(take(FD(1.0 / 3)), "0.333333");
  EXPECT_EQ(take(FD(100)), "100.0");
  EXPECT_EQ(take(FD(-0.0)), "-0.0");
  EXPECT_EQ(take(FD(2.5)), "2.5");
  EXPECT_EQ(take(F("1.5E3")), "1.5E3");
}

// Numbers of different types compare by value: INTEGER 1 is below FLOAT 1.5, which truncating the
// FLOAT would turn into a tie. NULL sorts below the numbers tested and equals another NULL even
// when their types differ. The first row rules out comparing by subtraction, since 2000000000 +
// 2000000000 wraps to -294967296 in 32 bits and would give the wrong sign.
TEST_F(NumericValues, Comparisons) {
  struct {
    const char* name;
    std::function<SQLConst*()> a, b;
    int sign;
  } cases[] = {
      {"2e9 vs -2e9", [] { return I(2000000000); }, [] { return I(-2000000000); }, 1},
      {"INTEGER 1 vs FLOAT 1.5", [] { return I(1); }, [] { return F("1.5"); }, -1},
      {"INTEGER 2 vs FLOAT 1.5", [] { return I(2); }, [] { return F("1.5"); }, 1},
      {"INTEGER 1 vs FLOAT 1.0", [] { return I(1); }, [] { return F("1.0"); }, 0},
      {"INTEGER vs NULL", [] { return I(1); }, NUL, 1},
      {"INTEGER 2 vs NUMERIC 2.5", [] { return I(2); }, [] { return N("2.5"); }, -1},
      {"FLOAT 1.5 vs 1.2", [] { return F("1.5"); }, [] { return F("1.2"); }, 1},
      {"FLOAT 1.2 vs 1.2", [] { return F("1.2"); }, [] { return F("1.2"); }, 0},
      {"FLOAT 1.5 vs INTEGER 1", [] { return F("1.5"); }, [] { return I(1); }, 1},
      {"FLOAT vs NULL", [] { return F("1.5"); }, NUL, 1},
      {"NUMERIC 2.5 vs INTEGER 2", [] { return N("2.5"); }, [] { return I(2); }, 1},
      {"NUMERIC 2.5 vs FLOAT 2.7", [] { return N("2.5"); }, [] { return F("2.7"); }, -1},
      {"NUMERIC 0.50 vs 0.5", [] { return N("0.50"); }, [] { return N("0.5"); }, 0},
      {"NUMERIC vs NULL", [] { return N("2.5"); }, NUL, 1},
      {"NULL vs NULL", NUL, NUL, 0},
      {"NULL vs INTEGER 0", NUL, [] { return I(0); }, -1},
      {"typed NULLs", [] { return SQLConst::shared(SQLIntConst::nullValue()); },
       [] { return SQLConst::shared(SQLFloatConst::nullValue()); }, 0},
  };
  for (const auto& c : cases) {
    // Both operands are kept in a Held until the end of the iteration, since they are still needed
    // while compare() runs and nothing else here releases them.
    Held a(c.a()), b(c.b());
    int r = a->compare(b.c);
    // Only the sign of the result is relied on, not its size: a return of 7 becomes 1 - 0 = 1, and
    // -7 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name;
  }
}

// The way to INTEGER depends on the source: FLOAT truncates, so 2.9 gives 2 and -2.9 gives -2,
// while NUMERIC rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A whole number
// beyond 32 bits becomes a NUMERIC as long as it fits a signed 64-bit integer:
// -9223372036854775808 just does, 12345678901234567890 does not, even though it is below 2^64.
TEST_F(NumericValues, Conversions) {
  struct {
    const char* name;
    std::function<SQLConst*()> value;
    // A pointer to the function that supplies the type, called only when the row runs.
    SQLType* (*target)();
    const char* expected;
  } cases[] = {
      {"INTEGER to FLOAT", [] { return I(5); }, SQLType::floatType, "FLOAT 5.0"},
      {"INTEGER to CHAR", [] { return I(5); }, SQLType::char255, "CHAR 5"},
      {"INTEGER to NUMERIC", [] { return I(5); }, SQLType::numeric15_4, "NUMERIC 5.0"},
      {"INTEGER to BIT", [] { return I(5); }, SQLType::bit, "<none>"},
      {"INTEGER to SMALLINT column", [] { return I(5); }, SQLType::integer5, "INTEGER 5"},
      {"FLOAT 2.9 to INTEGER", [] { return F("2.9"); }, SQLType::integer10, "INTEGER 2"},
      {"FLOAT -2.9 to INTEGER", [] { return F("-2.9"); }, SQLType::integer10, "INTEGER -2"},
      // A whole number beyond 32 bits goes on as the NUMERIC of its digits.
      {"FLOAT 3e9 to INTEGER", [] { return F("3000000000"); }, SQLType::integer10, "NUMERIC 3000000000"},
      {"FLOAT -3.0E9 to INTEGER", [] { return F("-3.0E9"); }, SQLType::integer10, "NUMERIC -3000000000"},
      {"FLOAT 1.0E19 to INTEGER", [] { return F("1.0E19"); }, SQLType::integer10, "<none>"},
      {"FLOAT 1.5E3 to CHAR", [] { return F("1.5E3"); }, SQLType::char255, "CHAR 1.5E3"},
      {"NUMERIC 2.5 to INTEGER", [] { return N("2.5"); }, SQLType::integer10, "INTEGER 3"},
      {"NUMERIC -2.5 to INTEGER", [] { return N("-2.5"); }, SQLType::integer10, "INTEGER -3"},
      {"NUMERIC 3000000000.5 to INTEGER", [] { return N("3000000000.5"); }, SQLType::integer10, "NUMERIC 3000000001"},
      {"CHAR -3000000000 to INTEGER", [] { return C("-3000000000"); }, SQLType::integer10, "NUMERIC -3000000000"},
      {"CHAR +007 to INTEGER", [] { return C("+007"); }, SQLType::integer10, "INTEGER +007"},
      {"NUMERIC 2.5 to CHAR", [] { return N("2.5"); }, SQLType::char255, "CHAR 2.5"},
      {"NUMERIC 2.5 to FLOAT", [] { return N("2.5"); }, SQLType::floatType, "FLOAT 2.5"},
      {"NUMERIC to DATE", [] { return N("2.5"); }, SQLType::date, "<none>"},
      // Beyond NUMERIC arithmetic (where such a text reads as 0): the written
      // value, which beyond 64 bits is an overflow, not a saturated INTEGER.
      {"NUMERIC of 19 digits to INTEGER", [] { return N("-9223372036854775808"); }, SQLType::integer10,
       "NUMERIC -9223372036854775808"},
      {"NUMERIC of 20 digits to INTEGER", [] { return N("12345678901234567890"); }, SQLType::integer10, "<none>"},
      {"negative NUMERIC of 20 digits to INTEGER", [] { return N("-12345678901234567890"); }, SQLType::integer10,
       "<none>"},
      {"NUMERIC of 20 digits to FLOAT", [] { return N("12345678901234567890"); }, SQLType::floatType,
       "FLOAT 1.2345678901234567E19"},
      {"NUMERIC of 20 digits and a fraction to FLOAT", [] { return N("-99999999999999999999.5"); }, SQLType::floatType,
       "FLOAT -1.0E20"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.value()->convertTo(c.target())), c.expected) << c.name;
  // A VARCHAR target is refused although the CHAR type from char255() is accepted, and a null type
  // is answered in the same way instead of being dereferenced.
  SQLType varchar(SQLType::kVarChar, 10, 0);
  EXPECT_EQ(describe(I(5)->convertTo(&varchar)), "<none>");
  EXPECT_EQ(describe(I(5)->convertTo(nullptr)), "<none>");
  SQLConst* n = N("1.5");
  // Converting to the type a constant already has returns that same object, not a copy. There is
  // thus one reference to give back, and a single release() follows.
  EXPECT_EQ(n->convertTo(SQLType::numeric15_4()), n);
  SQLTerm::release(n);
}

// Nine digits cannot exceed 999999999, which is below 2147483647, so the range matters only from
// the tenth digit on. The rows stand on both sides of that step and of the two 32-bit limits.
TEST_F(NumericValues, IntegerTextsReadAsALongIsRead) {
  // The texts the engine writes and those a caller may write, around the
  // nine digits read without a range test.
  const struct {
    // In the row with the byte 0xff the literal is split in two, because a hex escape takes in as
    // many hex digits as follow and would swallow the 1. That byte is neither a blank nor a digit,
    // so reading stops at once with 0.
    const char* text;
    int32_t expected;
  } cases[] = {
      {"0", 0}, {"7", 7}, {"-7", -7}, {"-0", 0}, {"007", 7}, {"999999999", 999999999},
      {"-999999999", -999999999}, {"1000000000", 1000000000}, {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN},
      {"123456789012", INT32_MAX}, {"12abc", 12}, {"-", 0}, {"", 0}, {"+5", 5}, {" 42", 42},
      {"\t-3", -3}, {"\xff" "1", 0}, {"x1", 0}, {"1234567890x", 1234567890},
  };
  for (const auto& c : cases) EXPECT_EQ(SQLIntConst::readInt(c.text), c.expected) << c.text;
}

// asLong() works from the digits as written, so it is not bound by the range of six-decimal
// arithmetic. Halves round away from zero, and rounding must not step over the limit:
// 9223372036854775806.5 rounds up to INT64_MAX exactly, and 9223372036854775807.5 stays there.
// Out-of-range values clamp here, whereas the conversion to INTEGER gives no constant for them.
TEST_F(NumericValues, AsLongReadsTheWrittenValue) {
  const struct {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"0", 0},
      {"2.5", 3},
      {"-2.5", -3},
      {"2.49", 2},
      {"99999999999999", 99999999999999},  // beyond the magnitude NUMERIC arithmetic holds at 6 decimals
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775806.5", INT64_MAX},
      {"9223372036854775807.5", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775808.9", INT64_MIN},
      {"12345678901234567890", INT64_MAX},
      {"-99999999999999999999999", INT64_MIN},
  };
  for (const auto& c : cases) {
    SQLNumConst* n = SQLNumConst::fromString(c.text, 0);
    EXPECT_EQ(n->asLong(), c.expected) << c.text;
    SQLTerm::release(n);
  }
}

// The buffer has sixteen bytes, but only four are offered, so the key of 123456 must be cut to its
// first four characters and the room reported must not exceed what was given.
TEST_F(NumericValues, KeysHashesAndTexts) {
  char key[16];
  uint32_t room = 4;
  Held big(I(123456));
  EXPECT_EQ(big->keyBytes(key, room), 1);
  EXPECT_EQ(room, 4u);
  EXPECT_EQ(std::string(key, 4), "1234");
  // The two texts differ only in their last three characters and still must have the same hash. An
  // equal hash therefore does not prove equal values, and a lookup has to confirm a match with
  // compareValue().
  Held a(C("abcdefghijabcdefghijabcdefghij-one")), b(C("abcdefghijabcdefghijabcdefghij-two"));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_NE(a->compareValue(b.c), 0);
  Held seven(IT("7")), zeroSeven(IT("007"));
  // compareValue() tells 7 and 007 apart, while compare() sees the same number. The two are not
  // interchangeable where keys or duplicates are concerned.
  EXPECT_NE(seven->compareValue(zeroSeven.c), 0);
  EXPECT_EQ(seven->compare(zeroSeven.c), 0);
  EXPECT_EQ(seven->displaySize(), 1);
}



// The fields of a FixedPoint that arithmetic reads.
std::string fields(const FixedPoint& x) {
  // Joining the parts into one string lets a single check cover them together and print both sides
  // on failure. High word 0, low word 1500000, six decimals, positive and no fault gives
  // "0:1500000 d6 + f0".
  return std::to_string(x.magnitude().high()) + ":" + std::to_string(x.magnitude().low()) + " d" +
         std::to_string(x.decimals()) + (x.isNegative() ? " -" : " +") + " f" + std::to_string(x.faults());
}

// A computed value or a literal keeps its number: what it gives is what its
// text reads as at the decimals in force, for every decimals and magnitude
// class (one word, two words, the largest magnitudes, zero, both signs),
// and a change of the decimals reads the text again.
TEST_F(NumericValues, KeptNumbersAreWhatTheirTextsReadAs) {
  // The values bracket the places where the representation changes: 999999 and 1000000 around one
  // whole at six decimals, 4294967295 and 4294967296 around the step from one 32-bit word to two,
  // 2^63 - 1 and 2^63 around the signed limit, and 2^64 - 1 as the largest magnitude.
  const uint64_t magnitudes[] = {0,
                                 1,
                                 9,
                                 10,
                                 999999,
                                 1000000,
                                 4294967295u,
                                 4294967296u,
                                 123456789012345678u,
                                 9223372036854775807u,
                                 9223372036854775808u,
                                 18446744073709551615u};
  for (int d = 1; d <= 9; ++d) {
    // This setting is global and not part of a constant, so whatever is changed in the loops has
    // to be put back before code that expects another value runs.
    FixedPoint::setDefaultDecimals(d);
    for (uint64_t m : magnitudes) {
      for (int sign : {1, -1}) {
        // The magnitude is passed as low word, then high word: 4294967296 becomes 0 and 1. The
        // sign travels in the decimals argument, -6 meaning a negative number with six decimals.
        // Zero decimals could not carry a sign, which is why d starts at 1.
        const FixedPoint x(static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32), sign * d);
        SQLConst* c = SQLNumConst::fromFixedPoint(x, 0);
        ASSERT_NE(c, nullptr);
        // Copied into a string, because the text is still used in the loop below after the
        // constant has been released.
        const std::string text = c->text();
        EXPECT_EQ(fields(c->asNumConst()->toFixedPoint()), fields(FixedPoint::parse(text.c_str(), d))) << text << " at " << d;
        // Any value other than d serves: 3 when d is 6, otherwise 6. The number kept for d
        // decimals is then out of date, and returning it unchanged would fail the next check.
        const int other = d == 6 ? 3 : 6;
        FixedPoint::setDefaultDecimals(other);
        EXPECT_EQ(fields(c->asNumConst()->toFixedPoint()), fields(FixedPoint::parse(text.c_str(), other))) << text << " at " << other;
        SQLTerm::release(c);
        // The literal of that text, and of the text with a digit beyond the
        // decimals, which reading rounds.
        for (const std::string& t : {text, text + "5"}) {
          // Each literal is created while the other setting is in force, read under it, and then
          // read again under d. This covers the change in the opposite direction to the one tested
          // on the computed constant.
          SQLConst* l = SQLNumConst::literal(t.data(), static_cast<uint32_t>(t.size()));
          ASSERT_NE(l, nullptr);
          EXPECT_EQ(std::string(l->text()), t);
          EXPECT_EQ(fields(l->asNumConst()->toFixedPoint()), fields(FixedPoint::parse(t.c_str(), other))) << t;
          FixedPoint::setDefaultDecimals(d);
          EXPECT_EQ(fields(l->asNumConst()->toFixedPoint()), fields(FixedPoint::parse(t.c_str(), d))) << t;
          // Puts back the setting the loop was entered with, so that the second text starts under
          // the same conditions as the first.
          FixedPoint::setDefaultDecimals(other);
          SQLTerm::release(l);
        }
        // The loop over the texts leaves the other setting in force, and the next sign or
        // magnitude has to begin at d again.
        FixedPoint::setDefaultDecimals(d);
      }
    }
  }
  // The expected texts of the other tests are written for six decimals, as are the checks that
  // follow here.
  FixedPoint::setDefaultDecimals(6);
  // Texts that are no plain number, or beyond 64 bits, keep what reading
  // gives them too (the overflow fault included).
  for (const char* t : {"12", "-0", "+3.5", ".5", "5.", "99999999999999999999", "1.0000000005", "-0.0000004"}) {
    SQLConst* l = SQLNumConst::literal(t, static_cast<uint32_t>(std::strlen(t)));
    ASSERT_NE(l, nullptr);
    // The comparison includes the sign and the fault bits, so -0.0000004, which is less than half
    // a millionth, and the 20-digit text must match parse() in those too and not merely in
    // magnitude.
    EXPECT_EQ(fields(l->asNumConst()->toFixedPoint()), fields(FixedPoint::parse(t, 6))) << t;
    SQLTerm::release(l);
  }
}

}  // namespace
}  // namespace valuetest
