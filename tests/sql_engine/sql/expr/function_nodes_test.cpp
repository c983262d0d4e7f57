// Function nodes: building with and without folding (a placeholder is never
// folded), the operators, the timestamp nodes, text forms with the
// parentheses operators need, canonical order, base columns, binding and
// the failures that give no value.
#include "function_test_support.h"
#include "value_texts.h"

namespace functest {
namespace {

// The operator prototypes as the parser's operator table makes them.
SQLFunc2* operatorPrototype(int32_t kind) {
  // Concatenation is given character samples and the other operators numeric ones; the result type
  // further down follows the same split.
  ArgumentPrototype sample = kind == funckind::kConcat ? ArgumentPrototype::kCharacter : ArgumentPrototype::kNumeric;
  SQLExpr* a = argumentPrototype(sample);
  SQLExpr* b = argumentPrototype(sample);
  // The node takes over one reference per argument. Both calls ask for the same sample, so each
  // argument gets its own addRef, and so does the shared type.
  a->addRef();
  b->addRef();
  SQLType* t = kind == funckind::kConcat ? SQLType::char255() : SQLType::numeric15_4();
  t->addRef();
  return new SQLFunc2(kind, a, b, t);
}

// left <op> right through the operator's prototype (references handed over).
SQLExpr* op(int32_t kind, SQLExpr* left, SQLExpr* right) {
  // The prototype is needed only for the call. What build() returns does not depend on it: a node,
  // a folded constant, or null when folding fails.
  SQLFunc2* prototype = operatorPrototype(kind);
  SQLExpr* node = prototype->build(args({left, right}));
  SQLTerm::release(prototype);
  return node;
}

// Without a value the cell still prints by its name but evaluates to nothing, which suits tests
// that look only at text, type or order.
RowCell* cell(const char* name, SQLConst* value = nullptr, SQLType* type = SQLType::integer10()) {
  RowCell* c = new RowCell(name, type);
  c->set(value);
  return c;
}

using FunctionNodes = FunctionTest;

TEST_F(FunctionNodes, ConstantCallsFoldAndPlaceholdersNever) {
  Catalogue catalogue;
  // Folding works from the inside out: 2 * 3 becomes 6 first, then 1 + 6 becomes 7, and no
  // function node remains.
  EXPECT_EQ(describeExpr(op(funckind::kPlus, I(1), op(funckind::kTimes, I(2), I(3)))), "INTEGER 7");

  SQLExpr* placeholder = unboundPlaceholder();
  SQLExpr* abs = catalogue["ABS"]->build(args({placeholder}));
  ASSERT_NE(abs, nullptr);
  ASSERT_NE(abs->asFunc(), nullptr);
  ASSERT_NE(abs->asFunc()->asFunc1(), nullptr);
  // The node holds the placeholder object itself, not a copy, so a value set on it later reaches
  // the call.
  EXPECT_EQ(abs->asFunc()->asFunc1()->arg(0), placeholder);
  EXPECT_EQ(textOf(abs), "abs(?)");
  EXPECT_EQ(abs->evaluate(), nullptr) << "an unbound placeholder gives no value";
  SQLTerm::release(abs);

  // One placeholder among constants keeps the whole call a node; the
  // constant arguments stay as they were written.
  SQLExpr* sub = catalogue["SUBSTRING"]->build(makeArgs("c:abc|?|i:1"));
  EXPECT_EQ(describeExpr(sub), "node substring('abc',?,1)");
  EXPECT_EQ(describeExpr(op(funckind::kTimes, N("2"), unboundPlaceholder())), "node 2 * ?");
}

// A placeholder holding a value is still the parameter of each execution:
// folding it would freeze the value it held while the call was built.
TEST_F(FunctionNodes, APlaceholderHoldingAValueIsNeverFoldedEither) {
  Catalogue catalogue;
  SQLPlaceHolder* p = unboundPlaceholder();
  p->setValue(I(-3));
  auto withP = [&](std::initializer_list<SQLTerm*> more) {
    // All five calls share one placeholder, and each argument list takes over a reference, so one
    // is added per list. The test's own reference is released at the end.
    p->addRef();
    SQLTerms* list = args({p});
    for (SQLTerm* t : more) list->append(t);
    return list;
  };
  SQLExpr* abs = catalogue["ABS"]->build(withP({}));
  SQLExpr* ifnull = catalogue["IFNULL"]->build(withP({I(0)}));
  SQLExpr* decode = catalogue["DECODE"]->build(withP({I(-3), C("minus three"), C("other")}));
  // A cast without an argument serves as the prototype; create() then makes the real node around
  // the placeholder.
  SQLCast* toChar = new SQLCast(nullptr, SQLType::char255()->addRef()->asType());
  p->addRef();
  SQLExpr* cast = toChar->create(p);
  // The arguments are unit 3 (day), the placeholder as the count, and 1 May 2006.
  SQLTerms* shift = args({unit(3)});
  p->addRef();
  shift->append(p);
  shift->append(D(1, 5, 2006));
  SQLExpr* later = catalogue["TIMESTAMPADD"]->build(shift);
  for (SQLExpr* e : {abs, ifnull, decode, cast, later}) {
    ASSERT_NE(e, nullptr);
    // Still being a function node is the proof that nothing was folded; a constant would give null
    // here.
    EXPECT_NE(e->asFunc(), nullptr) << textOf(e);
  }
  EXPECT_EQ(describe(abs->evaluate()), "INTEGER 3");
  EXPECT_EQ(describe(decode->evaluate()), "CHAR minus three");
  // With -3 in the placeholder, 1 May 2006 moves back three days to 28 April.
  EXPECT_EQ(describe(later->evaluate()), "DATE 28.04.2006");
  // The nodes are not rebuilt. They read the placeholder again on each evaluation, so 5 now gives
  // 6 May, and DECODE no longer finds its -3 and falls through to the default.
  p->setValue(I(5));  // the next execution's parameter
  EXPECT_EQ(describe(abs->evaluate()), "INTEGER 5");
  EXPECT_EQ(describe(ifnull->evaluate()), "INTEGER 5");
  EXPECT_EQ(describe(decode->evaluate()), "CHAR other");
  EXPECT_EQ(describe(cast->evaluate()), "CHAR 5");
  EXPECT_EQ(describe(later->evaluate()), "DATE 06.05.2006");
  // The element type is spelled out because the pointers have different types, from which a braced
  // list cannot deduce one.
  for (SQLTerm* t : std::initializer_list<SQLTerm*>{abs, ifnull, decode, cast, later, toChar, p}) {
    SQLTerm::release(t);
  }
}

TEST_F(FunctionNodes, OperatorNodesDeclareTheirPrototypesType) {
  SQLExpr* sum = op(funckind::kPlus, cell("A", I(4)), I(1));
  ASSERT_NE(sum, nullptr);
  ASSERT_NE(sum->asFunc(), nullptr);
  ASSERT_NE(sum->asFunc()->asFunc2(), nullptr);
  EXPECT_EQ(sum->asFunc()->kind(), funckind::kPlus);
  // The type comes from the prototype and the value from the operands: the sum is declared
  // NUMERIC(15,4), yet 4 + 1 evaluates to an INTEGER.
  EXPECT_EQ(typeText(sum->type()), "NUMERIC(15,4)") << "declared, whatever the values are";
  EXPECT_EQ(describe(sum->evaluate()), "INTEGER 5");
  SQLTerm::release(sum);

  EXPECT_EQ(describeExpr(op(funckind::kConcat, C("ab"), C("cd"))), "CHAR abcd");
  EXPECT_EQ(describeExpr(op(funckind::kMinus, N("1.5"), F("0.5"))), "FLOAT 1.0");
  // Division by zero is not a failed fold: it yields a NULL that still carries the type INTEGER.
  EXPECT_EQ(describeExpr(op(funckind::kDivide, I(7), I(0))), "NULL:INTEGER");
}

TEST_F(FunctionNodes, AFoldThatFailsBuildsNothingAndLeavesItsFault) {
  // Any fault left from before is cleared, so the code read below can come only from this fold.
  clearValueFault();
  // Eleven nines squared need 22 digits. The build gives null instead of a node, and the reason is
  // kept in the value fault.
  EXPECT_EQ(op(funckind::kTimes, N("99999999999"), N("99999999999")), nullptr);
  EXPECT_EQ(takeValueFault().code, valuefault::kNumericOverflow);
}

TEST_F(FunctionNodes, TimestampCallsBecomeTwoArgumentNodesOfTheirUnit) {
  Catalogue catalogue;
  // Three arguments go in but a two-argument node comes out: the unit moves into the node itself
  // and appears again only in the printed text.
  SQLExpr* add = catalogue["TIMESTAMPADD"]->build(args({unit(2), I(2), cell("T", nullptr, SQLType::timestamp())}));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(add->asFunc(), nullptr);
  ASSERT_NE(add->asFunc()->asFunc2(), nullptr);
  EXPECT_EQ(add->asFunc()->kind(), funckind::kTimestampAdd);
  EXPECT_EQ(typeText(add->type()), "TIMESTAMP") << "a TIMESTAMP moved stays one";
  EXPECT_EQ(textOf(add), "timestampadd( SQL_TSI_HOUR,2,T)");
  SQLTerm::release(add);

  SQLExpr* diff = catalogue["TIMESTAMPDIFF"]->build(
      args({unit(3), cell("D1", D(7, 5, 2006), SQLType::date()), cell("D2", D(1, 5, 2006), SQLType::date())}));
  ASSERT_NE(diff, nullptr);
  EXPECT_EQ(textOf(diff), "timestampdiff( SQL_TSI_DAY,D1,D2)");
  EXPECT_EQ(typeText(diff->type()), "NUMERIC(10)");
  // 1 May minus 7 May gives -6, so swapping the two dates would flip the sign.
  EXPECT_EQ(describe(diff->evaluate()), "INTEGER -6") << "the second date minus the first";
  SQLTerm::release(diff);

  // Only the eight unit nodes name a unit: a placeholder or another system
  // value builds nothing.
  EXPECT_EQ(catalogue["TIMESTAMPADD"]->build(makeArgs("?|i:1|d:2006-05-07")), nullptr);
  // The argument list takes over a reference even when the build is refused, so the shared NOW
  // node needs one added first.
  SQLSysConst::now()->addRef();
  EXPECT_EQ(catalogue["TIMESTAMPDIFF"]->build(args({SQLSysConst::now(), D(1, 1, 2006), D(2, 1, 2006)})),
            nullptr);
  EXPECT_EQ(catalogue["TIMESTAMPADD"]->build(makeArgs("u:1|i:1")), nullptr) << "two arguments";
}

TEST_F(FunctionNodes, TimestampNodesOfDifferentUnitsAreDifferentExpressions) {
  Catalogue catalogue;
  RowCell* t = cell("T", nullptr, SQLType::timestamp());
  auto build = [&](int32_t u) {
    // The same cell goes into all three nodes, leaving the unit as the only possible difference
    // between them.
    t->addRef();
    return catalogue["TIMESTAMPADD"]->build(args({unit(u), I(1), t}));
  };
  SQLExpr* day = build(3);
  SQLExpr* day2 = build(3);
  SQLExpr* hour = build(2);
  EXPECT_EQ(day->compare(day2), 0);
  EXPECT_TRUE(day->equals(day2));
  // With equal arguments the unit decides: day is 3 and hour is 2, so day sorts later. If the unit
  // were left out of the comparison, moving by a day and by an hour would count as one expression.
  EXPECT_GT(day->compare(hour), 0);
  EXPECT_LT(hour->compare(day), 0);
  EXPECT_FALSE(day->equals(hour));
  for (SQLTerm* x : {static_cast<SQLTerm*>(day), static_cast<SQLTerm*>(day2), static_cast<SQLTerm*>(hour),
                     static_cast<SQLTerm*>(t)}) {
    SQLTerm::release(x);
  }
}

// The expression is given as a function, so it is built when the test runs and not while the
// static table is initialised.
struct Printed {
  const char* expected;
  SQLExpr* (*make)();
};

SQLExpr* A() { return cell("A"); }
SQLExpr* B() { return cell("B"); }
SQLExpr* Cc() { return cell("C"); }

// Parentheses must keep the tree's meaning: A - (B - C) needs them, while A - B - C already groups
// to the left. A sum on the left of a minus keeps them too. An absent argument prints as nothing,
// as in left(A,). The printed name belongs to the kind and not to the name used in the call, so
// LCASE appears as lower and CONCAT as ||.
const Printed kPrinted[] = {
    {"A - (B - C)", [] { return op(funckind::kMinus, A(), op(funckind::kMinus, B(), Cc())); }},
    {"A - B - C", [] { return op(funckind::kMinus, op(funckind::kMinus, A(), B()), Cc()); }},
    {"(A - B) * C", [] { return op(funckind::kTimes, op(funckind::kMinus, A(), B()), Cc()); }},
    {"A / (B * C)", [] { return op(funckind::kDivide, A(), op(funckind::kTimes, B(), Cc())); }},
    {"A + B * C", [] { return op(funckind::kPlus, A(), op(funckind::kTimes, B(), Cc())); }},
    {"A * B + C", [] { return op(funckind::kPlus, op(funckind::kTimes, A(), B()), Cc()); }},
    {"(A + B) - C", [] { return op(funckind::kMinus, op(funckind::kPlus, A(), B()), Cc()); }},
    {"A || B || C", [] { return op(funckind::kConcat, op(funckind::kConcat, A(), B()), Cc()); }},
    {"A + (B || C)", [] { return op(funckind::kPlus, A(), op(funckind::kConcat, B(), Cc())); }},
    {"abs(A - B) * C", [] {
       // The call's own parentheses already enclose A - B, so the product adds none around it.
       Catalogue c;
       return op(funckind::kTimes, c["ABS"]->build(args({op(funckind::kMinus, A(), B())})), Cc());
     }},
    {"~A", [] { return static_cast<SQLExpr*>(new SQLFunc1(funckind::kBitNot, A(), nullptr)); }},
    {"A % B", [] { return static_cast<SQLExpr*>(new SQLFunc2(4, A(), B(), nullptr)); }},
    {"left(A,)", [] { return static_cast<SQLExpr*>(new SQLFunc2(17, A(), nullptr, nullptr)); }},
    {"(A,B)", [] { return static_cast<SQLExpr*>(new SQLFunc2(funckind::kRowValue, A(), B(), nullptr)); }},
    {"lower(A)", [] { return Catalogue()["LCASE"]->build(args({A()})); }},
    {"A || B", [] { return Catalogue()["CONCAT"]->build(args({A(), B()})); }},
    {"insert(A,1,2,'x')", [] { return Catalogue()["INSERT"]->build(args({A(), I(1), I(2), C("x")})); }},
    {"pi()", [] { return static_cast<SQLExpr*>(new SQLFunc(funckind::kPi, nullptr)); }},
};

TEST_F(FunctionNodes, TextFormsWithTheParenthesesOperatorsNeed) {
  for (const Printed& p : kPrinted) {
    SQLExpr* e = p.make();
    EXPECT_EQ(textOf(e), p.expected);
    SQLTerm::release(e);
  }
}

TEST_F(FunctionNodes, KindNames) {
  const std::pair<int32_t, const char*> names[] = {
      {0, "+"}, {8, "~"}, {9, "||"}, {10, "ascii"}, {13, "decode"}, {14, "difference"}, {36, "dayofmonth"},
      {46, "timestampadd"}, {73, "truncate"}, {74, "cast"}, {75, "count"}, {79, "max"}, {80, ""},
      {81, "???"}, {-1, "???"}};
  for (const auto& [kind, name] : names) EXPECT_STREQ(SQLFunc::kindName(kind), name) << kind;
}

TEST_F(FunctionNodes, CanonicalOrder) {
  Catalogue catalogue;
  RowCell* x = cell("X");
  auto call = [&](const char* name) {
    x->addRef();
    return catalogue[name]->build(args({x}));
  };
  SQLExpr* length1 = call("LENGTH");
  SQLExpr* length2 = call("LENGTH");
  SQLExpr* upper = call("UPPER");
  SQLExpr* left = catalogue["LEFT"]->build(args({x->addRef(), I(1)}));
  EXPECT_EQ(length1->compare(length2), 0) << "the same call twice";
  EXPECT_LT(length1->compare(upper), 0) << "kind 18 before kind 30";
  // The argument count weighs more than the kind: LEFT is kind 17 and UPPER kind 30, yet UPPER
  // comes first because it has one argument.
  EXPECT_LT(upper->compare(left), 0) << "one argument before two";
  EXPECT_EQ(length1->compare(x), 1) << "a function node sorts after any other expression";

  // An absent argument must not break the comparison; it sorts before a present one, seen from
  // either side.
  SQLFunc2* missing = new SQLFunc2(17, x->addRef()->asExpr(), nullptr, nullptr);
  SQLFunc2* present = new SQLFunc2(17, x->addRef()->asExpr(), I(1), nullptr);
  EXPECT_LT(missing->compare(present), 0);
  EXPECT_GT(present->compare(missing), 0);
  for (SQLTerm* t : std::initializer_list<SQLTerm*>{length1, length2, upper, left, missing, present, x}) {
    SQLTerm::release(t);
  }
}

TEST_F(FunctionNodes, UpperAndLowerStandForTheirColumn) {
  Catalogue catalogue;
  RowCell* name = cell("NAME", nullptr, SQLType::char255());
  for (const char* f : {"UPPER", "UCASE", "LOWER", "LCASE", "LTRIM", "RTRIM", "LENGTH"}) {
    SQLExpr* node = catalogue[f]->build(args({name->addRef()}));
    bool standsForColumn = std::string(f) == "UPPER" || std::string(f) == "UCASE" ||
                           std::string(f) == "LOWER" || std::string(f) == "LCASE";
    // Changing case still leads back to the column, and the very same cell is returned. Trimming
    // and LENGTH give null, so they do not stand for it.
    EXPECT_EQ(node->baseColumn(), standsForColumn ? name : nullptr) << f;
    SQLTerm::release(node);
  }
  SQLTerm::release(name);
}

TEST_F(FunctionNodes, NiladicPrototypes) {
  Catalogue catalogue;
  // PI is constant and folds at once.
  EXPECT_EQ(describeExpr(catalogue["PI"]->build(args({}))), "FLOAT 3.141593");
  const std::pair<const char*, SQLSysConst*> shared[] = {{"CURDATE", SQLSysConst::curdate()},
                                                         {"CURTIME", SQLSysConst::curtime()},
                                                         {"NOW", SQLSysConst::now()},
                                                         {"RAND", SQLSysConst::rand()}};
  for (const auto& [name, node] : shared) {
    SQLExpr* built = catalogue[name]->build(args({}));
    // These builds return the shared system node itself and not a copy; the reference that comes
    // with it is released here.
    EXPECT_EQ(built, node) << name;
    SQLTerm::release(built);
  }
  // Another niladic kind builds the prototype itself; an argument or a
  // missing list builds nothing.
  SQLFunc* other = new SQLFunc(14, nullptr);
  SQLExpr* built = other->build(args({}));
  EXPECT_EQ(built, other);
  // built and other are one object with two references, so this release leaves other usable for
  // the two calls that follow.
  SQLTerm::release(built);
  EXPECT_EQ(other->build(args({I(1)})), nullptr);
  EXPECT_EQ(other->build(nullptr), nullptr);
  SQLTerm::release(other);
}

TEST_F(FunctionNodes, ArgumentCountsThatDoNotFitBuildNothing) {
  Catalogue catalogue;
  // Too many arguments, too few and a missing list all end in a null result, so a caller has to
  // check what build() returns.
  EXPECT_EQ(catalogue["ABS"]->build(makeArgs("i:1|i:2")), nullptr);
  EXPECT_EQ(catalogue["LEFT"]->build(makeArgs("c:a")), nullptr);
  EXPECT_EQ(catalogue["INSERT"]->build(makeArgs("")), nullptr);
  EXPECT_EQ(catalogue["REPLACE"]->build(nullptr), nullptr);
}

TEST_F(FunctionNodes, BindingCopiesTheNodeOverBoundArguments) {
  Catalogue catalogue;
  RowCell* a = cell("A", C("abc"), SQLType::char255());
  Kept<SQLExpr> node(0, catalogue["LEFT"]->build(args({a, I(2)})));
  Kept<SQLExpr> bound(1, node->bind(nullptr, nullptr, 1));
  ASSERT_NE(bound.get(), nullptr);
  // Binding gives a separate node that still compares equal to the one it came from.
  EXPECT_NE(bound.get(), node.get());
  EXPECT_EQ(bound->compare(node.get()), 0);
  Heap::hpCompact();
  // Evaluating after hpCompact() shows that the bound copy still reaches its arguments once the
  // heap has been compacted. The first two characters of 'abc' are 'ab'.
  EXPECT_EQ(describe(bound->evaluate()), "CHAR ab");
  EXPECT_EQ(typeText(bound->type()), "CHAR(255)");
}

TEST_F(FunctionNodes, NoValueWithoutEvaluatorArgumentOrArgumentValue) {
  // A kind no one-argument node evaluates (REVERSE has a name, no function).
  SQLFunc1* reverse = new SQLFunc1(24, C("abc"), nullptr);
  EXPECT_EQ(reverse->evaluate(), nullptr);
  SQLTerm::release(reverse);

  SQLFunc2* missing = new SQLFunc2(17, C("abc"), nullptr, nullptr);
  // An absent argument is treated like one without a value: the result is null, although the first
  // argument does have a value.
  EXPECT_EQ(missing->evaluate(), nullptr);
  SQLTerm::release(missing);

  // The first argument's value is given back when the second has none.
  RowCell* empty = cell("E");
  SQLFunc4* insert = new SQLFunc4(15, C("abc"), I(1), empty, C("x"), nullptr);
  EXPECT_EQ(insert->evaluate(), nullptr);
  // The third argument was asked exactly once. The cell belongs to the node, so its counter must
  // be read before the release below.
  EXPECT_EQ(empty->evaluations(), 1);
  SQLTerm::release(insert);
}

TEST_F(FunctionNodes, TreeWalksReachEveryArgument) {
  RowCell* a = cell("A");
  RowCell* b = cell("B");
  // The middle argument is left out on purpose: each walk below has to step over the gap and still
  // go on to B.
  SQLFunc3* node = new SQLFunc3(29, a, nullptr, b, nullptr);
  EXPECT_EQ(node->prepare(), 1);
  EXPECT_EQ(node->containsAggregate(), 0);
  EXPECT_EQ(node->registerAggregates(nullptr), 1);
  EXPECT_EQ(node->dependsOnly(nullptr, 1), 1);
  EXPECT_EQ(node->usesTable(nullptr), 0);
  EXPECT_EQ(node->rebind(nullptr, nullptr), 1);
  // The gap stays visible in the text, so B is still recognisable as the third argument.
  EXPECT_EQ(textOf(node), "substring(A,,B)");
  SQLTerm::release(node);
}

}  // namespace
}  // namespace functest
