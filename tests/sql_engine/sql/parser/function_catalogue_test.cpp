// The scalar function catalogue: its 64 names in order, synonyms sharing a
// prototype, names that are not functions, each prototype's shape and result
// type, the argument checks by family, and a refill dropping the previous
// prototypes.
#include <set>

#include "function_test_support.h"

namespace functest {
namespace {

using FunctionCatalogue = FunctionTest;

TEST_F(FunctionCatalogue, SixtyFourNamesOverSixtyPrototypes) {
  Catalogue catalogue;
  // An ASSERT, since front() and back() below need a list that is not empty.
  ASSERT_EQ(catalogue.names().size(), 64u);
  EXPECT_EQ(functionCatalogueSize(), 64u);
  // Four of the 64 names are second names for a prototype already counted, which leaves 60.
  EXPECT_EQ(catalogue.prototypes()->count(), 60u);
  EXPECT_EQ(catalogue.names().front(), "ASCII");
  EXPECT_EQ(catalogue.names().back(), "YEAR");
  // A set drops duplicates, so an equal size proves that no name occurs twice.
  EXPECT_EQ(std::set<std::string>(catalogue.names().begin(), catalogue.names().end()).size(), 64u);
  const std::pair<const char*, const char*> synonyms[] = {
      {"DAY", "DAYOFMONTH"}, {"LCASE", "LOWER"}, {"SUBSTR", "SUBSTRING"}, {"UCASE", "UPPER"}};
  // Synonyms yield the very same prototype object, compared by address. IFNULL and NVL are not
  // synonyms in this sense: each has a prototype of its own.
  for (const auto& [second, first] : synonyms) EXPECT_EQ(catalogue[second], catalogue[first]) << second;
  EXPECT_NE(catalogue["IFNULL"], catalogue["NVL"]);
  // Aggregates and CAST are not catalogue entries. The lookup here is case-sensitive, so "abs"
  // finds nothing although "ABS" does.
  for (const char* notAFunction : {"DEGREES", "RADIANS", "SOUNDEX", "DIFFERENCE", "REVERSE", "DATEADD", "DATEDIFF",
                                   "COUNT", "SUM", "CAST", "abs"}) {
    EXPECT_EQ(catalogue[notAFunction], nullptr) << notAFunction;
  }
}

// What one name's prototype must look like. argTypes lists one type per position, joined by
// commas, and is empty for a function without arguments. A row for a synonym, such as DAY or
// SUBSTR, describes the prototype it shares.
struct Shape {
  const char* name;
  int32_t kind;
  int32_t argCount;
  const char* resultType;
  const char* argTypes;  // the type each position lends an untyped argument
};

// clang-format off
const Shape kShapes[] = {
    {"ASCII", 10, 1, "NUMERIC(10)", "CHAR(255)"},
    {"ABS", 50, 1, "NUMERIC(15,4)", "NUMERIC(15,4)"},
    {"ATAN2", 54, 2, "FLOAT", "FLOAT,FLOAT"},
    {"BITAND", 11, 2, "NUMERIC(10)", "NUMERIC(10),NUMERIC(10)"},
    {"CONCAT", 9, 2, "CHAR(255)", "CHAR(255),CHAR(255)"},
    {"CHAR", 12, 1, "CHAR(255)", "NUMERIC(10)"},
    {"CURDATE", 31, 0, "DATE", ""},
    {"CURTIME", 32, 0, "TIME", ""},
    {"DAYNAME", 35, 1, "CHAR(255)", "DATE"},
    {"DAY", 36, 1, "NUMERIC(10)", "DATE"},
    {"INSERT", 15, 4, "CHAR(255)", "CHAR(255),NUMERIC(10),NUMERIC(10),CHAR(255)"},
    {"INSTR", 16, 4, "NUMERIC(10)", "CHAR(255),CHAR(255),NUMERIC(10),NUMERIC(10)"},
    {"NOW", 43, 0, "TIMESTAMP", ""},
    {"PI", 64, 0, "FLOAT", ""},
    {"POWER", 65, 2, "NUMERIC(15,4)", "NUMERIC(15,4),NUMERIC(10)"},
    {"RAND", 67, 0, "FLOAT", ""},
    {"REPLACE", 23, 3, "CHAR(255)", "CHAR(255),CHAR(255),CHAR(255)"},
    {"SUBSTR", 29, 3, "CHAR(255)", "CHAR(255),NUMERIC(10),NUMERIC(10)"},
    {"TIMESTAMPADD", 46, 3, "DATE", "INTERVAL,NUMERIC(10),DATE"},
    {"TIMESTAMPDIFF", 47, 3, "NUMERIC(10)", "INTERVAL,DATE,DATE"},
    {"TRUNCATE", 73, 2, "NUMERIC(15,4)", "NUMERIC(15,4),NUMERIC(10)"},
    {"YEAR", 49, 1, "NUMERIC(10)", "DATE"},
};
// clang-format on

TEST_F(FunctionCatalogue, PrototypeShapes) {
  Catalogue catalogue;
  for (const Shape& s : kShapes) {
    SQLFunc* p = catalogue[s.name];
    ASSERT_NE(p, nullptr) << s.name;
    EXPECT_EQ(p->kind(), s.kind) << s.name;
    EXPECT_EQ(p->argCount(), s.argCount) << s.name;
    // Each of these functions takes exactly one number of arguments. The highest here is 4, so the
    // loop to 5 also tries one too many for every row.
    for (int32_t n = 0; n <= 5; ++n) EXPECT_EQ(p->acceptsArgCount(n), n == s.argCount ? 1 : 0) << s.name << n;
    EXPECT_EQ(p->isDecode(), 0);
    EXPECT_EQ(typeText(p->type()), s.resultType) << s.name;
    std::string types;
    for (int32_t i = 0; i < p->argCount(); ++i) types += (i ? "," : "") + typeText(p->argType(i));
    EXPECT_EQ(types, s.argTypes) << s.name;
    // The position behind the last one has no type and gives null.
    EXPECT_EQ(p->argType(p->argCount()), nullptr);
  }
  // Every row: the prototype's class follows its argument count.
  for (const std::string& name : catalogue.names()) {
    SQLFunc* p = catalogue[name];
    // DECODE takes a varying number of arguments, so its class does not follow from a count.
    if (p->asDecode() != nullptr) continue;
    switch (p->argCount()) {
      case 1: EXPECT_NE(p->asFunc1(), nullptr) << name; break;
      case 2: EXPECT_NE(p->asFunc2(), nullptr) << name; break;
      case 3: EXPECT_NE(p->asFunc3(), nullptr) << name; break;
      case 4: EXPECT_NE(p->asFunc4(), nullptr) << name; break;
      // Functions without arguments, such as PI and NOW, end up here.
      default: EXPECT_NE(p->asOtherFunc(), nullptr) << name;
    }
  }
}

// One question to a prototype: is an argument of this type accepted at this position?
struct Check {
  const char* name;
  int32_t position;
  // A function rather than a type, so that setting up the static table creates no type object. The
  // test calls it when it reaches the row.
  SQLType* (*argumentType)();
  int accepted;
};

SQLType* untyped() { return nullptr; }

// An argument need not have the exact type of its position: ABS takes a FLOAT where its prototype
// says NUMERIC(15,4), and YEAR takes a TIME for a DATE. INTERVAL is a family apart, accepted for
// the unit of TIMESTAMPADD but not for its date.
const Check kChecks[] = {
    {"LENGTH", 0, SQLType::integer10, 0},      // LENGTH(42)
    {"LENGTH", 0, SQLType::text, 1},
    {"ABS", 0, SQLType::char255, 0},           // ABS('1')
    {"ABS", 0, SQLType::floatType, 1},
    {"YEAR", 0, SQLType::time, 1},             // only the family is checked
    {"YEAR", 0, SQLType::integer10, 0},
    {"MOD", 0, SQLType::numeric15_4, 1},       // MOD(2.5, 2)
    {"MOD", 2, SQLType::integer10, 0},         // no third position
    {"TIMESTAMPADD", 0, SQLType::integer10, 0},  // TIMESTAMPADD(5, 1, d)
    {"TIMESTAMPADD", 0, SQLType::interval, 1},
    {"TIMESTAMPADD", 2, SQLType::interval, 0},
    {"TIMESTAMPDIFF", 1, SQLType::timestamp, 1},
    {"CONCAT", 1, SQLType::bit, 0},
    {"LEFT", 0, untyped, 0},  // the parser types an untyped argument before it asks
};

TEST_F(FunctionCatalogue, ArgumentsAreCheckedByFamily) {
  Catalogue catalogue;
  for (const Check& c : kChecks) {
    RowCell* argument = new RowCell("X", c.argumentType());
    EXPECT_EQ(catalogue[c.name]->checkArgTypes(c.position, argument, 1), c.accepted)
        << c.name << " position " << c.position;
    SQLTerm::release(argument);
  }
  // A null argument passes wherever the position exists. PI has no positions at all, so the same
  // null is refused there.
  EXPECT_EQ(catalogue["ABS"]->checkArgTypes(0, nullptr, 1), 1) << "no argument";
  EXPECT_EQ(catalogue["PI"]->checkArgTypes(0, nullptr, 0), 0) << "no position 0";
}

TEST_F(FunctionCatalogue, ArgumentPrototypesAreSharedByTheProcess) {
  Catalogue first;
  Catalogue second;
  // Two separately filled catalogues still point at the same argument nodes, and so do different
  // functions whose positions have the same type.
  EXPECT_EQ(first["ABS"]->arg(0), second["FLOOR"]->arg(0));
  EXPECT_EQ(first["ABS"]->arg(0), argumentPrototype(ArgumentPrototype::kNumeric));
  EXPECT_EQ(first["LENGTH"]->arg(0), SQLCharConst::empty());
  EXPECT_EQ(first["TIMESTAMPADD"]->arg(0), SQLSysConst::of(SQLSysConst::kDay));
  EXPECT_NE(argumentPrototype(ArgumentPrototype::kInteger), argumentPrototype(ArgumentPrototype::kNumeric));
}

TEST_F(FunctionCatalogue, ARefillDropsThePreviousPrototypes) {
  SQLTerms* list = new SQLTerms(deleteObjects, 64);
  fillFunctionCatalogue(list, nullptr, nullptr);
  SQLTerm* abs = list->at(1);
  // This extra reference keeps the old prototype alive through the refill, so that it can still be
  // examined afterwards. extraRefs counts the holders beyond the first: 1 while the list and the
  // test both hold it, 0 once only the test does.
  abs->addRef();
  EXPECT_EQ(abs->extraRefs(), 1);
  fillFunctionCatalogue(list, nullptr, nullptr);
  // Still 60 and not 120: a refill replaces the entries instead of appending to them.
  EXPECT_EQ(list->count(), 60u);
  EXPECT_EQ(abs->extraRefs(), 0) << "the list no longer holds the old prototype";
  // The old prototype is still alive here, so the new one cannot have been given the same address.
  EXPECT_NE(list->at(1), abs);
  // Gives up the test's own reference, the last one left on the old prototype.
  SQLTerm::release(abs);
  SQLTerm::release(list);
}

}  // namespace
}  // namespace functest
