// Parse, print, parse again: every catalogue name, CAST, DECODE, IFNULL and
// NVL called over columns (so that nothing folds) prints the text a view
// would store, and that text reads back as an equal tree printing the same.
// The calls are read in a query over one table EMP (A INTEGER, NAME
// CHAR(20), C NUMERIC(10,2), D1 DATE, T1 TIME, TS1 TIMESTAMP). Also the
// argument checks, casts and folds as the parser reports them.
#include "expression_test_support.h"

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/sql/expr/function_node.h"
#include "sql_engine/sql/parser/function_catalogue.h"

namespace lomasql::parsertest {
namespace {

struct Written {
  const char* text;
  const char* printed;
};

// clang-format off
const Written kCorpus[] = {
    {"ASCII(NAME)", "ascii(NAME)"},
    {"ABS(C)", "abs(C)"},
    {"ACOS(C)", "acos(C)"},
    {"ASIN(C)", "asin(C)"},
    {"ATAN(C)", "atan(C)"},
    {"ATAN2(C, A)", "atan2(C,A)"},
    {"BITAND(A, 6)", "bitand(A,6)"},
    {"CEILING(C)", "ceiling(C)"},
    {"CONCAT(NAME, 'x')", "NAME || 'x'"},
    {"COS(C)", "cos(C)"},
    {"COT(C)", "cot(C)"},
    {"CHAR(A)", "char(A)"},
    {"{fn CHAR(A + 1)}", "char(A + 1)"},
    {"CURDATE()", "CURDATE()"},
    {"CURTIME()", "CURTIME()"},
    {"DAYNAME(D1)", "dayname(D1)"},
    {"DAYOFMONTH(D1)", "dayofmonth(D1)"},
    {"DAY(D1)", "dayofmonth(D1)"},
    {"DAYOFWEEK(D1)", "dayofweek(D1)"},
    {"DAYOFYEAR(D1)", "dayofyear(D1)"},
    {"DECODE(A, 1, 'one', 2, 'two', NAME)", "decode(A,1,'one',2,'two',NAME)"},
    {"EXP(C)", "exp(C)"},
    {"FLOOR(C)", "floor(C)"},
    {"HOUR(D1)", "hour(D1)"},
    {"IFNULL(NAME, 'n/a')", "ifnull(NAME,'n/a')"},
    {"INSERT(NAME, 1, A, 'x')", "insert(NAME,1,A,'x')"},
    {"INSTR(NAME, 'a', 1, A)", "instr(NAME,'a',1,A)"},
    {"LOCATE('a', NAME)", "locate('a',NAME)"},
    {"LOG(C)", "log(C)"},
    {"LOG10(C)", "log10(C)"},
    {"LOWER(NAME)", "lower(NAME)"},
    {"LCASE(NAME)", "lower(NAME)"},
    {"LEFT(NAME, A)", "left(NAME,A)"},
    {"LENGTH(NAME)", "length(NAME)"},
    {"LTRIM(NAME)", "ltrim(NAME)"},
    {"MINUTE(D1)", "minute(D1)"},
    {"MOD(A, 3)", "mod(A,3)"},
    {"MONTH(D1)", "month(D1)"},
    {"MONTHNAME(D1)", "monthname(D1)"},
    {"NOW()", "NOW()"},
    {"NVL(A, 0)", "ifnull(A,0)"},
    {"POWER(C, 2)", "power(C,2)"},
    {"PI()", "3.141593"},
    {"QUARTER(D1)", "quarter(D1)"},
    {"RAND()", "RAND()"},
    {"REPEAT(NAME, A)", "repeat(NAME,A)"},
    {"REPLACE(NAME, 'a', 'b')", "replace(NAME,'a','b')"},
    {"RIGHT(NAME, 2)", "right(NAME,2)"},
    {"ROUND(C, 2)", "round(C,2)"},
    {"RTRIM(NAME)", "rtrim(NAME)"},
    {"SECOND(D1)", "second(D1)"},
    {"SIGN(C)", "sign(C)"},
    {"SIN(C)", "sin(C)"},
    {"SPACE(A)", "space(A)"},
    {"SQRT(C)", "sqrt(C)"},
    {"SUBSTRING(NAME, 1, A)", "substring(NAME,1,A)"},
    {"SUBSTR(NAME, A, 2)", "substring(NAME,A,2)"},
    {"TAN(C)", "tan(C)"},
    {"TIMESTAMPADD(SQL_TSI_SECOND, A, D1)", "timestampadd( SQL_TSI_SECOND,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_MINUTE, A, D1)", "timestampadd( SQL_TSI_MINUTE,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_HOUR, 2, D1)", "timestampadd( SQL_TSI_HOUR,2,D1)"},
    {"TIMESTAMPADD(SQL_TSI_DAY, A, D1)", "timestampadd( SQL_TSI_DAY,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_WEEK, A, D1)", "timestampadd( SQL_TSI_WEEK,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_MONTH, A, D1)", "timestampadd( SQL_TSI_MONTH,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_QUARTER, A, D1)", "timestampadd( SQL_TSI_QUARTER,A,D1)"},
    {"TIMESTAMPADD(SQL_TSI_YEAR, A, D1)", "timestampadd( SQL_TSI_YEAR,A,D1)"},
    {"TIMESTAMPDIFF(SQL_TSI_DAY, D1, CURDATE())", "timestampdiff( SQL_TSI_DAY,D1,CURDATE())"},
    {"TIMESTAMPDIFF(SQL_TSI_YEAR, {d '2000-01-01'}, D1)", "timestampdiff( SQL_TSI_YEAR,D'2000-1-1',D1)"},
    {"TIMESTAMPDIFF(SQL_TSI_MINUTE, TS1, NOW())", "timestampdiff( SQL_TSI_MINUTE,TS1,NOW())"},
    {"TRUNCATE(C, 1)", "truncate(C,1)"},
    {"UPPER(NAME)", "upper(NAME)"},
    {"UCASE(NAME)", "upper(NAME)"},
    {"WEEK(D1)", "week(D1)"},
    {"YEAR(D1)", "year(D1)"},
    // Mixed case and the escape read the same call.
    {"lcase(NAME)", "lower(NAME)"},
    {"Lcase(NAME)", "lower(NAME)"},
    {"{fn LCASE(NAME)}", "lower(NAME)"},
    // CAST and nesting.
    {"CAST(A AS CHAR(10))", "CAST( A AS CHAR(10))"},
    {"CAST(NAME AS INTEGER)", "CAST( NAME AS NUMERIC(10))"},
    {"CAST(D1 AS TIMESTAMP)", "CAST( D1 AS TIMESTAMP)"},
    {"ABS(A - (C - 1)) * 2", "abs(A - (C - 1)) * 2"},
    {"UPPER(SUBSTRING(NAME, 1, LENGTH(NAME) - 1)) || 'x'", "upper(substring(NAME,1,length(NAME) - 1)) || 'x'"},
    {"DECODE(MOD(A, 2), 0, 'even', 'odd')", "decode(mod(A,2),0,'even','odd')"},
    {"IFNULL(CAST(A AS CHAR(5)), '-')", "ifnull(CAST( A AS CHAR(5)),'-')"},
    {"ROUND(ABS(C) + 1, 2)", "round(abs(C) + 1,2)"},
};
// clang-format on

// Trees kept across the native-call frames (which compact at every last
// leave in the engine's debug build), re-pointed by a relocation hook.
SQLExpr* g_kept[2];
// The table both reads of a round trip resolve against: columns of
// different tables are different expressions.
SQLTerms* g_emp = nullptr;
void relocateKept() {
  for (SQLExpr*& e : g_kept) Heap::hpRelocate(&e);
  Heap::hpRelocate(&g_emp);
}

class FunctionCorpus : public ExpressionTest {
 public:
  static SQLTerms* makeEmp() {
    auto* numeric = new SQLType(SQLType::kNumeric, 10, 2);
    auto* char20 = new SQLType(SQLType::kChar, 20, 0);
    SQLTerms* emp = table({{"A", SQLType::integer10()}, {"NAME", char20}, {"C", numeric}, {"D1", SQLType::date()},
                           {"T1", SQLType::time()}, {"TS1", SQLType::timestamp()}});
    SQLTerm::release(numeric);
    SQLTerm::release(char20);
    return emp;
  }
  // Reads text as one expression of a query over EMP; the printed
  // expression or "<none>"; inspect sees the tree before it is released.
  static std::string inEmp(const std::string& text, bool prepared = false, const Inspector& inspect = nullptr) {
    JniFrame frame;
    SQLParser& p = parser();
    p.setText("", 1, 1, true, "end of text");
    SQLTerms* emp = g_emp != nullptr ? static_cast<SQLTerms*>(g_emp->addRef()) : makeEmp();
    p.beginQueryScope();
    p.pushScope();
    p.registerTable(emp, "EMP", emp, false, false, nullptr);
    SQLExpr* e = p.parseExpressionText(text.c_str(), "end of text", SQLParser::kAggRefused, prepared, true);
    p.endQueryScope(nullptr);
    p.setText("", 1, 1, true, "end of text");
    p.setFailed(0);
    if (inspect) inspect(e);
    std::string printed = textOf(e);
    SQLTerm::release(e);
    SQLTerm::release(emp);
    return printed;
  }
};

TEST_F(FunctionCorpus, EveryFunctionPrintsTextThatReadsBackAsTheSameTree) {
  static ClsInitializer hook(relocateKept);
  {
    JniFrame frame;
    g_emp = makeEmp();
  }
  for (const Written& w : kCorpus) {
    SCOPED_TRACE(w.text);
    reported().clear();
    auto keep = [](int i) {
      return [i](SQLExpr* e) {
        if (e != nullptr) e->addRef();
        g_kept[i] = e;
      };
    };
    std::string first = inEmp(w.text, false, keep(0));
    EXPECT_EQ(first, w.printed);
    std::string second = inEmp(first, false, keep(1));
    EXPECT_EQ(second, first);
    EXPECT_TRUE(reported().empty()) << reported()[0];
    ASSERT_NE(g_kept[0], nullptr);
    ASSERT_NE(g_kept[1], nullptr);
    // PI() folds to the FLOAT pi, whose text reads back as a NUMERIC
    // literal: the same text, not the same value class.
    if (g_kept[0]->asConst() == nullptr) {
      EXPECT_EQ(g_kept[0]->compare(g_kept[1]), 0);
      EXPECT_EQ(g_kept[1]->compare(g_kept[0]), 0);
    }
    for (SQLExpr*& e : g_kept) {
      SQLTerm::release(e);
      e = nullptr;
    }
  }
  JniFrame frame;
  SQLTerm::release(g_emp);
  g_emp = nullptr;
}

struct Refused {
  const char* text;
  const char* printed;  // "<none>" when refused
  const char* error;    // the one error reported, or "" for none
};

// The argument checks of the catalogue, CAST and DECODE as the parser
// reports them, and the calls that fold while they are read.
// clang-format off
const Refused kCalls[] = {
    {"LENGTH(42)", "<none>", "Type mismatch, expected CHAR(255), got NUMERIC(10) [-131] at line 1 col 8"},
    {"ABS('1')", "<none>", "Type mismatch, expected NUMERIC(15,4), got CHAR(255) [-131] at line 1 col 5"},
    {"TIMESTAMPADD(5, 1, D1)", "<none>", "Type mismatch, expected INTERVAL, got NUMERIC(10) [-131] at line 1 col 14"},
    {"YEAR(A)", "<none>", "Type mismatch, expected DATE, got NUMERIC(10) [-131] at line 1 col 6"},
    {"YEAR(T1)", "year(T1)", ""},  // only the family is checked
    {"HOUR(TS1) + MINUTE(T1)", "hour(TS1) + minute(T1)", ""},
    {"CAST(TS1 AS DATE)", "CAST( TS1 AS DATE)", ""},
    {"MOD(2.5, 2)", "1", ""},
    {"ABS(-3)", "3", ""},
    {"CHAR(65) || 'x'", "'Ax'", ""},
    {"1 + 2 * 3", "7", ""},
    {"LENGTH('abc') + A", "3 + A", ""},
    {"DECODE(A, 1, 'a')", "<none>", "Expected ,, got ) [-131] at line 1 col 17"},
    {"DECODE(A, 1, 'a', 2, 'b')", "<none>", "Expected ,, got ) [-131] at line 1 col 25"},
    {"DECODE(A, 1, 'a', 'b')", "decode(A,1,'a','b')", ""},
    {"IFNULL(A)", "<none>", "Expected ,, got ) [-131] at line 1 col 9"},
    {"NVL(A, 1, 2)", "<none>", "Expected ), got , [-131] at line 1 col 9"},
    {"CAST(D1 AS TIME)", "<none>", "Type mismatch, expected TIME, got DATE [-131] at line 1 col 6"},
    {"CAST('abc' AS INTEGER)", "<none>", "Illegal cast [-157] at line 1 col 6"},
    {"CAST('12' AS INTEGER)", "12", ""},
    {"CAST('x' AS TIME)", "<none>", "Illegal cast [-157] at line 1 col 6"},
    // Kinds with a name but no catalogue entry are no functions.
    {"DEGREES(C)", "<none>", "column name DEGREES undefined [-143] at line 1 col 1"},
    {"RADIANS(C)", "<none>", "column name RADIANS undefined [-143] at line 1 col 1"},
    {"SOUNDEX(NAME)", "<none>", "column name SOUNDEX undefined [-143] at line 1 col 1"},
    {"DIFFERENCE(NAME, 'x')", "<none>", "column name DIFFERENCE undefined [-143] at line 1 col 1"},
    {"REVERSE(NAME)", "<none>", "column name REVERSE undefined [-143] at line 1 col 1"},
    {"DATEADD(D1, 1)", "<none>", "column name DATEADD undefined [-143] at line 1 col 1"},
    {"DATEDIFF(D1, D1)", "<none>", "column name DATEDIFF undefined [-143] at line 1 col 1"},
};
// clang-format on

TEST_F(FunctionCorpus, ArgumentChecksAndFoldingAsTheParserReportsThem) {
  for (const Refused& r : kCalls) {
    reported().clear();
    EXPECT_EQ(inEmp(r.text), r.printed) << r.text;
    if (r.error[0] == 0) {
      EXPECT_TRUE(reported().empty()) << r.text << ": " << (reported().empty() ? "" : reported()[0]);
    } else {
      EXPECT_EQ(ParserTest::onlyError(), r.error) << r.text;
    }
  }
  // A placeholder takes the type of its position and is never folded.
  EXPECT_EQ(inEmp("CAST(? AS INTEGER)", true, [](SQLExpr* e) {
              ASSERT_NE(e, nullptr);
              SQLExpr* operand = e->asFunc()->arg(0);
              ASSERT_NE(operand->asPlaceHolder(), nullptr);
              EXPECT_EQ(operand->type()->code(), SQLType::kInteger);
            }),
            "CAST( ? AS NUMERIC(10))");
  EXPECT_EQ(inEmp("LENGTH(?)", true), "length(?)");
  EXPECT_EQ(inEmp("ABS(?) + 1", true), "abs(?) + 1");
}

// The corpus calls every name of the catalogue.
TEST_F(FunctionCorpus, CoversTheCatalogue) {
  for (uint32_t i = 0; i < functionCatalogueSize(); ++i) {
    std::string name = functionCatalogueRow(i).name;
    bool called = false;
    for (const Written& w : kCorpus) called = called || std::string(w.text).rfind(name + "(", 0) == 0;
    EXPECT_TRUE(called) << name;
  }
}

}  // namespace
}  // namespace lomasql::parsertest
