// The expression grammar: literals of every form, operators, function
// calls, CAST, escapes, aggregates and where they may stand, names and
// their errors, placeholders, and parse-print-parse of a corpus.
#include "expression_test_support.h"

#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/expr/function_node.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/system_value.h"

namespace lomasql::parsertest {
namespace {

using Expressions = ExpressionTest;
// The three contexts decide where an aggregate may stand. In a select item it must be the whole
// expression, so SUM(A) passes and SUM(A)+1 is refused. In WHERE it is refused outright. In HAVING
// it may be part of arithmetic, but a column outside an aggregate is refused.
constexpr uint32_t kSelectItem = SQLParser::kAggSelectItem;
constexpr uint32_t kWhere = SQLParser::kAggRefused;
constexpr uint32_t kHaving = SQLParser::kAggHaving;

struct Row {
  const char* text;
  uint32_t context;
  const char* printed;  // "<none>" when the expression is refused
  const char* error;    // the one error reported, or "" for none
};

// Reads every row in its own query scope through inQuery. The checks are EXPECTs, so one wrong row
// does not hide those after it. prepared holds for the whole table, which is why rows that need
// placeholders stand in a table of their own.
void checkRows(std::initializer_list<Row> rows, bool prepared = false) {
  for (const Row& r : rows) {
    // The error list is shared between parses. Without the clear, an error from one row would
    // count against the next.
    reported().clear();
    EXPECT_EQ(ExpressionTest::inQuery(r.text, r.context, prepared), r.printed) << r.text;
    // Looks at the first character only, so a row without an error must give "" and not a null
    // pointer.
    if (r.error[0] == 0) {
      EXPECT_TRUE(reported().empty()) << r.text << ": " << (reported().empty() ? "" : reported()[0]);
    } else {
      EXPECT_EQ(ParserTest::onlyError(), r.error) << r.text;
    }
  }
}

TEST_F(Expressions, LiteralsOfEveryForm) {
  // The printed form is normalised. Double quotes become single quotes, the {d ...} escape prints
  // like D '...', and a date loses its leading zeros while a timestamp keeps them. A quote inside
  // a string is escaped by a backslash, not by doubling: 'it''s' ends at column 4, and a second
  // string constant starts at column 5.
  checkRows({
      {"12", kWhere, "12", ""},
      {"2147483648", kWhere, "2147483648", ""},
      {"1.50", kWhere, "1.50", ""},
      {"1.5E3", kWhere, "1.5E3", ""},
      {"'it\\'s'", kWhere, "'it\\'s'", ""},
      {"\"say \\\"hi\\\"\"", kWhere, "'say \"hi\"'", ""},
      {"''", kWhere, "''", ""},
      {"'it''s'", kWhere, "<none>", "Expected end of text, got string constant [-131] at line 1 col 5"},
      {"-5", kWhere, "-5", ""},
      {"-1.5E3", kWhere, "-1.5E3", ""},
      {"-2.5E-300", kWhere, "-2.5E-300", ""},
      {"99999999999999999999999999", kWhere, "99999999999999999999999999", ""},
      {"- 5", kWhere, "-5", ""},
      {"NULL", kWhere, "NULL", ""},
      {"D '2020-01-02'", kWhere, "D'2020-1-2'", ""},
      {"{d '2020-01-02'}", kWhere, "D'2020-1-2'", ""},
      {"T '03:04:05'", kWhere, "T'03:04:05'", ""},
      {"{t '03:04:05'}", kWhere, "T'03:04:05'", ""},
      {"TS '2020-01-02 03:04:05'", kWhere, "TS'2020-01-02 03:04:05'", ""},
      {"{ts '2020-01-02 03:04:05'}", kWhere, "TS'2020-01-02 03:04:05'", ""},
      {"B '1'", kWhere, "B'1'", ""},
      {"CURRENT DATE", kWhere, "CURDATE()", ""},
      {"CURRENT TIME", kWhere, "CURTIME()", ""},
      {"CURRENT TIMESTAMP", kWhere, "NOW()", ""},
  });
}

TEST_F(Expressions, LiteralFailureRows) {
  // The position is that of the token that did not fit, not the start of the expression. A missing
  // token is reported one past the last character: "1 +" has three characters, so end of text is
  // at column 4, and the empty text gives column 1. The placeholder row is refused because this
  // table is read with prepared left false.
  checkRows({
      {"D 5", kWhere, "<none>", "Expected date string, got integer constant [-131] at line 1 col 3"},
      {"D 'nodate'", kWhere, "<none>", "Expected date string, got string constant [-131] at line 1 col 3"},
      {"T", kWhere, "<none>", "Expected time string, got end of text [-131] at line 1 col 2"},
      {"TS 1", kWhere, "<none>", "Expected time stamp string, got integer constant [-131] at line 1 col 4"},
      {"B 'x'", kWhere, "<none>", "Expected bit string, got string constant [-131] at line 1 col 3"},
      {"CURRENT USER", kWhere, "<none>",
       "Expected DATE or TIME or TIMESTAMP, got identifier [-131] at line 1 col 9"},
      {"-A", kWhere, "<none>", "Expected constant expression, got identifier [-131] at line 1 col 2"},
      {"?", kWhere, "<none>", "placeholder not allowed [-131] at line 1 col 1"},
      {"", kWhere, "<none>", "Expected expression, got end of text [-131] at line 1 col 1"},
      {"1 +", kWhere, "<none>", "Expected expression, got end of text [-131] at line 1 col 4"},
      {"(1", kWhere, "<none>", "Expected ), got end of text [-131] at line 1 col 3"},
      {"1)", kWhere, "<none>", "Expected end of text, got ) [-131] at line 1 col 2"},
      {"{fn ABS(1)", kWhere, "<none>", "Expected }, got end of text [-131] at line 1 col 11"},
      {"{x '1'}", kWhere, "<none>", "Expected constant expression, got X [-131] at line 1 col 2"},
      {"'open", kWhere, "<none>", "Expected expression, got open string [-131] at line 1 col 1"},
      {"1 # 2", kWhere, "<none>", "Expected end of text, got illegal token '#' [-131] at line 1 col 3"},
  });
  // CURRENT DATE and the function give the one shared node.
  inQuery("CURRENT DATE", kWhere, false, [](SQLExpr* e) { EXPECT_EQ(e, SQLSysConst::curdate()); });
  // The nodes are compared by address, inside the inspector because inQuery releases the tree
  // before it returns.
  inQuery("{fn curdate()}", kWhere, false, [](SQLExpr* e) { EXPECT_EQ(e, SQLSysConst::curdate()); });
}

TEST_F(Expressions, OperatorsFunctionsAndCast) {
  // Parentheses print only where the tree needs them: ((A + C) * 2) loses its outer pair and (A) +
  // C * 2 loses its only one, while A - (C - 1) keeps them because dropping them would change the
  // value. Calls and operators over constants fold while they are read, so 1 + 2 * 3 prints 7 and
  // CAST('12' AS INT) prints 12. NAME is written with its table since EMP and DEPT both have one,
  // yet it prints without it.
  checkRows({
      {"A+C*2", kWhere, "A + C * 2", ""},
      {"(A+C)*2", kWhere, "(A + C) * 2", ""},
      {"((A + C) * 2)", kWhere, "(A + C) * 2", ""},
      {"(A) + C * 2", kWhere, "A + C * 2", ""},
      {"A * (C + 2)", kWhere, "A * (C + 2)", ""},
      {"A - (C - 1)", kWhere, "A - (C - 1)", ""},
      {"A / 2 / C", kWhere, "A / 2 / C", ""},
      {"EMP.NAME || 'x'", kWhere, "NAME || 'x'", ""},
      {"A * -2", kWhere, "A * -2", ""},
      {"1 + 2 * 3", kWhere, "7", ""},
      {"UPPER('a')", kWhere, "'A'", ""},
      {"ABS(A)", kWhere, "abs(A)", ""},
      {"ROUND(C, 2)", kWhere, "round(C,2)", ""},
      {"NOW()", kWhere, "NOW()", ""},
      {"{fn UCASE(EMP.NAME)}", kWhere, "upper(NAME)", ""},
      {"TIMESTAMPADD(SQL_TSI_DAY, 1, D1)", kWhere, "timestampadd( SQL_TSI_DAY,1,D1)", ""},
      {"CAST(A AS CHAR(10))", kWhere, "CAST( A AS CHAR(10))", ""},
      {"CAST('12' AS INT)", kWhere, "12", ""},
      {"DECODE(A, 1, 'a', 'z')", kWhere, "decode(A,1,'a','z')", ""},
      {"BEGIN + 1", kWhere, "BEGIN + 1", ""},
      {"loma_dummy", kWhere, "LOMA_DUMMY", ""},
  });
}

TEST_F(Expressions, OperatorFunctionAndCastFailureRows) {
  // A type mismatch points at the operand or argument, not at the operator or function. The
  // overflow arises while the product of two constants is folded and is reported at the second
  // factor: 19 digits, a space, the star and a space put it at column 23. A surplus argument shows
  // up as a comma where the closing parenthesis was due.
  checkRows({
      {"1 + 'a'", kWhere, "<none>",
       "Type mismatch, expected NUMERIC(15,4), got CHAR(255) [-131] at line 1 col 5"},
      {"CAST('abc' AS INT)", kWhere, "<none>", "Illegal cast [-157] at line 1 col 6"},
      {"CAST(A AS)", kWhere, "<none>", "Expected type specification, got ) [-131] at line 1 col 10"},
      {"ABS(1, 2)", kWhere, "<none>", "Expected ), got , [-131] at line 1 col 6"},
      {"NOW(1)", kWhere, "<none>", "Expected ), got integer constant [-131] at line 1 col 5"},
      {"ABS()", kWhere, "<none>", "Expected expression, got ) [-131] at line 1 col 5"},
      {"9223372036854775807 * 9223372036854775807", kWhere, "<none>", "Numeric Overflow [813] at line 1 col 23"},
      {"DECODE(A, 'x', 1, 2)", kWhere, "<none>",
       "Type mismatch, expected ? , got CHAR(255) [-131] at line 1 col 11"},
  });
}

// Function calls inside each other recurse while they are read: past 200
// levels the text is refused with an error of its own instead of the
// reading running out of stack.
TEST_F(Expressions, NestingDeeperThanTheLimitIsRefused) {
  // Puts open and close around inner the given number of times: nested("ABS(", "1", ")", 2) gives
  // ABS(ABS(1)).
  const auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  // The deepest nesting that is still accepted. ABS of a constant folds, so all 199 calls collapse
  // to 1.
  EXPECT_EQ(expression(nested("ABS(", "1", ")", 199)), "1");
  EXPECT_EQ(expression(nested("(", "1", ")", 100000)), "1");  // plain parentheses do not recurse
  reported().clear();
  EXPECT_EQ(expression(nested("ABS(", "1", ")", 200)), "<none>");
  // The argument of the 200th call is the first thing refused. 200 openings of four characters
  // fill columns 1 to 800, so that argument stands at column 801.
  EXPECT_EQ(onlyError(), "Statement nested too deeply [814] at line 1 col 801");
  reported().clear();
  EXPECT_EQ(expression(nested("NVL(NULL, ", "1", ")", 100000)), "<none>");
  // Each opening is ten characters long, so 199 of them end at column 1990. The 200th NVL( takes
  // columns 1991 to 1994, and its first argument at 1995 is refused. The 100,000 levels still give
  // a single error.
  EXPECT_EQ(onlyError(), "Statement nested too deeply [814] at line 1 col 1995");
}

// A chain of one operator makes a tree as deep as the chain is long, and
// every later walk of the tree recurses that deep: past 2,000 links along
// one path the text is refused (a chain of 30,000 took the process down).
// Chains inside each other count together; chains side by side do not.
TEST_F(Expressions, ChainsLongerThanTheLimitAreRefused) {
  // links counts operators, not operands: chain(" + 1", 2) gives 1 + 1 + 1, so a chain at the
  // limit of 2,000 has 2,001 operands.
  const auto chain = [](const std::string& link, int links) {
    std::string text = "1";
    for (int i = 0; i < links; ++i) text += link;
    return text;
  };
  for (const char* link : {" + 1", " - 1", " * 1", " / 1"}) {
    reported().clear();
    // The value depends on the operator, so only acceptance is checked here.
    EXPECT_NE(expression(chain(link, 2000)), "<none>") << link;
    EXPECT_TRUE(reported().empty()) << link;
    // 2,001 is the first length past the limit. 100,000 shows that a far longer chain is refused
    // in the same way.
    for (const int links : {2001, 100000}) {
      EXPECT_EQ(expression(chain(link, links)), "<none>") << link << links;
      // rfind with position 0 matches only at the start of the string, so this is a prefix test.
      // The column is left out because it varies with the link and the length.
      EXPECT_EQ(onlyError().rfind("Statement nested too deeply [814]", 0), 0u) << link << links;
      reported().clear();
    }
  }
  // Each half stays below 2,000 by itself, so the outcome of the next two cases depends only on
  // how the halves are combined.
  const std::string half = chain(" + 1", 1200);
  // Side by side under one multiplication, the halves lie on different paths. The longest has
  // 1,200 links plus the multiplication, which is 1,201.
  EXPECT_NE(expression("(" + half + ") * (" + half + ")"), "<none>");
  EXPECT_TRUE(reported().empty());
  // Here the second half is an operand of the first chain. That chain has 1,201 links including
  // the one before the parenthesis, and the inner 1,200 are added to them: 2,401 is past the
  // limit.
  EXPECT_EQ(expression(half + " + (" + half + ")"), "<none>");
  EXPECT_EQ(onlyError().rfind("Statement nested too deeply [814]", 0), 0u);
}

TEST_F(Expressions, NameFailureRows) {
  // An unknown column behind a table name is reported at the column, so EMP.PRICE gives column 5.
  // A line break in the text moves the position to the next line and restarts the columns. A table
  // name cannot stand alone, so EMP A fails for want of the dot.
  checkRows({
      {"PRICE", kWhere, "<none>", "column name PRICE undefined [-143] at line 1 col 1"},
      {"NAME", kWhere, "<none>", "column name NAME ambiguous [-144] at line 1 col 1"},
      {"EMP.NAME ||\n  NAME", kWhere, "<none>", "column name NAME ambiguous [-144] at line 2 col 3"},
      {"EMP.PRICE", kWhere, "<none>", "column name PRICE undefined [-143] at line 1 col 5"},
      {"EMP.", kWhere, "<none>", "Expected column name, got end of text [-131] at line 1 col 5"},
      {"EMP A", kWhere, "<none>", "Expected ., got identifier [-131] at line 1 col 5"},
  });
  // Every use of an undefined name is reported, and parsing goes on.
  reported().clear();
  // Two errors are expected, so the whole list is compared, in the order of reading. Although
  // parsing goes on, an undefined name still leaves the expression without a tree.
  EXPECT_EQ(inQuery("PRICE + PRICE * 2", kWhere), "<none>");
  EXPECT_EQ(errors(), (std::vector<std::string>{"column name PRICE undefined [-143] at line 1 col 1",
                                                 "column name PRICE undefined [-143] at line 1 col 9"}));
  // ... and a syntax error after them too.
  reported().clear();
  EXPECT_EQ(inQuery("PRICE + COST +", kWhere), "<none>");
  EXPECT_EQ(errors(), (std::vector<std::string>{"column name PRICE undefined [-143] at line 1 col 1",
                                                 "column name COST undefined [-143] at line 1 col 9",
                                                 "Expected expression, got end of text [-131] at line 1 col 15"}));
}

TEST_F(Expressions, TablesUnderAnAlias) {
  // The alias is dropped in print just as a table name is.
  EXPECT_EQ(inQuery("E.A + 1", kWhere, false, nullptr, "E"), "A + 1");
  EXPECT_TRUE(errors().empty());
  // Only the alias names the table: EMP reads as a column name.
  EXPECT_EQ(inQuery("EMP.A", kWhere, false, nullptr, "E"), "<none>");
  EXPECT_EQ(onlyError(), "column name EMP undefined [-143] at line 1 col 1");
  // A name that is an alias is read as a qualifier.
  reported().clear();
  // The alias is deliberately the name of a column of EMP. The alias wins, so a lone A lacks its
  // dot, while A.A below names the column through it.
  EXPECT_EQ(inQuery("A", kWhere, false, nullptr, "A"), "<none>");
  EXPECT_EQ(onlyError(), "Expected ., got end of text [-131] at line 1 col 2");
  reported().clear();
  EXPECT_EQ(inQuery("A.A * 2", kWhere, false, nullptr, "A"), "A * 2");
  EXPECT_TRUE(errors().empty());
}

TEST_F(Expressions, AggregatesAndWhereTheyMayStand) {
  // ALL is the default and is not printed. DISTINCT is dropped from MIN, whose result it cannot
  // change, but kept in COUNT. A misplaced aggregate is reported at its own name, even deep inside
  // another call: in ROUND(SUM(A), 2) that is column 7. The star is accepted by COUNT but not by
  // AVG.
  checkRows({
      {"SUM(A)", kSelectItem, "sum(A)", ""},
      {"COUNT(*)", kSelectItem, "count(*)", ""},
      {"COUNT(DISTINCT A)", kSelectItem, "count(DISTINCT A)", ""},
      {"SUM(ALL A)", kSelectItem, "sum(A)", ""},
      {"MIN(DISTINCT A)", kSelectItem, "min(A)", ""},
      {"MAX(EMP.NAME)", kSelectItem, "max(NAME)", ""},
      {"SUM(A)+1", kSelectItem, "<none>", "Aggregate function not allowed [-150] at line 1 col 1"},
      {"1 + SUM(A)", kSelectItem, "<none>", "Aggregate function not allowed [-150] at line 1 col 5"},
      {"ROUND(SUM(A), 2)", kSelectItem, "<none>",
       "Aggregate function not allowed [-150] at line 1 col 7"},
      {"CAST(SUM(A) AS INT)", kSelectItem, "<none>",
       "Aggregate function not allowed [-150] at line 1 col 6"},
      {"SUM(COUNT(A))", kSelectItem, "<none>", "Aggregate function not allowed [-150] at line 1 col 5"},
      {"SUM(A)", kWhere, "<none>", "Aggregate function not allowed [-150] at line 1 col 1"},
      {"SUM(C) + 1", kHaving, "sum(C) + 1", ""},
      {"A", kHaving, "<none>", "Column reference outside aggregate function not supported [-134] at line 1 col 1"},
      {"SUM(EMP.NAME)", kSelectItem, "<none>",
       "Type mismatch, expected NUMERIC(15,4), got CHAR(20) [-131] at line 1 col 5"},
      {"COUNT(", kSelectItem, "<none>", "Expected expression, got end of text [-131] at line 1 col 7"},
      {"AVG(*)", kSelectItem, "<none>", "Expected expression, got * [-131] at line 1 col 5"},
  });
}

TEST_F(Expressions, PlaceholdersAreNumberedInParseOrderAndTyped) {
  // COUNT and MIN take an untyped placeholder, while SUM wants a number and refuses it. A minus
  // before a placeholder has no constant to negate, so it becomes a subtraction from 0.
  checkRows({
                {"SUM(?)", kSelectItem, "<none>",
                 "Type mismatch, expected NUMERIC(15,4), got ?  [-131] at line 1 col 5"},
                {"COUNT(?)", kSelectItem, "count(?)", ""},
                {"MIN(?)", kSelectItem, "min(?)", ""},
                {"-?", kWhere, "0 - ?", ""},
            },
            true);
  inQuery("? + A * ?", kWhere, true, [](SQLExpr* e) {
    // A failed ASSERT leaves only this lambda. inQuery carries on and still releases the tree.
    ASSERT_NE(e, nullptr);
    SQLFunc* plus = e->asFunc();
    ASSERT_NE(plus, nullptr);
    SQLPlaceHolder* first = plus->arg(0)->asPlaceHolder();
    // Multiplication binds tighter, so the second placeholder lies under the plus node's right
    // operand, as the second argument of the product.
    SQLPlaceHolder* second = plus->arg(1)->asFunc()->arg(1)->asPlaceHolder();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(second->index(), 1);
    // An untyped operand takes the operator's argument type.
    EXPECT_EQ(first->type()->code(), SQLType::kNumeric);
    // A bound value prints; the tree is not folded over it.
    first->setValue(SQLIntConst::fromInt(4));
    EXPECT_EQ(textOf(e), "4 + A * ?");
  });
  // A function lends an untyped argument the type of its position, as an operator does.
  inQuery("UPPER(?)", kWhere, true, [](SQLExpr* e) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->asFunc()->arg(0)->type()->code(), SQLType::kChar);
  });
}

// Parse, print, parse again: the same tree and the same text.
TEST_F(Expressions, ParsePrintParseCorpus) {
  // An entry need not be written the way it prints, since only the first and second printed texts
  // are compared. NAME must be qualified here or it would be ambiguous.
  const char* corpus[] = {
      "12", "-7", "2147483648", "1.25", "-0.5", "1.5E3", "2.0e-4", "'plain'", "'it\\'s'", "\"dq \\\"x\\\"\"",
      "'back\\\\slash'", "'tab\\x09x'", "'lf\\x0aAB'", "'\\xFFA'", "''", "NULL", "D '2020-01-02'",
      "{d '1999-12-31'}", "T '23:59:58'", "{t '00:00:01'}", "TS '2020-01-02 03:04:05'",
      "{ts '2001-02-03 04:05:06'}", "B '1'", "B '0'", "CURRENT DATE", "CURRENT TIME", "CURRENT TIMESTAMP",
      "A + C", "A - C", "A * C", "A / C", "EMP.NAME || 'x'", "A + C * 2 - A / 3", "(A + C) * (A - C)",
      "A - (C - (A - 1))", "A / (C / 2)", "-1 * A", "ABS(A)", "MOD(A, 3)", "UPPER(EMP.NAME)",
      "SUBSTRING(EMP.NAME, 1, 2)", "LEFT(EMP.NAME, 3) || RIGHT(EMP.NAME, 2)", "ROUND(C, 2)", "POWER(A, 2)",
      "NOW()", "CURDATE()", "CURTIME()", "RAND()", "PI()", "TIMESTAMPADD(SQL_TSI_MONTH, 2, D1)",
      "TIMESTAMPDIFF(SQL_TSI_YEAR, D1, CURDATE())", "CAST(A AS CHAR(10))", "CAST(C AS NUMERIC(12,3))",
      "CAST(EMP.NAME AS VARCHAR(40))", "DECODE(A, 1, 'one', 2, 'two', 'many')", "IFNULL(A, 0)", "NVL(C, 1.5)",
      "{fn LCASE(EMP.NAME)}", "LOCATE('x', EMP.NAME)", "DAYNAME(D1)", "YEAR(D1) + MONTH(D1)",
      "COUNT(*)", "COUNT(A)", "COUNT(DISTINCT A)", "SUM(C)", "AVG(DISTINCT C)", "MIN(EMP.NAME)", "MAX(D1)",
  };
  for (const char* text : corpus) {
    reported().clear();
    // Entries that start with an aggregate's name and contain a parenthesis are read as select
    // items, the rest as in WHERE, where aggregates are refused. Only the leading letters are
    // compared, so a new entry such as MINUTE(D1) would be taken for MIN and read as a select
    // item.
    const uint32_t context = text[0] >= 'A' && std::string(text).find('(') != std::string::npos &&
                                     (std::string(text).rfind("COUNT", 0) == 0 || std::string(text).rfind("SUM", 0) == 0 ||
                                      std::string(text).rfind("AVG", 0) == 0 || std::string(text).rfind("MIN", 0) == 0 ||
                                      std::string(text).rfind("MAX", 0) == 0)
                                 ? kSelectItem
                                 : kWhere;
    const std::string once = inQuery(text, context);
    ASSERT_NE(once, "<none>") << text << ": " << (reported().empty() ? "" : reported()[0]);
    // Columns print unqualified: qualify NAME again for the second reading.
    std::string again = once;
    // Replacing 4 characters by 8 moves the rest along, and the search resumes behind the inserted
    // text. In upper(NAME) the match is at 6, the text becomes upper(EMP.NAME), and the search
    // goes on at 14. Function names print in lower case, so dayname(D1) is not touched.
    for (size_t at = again.find("NAME"); at != std::string::npos; at = again.find("NAME", at + 8)) {
      if (at == 0 || again[at - 1] != '.') again.replace(at, 4, "EMP.NAME");
    }
    const std::string twice = inQuery(again, context);
    EXPECT_EQ(twice, once) << text;
    EXPECT_TRUE(reported().empty()) << text << ": " << reported()[0];
  }
}

}  // namespace
}  // namespace lomasql::parsertest
