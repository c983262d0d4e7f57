// The search-condition grammar: connectives and NOT, pending parentheses,
// BETWEEN, LIKE, IN, IS NULL, row values and their refusals, subquery
// predicates through an installed subquery reader, and the outer-join mark
// with every refusal and the cycle check. Conditions are read over three
// tables T1 (A, K), T2 (M, C) and T3 (E), all INTEGER, and U1 (S CHAR(10)).
#include <functional>

#include "condition_test_support.h"
#include "parser_test_support.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/outer_join_column.h"

namespace lomasql::parsertest {
namespace {

using condtest::FakeQuery;

SQLTerms* table(std::initializer_list<const char*> names, SQLType* type) {
  auto* t = new SQLTerms(0, 10);
  int32_t index = 0;
  for (const char* name : names) {
    type->addRef();
    t->append(new SQLColumn(t, name, 0, type, index++));
  }
  return t;
}

// Reads the body of "SELECT ..." up to its closing parenthesis as a fake
// query named by its text; refuses a select list whose width differs from
// the left-hand list.
SQLParser& readSubquery(SQLParser& p, SQLSubquery*& out, SQLTerms* leftList, bool /*optional*/) {
  std::string text;
  int depth = 0;
  int items = 1;
  bool inSelectList = true;
  const SourcePosition at = p.position();
  while (!p.hardError() && p.token() != tok::kEndOfInput && !(depth == 0 && p.token() == tok::kCloseParen)) {
    if (p.token() == tok::kOpenParen) ++depth;
    if (p.token() == tok::kCloseParen) --depth;
    if (p.token() == tok::kFrom) inSelectList = false;
    if (inSelectList && depth == 0 && p.token() == tok::kComma) ++items;
    if (!text.empty()) text += " ";
    text += p.tokenText();
    p.advance();
  }
  if (leftList != nullptr && static_cast<uint32_t>(items) != leftList->count()) {
    p.reportError(-131, "select list mismatch", "", at);
    return p;
  }
  out = new FakeQuery({}, text.c_str());
  return p;
}

class Conditions : public ParserTest {
 public:
  static void SetUpTestSuite() {
    ParserTest::SetUpTestSuite();
    SQLParser::setSubqueryReader(&readSubquery);
  }
  static void TearDownTestSuite() { SQLParser::setSubqueryReader(nullptr); }

  // The printed condition read as the WHERE of a SELECT (or not), or
  // "<none>"; inspect sees the tree before it is released.
  static std::string where(const std::string& text, bool whereOfSelect = true,
                           const std::function<void(SQLCondition*)>& inspect = nullptr) {
    JniFrame frame;
    SQLParser& p = parser();
    p.setText("", 1, 1, true, "end of text");
    SQLTerms* t1 = table({"A", "K"}, SQLType::integer10());
    SQLTerms* t2 = table({"M", "C"}, SQLType::integer10());
    SQLTerms* t3 = table({"E"}, SQLType::integer10());
    auto* char10 = new SQLType(SQLType::kChar, 10, 0);
    SQLTerms* u1 = table({"S"}, char10);
    SQLTerm::release(char10);
    p.beginQueryScope();
    p.pushScope();
    p.registerTable(t1, "T1", t1, false, false, nullptr);
    p.registerTable(t2, "T2", t2, false, false, nullptr);
    p.registerTable(t3, "T3", t3, false, false, nullptr);
    p.registerTable(u1, "U1", u1, false, false, nullptr);
    SQLCondition* c = p.parseConditionText(text.c_str(), "end of text", whereOfSelect, true);
    p.endQueryScope(nullptr);
    p.setText("", 1, 1, true, "end of text");
    p.setFailed(0);
    if (inspect) inspect(c);
    std::string printed = textOf(c);
    SQLTerm::release(c);
    for (SQLTerms* t : {t1, t2, t3, u1}) SQLTerm::release(t);
    return printed;
  }
};

struct Row {
  const char* text;
  const char* printed;  // "<none>" when refused
  const char* error;    // the one error, or "" for none
};

void checkRows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    reported().clear();
    EXPECT_EQ(Conditions::where(r.text), r.printed) << r.text;
    if (r.error[0] == 0) {
      EXPECT_TRUE(reported().empty()) << r.text << ": " << (reported().empty() ? "" : reported()[0]);
    } else {
      EXPECT_EQ(ParserTest::onlyError(), r.error) << r.text;
    }
  }
}

TEST_F(Conditions, ConnectivesParenthesesAndPredicates) {
  checkRows({
      {"A = 1 OR M = 2 AND C = 3", "A = 1 OR M = 2 AND C = 3", ""},
      {"(A = 1 OR M = 2) AND C = 3", "(A = 1 OR M = 2) AND C = 3", ""},
      {"NOT A = 1 AND M < 2", "NOT A = 1 AND M < 2", ""},
      {"(A + M) * C > 5", "(A + M) * C > 5", ""},
      {"((A + M) * C) > 5", "(A + M) * C > 5", ""},
      {"A * (M + C) > 5", "A * (M + C) > 5", ""},
      {"(A > 3)", "A > 3", ""},
      {"((A) > M)", "A > M", ""},
      {"A NOT BETWEEN 1 AND 5", "NOT (A >= 1 AND A <= 5)", ""},
      {"S LIKE 'AB%'", "S LIKE 'AB%'", ""},
      {"S NOT LIKE 'AB%'", "S NOT LIKE 'AB%'", ""},
      {"A IN (1, 2, 3)", "A IN (1,2,3)", ""},
      {"A NOT IN (1, 2)", "A NOT IN (1,2)", ""},
      {"A IS NULL", "A = NULL", ""},
      {"A IS NOT NULL", "NOT A = NULL", ""},
      {"A NOT IS NULL", "NOT A = NULL", ""},
      {"A <> 1", "A <> 1", ""},
      {"A != 1", "A <> 1", ""},
      // A parenthesis that an expression closes, a group or a row value,
      // ends the predicate: AND and OR behind it join at the level of the
      // predicate (they were read into the parenthesis).
      {"A = 1 AND (M + 1) = 2 OR C = 3", "A = 1 AND M + 1 = 2 OR C = 3", ""},
      {"NOT (A + 1) = 2 OR C = 3", "NOT A + 1 = 2 OR C = 3", ""},
      {"NOT (A) = 2 AND C = 3", "NOT A = 2 AND C = 3", ""},
      {"(A = 1 AND ((M + 1)) = 2 OR C = 3) AND K = 4", "(A = 1 AND M + 1 = 2 OR C = 3) AND K = 4", ""},
  });
}

// Parenthesised conditions inside each other recurse while they are read:
// past 200 levels the condition is refused instead of the reading running
// out of stack.
TEST_F(Conditions, NestingDeeperThanTheLimitIsRefused) {
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "(NOT ";
    text += "A = 1";
    for (int i = 0; i < levels; ++i) text += ")";
    return text;
  };
  reported().clear();
  EXPECT_EQ(where(nested(3)), "NOT A = 1");
  EXPECT_NE(where(nested(190)), "<none>");
  EXPECT_TRUE(reported().empty());
  EXPECT_EQ(where(nested(100000)), "<none>");
  EXPECT_EQ(onlyError(), "Statement nested too deeply [814] at line 1 col 997");
}

// Long chains of OR and AND make trees as deep as they are long: past 2,000
// links along one path the text is refused instead of a later walk of the
// tree running out of stack; an IN list of any length is no chain.
TEST_F(Conditions, ChainsLongerThanTheLimitAreRefused) {
  const auto chain = [](const std::string& link, int links) {
    std::string text = "A = 1";
    for (int i = 0; i < links; ++i) text += link;
    return text;
  };
  for (const char* link : {" OR A = 2", " AND A = 2"}) {
    reported().clear();
    EXPECT_NE(where(chain(link, 2000)), "<none>") << link;
    EXPECT_TRUE(reported().empty()) << link;
    EXPECT_EQ(where(chain(link, 30000)), "<none>") << link;
    EXPECT_EQ(onlyError().rfind("Statement nested too deeply [814]", 0), 0u) << link;
  }
  reported().clear();
  EXPECT_EQ(where(chain(" OR A = 2", 1200) + " OR (" + chain(" AND A = 2", 1200) + ")"), "<none>");
  EXPECT_EQ(onlyError().rfind("Statement nested too deeply [814]", 0), 0u);
  reported().clear();
  std::string list = "A IN (0";
  for (int i = 0; i < 30000; ++i) list += ", 1";
  EXPECT_NE(where(list + ")"), "<none>");
  EXPECT_TRUE(reported().empty());
}

TEST_F(Conditions, RowValues) {
  checkRows({
      {"(A, M) = (1, 2)", "(A,M) = (1,2)", ""},
      {"(A, M) <> (1, 2)", "(A,M) <> (1,2)", ""},
      {"(A, M) IN (SELECT P, Q FROM V)", "(A,M) IN ((SELECT P , Q FROM V))", ""},
      {"A, M IN (SELECT P, Q FROM V)", "(A,M) IN ((SELECT P , Q FROM V))", ""},
      {"K = 1 AND (A, M) IN (SELECT P, Q FROM V) OR C = 3", "K = 1 AND (A,M) IN ((SELECT P , Q FROM V)) OR C = 3", ""},
  });
}

TEST_F(Conditions, SubqueryPredicates) {
  checkRows({
      {"EXISTS (SELECT P FROM V)", "EXISTS (SELECT P FROM V)", ""},
      {"NOT EXISTS (SELECT P FROM V)", "NOT EXISTS (SELECT P FROM V)", ""},
      {"A IN (SELECT P FROM V)", "A IN ((SELECT P FROM V))", ""},
      {"A >= ALL (SELECT P FROM V)", "A >=ALL (SELECT P FROM V)", ""},
      {"A = ANY (SELECT P FROM V)", "A =SOME (SELECT P FROM V)", ""},
      {"A = SOME (SELECT P FROM V)", "A =SOME (SELECT P FROM V)", ""},
  });
}

TEST_F(Conditions, FailureRows) {
  checkRows({
      {"(A, M) < (1, 2)", "<none>",
       "comparison operator '<' not supported with tuple expressions [-131] at line 1 col 8"},
      {"(A, M) IN (1, 2)", "<none>", "Expected subquery, got integer constant [-131] at line 1 col 12"},
      {"(A, M) LIKE 'P'", "<none>", "Expected IN, got LIKE [-131] at line 1 col 8"},
      {"A NOT = 5", "<none>", "Expected BETWEEN or IN or LIKE, got = [-131] at line 1 col 7"},
      {"A 5", "<none>", "Expected comparison operator, got integer constant [-131] at line 1 col 3"},
      {"A = (SELECT MAX(P) FROM V)", "<none>", "Expected expression, got SELECT [-131] at line 1 col 6"},
      {"A IN (SELECT P, Q FROM V)", "<none>", "select list mismatch [-131] at line 1 col 7"},
      {"(A, M) = (1, 2, 3)", "<none>", "tuple mismatch [-131] at line 1 col 10"},
  });
}

TEST_F(Conditions, OuterJoinMark) {
  checkRows({
      {"T1.A = T2.M (+)", "A = M(+)", ""},
      {"T1.A (+) = T2.M", "<none>",
       "outer join not supported inside left hand side of condition [-131] at line 1 col 6"},
      {"A = 1 OR T1.A = T2.M (+)", "<none>", "outer join not supported inside OR-condition [-131] at line 1 col 22"},
      {"T1.A IN (T2.M (+))", "<none>", "outer join not supported inside IN-list [-131] at line 1 col 15"},
      {"T1.A + T3.E = T2.M (+)", "<none>", "outer join not supported with multiple tables [-131] at line 1 col 20"},
      {"T1.A = T2.M (+) AND T2.C = T1.K (+)", "<none>",
       "cyclic outer join involving T1 and T2 [-131] at line 1 col 33"},
      {"T1.A = T2.M (+) AND T3.E = T2.C (+)", "<none>",
       "outer join not supported with multiple tables [-131] at line 1 col 33"},
      {"T1.A = T2.M (+) AND T1.K = T2.C (+)", "A = M(+) AND K = C(+)", ""},
  });
  // A marked first operand of an OR is refused at the OR: the disjunction
  // ran as an inner join.
  reported().clear();
  EXPECT_EQ(where("T1.A = T2.M (+) OR A = 1"), "<none>");
  EXPECT_EQ(onlyError(), "outer join not supported inside OR-condition [-131] at line 1 col 17");
  reported().clear();
  EXPECT_EQ(where("(T1.A = T2.M (+) AND A = 2) OR A = 1"), "<none>");
  EXPECT_EQ(onlyError(), "outer join not supported inside OR-condition [-131] at line 1 col 29");
  // Outside the WHERE of a SELECT.
  reported().clear();
  EXPECT_EQ(where("T1.A = T2.M (+)", false), "<none>");
  EXPECT_EQ(onlyError(), "outer join not supported outside WHERE-clause [-131] at line 1 col 13");
  // The marked comparison carries the outer-join mark; its column stands
  // for the plain column.
  where("T1.A = T2.M (+)", true, [](SQLCondition* c) {
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->outerJoin(), 0);
    SQLExpr* right = c->asComparison()->right();
    ASSERT_NE(right->asOJColumn(), nullptr);
    EXPECT_STREQ(right->baseColumn()->asColumn()->name(), "M");
  });
}

}  // namespace
}  // namespace lomasql::parsertest
