// Every catalogue function over representative values and a NULL first
// argument, twice: folded while the call is built (all arguments constant)
// and evaluated by the node built over row cells holding the same values,
// after a heap compaction has moved the node. Both must agree, and the node
// must declare its catalogue result type whatever type its values have.
#include "function_test_support.h"
#include "value_texts.h"

namespace functest {
namespace {

// One row of the table. In args a "|" separates the arguments and the first colon ends the type
// tag, so "tm:10:11:12" is one argument with colons in its value; "null" has no tag. The expected
// text is the type, one blank and the value, which makes blanks significant: SPACE of 3 expects
// four after CHAR, and RTRIM of " ab  " expects two before "ab". Dates are written year first in
// args but day first in expected, as in "DATE 06.06.2006".
struct Call {
  const char* name;
  const char* args;
  const char* expected;
};

// clang-format off
const Call kCalls[] = {
    {"ASCII", "c:A", "INTEGER 65"},
    {"ASCII", "null", "NULL:INTEGER"},
    {"ABS", "i:-3", "INTEGER 3"},
    {"ABS", "n:-2.5", "NUMERIC 2.500000"},
    {"ABS", "f:-1.5", "FLOAT 1.5"},
    {"ABS", "null", "NULL:INTEGER"},
    {"ACOS", "f:1", "FLOAT 0.0"},
    {"ACOS", "null", "NULL:FLOAT"},
    {"ASIN", "i:1", "FLOAT 1.570796"},
    {"ASIN", "null", "NULL:FLOAT"},
    {"ATAN", "n:1", "FLOAT 0.785398"},
    {"ATAN", "null", "NULL:FLOAT"},
    {"ATAN2", "f:1|f:1", "FLOAT 0.785398"},
    {"ATAN2", "null|f:1", "NULL:FLOAT"},
    {"BITAND", "i:12|i:10", "INTEGER 8"},
    {"BITAND", "null|i:10", "NULL:INTEGER"},
    {"CEILING", "f:1.2", "FLOAT 2.0"},
    {"CEILING", "null", "NULL:INTEGER"},
    {"CONCAT", "c:ab|c:cd", "CHAR abcd"},
    {"CONCAT", "null|c:cd", "NULL:<untyped>"},
    {"COS", "i:0", "FLOAT 1.0"},
    {"COS", "null", "NULL:FLOAT"},
    {"COT", "f:1", "FLOAT 0.642093"},
    {"COT", "null", "NULL:FLOAT"},
    {"CHAR", "i:65", "CHAR A"},
    {"CHAR", "null", "CHAR "},
    {"DAYNAME", "d:2006-05-07", "CHAR SUNDAY"},
    {"DAYNAME", "null", "CHAR "},
    {"DAYOFMONTH", "d:2006-05-07", "INTEGER 7"},
    {"DAYOFMONTH", "null", "NULL:INTEGER"},
    {"DAY", "ts:2006-05-07 10:11:12", "INTEGER 7"},
    {"DAYOFWEEK", "d:2006-05-07", "INTEGER 1"},
    {"DAYOFWEEK", "null", "NULL:INTEGER"},
    {"DAYOFYEAR", "d:2006-02-01", "INTEGER 32"},
    {"DAYOFYEAR", "null", "NULL:INTEGER"},
    {"EXP", "i:0", "FLOAT 1.0"},
    {"EXP", "null", "NULL:FLOAT"},
    {"FLOOR", "n:-1.5", "NUMERIC -2.0"},
    {"FLOOR", "null", "NULL:INTEGER"},
    {"HOUR", "tm:10:11:12", "INTEGER 10"},
    {"HOUR", "null", "NULL:INTEGER"},
    {"INSERT", "c:abcdef|i:2|i:3|c:XY", "CHAR aXYef"},
    {"INSERT", "null|i:2|i:3|c:XY", "CHAR "},
    {"INSTR", "c:abcabc|c:bc|i:1|i:2", "INTEGER 5"},
    {"INSTR", "null|c:bc|i:1|i:2", "NULL:INTEGER"},
    {"LOCATE", "c:ca|c:abcabc", "INTEGER 3"},
    {"LOCATE", "null|c:ca", "NULL:INTEGER"},
    {"LOG", "f:1", "FLOAT 0.0"},
    {"LOG", "null", "NULL:FLOAT"},
    {"LOG10", "i:100", "FLOAT 2.0"},
    {"LOG10", "null", "NULL:FLOAT"},
    {"LOWER", "c:AbC", "CHAR abc"},
    {"LOWER", "null", "CHAR "},
    {"LCASE", "c:XY", "CHAR xy"},
    {"LEFT", "c:abcdef|i:2", "CHAR ab"},
    {"LEFT", "null|i:2", "CHAR "},
    {"LENGTH", "c:abc", "INTEGER 3"},
    {"LENGTH", "null", "NULL:INTEGER"},
    {"LTRIM", "c:  ab ", "CHAR ab "},
    {"LTRIM", "null", "CHAR "},
    {"MINUTE", "ts:2006-05-07 10:11:12", "INTEGER 11"},
    {"MINUTE", "null", "NULL:INTEGER"},
    {"MOD", "i:7|i:3", "INTEGER 1"},
    {"MOD", "n:2.5|i:2", "INTEGER 1"},  // 2.5 reads as the integer 3,
    {"MOD", "null|i:3", "NULL:INTEGER"},
    // Whole numbers beyond 32 bits: the exact remainder, an INTEGER where it fits.
    {"MOD", "f:3.0E9|i:7", "INTEGER 4"},
    {"MOD", "n:5000000000|n:4000000000", "INTEGER 1000000000"},
    {"MOD", "n:3000000000|n:4000000000", "NUMERIC 3000000000"},
    {"MOD", "f:1.0E30|i:7", "<none>"},
    {"MONTH", "d:2006-05-07", "INTEGER 5"},
    {"MONTH", "null", "NULL:INTEGER"},
    {"MONTHNAME", "d:2006-05-07", "CHAR MAY"},
    {"MONTHNAME", "null", "CHAR "},
    {"POWER", "i:2|i:10", "INTEGER 1024"},
    {"POWER", "null|i:2", "NULL:<untyped>"},
    {"QUARTER", "d:2006-05-07", "INTEGER 2"},
    {"QUARTER", "null", "NULL:INTEGER"},
    {"REPEAT", "c:ab|i:3", "CHAR ababab"},
    {"REPEAT", "null|i:3", "CHAR "},
    {"REPLACE", "c:abcabc|c:b|c:XY", "CHAR aXYcaXYc"},
    {"REPLACE", "null|c:b|c:XY", "CHAR "},
    {"RIGHT", "c:abcdef|i:2", "CHAR ef"},
    {"RIGHT", "null|i:2", "CHAR "},
    {"ROUND", "n:2.345|i:2", "NUMERIC 2.35"},
    {"ROUND", "null|i:2", "NULL:<untyped>"},
    {"RTRIM", "c: ab  ", "CHAR  ab"},
    {"RTRIM", "null", "CHAR "},
    {"SECOND", "tm:10:11:12", "INTEGER 12"},
    {"SECOND", "null", "NULL:INTEGER"},
    {"SIGN", "n:-2.5", "INTEGER -1"},
    {"SIGN", "null", "NULL:INTEGER"},
    {"SIN", "i:0", "FLOAT 0.0"},
    {"SIN", "null", "NULL:FLOAT"},
    {"SPACE", "i:3", "CHAR    "},
    {"SPACE", "null", "CHAR "},
    {"SQRT", "i:16", "FLOAT 4.0"},
    {"SQRT", "null", "NULL:FLOAT"},
    {"SUBSTRING", "c:abcdef|i:2|i:3", "CHAR bcd"},
    {"SUBSTRING", "null|i:2|i:3", "CHAR "},
    {"SUBSTR", "c:abcdef|i:4|i:9", "CHAR def"},
    {"TAN", "i:0", "FLOAT 0.0"},
    {"TAN", "null", "NULL:FLOAT"},
    {"TRUNCATE", "n:2.345|i:2", "NUMERIC 2.34"},
    {"TRUNCATE", "null|i:2", "NULL:<untyped>"},
    {"UPPER", "c:aBc", "CHAR ABC"},
    {"UPPER", "null", "CHAR "},
    {"UCASE", "c:xy", "CHAR XY"},
    {"WEEK", "d:2006-01-08", "INTEGER 1"},
    {"WEEK", "null", "NULL:INTEGER"},
    {"YEAR", "d:2006-05-07", "INTEGER 2006"},
    {"YEAR", "tm:10:11:12", "<none>"},  // passes the check, has no year,
    {"YEAR", "null", "NULL:INTEGER"},
    {"TIMESTAMPADD", "u:2|i:2|ts:2006-05-07 23:00:00", "TIMESTAMP 2006-05-08 01:00:00"},
    {"TIMESTAMPADD", "u:3|i:30|d:2006-05-07", "DATE 06.06.2006"},
    {"TIMESTAMPADD", "u:5|i:1|d:2006-01-31", "DATE 03.03.2006"},
    {"TIMESTAMPADD", "u:3|i:1|null", "DATE "},
    {"TIMESTAMPDIFF", "u:3|d:2006-05-01|d:2006-05-07", "INTEGER 6"},
    {"TIMESTAMPDIFF", "u:7|d:2000-05-01|d:2006-05-07", "INTEGER 6"},
    {"TIMESTAMPDIFF", "u:0|ts:2006-05-07 10:00:00|ts:2006-05-07 10:01:01", "INTEGER 61"},
    {"TIMESTAMPDIFF", "u:3|d:2006-05-01|null", "NULL:INTEGER"},
    {"TIMESTAMPDIFF", "u:0|ts:1950-01-01 00:00:00|ts:2024-01-01 00:00:00", "NUMERIC 2335219200"},
    {"TIMESTAMPDIFF", "u:0|d:1950-01-01|d:2024-01-01", "NUMERIC 2335219200"},
    {"TIMESTAMPADD", "u:0|n:3000000000|ts:1950-01-01 00:00:00", "TIMESTAMP 2045-01-24 05:20:00"},
};
// clang-format on

class ScalarFunctions : public FunctionTest, public ::testing::WithParamInterface<Call> {};

// Both halves start from the same catalogue prototype and the same argument text and are held to
// one expected text. This is how a difference between folding at build time and evaluating at run
// time shows up.
TEST_P(ScalarFunctions, FoldedAndEvaluatedAlike) {
  const Call& call = GetParam();
  Catalogue catalogue;
  SQLFunc* prototype = catalogue[call.name];
  // This stops a name missing from the catalogue before the null prototype is used. The trace is
  // set only afterwards, so the name is added to the message here.
  ASSERT_NE(prototype, nullptr) << call.name;
  // The later expectations say only "folded" or "evaluated"; the trace adds the call itself, for
  // example MOD(i:7|i:3), to their failures.
  SCOPED_TRACE(std::string(call.name) + "(" + call.args + ")");

  // With constant arguments, build returns the finished result, so it is described directly
  // without an evaluate call.
  EXPECT_EQ(describeExpr(prototype->build(makeArgs(call.args))), call.expected) << "folded";

  // The flag makes makeArgs put the same values into row cells, which build cannot fold.
  SQLExpr* built = prototype->build(makeArgs(call.args, true));
  ASSERT_NE(built, nullptr);
  // Without this check a call folded here as well would pass the rest of the test, and evaluation
  // by a node would go untested.
  ASSERT_NE(built->asFunc(), nullptr) << "over row cells a call stays a node";
  // A TIMESTAMP moved by TIMESTAMPADD stays one; every other node has its
  // prototype's type.
  const bool movesATimestamp =
      std::string(call.name) == "TIMESTAMPADD" && std::string(call.args).find("|ts:") != std::string::npos;
  // The type is that of the declaration, not of the value: MOD rows expect INTEGER as well as
  // NUMERIC values, yet their nodes must have the one prototype type. The search for "|ts:"
  // includes the bar because the moved value is never the first argument of TIMESTAMPADD; a row
  // with "|d:" keeps the prototype's type.
  EXPECT_EQ(typeText(built->type()), movesATimestamp ? "TIMESTAMP" : typeText(prototype->type()));
  // Compaction can move the node, which leaves the plain pointer built stale. Everything read
  // through built therefore comes before hpCompact, and evaluation goes through the kept handle,
  // which follows the move.
  Kept<SQLExpr> node(0, built);
  Heap::hpCompact();
  EXPECT_EQ(describe(node->evaluate()), call.expected) << "evaluated";
}

// Test names must be unique within the suite, and most functions have several rows, so the row
// index is added: the first two rows become ASCII_0 and ASCII_1. Inserting a row renames the tests
// after it.
std::string callName(const ::testing::TestParamInfo<Call>& info) {
  std::string name = std::string(info.param.name) + "_" + std::to_string(info.index);
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, ScalarFunctions, ::testing::ValuesIn(kCalls), callName);

// Every catalogue name is called at least once by the table above.
TEST_F(FunctionTest, TheTableCallsEveryCatalogueFunction) {
  // The names come from the catalogue, not from the table, so a function newly added to the
  // catalogue fails here until it gets a row in kCalls or an exemption below.
  Catalogue catalogue;
  for (const std::string& name : catalogue.names()) {
    // CURDATE, CURTIME and NOW depend on the clock and so have no fixed expected text that a row
    // could hold. An exempted name is not looked up in the table at all.
    if (name == "DECODE" || name == "IFNULL" || name == "NVL" || name == "CURDATE" ||
        name == "CURTIME" || name == "NOW" || name == "RAND" || name == "PI") {
      continue;  // their own tests
    }
    bool called = false;
    // name is a std::string, so this compares characters and not pointers. A row under an alias
    // counts only for the alias: SUBSTR does not cover SUBSTRING.
    for (const Call& c : kCalls) called = called || name == c.name;
    // An expectation, not an assertion, so one run lists all the names without a row.
    EXPECT_TRUE(called) << name;
  }
}

}  // namespace
}  // namespace functest
