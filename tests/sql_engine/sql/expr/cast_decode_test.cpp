// CAST: the matrix of operand and target types the check accepts, constant
// operands converted at once (or refused: the parser's "Illegal cast"),
// casts over placeholders and columns, text and order. DECODE, IFNULL and
// NVL: choosing, laziness, types, argument checks and text.
#include <set>

#include "function_test_support.h"
#include "value_texts.h"

namespace functest {
namespace {

// Runs casts and the DECODE family through tables of short value specs such as "i:1" or "c:abc",
// and compares the result, written out as text, with an expected string. A cast starts from a
// prototype whose create makes a constant or a node; a DECODE, IFNULL or NVL node is built by a
// prototype looked up in a Catalogue. Terms are counted by reference: create and build take over
// the operands they are given, so a test adds a reference before using an operand again. Nodes
// that must outlive Heap::hpCompact are held in Kept, not in plain pointers.
struct NamedType {
  const char* name;
  uint32_t code;
  int32_t length;
  int32_t scale;
};

// Each row serves as a target for every operand type in the matrix test, so a row added here is
// expected to be refused until kCastMatrix names it. The lengths and scales show up in expected
// texts: CHAR has length 10, hence "CHAR(10)" in the text of a cast.
const NamedType kTypes[] = {
    {"INTEGER", SQLType::kInteger, 10, 0},    {"SMALLINT", SQLType::kSmallInt, 5, 0},
    {"TINYINT", SQLType::kTinyInt, 3, 0},     {"NUMERIC", SQLType::kNumeric, 15, 4},
    {"FLOAT", SQLType::kFloat, 15, 0},        {"CHAR", SQLType::kChar, 10, 0},
    {"VARCHAR", SQLType::kVarChar, 10, 0},    {"TEXT", SQLType::kText, 10, 0},
    {"DATE", SQLType::kDate, 10, 0},          {"TIME", SQLType::kTime, 8, 0},
    {"TIMESTAMP", SQLType::kTimeStamp, 19, 0}, {"BIT", SQLType::kBit, 1, 0},
    {"BINARY", SQLType::kBinary, 10, 0},      {"VARBINARY", SQLType::kVarBinary, 10, 0},
    {"IMAGE", SQLType::kImage, 10, 0},        {"INTERVAL", SQLType::kInterval, 0, 0},
};

// What an operand of each type may be cast to.
const std::pair<const char*, std::set<std::string>> kCastMatrix[] = {
    {"INTEGER", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT"}},
    {"SMALLINT", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT"}},
    {"TINYINT", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT"}},
    {"NUMERIC", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT"}},
    {"FLOAT", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT"}},
    {"CHAR", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT", "DATE",
              "TIME", "TIMESTAMP", "BIT", "BINARY", "VARBINARY", "IMAGE", "INTERVAL"}},
    {"VARCHAR", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT", "DATE",
                 "TIME", "TIMESTAMP", "BIT", "BINARY", "VARBINARY", "IMAGE", "INTERVAL"}},
    {"TEXT", {"INTEGER", "SMALLINT", "TINYINT", "NUMERIC", "FLOAT", "CHAR", "VARCHAR", "TEXT", "DATE",
              "TIME", "TIMESTAMP", "BIT", "BINARY", "VARBINARY", "IMAGE", "INTERVAL"}},
    {"DATE", {"CHAR", "VARCHAR", "TEXT", "DATE", "TIMESTAMP"}},
    {"TIME", {"CHAR", "VARCHAR", "TEXT", "TIME", "TIMESTAMP"}},
    {"TIMESTAMP", {"CHAR", "VARCHAR", "TEXT", "DATE", "TIME", "TIMESTAMP"}},
    {"BIT", {"CHAR", "VARCHAR", "TEXT", "BIT"}},
    {"BINARY", {"CHAR", "VARCHAR", "TEXT", "BIT", "BINARY", "VARBINARY", "IMAGE"}},
    {"VARBINARY", {"CHAR", "VARCHAR", "TEXT", "BIT", "BINARY", "VARBINARY", "IMAGE"}},
    {"IMAGE", {"CHAR", "VARCHAR", "TEXT", "BIT", "BINARY", "VARBINARY", "IMAGE"}},
    {"INTERVAL", {}},
};

// The new type carries one reference, which the caller must hand on, as castTo does, or release.
SQLType* makeType(const NamedType& t) { return new SQLType(t.code, t.length, t.scale); }

// An unknown name is recorded as a failure but does not stop the test, so the caller goes on with
// a null type.
SQLType* namedType(const char* name) {
  for (const NamedType& t : kTypes) {
    if (std::string(t.name) == name) return makeType(t);
  }
  ADD_FAILURE() << name;
  return nullptr;
}

// A cast prototype for a target type (the type's reference handed over).
SQLCast* castTo(SQLType* target) { return new SQLCast(nullptr, target); }

using CastTest = FunctionTest;

// Tries 16 operand types against 16 targets, 256 pairs, so a pair wrongly accepted fails just as
// one wrongly refused does. DATE to TIMESTAMP is in the matrix and must give 1, DATE to TIME is
// not and must give 0.
TEST_F(CastTest, TheCheckAcceptsExactlyTheMatrix) {
  for (const auto& [operandName, targets] : kCastMatrix) {
    SQLType* operandType = namedType(operandName);
    RowCell* operand = new RowCell("X", operandType);
    // The cell holds its own reference to the type; this drops the one from makeType.
    SQLTerm::release(operandType);
    for (const NamedType& target : kTypes) {
      SQLCast* prototype = castTo(makeType(target));
      EXPECT_EQ(prototype->checkArgTypes(0, operand, 1), targets.count(target.name) ? 1 : 0)
          << "CAST(" << operandName << " AS " << target.name << ")";
      EXPECT_EQ(prototype->checkArgTypes(1, operand, 1), 0) << "only position 0";
      SQLTerm::release(prototype);
    }
    SQLTerm::release(operand);
  }
  // An untyped operand (a placeholder) passes; the parser lends it the
  // target type, which is the cast's argument type.
  SQLCast* prototype = castTo(namedType("INTEGER"));
  SQLExpr* placeholder = unboundPlaceholder();
  EXPECT_EQ(prototype->checkArgTypes(0, placeholder, 1), 1);
  // An INTEGER of length 10 is written as "NUMERIC(10)" by typeText, so this is the INTEGER target
  // and not a change of type.
  EXPECT_EQ(typeText(prototype->argType(0)), "NUMERIC(10)");
  EXPECT_EQ(prototype->argType(1), nullptr);
  EXPECT_EQ(prototype->argCount(), 1);
  EXPECT_EQ(prototype->acceptsArgCount(1), 1);
  EXPECT_EQ(prototype->acceptsArgCount(2), 0);
  SQLTerm::release(placeholder);
  SQLTerm::release(prototype);
}

// The value is a spec whose prefix, up to the first colon, gives the type; later colons belong to
// the value, as in "c:10:11:12". The target is looked up by name in kTypes and takes its length
// and scale from there.
struct ConstantCast {
  const char* value;
  const char* target;
  const char* expected;  // "<none>": refused, the parser's -157 "Illegal cast"
};

// Rows worth noting: 1.5 becomes INTEGER 2, so the fraction is rounded and not cut off, and a null
// stays a NULL as INTEGER but turns into an empty text as CHAR.
const ConstantCast kConstantCasts[] = {
    {"c:12", "INTEGER", "INTEGER 12"},
    {"c:abc", "INTEGER", "<none>"},
    {"c:1.25", "NUMERIC", "NUMERIC 1.25"},
    {"c:x1", "FLOAT", "<none>"},
    {"i:12", "CHAR", "CHAR 12"},
    {"n:1.5", "INTEGER", "INTEGER 2"},
    {"f:2.5", "NUMERIC", "NUMERIC 2.500000"},
    {"c:2006-05-07", "DATE", "DATE 07.05.2006"},
    {"c:2006-02-30", "DATE", "DATE "},     // a text that is no date is the empty DATE
    {"c:10:11:12", "TIME", "<none>"},     // a text does not convert to TIME
    {"d:2006-05-07", "TIMESTAMP", "TIMESTAMP 2006-05-07 00:00:00"},
    {"ts:2006-05-07 10:11:12", "DATE", "DATE 07.05.2006"},
    {"ts:2006-05-07 10:11:12", "TIME", "TIME 10:11:12"},
    {"d:2006-05-07", "CHAR", "CHAR 07.05.2006"},
    {"null", "INTEGER", "NULL:INTEGER"},
    {"null", "CHAR", "CHAR "},
    {"c:1", "BIT", "BIT 1"},
};

TEST_F(CastTest, ConstantOperandsConvertAtOnceOrAreRefused) {
  for (const ConstantCast& c : kConstantCasts) {
    SQLCast* prototype = castTo(namedType(c.target));
    EXPECT_EQ(describeExpr(prototype->create(makeValue(c.value))), c.expected)
        << "CAST(" << c.value << " AS " << c.target << ")";
    SQLTerm::release(prototype);
  }
}

// When the operand's value is not known yet, create cannot convert or refuse it, so it returns a
// node that converts on evaluate. With nothing bound to the placeholder, that node has no value.
TEST_F(CastTest, OtherOperandsGetACastNode) {
  SQLCast* prototype = castTo(namedType("INTEGER"));
  SQLExpr* overPlaceholder = prototype->create(unboundPlaceholder());
  ASSERT_NE(overPlaceholder, nullptr);
  ASSERT_NE(overPlaceholder->asFunc(), nullptr);
  EXPECT_NE(overPlaceholder->asFunc()->asCast(), nullptr);
  EXPECT_EQ(overPlaceholder->evaluate(), nullptr);
  SQLTerm::release(overPlaceholder);

  RowCell* cell = new RowCell("A", SQLType::char255());
  cell->set(C("42"));
  Kept<SQLExpr> cast(0, prototype->create(cell));
  // The node has to work without its prototype: all the checks below run after this release.
  SQLTerm::release(prototype);
  EXPECT_EQ(cast->asFunc()->kind(), funckind::kCast);
  EXPECT_EQ(typeText(cast->type()), "NUMERIC(10)");
  Heap::hpCompact();
  EXPECT_EQ(describe(cast->evaluate()), "INTEGER 42");
  // The cell is reached through the node, since the heap was compacted after the local pointer was
  // taken. Setting a new text also shows that the cast converts afresh and does not keep the
  // earlier 42; "4x" is refused as a whole, not read as 4.
  static_cast<RowCell*>(cast->asFunc()->arg(0))->set(C("4x"));
  EXPECT_EQ(cast->evaluate(), nullptr) << "a value that does not convert gives none at run time";

  Kept<SQLExpr> bound(1, cast->bind(nullptr, nullptr, 0));
  EXPECT_NE(bound->asFunc()->asCast(), nullptr) << "a cast binds to a cast";
  EXPECT_EQ(bound->compare(cast.get()), 0);
}

TEST_F(CastTest, TextAndOrder) {
  RowCell* a = new RowCell("A", SQLType::char255());
  SQLCast* toChar = castTo(namedType("CHAR"));
  SQLCast* toInt = castTo(namedType("INTEGER"));
  // Three casts share this cell and each takes over one reference: the one from new and two added.
  // Releasing the casts therefore frees the cell, which is why it is missing from the list at the
  // end.
  a->addRef();
  SQLExpr* c1 = toChar->create(a);
  a->addRef();
  SQLExpr* c2 = toChar->create(a);
  SQLExpr* c3 = toInt->create(a);
  EXPECT_EQ(textOf(c1), "CAST( A AS CHAR(10))");
  EXPECT_EQ(c1->compare(c2), 0);
  EXPECT_NE(c1->compare(c3), 0) << "casts to different types are different expressions";
  // Swapping the two sides must turn the sign round, or the order would not be consistent.
  EXPECT_EQ(c1->compare(c3) > 0, c3->compare(c1) < 0);
  for (SQLTerm* t : std::initializer_list<SQLTerm*>{c1, c2, c3, toChar, toInt}) SQLTerm::release(t);
}

// ---- DECODE, IFNULL, NVL ----

using DecodeTest = FunctionTest;

// Arguments are value specs separated by "|", and expected is the type and value as describe
// writes them.
struct Choice {
  const char* function;
  const char* args;
  const char* expected;
};

// DECODE takes the tested value, then pairs of search value and result, then the default. For
// "i:2|i:1|c:one|i:2|c:two|c:other", 2 differs from 1 and equals 2, so the result is "two". A null
// search value matches a null tested value, unlike "=" in SQL.
const Choice kChoices[] = {
    {"DECODE", "i:1|i:1|c:one|i:2|c:two|c:other", "CHAR one"},
    {"DECODE", "i:2|i:1|c:one|i:2|c:two|c:other", "CHAR two"},
    {"DECODE", "i:3|i:1|c:one|i:2|c:two|c:other", "CHAR other"},
    {"DECODE", "null|null|c:none|c:some", "CHAR none"},
    {"DECODE", "i:5|null|c:none|c:some", "CHAR some"},
    {"DECODE", "c:ABC|c:abc|i:1|i:0", "INTEGER 1"},  // texts compare without case
    {"DECODE", "n:2.0|i:2|c:eq|c:ne", "CHAR eq"},
    {"IFNULL", "c:x|c:n/a", "CHAR x"},
    {"IFNULL", "null|c:n/a", "CHAR n/a"},
    {"IFNULL", "c:|c:n/a", "CHAR n/a"},
    {"IFNULL", "d:0-0-0|d:2006-05-07", "DATE 07.05.2006"},
    {"NVL", "null|i:0", "INTEGER 0"},
    {"NVL", "i:7|i:0", "INTEGER 7"},
};

// Each row runs twice, over constants and over row cells, and both must give the same result.
// IFNULL and NVL are checked to build the same kind of node as DECODE.
TEST_F(DecodeTest, ChoosesOverConstantsAndOverRowCells) {
  Catalogue catalogue;
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(std::string(c.function) + "(" + c.args + ")");
    // Nothing folds: the node chooses among the constants' values.
    SQLExpr* folded = catalogue[c.function]->build(makeArgs(c.args));
    ASSERT_NE(folded, nullptr);
    ASSERT_NE(folded->asFunc(), nullptr);
    EXPECT_NE(folded->asFunc()->asDecode(), nullptr);
    EXPECT_EQ(describe(folded->evaluate()), c.expected);
    SQLTerm::release(folded);

    Kept<SQLExpr> node(0, catalogue[c.function]->build(makeArgs(c.args, true)));
    Heap::hpCompact();
    EXPECT_EQ(describe(node->evaluate()), c.expected);
  }
}

TEST_F(DecodeTest, ResultsNotChosenAreNeverEvaluated) {
  Catalogue catalogue;
  RowCell* x = new RowCell("X", SQLType::integer10());
  RowCell* one = new RowCell("ONE", SQLType::char255());
  RowCell* two = new RowCell("TWO", SQLType::char255());
  RowCell* other = new RowCell("OTHER", SQLType::char255());
  RowCell* search2 = new RowCell("S2", SQLType::integer10());
  x->set(I(2));
  search2->set(I(2));
  two->set(C("two"));
  // The list takes over the cells, so the plain pointers stay usable just as long as decode lives;
  // its release frees them too. X is 2, so the search value 1 fails, S2 matches and TWO is chosen.
  SQLExpr* decode = catalogue["DECODE"]->build(args({x, I(1), one, search2, two, other}));
  EXPECT_EQ(describe(decode->evaluate()), "CHAR two");
  EXPECT_EQ(one->evaluations(), 0);
  EXPECT_EQ(other->evaluations(), 0);
  // Exactly one evaluation: the chosen result is not computed once to test it and again to return
  // it.
  EXPECT_EQ(two->evaluations(), 1);
  // No value for the tested expression or a needed argument: no value.
  search2->set(nullptr);
  // A missing value is not a NULL. A NULL search value merely fails to match 5 and the next
  // argument is tried, but here the search stops with no value and does not fall through to OTHER.
  EXPECT_EQ(decode->evaluate(), nullptr);
  x->set(nullptr);
  EXPECT_EQ(decode->evaluate(), nullptr);
  SQLTerm::release(decode);
}

TEST_F(DecodeTest, ArgumentCountsAndChecks) {
  Catalogue catalogue;
  SQLFunc* decode = catalogue["DECODE"];
  SQLFunc* ifnull = catalogue["IFNULL"];
  SQLFunc* nvl = catalogue["NVL"];
  EXPECT_NE(ifnull, nvl) << "each has a prototype of its own";
  // isDecode tells DECODE itself from IFNULL and NVL, although nodes built from all three answer
  // asDecode.
  EXPECT_EQ(decode->isDecode(), 1);
  EXPECT_EQ(ifnull->isDecode(), 0);
  for (int n = 0; n < 9; ++n) {
    // One tested value, at least one pair and a default make 4, 6 or 8 arguments here. An odd
    // count such as 5 would lack the default, which cannot be left out.
    EXPECT_EQ(decode->acceptsArgCount(n), n >= 4 && n % 2 == 0 ? 1 : 0) << n;
    EXPECT_EQ(ifnull->acceptsArgCount(n), n == 2 ? 1 : 0) << n;
    EXPECT_EQ(nvl->acceptsArgCount(n), n == 2 ? 1 : 0) << n;
  }
  EXPECT_EQ(ifnull->argCount(), 2);

  // The parser's check of one call, argument by argument: search values
  // against the tested value, later results and the default against the
  // first result; then releaseArgs drops the scratch references.
  auto check = [](SQLFunc* prototype, const char* specs) {
    SQLTerms* list = makeArgs(specs, true);
    std::string verdicts;
    int32_t n = static_cast<int32_t>(list->count());
    // The positions must be checked in ascending order, because the prototype remembers earlier
    // arguments to compare later ones with. The total n is passed along so that the last position
    // can be told as the default.
    for (int32_t i = 0; i < n; ++i) {
      verdicts += prototype->checkArgTypes(i, list->at(static_cast<uint32_t>(i))->asExpr(), n) ? '1' : '0';
    }
    // The prototype is used again for the next call, so arguments left in it would be compared
    // with those of another list.
    prototype->releaseArgs();
    SQLTerm::release(list);
    return verdicts;
  };
  // Position 1, the text 'a', does not fit the numeric x and gives 0. The check still goes on: the
  // result 1 and the default 2 agree and give 1 each.
  EXPECT_EQ(check(decode, "i:1|c:a|i:1|i:2"), "1011") << "DECODE(x, 'a', 1, 2) with a numeric x";
  EXPECT_EQ(check(decode, "i:1|i:1|c:a|c:b"), "1111");
  EXPECT_EQ(check(decode, "i:1|i:1|c:a|i:2|c:b|i:3"), "111110") << "the default against the first result";
  // The text at position 3 is refused even though it reads as the number 2: types are compared
  // here, not values.
  EXPECT_EQ(check(decode, "i:1|i:1|c:a|c:2|c:e|c:b"), "111011") << "a later search value against x";
  EXPECT_EQ(check(ifnull, "c:a|i:1"), "10");
  // The two types need not be the same, just comparable: a TIMESTAMP may stand in for a DATE.
  EXPECT_EQ(check(nvl, "d:2006-05-07|ts:2006-05-07 10:11:12"), "11");
  EXPECT_EQ(decode->argCount(), 0) << "no scratch state outlives a call";
}

TEST_F(DecodeTest, TypesAndDisplaySizes) {
  Catalogue catalogue;
  // The results are 1 and 5 characters long, and the type must have room for either, so the
  // default widens it to 5.
  SQLExpr* widened = catalogue["DECODE"]->build(makeArgs("i:1|i:1|c:a|c:bbbbb"));
  EXPECT_EQ(typeText(widened->type()), "CHAR(5)") << "the longest result decides";
  EXPECT_EQ(widened->displaySize(), 5);
  SQLTerm::release(widened);

  SQLExpr* numeric = catalogue["DECODE"]->build(makeArgs("i:1|i:1|n:2.5|i:3"));
  EXPECT_EQ(typeText(numeric->type()), "NUMERIC(15,4)") << "the first result's type";
  SQLTerm::release(numeric);

  SQLExpr* byDefault = catalogue["DECODE"]->build(makeArgs("i:1|i:1|?|d:2006-05-07"));
  EXPECT_EQ(typeText(byDefault->type()), "DATE") << "no typed result: the default's type";
  SQLTerm::release(byDefault);

  RowCell* name = new RowCell("NAME", new SQLType(SQLType::kChar, 30, 0));
  SQLTerm::release(name->type());  // the cell holds its own reference
  SQLExpr* ifnull = catalogue["IFNULL"]->build(args({name, C("n/a")}));
  EXPECT_EQ(typeText(ifnull->type()), "CHAR(30)");
  EXPECT_EQ(ifnull->displaySize(), 30);
  SQLTerm::release(ifnull);
}

TEST_F(DecodeTest, TextFormsAndBinding) {
  Catalogue catalogue;
  RowCell* x = new RowCell("X", SQLType::integer10());
  x->set(I(2));
  // x goes into two argument lists, and each takes over one reference.
  x->addRef();
  Kept<SQLExpr> decode(0, catalogue["DECODE"]->build(args({x, I(1), C("a"), C("b")})));
  SQLExpr* nvl = catalogue["NVL"]->build(args({x, C("it's")}));
  EXPECT_EQ(textOf(decode.get()), "decode(X,1,'a','b')");
  // NVL is written under the name ifnull, and a quote inside a text is escaped with a backslash.
  EXPECT_EQ(textOf(nvl), "ifnull(X,'it\\'s')");
  Kept<SQLExpr> bound(1, decode->bind(nullptr, nullptr, 1));
  ASSERT_NE(bound.get(), nullptr);
  EXPECT_NE(bound.get(), decode.get());
  EXPECT_EQ(bound->compare(decode.get()), 0);
  EXPECT_NE(nvl->compare(decode.get()), 0);
  // nvl is a plain pointer, so it is released before the heap is compacted; decode and bound are
  // held in Kept.
  SQLTerm::release(nvl);
  Heap::hpCompact();
  // X is 2 and does not match 1, so the bound copy takes the default.
  EXPECT_EQ(describe(bound->evaluate()), "CHAR b");
}

// A column that cannot be bound (its table is gone).
class Unbindable : public RowCell {
 public:
  Unbindable() : RowCell("U", SQLType::integer10()) {}
  // Returning null stands for a failed bind; the cell otherwise behaves as an INTEGER column.
  SQLExpr* bind(SQLTerms*, SQLTerms*, int) override { return nullptr; }
};

// Without its search value the bound list would pair every later value with
// the wrong result; the DECODE refuses to bind instead.
TEST_F(DecodeTest, AnArgumentThatCannotBeBoundBindsNothing) {
  Catalogue catalogue;
  // Dropping the unbindable search value would leave 2, 'a', 2, 'b', 'c', where 'a' has become a
  // search value and 2 its result.
  SQLExpr* decode = catalogue["DECODE"]->build(args({I(2), new Unbindable(), C("a"), I(2), C("b"), C("c")}));
  EXPECT_EQ(decode->bind(nullptr, nullptr, 1), nullptr);
  // A failed bind leaves the original node with its owner, who still has to release it.
  SQLTerm::release(decode);
}

}  // namespace
}  // namespace functest
