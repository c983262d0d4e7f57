// LIKE: the matcher over a table of texts and patterns, the row test for
// values that are no text, and the evaluation order of two LIKEs.
#include "condition_test_support.h"
#include "sql_engine/sql/expr/like_matcher.h"

namespace condtest {
namespace {

// Rows run one by one through likeMatches. A "_" takes exactly one character, so "AC" fails "A_C"
// and "" fails "_", while "%" may take nothing, so "" matches "%". The row "aba" LIKE "%a" needs a
// second attempt: stopping at the first "a" leaves "ba" over, and only the last "a" ends the text
// together with the pattern.
TEST(LikeMatcher, Table) {
  struct Row {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const Row rows[] = {
      {"ABC", "abc", true},   {"ABC", "AB", false},   {"ABC", "A%", true},   {"ABC", "%C", true},
      {"ABC", "%B%", true},   {"AC", "A_C", false},   {"ABBC", "%B_", true}, {"ABCD", "%B_", false},
      {"ABBC", "%B%C", true}, {"", "%", true},        {"", "", true},        {"", "_", false},
      {"A", "", false},       {"aba", "%a", true},    {"ab", "a", false},    {"A%B", "A_B", true},
      {"\x84rger", "\x8Erger", false},  // an umlaut matches only itself
      {"XaYaZ", "%a%a%", true},          {"ABC", "___", true}, {"ABC", "____", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(likeMatches(r.text, r.pattern), r.matches) << "'" << r.text << "' LIKE '" << r.pattern << "'";
  }
  // The prefix ends at the first wildcard of either kind, and literals after it do not count:
  // "AB%C" gives 2, not 3. Without a wildcard the whole pattern is prefix.
  EXPECT_EQ(likePrefixLength("AB%C"), 2);
  EXPECT_EQ(likePrefixLength("A_C"), 1);
  EXPECT_EQ(likePrefixLength("ABC"), 3);
}

using Like = ConditionTest;

TEST_F(Like, OnlyTextsMatchAndNotLikeIsTheOpposite) {
  FakeTable* table = new FakeTable();
  TestColumn* x = new TestColumn(table, "X", 0);
  SQLLike* like = new SQLLike(ref(x), C("1%"), 0);
  SQLLike* notLike = new SQLLike(ref(x), C("1%"), 0);
  notLike->toggleNot();
  struct Row {
    SQLConst* value;
    bool like;
  };
  // Read as text, the number 12 would match "1%"; false shows that it is not converted. NULL and a
  // column without a value fail LIKE too, and therefore pass NOT LIKE, because the negated
  // condition is the plain opposite here.
  const Row rows[] = {{C("12"), true}, {C("21"), false}, {I(12), false}, {NUL(), false}, {nullptr, false}};
  for (const Row& r : rows) {
    x->set(r.value);
    EXPECT_EQ(like->test(0) != 0, r.like);
    EXPECT_EQ(notLike->test(0) != 0, !r.like);
  }
  EXPECT_EQ(textOf(notLike), "X NOT LIKE '1%'");
  SQLTerm::release(like);
  SQLTerm::release(notLike);
  SQLTerm::release(x);
  SQLTerm::release(table);
}

TEST_F(Like, TheLongerLiteralPrefixIsEvaluatedFirst) {
  FakeTable* table = new FakeTable();
  TestColumn* x = new TestColumn(table, "X", 0);
  SQLLike* longer = new SQLLike(ref(x), C("ABC%"), 0);
  SQLLike* shorter = new SQLLike(ref(x), C("A%"), 0);
  // The literal prefixes are 3 and 1 characters long. Both directions are checked because an
  // ordering by selectivity needs the sign to flip when the operands are swapped.
  EXPECT_GT(longer->selectivity(shorter), 0);
  EXPECT_LT(shorter->selectivity(longer), 0);
  SQLTerm::release(longer);
  SQLTerm::release(shorter);
  SQLTerm::release(x);
  SQLTerm::release(table);
}

}  // namespace
}  // namespace condtest
