// CHAR constants: the string functions with their NULL and edge rows, the
// collation, conversions into every type, the SQL text, and the 64-bit size
// checks that refuse results too large for the engine.
#include <functional>

#include "value_test_support.h"

namespace valuetest {
namespace {

using CharValues = ValuesTest;

// The receiver differs between the two searches: LOCATE is called on the part looked for, INSTR on
// the text searched. Both count positions from 1 and answer 0 for no match. INSTR also takes a
// start and an occurrence: in 'abcabc' the second 'bc' from 1 is at 5. Matches do not overlap, so
// the second 'aa' in 'aaaa' is at 3, not 2, and REPLACE of 'aa' there finds two. An empty part
// gives back the start position.
TEST_F(CharValues, StringFunctions) {
  // Out-of-range numbers are treated differently by each function. INSERT past the end goes in
  // before the last character ('abc' at 9 gives abXc), a negative delete length counts as 0, and a
  // position below 1 gives an empty result. SUBSTRING with a negative length runs to the end
  // ('abcdef' from 4 gives def). LEFT, RIGHT and REPEAT with a negative count give empty text.
  struct {
    const char* name;
    // A function rather than a finished value, so the constants of a row are made only when that
    // row runs.
    std::function<SQLConst*()> run;
    // The type is part of the expectation, and NULL arguments show why: LEFT and REPEAT with a
    // NULL count give an untyped NULL, RIGHT and SUBSTRING a CHAR, LENGTH a numeric NULL. The
    // UPPER row splits its literals after \x84 and \x8e because a following e or E would be read
    // as another hex digit.
    const char* expected;  // describe() of the result
  } cases[] = {
      {"LOCATE('b','abcb')", [] { return C("b")->locate(C("abcb")); }, "INTEGER 2"},
      {"LOCATE('B','abc')", [] { return C("B")->locate(C("abc")); }, "INTEGER 0"},
      {"LOCATE('','abc')", [] { return C("")->locate(C("abc")); }, "INTEGER 0"},
      {"LOCATE('a',NULL)", [] { return C("a")->locate(NUL()); }, "INTEGER 0"},
      {"LOCATE('a',5)", [] { return C("a")->locate(I(5)); }, "NULL:NUMERIC(10) "},
      {"INSTR('abcabc','bc',1,2)", [] { return C("abcabc")->instr(C("bc"), I(1), I(2)); }, "INTEGER 5"},
      {"INSTR('abc','c',3,1)", [] { return C("abc")->instr(C("c"), I(3), I(1)); }, "INTEGER 3"},
      {"INSTR('abc','c',4,1)", [] { return C("abc")->instr(C("c"), I(4), I(1)); }, "CHAR "},
      {"INSTR('abc','c',0,1)", [] { return C("abc")->instr(C("c"), I(0), I(1)); }, "CHAR "},
      {"INSTR('aaaa','aa',1,2)", [] { return C("aaaa")->instr(C("aa"), I(1), I(2)); }, "INTEGER 3"},
      {"INSTR('abc','x',1,1)", [] { return C("abc")->instr(C("x"), I(1), I(1)); }, "INTEGER 0"},
      {"INSTR('abc','',2,3)", [] { return C("abc")->instr(C(""), I(2), I(3)); }, "INTEGER 2"},
      {"INSTR with NULL", [] { return C("abc")->instr(C("c"), NUL(), I(1)); }, "CHAR "},
      {"INSERT('abcdef',3,2,'XY')", [] { return C("abcdef")->insert(I(3), I(2), C("XY")); }, "CHAR abXYef"},
      {"INSERT('abc',9,0,'X')", [] { return C("abc")->insert(I(9), I(0), C("X")); }, "CHAR abXc"},
      {"INSERT('',5,3,'X')", [] { return C("")->insert(I(5), I(3), C("X")); }, "CHAR X"},
      {"INSERT('abc',0,1,'X')", [] { return C("abc")->insert(I(0), I(1), C("X")); }, "CHAR "},
      {"INSERT('abc',-2,1,'X')", [] { return C("abc")->insert(I(-2), I(1), C("X")); }, "CHAR "},
      {"INSERT('abc',2,-5,'X')", [] { return C("abc")->insert(I(2), I(-5), C("X")); }, "CHAR aXbc"},
      {"INSERT('abc',2,1,NULL)", [] { return C("abc")->insert(I(2), I(1), NUL()); }, "CHAR "},
      {"SUBSTRING('abcdef',2,3)", [] { return C("abcdef")->substring(I(2), I(3)); }, "CHAR bcd"},
      {"SUBSTRING('abcdef',4,-1)", [] { return C("abcdef")->substring(I(4), I(-1)); }, "CHAR def"},
      {"SUBSTRING('abc',4,1)", [] { return C("abc")->substring(I(4), I(1)); }, "CHAR "},
      {"SUBSTRING('abc',-1,2)", [] { return C("abc")->substring(I(-1), I(2)); }, "CHAR "},
      {"SUBSTRING('abc',2,NULL)", [] { return C("abc")->substring(I(2), NUL()); }, "CHAR "},
      {"REPLACE('aaaa','aa','b')", [] { return C("aaaa")->replace(C("aa"), C("b")); }, "CHAR bb"},
      {"REPLACE('abc','','x')", [] { return C("abc")->replace(C(""), C("x")); }, "CHAR abc"},
      {"REPLACE('','a','b')", [] { return C("")->replace(C("a"), C("b")); }, "CHAR "},
      {"REPLACE('a.b.c','.','--')", [] { return C("a.b.c")->replace(C("."), C("--")); }, "CHAR a--b--c"},
      {"REPLACE('abc',NULL,'x')", [] { return C("abc")->replace(NUL(), C("x")); }, "CHAR "},
      {"CONCAT('ab',NULL)", [] { return C("ab")->concat(NUL()); }, "CHAR "},
      {"CONCAT('ab','')", [] { return C("ab")->concat(C("")); }, "CHAR ab"},
      {"CONCAT('ab','cd')", [] { return C("ab")->concat(C("cd")); }, "CHAR abcd"},
      {"CONCAT('ab',5)", [] { return C("ab")->concat(I(5)); }, "CHAR "},
      {"LEFT('abc',5)", [] { return C("abc")->left(I(5)); }, "CHAR abc"},
      {"LEFT('abc',-1)", [] { return C("abc")->left(I(-1)); }, "CHAR "},
      {"LEFT('abc',NULL)", [] { return C("abc")->left(NUL()); }, "NULL:untyped "},
      {"RIGHT('abc',2)", [] { return C("abc")->right(I(2)); }, "CHAR bc"},
      {"RIGHT('abc',-2)", [] { return C("abc")->right(I(-2)); }, "CHAR "},
      {"RIGHT('abc',NULL)", [] { return C("abc")->right(NUL()); }, "CHAR "},
      {"REPEAT('ab',3)", [] { return C("ab")->repeat(I(3)); }, "CHAR ababab"},
      {"REPEAT('ab',0)", [] { return C("ab")->repeat(I(0)); }, "CHAR "},
      {"REPEAT('ab',-4)", [] { return C("ab")->repeat(I(-4)); }, "CHAR "},
      {"REPEAT('ab',1)", [] { return C("ab")->repeat(I(1)); }, "CHAR ab"},
      {"REPEAT('ab',NULL)", [] { return C("ab")->repeat(NUL()); }, "NULL:untyped "},
      {"LTRIM('\\tx')", [] { return C("\tx")->ltrim(); }, "CHAR \tx"},
      {"LTRIM('  x ')", [] { return C("  x ")->ltrim(); }, "CHAR x "},
      {"RTRIM('   ')", [] { return C("   ")->rtrim(); }, "CHAR "},
      {"RTRIM(' x  ')", [] { return C(" x  ")->rtrim(); }, "CHAR  x"},
      {"ASCII(0x8E)", [] { return C("\x8e")->ascii(); }, "INTEGER 142"},
      {"ASCII(0xFF)", [] { return C("\xff")->ascii(); }, "INTEGER 255"},
      {"ASCII('')", [] { return C("")->ascii(); }, "INTEGER 0"},
      {"LENGTH('ab  ')", [] { return C("ab  ")->length(); }, "INTEGER 4"},
      {"UPPER", [] { return C("stra\x84" "e")->upper(); }, "CHAR STRA\x8e" "E"},
      {"LOWER", [] { return C("ABC")->lower(); }, "CHAR abc"},
      {"LENGTH(NULL)", [] { return NUL()->length(); }, "NULL:NUMERIC(10) "},
      {"UPPER(NULL)", [] { return NUL()->upper(); }, "CHAR "},
      {"SUBSTRING(NULL,1,2)", [] { return NUL()->substring(I(1), I(2)); }, "CHAR "},
      {"CONCAT(NULL,'x')", [] { return NUL()->concat(C("x")); }, "NULL:untyped "},
  };
  // ASCII of 0x8E must come out as 142 and 0xFF as 255: a plain char may be signed, so a missing
  // unsigned conversion would show up as a negative number.
  for (const auto& c : cases) EXPECT_EQ(describe(c.run()), c.expected) << c.name;

  SQLConst* s = C("ab");
  // When nothing changes, the same instance comes back rather than a copy, so s is released once,
  // not once for the receiver and again for the result.
  EXPECT_EQ(s->concat(C("")), s);  // the receiver itself
  SQLTerm::release(s);
  // The only blank is at the end, where ltrim() has nothing to do, so again the receiver returns.
  SQLConst* t = C("x ");
  EXPECT_EQ(t->ltrim(), t);
  SQLTerm::release(t);
}

// The sizes are picked to break 32-bit arithmetic: 4 * 1073741825 is 2^32 + 4, which would wrap to
// a harmless-looking 4 bytes, and 8 * 2147483647 is about 16 GiB. 2 * 0x08000001 fits 32 bits but
// is 2 bytes over 256 MiB.
TEST_F(CharValues, ResultSizesAreCheckedIn64Bits) {
  struct {
    const char* name;
    std::function<SQLConst*()> run;
  } tooLarge[] = {
      {"REPEAT beyond 4 GiB", [] { return C("abcdefgh")->repeat(I(2147483647)); }},
      {"REPEAT wrapping 32 bits", [] { return C("abcd")->repeat(I(1073741825)); }},
      {"SPACE(2^31-1)", [] { return I(2147483647)->space(); }},
      {"REPEAT just beyond the limit", [] { return C("ab")->repeat(I(0x08000001)); }},
  };
  for (const auto& c : tooLarge) {
    // Cleared for each row, so that a fault left by an earlier one cannot make this row pass.
    clearValueFault();
    EXPECT_EQ(c.run(), nullptr) << c.name;
    ValueFault f = takeValueFault();
    EXPECT_EQ(f.code, valuefault::kResultTooLarge) << c.name;
    EXPECT_STREQ(f.text, "Result too large") << c.name;
  }
  // 200000 characters is far below the limits, which shows that a large count alone is not
  // refused.
  SQLConst* r = C("ab")->repeat(I(100000));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(static_cast<SQLCharConst*>(r)->textLength(), 200000u);
  SQLTerm::release(r);
}

// Texts made from a count or grown by a replacement stop at 16 MiB unless
// the text they work on is longer already; joining and cutting values goes
// on up to the value limit, so a long memo text can still be worked on.
TEST_F(CharValues, GrownTextsStopAtTheirLimitUnlessTheOperandIsLonger) {
  constexpr int32_t kLimit = 16 * 1024 * 1024;
  // Eight characters over the limit, an operand that is "longer already". The length is even, so
  // replacing 'mm' by 'n' halves it exactly, to kLimit / 2 + 4.
  const std::string longText(kLimit + 8, 'm');
  struct {
    const char* name;
    // The rows with [&] refer to longText, which has to outlive the table; kLimit is a constant
    // and needs no capture.
    std::function<SQLConst*()> run;
    // Where a row is refused, the size is just or clearly over: 'ab' repeated kLimit / 2 + 1 times
    // is 2 characters past the limit, and tripling 8 MiB of 'a' makes 24 MiB. The long text
    // repeated once keeps its own length and passes; twice exceeds both the limit and the operand.
    // Concatenation and INSERT reach 2 * (kLimit + 8), about 32 MiB, and still pass.
    int64_t length;  // of the result; -1: refused as too large
  } cases[] = {
      {"SPACE at the limit", [] { return I(kLimit)->space(); }, kLimit},
      {"SPACE past the limit", [] { return I(kLimit + 1)->space(); }, -1},
      {"SPACE(100000000)", [] { return I(100000000)->space(); }, -1},
      {"REPEAT to the limit", [] { return C("ab")->repeat(I(kLimit / 2)); }, kLimit},
      {"REPEAT past the limit", [] { return C("ab")->repeat(I(kLimit / 2 + 1)); }, -1},
      {"REPEAT of a long text once", [&] { return C(longText.c_str())->repeat(I(1)); }, kLimit + 8},
      {"REPEAT of a long text twice", [&] { return C(longText.c_str())->repeat(I(2)); }, -1},
      {"REPLACE growing past the limit",
       [] { return C(std::string(kLimit / 2, 'a').c_str())->replace(C("a"), C("aaa")); }, -1},
      {"REPLACE keeping a long text's length", [&] { return C(longText.c_str())->replace(C("m"), C("n")); }, kLimit + 8},
      {"REPLACE shrinking a long text", [&] { return C(longText.c_str())->replace(C("mm"), C("n")); }, kLimit / 2 + 4},
      {"concatenation of two long texts", [&] { return C(longText.c_str())->concat(C(longText.c_str())); }, 2 * (kLimit + 8)},
      {"INSERT into a long text", [&] { return C(longText.c_str())->insert(I(2), I(0), C(longText.c_str())); }, 2 * (kLimit + 8)},
  };
  for (const auto& c : cases) {
    clearValueFault();
    SQLConst* r = c.run();
    const ValueFault f = takeValueFault();
    // A refusal shows in two ways that must agree, a null result and the fault code; a success
    // must leave the code at 0.
    if (c.length < 0) {
      EXPECT_EQ(r, nullptr) << c.name;
      EXPECT_EQ(f.code, valuefault::kResultTooLarge) << c.name;
    } else {
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_EQ(static_cast<SQLCharConst*>(r)->textLength(), static_cast<uint64_t>(c.length)) << c.name;
      EXPECT_EQ(f.code, 0) << c.name;
    }
    // Reached with a null r as well, after the refused rows.
    SQLTerm::release(r);
  }
}

TEST_F(CharValues, CollationAndBytes) {
  Held abc(C("abc")), ABC(C("ABC")), a(C("\x84")), ae(C("ae"));
  // compare() follows the collation and ignores case, while compareValue() tells the two spellings
  // apart. Code that needs exact equality must not rely on compare() being 0.
  EXPECT_EQ(abc->compare(ABC.c), 0);
  EXPECT_NE(abc->compareValue(ABC.c), 0);
  EXPECT_EQ(a->compare(ae.c), 0);  // phone-book order: \x84 (a umlaut) = ae
  Held n(NUL()), i(I(1));
  // Across types the result is a fixed rank rather than a comparison of contents: NULL sorts
  // before CHAR, and CHAR before INTEGER. The last line checks that NULL against CHAR gives the
  // mirrored sign.
  EXPECT_EQ(abc->compare(n.c), 1);
  EXPECT_EQ(abc->compare(i.c), -1);
  EXPECT_EQ(n->compare(abc.c), -1);
}

// Each target type has its own strictness. Empty text gives a NULL or empty value for most
// targets, but TEXT gives no result. A leading blank is refused for INTEGER and accepted for BIT,
// where a leading non-zero number means 1 and words such as "true" mean 0. NUMERIC refuses an
// exponent that FLOAT accepts.
TEST_F(CharValues, Conversions) {
  struct {
    const char* text;
    SQLType* (*target)();
    // An unreadable text gives an empty DATE or BINARY, but no result at all for INTEGER and TIME.
    // An odd number of hex digits is filled with a zero in front: "abc" becomes 0ABC.
    const char* expected;
  } cases[] = {
      {"12", SQLType::integer10, "INTEGER 12"},
      {" 12", SQLType::integer10, "<none>"},
      {"", SQLType::integer10, "NULL:NUMERIC(10) "},
      {"", SQLType::numeric15_4, "NULL:NUMERIC(15,4) "},
      {"", SQLType::date, "DATE "},
      {"", SQLType::binary255, "BINARY "},
      {"", SQLType::text, "<none>"},
      {"12.50", SQLType::numeric15_4, "NUMERIC 12.50"},
      {"1e5", SQLType::numeric15_4, "<none>"},
      {"1.5E3", SQLType::floatType, "FLOAT 1.5E3"},
      {"x", SQLType::date, "DATE "},
      {"2006-5-7", SQLType::date, "DATE 07.05.2006"},
      {"2006-05-07 10:00:00", SQLType::timestamp, "TIMESTAMP 2006-05-07 10:00:00"},
      {"0F", SQLType::binary255, "BINARY 0F"},
      {"abc", SQLType::binary255, "BINARY 0ABC"},
      {"xyz", SQLType::binary255, "BINARY "},
      {"10:00:00", SQLType::time, "<none>"},
      {"1", SQLType::bit, "BIT 1"},
      {"7", SQLType::bit, "BIT 1"},
      {" 1", SQLType::bit, "BIT 1"},
      {"0", SQLType::bit, "BIT 0"},
      {"abc", SQLType::bit, "BIT 0"},
      {"true", SQLType::bit, "BIT 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(C(c.text)->convertTo(c.target())), c.expected) << c.text;
  }
  SQLConst* s = C("x");
  // CHAR to CHAR returns the receiver itself, hence the single release.
  EXPECT_EQ(s->convertTo(SQLType::char255()), s);
  SQLTerm::release(s);
}

TEST_F(CharValues, SqlText) {
  EXPECT_EQ(sql(C("it's")), "'it\\'s'");
  // A character that is itself a hex digit gets a backslash when it follows a \x escape, or it
  // would be read as part of it: tab then b is written \x09\b, and 0xFF then e is \xFF\e. The d
  // after the doubled backslash needs none. A carriage return is passed through as it is.
  EXPECT_EQ(sql(C("a\tb\nc\\d\xff" "e\r")), "'a\\x09\\b\\x0a\\c\\\\d\\xFF\\e\r'");
  EXPECT_EQ(sql(C("")), "''");
}

}  // namespace
}  // namespace valuetest
