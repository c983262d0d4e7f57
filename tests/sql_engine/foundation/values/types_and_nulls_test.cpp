// SQL types (names, Java types, display sizes, families, assignability,
// shared instances), NULL constants (conversions, evaluation, the result of
// every function on a NULL), BIT and BINARY constants, and the term-list
// functions of the expression root.
#include <cstring>
#include <functional>

#include "value_test_support.h"

namespace valuetest {
namespace {

using TypesAndNulls = ValuesTest;

// Gives a type's SQL text as a std::string that compares and prints directly in the checks. The
// cast is there because toSQL is called on a non-const object. The text is copied by its length,
// so the result no longer depends on the local String.
std::string typeSql(const SQLType& t) {
  String s;
  const_cast<SQLType&>(t).toSQL(s);
  return std::string(s.data(), s.length());
}

TEST_F(TypesAndNulls, TypeTable) {
  // Each row is a type with the answers it must give. The java column uses the codes of
  // java.sql.Types, for example 12 for VARCHAR and 93 for TIMESTAMP, and 0 where hasJavaType must
  // say no. For NUMERIC the display size is length plus scale plus one: 15 and 4 give 20, 20 and
  // 17 give 38.
  struct {
    uint32_t code;
    int32_t length, scale;
    const char* sql;
    int32_t java, display;
  } cases[] = {
      {SQLType::kInteger, 10, 0, "NUMERIC(10)", 4, 10},
      {SQLType::kSmallInt, 5, 0, "NUMERIC(5)", 5, 10},
      {SQLType::kTinyInt, 3, 0, "NUMERIC(3)", -6, 10},
      {SQLType::kNumeric, 8, 0, "NUMERIC(8)", 2, 9},
      {SQLType::kNumeric, 15, 4, "NUMERIC(15,4)", 2, 20},
      {SQLType::kNumeric, 20, 17, "NUMERIC(20,17)", 2, 38},
      {SQLType::kFloat, 0, 0, "FLOAT", 8, 20},
      {SQLType::kChar, 255, 0, "CHAR(255)", 1, 255},
      {SQLType::kVarChar, 30, 0, "VARCHAR(30)", 12, 30},
      {SQLType::kText, 0, 0, "TEXT", 12, 10},
      {SQLType::kDate, 0, 0, "DATE", 91, 8},
      {SQLType::kTime, 0, 0, "TIME", 92, 8},
      {SQLType::kTimeStamp, 0, 0, "TIMESTAMP", 93, 17},
      {SQLType::kBit, 0, 0, "BIT", -7, 1},
      {SQLType::kBinary, 16, 0, "BINARY(16)", -2, 16},
      {SQLType::kVarBinary, 65535, 0, "VARBINARY(65535)", -3, 65535},
      {SQLType::kImage, 65535, 0, "IMAGE", -3, 65535},
      {SQLType::kInterval, 0, 0, "INTERVAL", 0, 17},
  };
  for (const auto& c : cases) {
    SQLType t(c.code, c.length, c.scale);
    EXPECT_EQ(typeSql(t), c.sql);
    // Both start at -1, a value found in no row, so a javaType that leaves one unwritten fails the
    // checks below. INTERVAL has to fill them too, although it has no Java type.
    int32_t precision = -1, scale = -1;
    EXPECT_EQ(t.javaType(&precision, &scale), c.java) << c.sql;
    EXPECT_EQ(precision, c.length);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(t.hasJavaType(), c.java != 0 ? 1 : 0) << c.sql;
    EXPECT_EQ(t.displaySize(), c.display) << c.sql;
  }
  // A code outside the known types must be answered, not crash: toSQL returns 0 and leaves the
  // text empty, the name is null, and the type accepts no CHAR.
  SQLType unknown(0x12345, 1, 0);
  String s;
  EXPECT_EQ(unknown.toSQL(s), 0);
  EXPECT_EQ(s.length(), 0u);
  EXPECT_EQ(unknown.name(), nullptr);
  EXPECT_EQ(unknown.displaySize(), 0);
  EXPECT_EQ(unknown.isAssignableFrom(SQLType::char255()), 0);
}

TEST_F(TypesAndNulls, FamiliesAndAssignability) {
  SQLType binary(SQLType::kBinary, 10, 0), varchar(SQLType::kVarChar, 10, 0);
  // BIT counts as one of the binary family here, which is why a BINARY type has its class.
  EXPECT_EQ(SQLType::bit()->hasClass(&binary), 1);
  EXPECT_EQ(SQLType::integer10()->hasClass(SQLType::floatType()), 1);
  EXPECT_EQ(SQLType::char255()->hasClass(SQLType::date()), 0);
  EXPECT_EQ(SQLType::char255()->hasClass(SQLType::interval()), 0);
  EXPECT_EQ(SQLType::interval()->hasClass(SQLType::interval()), 1);
  EXPECT_EQ(SQLType::interval()->hasClass(nullptr), 0);
  // INTERVAL is in none of the four families, yet it has its own class two lines up. Code that
  // sorts types by these four predicates alone needs a separate branch for it.
  EXPECT_FALSE(SQLType::interval()->isNumericClass() || SQLType::interval()->isCharacterClass() ||
               SQLType::interval()->isDateTimeClass() || SQLType::interval()->isBinaryClass());
  EXPECT_TRUE(SQLType::bit()->isBinaryClass());
  EXPECT_TRUE(SQLType::integer10()->isFixedPrecision());
  EXPECT_FALSE(SQLType::floatType()->isFixedPrecision());

  // The question is directed: may a value of the given type go where the asked one is wanted?
  // Swapping the two can change the answer. TIME takes a TIMESTAMP but not a DATE, BINARY takes
  // BIT but BIT does not take BINARY, and a missing type is refused.
  struct {
    SQLType* asked;
    SQLType* given;
    int expected;
  } cases[] = {
      {SQLType::time(), SQLType::timestamp(), 1}, {SQLType::time(), SQLType::date(), 0},
      {SQLType::date(), SQLType::time(), 0},      {SQLType::date(), &varchar, 1},
      {&binary, SQLType::bit(), 1},               {SQLType::bit(), &binary, 0},
      {SQLType::char255(), SQLType::interval(), 1}, {SQLType::interval(), SQLType::char255(), 0},
      {SQLType::floatType(), SQLType::char255(), 1}, {SQLType::integer10(), SQLType::date(), 0},
      {SQLType::timestamp(), SQLType::date(), 1},  {SQLType::char255(), nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.asked->isAssignableFrom(c.given), c.expected)
        << typeSql(*c.asked) << " from " << (c.given ? typeSql(*c.given) : "null");
  }
}

TEST_F(TypesAndNulls, TypeEqualityAndSharedInstances) {
  SQLType a(SQLType::kChar, 10, 0), b(SQLType::kChar, 20, 0);
  SQLType n1(SQLType::kNumeric, 15, 4), n2(SQLType::kNumeric, 15, 4);
  // The length is part of equality, so CHAR(10) and CHAR(20) differ although code and scale agree.
  EXPECT_EQ(a.equals(&b), 0);
  EXPECT_EQ(n1.equals(&n2), 1);
  SQLTerms list;
  // A term that is no type compares as unequal, so equals has to find out what it was given before
  // it reads any type fields.
  EXPECT_EQ(n1.equals(&list), 0);
  SQLType* shared = SQLType::numeric15_4();
  // The accessor hands out the same object without adding a reference. A caller that passes it on
  // to an owner must therefore add one first, as the column test at the end does for TEXT.
  int32_t refs = shared->extraRefs();
  EXPECT_EQ(SQLType::numeric15_4(), shared);
  EXPECT_EQ(shared->extraRefs(), refs);
}

TEST_F(TypesAndNulls, NullConversionsAndEvaluation) {
  SQLType varchar(SQLType::kVarChar, 10, 0), image(SQLType::kImage, 100, 0);
  SQLType smallint(SQLType::kSmallInt, 5, 0);
  // The target decides the kind of NULL. Character, DATE and binary targets give the empty value
  // of their class, shown without the NULL: prefix. SMALLINT falls to the NUMERIC(10) NULL, while
  // TEXT, INTERVAL and a missing type give no constant at all.
  struct {
    const char* name;
    SQLType* target;
    const char* expected;
  } nullOf[] = {
      {"CHAR(255)", SQLType::char255(), "CHAR "},
      {"VARCHAR", &varchar, "CHAR "},
      {"DATE", SQLType::date(), "DATE "},
      {"IMAGE", &image, "BINARY "},
      {"SMALLINT", &smallint, "NULL:NUMERIC(10) "},
      {"FLOAT", SQLType::floatType(), "NULL:FLOAT "},
      {"TIME", SQLType::time(), "NULL:TIME "},
      {"TIMESTAMP", SQLType::timestamp(), "NULL:TIMESTAMP "},
      {"BIT", SQLType::bit(), "NULL:BIT "},
      {"TEXT", SQLType::text(), "<none>"},
      {"INTERVAL", SQLType::interval(), "<none>"},
      {"no type", nullptr, "<none>"},
  };
  // nullOf and convertTo on an untyped NULL are two ways to the same answer, so both run against
  // one table and cannot drift apart.
  for (const auto& c : nullOf) {
    EXPECT_EQ(describe(SQLNullConst::nullOf(c.target)), c.expected) << c.name;
    EXPECT_EQ(describe(NUL()->convertTo(c.target)), c.expected) << c.name;
  }
  // The CHAR NULL is the shared empty text itself, not a copy. nullOf still returns a counted
  // reference, hence the release.
  SQLConst* charNull = SQLNullConst::nullOf(SQLType::char255());
  EXPECT_EQ(charNull, SQLCharConst::empty());
  SQLTerm::release(charNull);

  auto typedNull = [](SQLType* t) {
    t->addRef();
    return SQLNullConst::create(t);
  };
  Held vc(typedNull(new SQLType(SQLType::kVarChar, 10, 0)));
  EXPECT_EQ(describe(vc->evaluate()), "CHAR ");
  // Evaluating a NULL typed TEXT gives the empty text, although nullOf above has no answer for
  // TEXT.
  Held tx(typedNull(new SQLType(SQLType::kText, 0, 0)));
  EXPECT_EQ(describe(tx->evaluate()), "CHAR ");
  Held lit(NUL());
  // An untyped NULL evaluates to itself. The result carries its own reference beside the one in
  // lit, so it is released separately.
  SQLConst* e = lit->evaluate();
  EXPECT_EQ(e, lit.c);
  SQLTerm::release(e);
  EXPECT_EQ(sql(NUL()), "NULL");
  EXPECT_EQ(sql(SQLConst::shared(SQLIntConst::nullValue())), "NULL");
  EXPECT_EQ(take(NUL()), "");
  // The typed NULL releases its type: the freshly made types above must go.
}

TEST_F(TypesAndNulls, EveryFunctionOnNull) {
  using Slot = std::function<SQLConst*(SQLConst*)>;
  // The function called, not the operand, sets the type of the result. The operand is a FLOAT NULL
  // in each case, yet abs gives a NUMERIC(10) NULL, monthname the empty text and addMonth the
  // empty date.
  struct {
    const char* name;
    Slot slot;
    const char* expected;
  } cases[] = {
      {"abs", [](SQLConst* n) { return n->abs(); }, "NULL:NUMERIC(10) "},
      {"week", [](SQLConst* n) { return n->week(); }, "NULL:NUMERIC(10) "},
      {"mod", [](SQLConst* n) { return n->mod(I(2)); }, "NULL:NUMERIC(10) "},
      {"diffDay", [](SQLConst* n) { return n->diffDay(D(1, 1, 2006)); }, "NULL:NUMERIC(10) "},
      {"instr", [](SQLConst* n) { return n->instr(C("a"), I(1), I(1)); }, "NULL:NUMERIC(10) "},
      {"sqrt", [](SQLConst* n) { return n->sqrt(); }, "NULL:FLOAT "},
      {"atan2", [](SQLConst* n) { return n->atan2(I(1)); }, "NULL:FLOAT "},
      {"addMonth", [](SQLConst* n) { return n->addMonth(I(1)); }, "DATE "},
      {"monthname", [](SQLConst* n) { return n->monthname(); }, "CHAR "},
      {"insert", [](SQLConst* n) { return n->insert(I(1), I(1), C("x")); }, "CHAR "},
      {"minus", [](SQLConst* n) { return n->minus(I(1)); }, "NULL:FLOAT "},
      {"times", [](SQLConst* n) { return n->times(I(1)); }, "NULL:FLOAT "},
      {"divide", [](SQLConst* n) { return n->divide(I(1)); }, "NULL:FLOAT "},
      {"power", [](SQLConst* n) { return n->power(I(1)); }, "NULL:FLOAT "},
      {"negate", [](SQLConst* n) { return n->negate(); }, "NULL:FLOAT "},
      {"divisionByZero", [](SQLConst* n) { return n->divisionByZero(); }, "NULL:FLOAT "},
  };
  for (const auto& c : cases) {
    // A function uses up the reference it is called on, so each case takes a new one to the shared
    // NULL.
    SQLConst* floatNull = SQLConst::shared(SQLFloatConst::nullValue());
    EXPECT_EQ(describe(c.slot(floatNull)), c.expected) << c.name;
  }
  // A TIME or TIMESTAMP NULL moved by an interval keeps its type.
  EXPECT_EQ(describe(SQLNullConst::nullOf(SQLType::time())->addHour(I(1))), "NULL:TIME ");
  EXPECT_EQ(describe(SQLNullConst::nullOf(SQLType::timestamp())->addMonth(I(-1))), "NULL:TIMESTAMP ");
  Held n(NUL());
  EXPECT_EQ(n->isEmpty(), 1);
  EXPECT_EQ(n->asInt(), 0);
  EXPECT_EQ(n->asDouble(), 0.0);
}

TEST_F(TypesAndNulls, BitConstants) {
  // A literal needs its quotes and at least one digit, each 0 or 1. Any 1 makes the bit 1 wherever
  // it stands: the long rows have it last of 20 digits and first of 17, so reading only one end,
  // or a narrow number, would fail.
  struct {
    const char* literal;
    const char* expected;
  } literals[] = {{"'1'", "BIT 1"}, {"'0101'", "BIT 1"}, {"'00000000000000000001'", "BIT 1"},
                  {"'10000000000000000'", "BIT 1"}, {"'0'", "BIT 0"}, {"'0000'", "BIT 0"},
                  {"''", "<none>"}, {"'2'", "<none>"}, {"'01x'", "<none>"}, {"1'", "<none>"}};
  for (const auto& l : literals) EXPECT_EQ(describe(SQLBitConst::parseLiteral(l.literal)), l.expected) << l.literal;
  // Every non-zero number tried, negative too, must give the one shared TRUE object, so the checks
  // compare pointers. Both results are counted references, which drop gives back.
  SQLConst* five = SQLBitConst::fromInt(5);
  SQLConst* minus = SQLBitConst::fromInt(-1);
  EXPECT_EQ(five, SQLBitConst::trueValue());
  EXPECT_EQ(minus, five);
  SQLConst::drop(five, minus);
  EXPECT_EQ(describe(SQLBitConst::fromInt(1)->convertTo(SQLType::char255())), "CHAR 1");
  EXPECT_EQ(describe(SQLBitConst::fromInt(1)->convertTo(SQLType::integer10())), "<none>");
  Held t(SQLBitConst::fromInt(1)), f(SQLBitConst::fromInt(0)), seven(I(7)), n(NUL());
  EXPECT_EQ(t->compare(f.c), 1);
  EXPECT_LT(f->compare(seven.c), 0);
  EXPECT_EQ(f->compare(n.c), 1);
  EXPECT_EQ(sql(SQLBitConst::fromInt(0)), "B'0'");
  EXPECT_EQ(t->displaySize(), 1);
}

TEST_F(TypesAndNulls, BinaryConstants) {
  const uint8_t b12[] = {0x01, 0x02}, b13[] = {0x01, 0x03}, ff[] = {0xFF}, zero[] = {0x00};
  const uint8_t one[] = {0x01}, oneZero[] = {0x01, 0x00}, ab[] = {0x01, 0xAB};
  auto B = [](const uint8_t* d, size_t n) { return SQLBinaryConst::create(d, n); };
  Held x12(B(b12, 2)), x13(B(b13, 2)), xff(B(ff, 1)), x00(B(zero, 1)), x1(B(one, 1)), x10(B(oneZero, 2));
  // Bytes compare as unsigned from the left: 0xFF is above 0x00, which signed bytes would turn
  // round. Where one value is the start of the other, the shorter comes first.
  EXPECT_LT(x12->compare(x13.c), 0);
  EXPECT_GT(xff->compare(x00.c), 0);
  EXPECT_EQ(x1->compare(x10.c), -1);
  EXPECT_EQ(x10->compareValue(x1.c), 1);
  Held n(NUL());
  // The two comparisons disagree about NULL: compareValue puts the binary value before it, compare
  // after it. They cannot be exchanged where NULLs may occur.
  EXPECT_EQ(x1->compareValue(n.c), -1);
  EXPECT_EQ(x1->compare(n.c), 1);
  EXPECT_EQ(sql(B(ab, 2)), "CAST( '01AB' AS BINARY(2))");
  EXPECT_EQ(describe(B(ab, 2)->convertTo(SQLType::char255())), "CHAR 01AB");
  SQLType varbinary(SQLType::kVarBinary, 10, 0);
  EXPECT_EQ(describe(B(ab, 2)->convertTo(&varbinary)), "<none>");
  EXPECT_EQ(describe(SQLBinaryConst::fromHex("0g", 0)), "<none>");
  EXPECT_EQ(describe(SQLBinaryConst::fromHex("", 0)), "BINARY ");

  uint8_t forty[40], twenty[20];
  for (int i = 0; i < 40; ++i) forty[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<uint8_t>(i);
  char key[300];
  // room goes in as the bytes available and comes back as the bytes written: 40 bytes of data and
  // one leading byte make 41. That leading byte is not simply the length, since 40 bytes give 41
  // but 20 bytes give 20. An empty value is a single blank, and with no room left the call returns
  // 0.
  uint32_t room = 101;
  Held x40(B(forty, 40)), x20(B(twenty, 20));
  EXPECT_EQ(x40->keyBytes(key, room), 1);
  EXPECT_EQ(room, 41u);
  EXPECT_EQ(key[0], 41);
  EXPECT_EQ(std::memcmp(key + 1, forty, 40), 0);
  room = 101;
  x20->keyBytes(key, room);
  EXPECT_EQ(key[0], 20);
  room = 5;
  SQLConst* e = SQLConst::shared(SQLBinaryConst::empty());
  EXPECT_EQ(e->keyBytes(key, room), 1);
  EXPECT_EQ(room, 1u);
  EXPECT_EQ(key[0], ' ');
  room = 0;
  EXPECT_EQ(e->keyBytes(key, room), 0);
  SQLTerm::release(e);

  uint8_t long1[40] = {}, long2[40] = {};
  // The two values differ only at index 35 and still must hash alike. Equal hashes therefore do
  // not prove equal values, and a lookup has to compare as well.
  long2[35] = 1;
  Held l1(B(long1, 40)), l2(B(long2, 40));
  EXPECT_EQ(l1->hash(), l2->hash());
  EXPECT_EQ(x40->displaySize(), 80);
}

// A column-like expression that is no constant, for the ordering rules.
class Column : public SQLExpr {
 public:
  // Equal only to itself and otherwise greater. Together with the -1 that a constant gives against
  // a column below, constants come first whichever side is asked.
  int compare(SQLExpr* other) override { return other == this ? 0 : 1; }
};

TEST_F(TypesAndNulls, TermListFunctions) {
  auto list = [](std::initializer_list<SQLTerm*> items) {
    SQLTerms* l = new SQLTerms();
    for (SQLTerm* t : items) l->append(t);
    return l;
  };
  // Releases both lists, so callers can build them in place, and reduces the result to its sign,
  // because only the sign is checked.
  auto cmp = [](SQLTerms* a, SQLTerms* b) {
    int r = compareTermLists(a, b);
    SQLTerm::release(a);
    SQLTerm::release(b);
    return (r > 0) - (r < 0);
  };
  EXPECT_EQ(cmp(list({I(1), I(2)}), list({I(1), I(3)})), -1);
  EXPECT_EQ(cmp(list({I(2), I(1)}), list({I(1), I(1)})), 1);
  // A list that is the start of a longer one comes before it.
  EXPECT_EQ(cmp(list({I(1), I(2)}), list({I(1), I(2), I(3)})), -1);
  EXPECT_EQ(cmp(list({}), list({})), 0);
  EXPECT_EQ(compareTermLists(nullptr, nullptr), 0);

  // Elements that are no expressions go last, like missing ones.
  SQLType* notAnExpression = new SQLType(SQLType::kBit, 0, 0);
  // The list holds the type from here on. The plain pointer is kept only to recognise it after
  // sorting and is valid until the list is released.
  SQLTerms* sorted = list({I(3), notAnExpression, I(1)});
  sortTermList(sorted);
  ASSERT_EQ(sorted->count(), 3u);
  EXPECT_EQ(static_cast<SQLConst*>(sorted->at(0))->asInt(), 1);
  EXPECT_EQ(static_cast<SQLConst*>(sorted->at(1))->asInt(), 3);
  EXPECT_EQ(sorted->at(2), notAnExpression);
  SQLTerm::release(sorted);

  SQLTerms* mixed = list({I(1), new SQLType(SQLType::kBit, 0, 0), I(2)});
  // Leaving out just the type would give 2 elements, but only 1 is expected, so a term that is no
  // expression also costs a number. The bound list is a separate object, and both lists are
  // released.
  SQLTerms* bound = bindTermList(mixed, nullptr, nullptr, 0);
  EXPECT_EQ(bound->count(), 1u);
  SQLTerm::release(bound);
  SQLTerm::release(mixed);

  Column* column = new Column;
  Held one(I(1));
  EXPECT_EQ(one->compare(column), -1);
  EXPECT_EQ(one->equals(column), 0);
  EXPECT_EQ(column->displaySize(), 255);
  column->setType(new SQLType(SQLType::kChar, 30, 0));
  EXPECT_EQ(column->displaySize(), 30);
  // The column releases its type when it is replaced or the column goes. The shared TEXT comes
  // without a reference of its own, so one is added first; otherwise the column would give up a
  // reference it never had.
  SQLType::text()->addRef();
  column->setType(SQLType::text());
  EXPECT_EQ(column->displaySize(), 0);
  SQLType* type = new SQLType(SQLType::kBit, 0, 0);
  EXPECT_EQ(one->equals(type), 0);
  SQLTerm::release(type);
  SQLTerm::release(column);
}

}  // namespace
}  // namespace valuetest
