// The tokenizer: token codes, texts and positions of every token class, the
// keyword table and the display names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/sql/parser/token_table.h"
#include "sql_engine/sql/parser/tokenizer.h"

namespace lomasql {
namespace {

// A text source on the engine heap, as the tokenizer's user data must be.
struct HeapText : HeapObject {
  // Owned by this object: duplicated on the engine heap in the constructor and freed in the
  // destructor.
  char* text = nullptr;
  // An offset into text, so it needs no correction when the heap moves the characters.
  uint32_t at = 0;
  explicit HeapText(const std::string& s) { text = Heap::hpStrDup(s.c_str()); }
  ~HeapText() override { Heap::hpDelete(text); }
  void relocate() override { Heap::hpRelocate(&text); }
  // Gives the bytes as 1 to 255 and then -1. The end does not advance the offset, so further calls
  // give -1 again. The cast keeps a byte such as 0xC4 at 196 instead of a negative number.
  static int next(void* self) {
    auto* h = static_cast<HeapText*>(self);
    const unsigned char c = static_cast<unsigned char>(h->text[h->at]);
    if (c == 0) return -1;
    ++h->at;
    return c;
  }
};

// One token as the tests compare it: code, text and the place where it starts all have to match.
struct Tok {
  uint32_t code;
  std::string text;
  int32_t line;
  int32_t column;
  bool operator==(const Tok& o) const {
    return code == o.code && text == o.text && line == o.line && column == o.column;
  }
};

// Lets a failed comparison show token names and positions instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << tokenName(t.code) << " '" << t.text << "' " << t.line << ":" << t.column;
}

std::vector<Tok> scan(const std::string& text) {
  auto* source = new HeapText(text);
  auto* t = new SQLTokenizer(&HeapText::next, source, 1, 1);
  std::vector<Tok> out;
  // The bound ends the test with a wrong result, not an endless loop, should the tokenizer stop
  // making progress.
  for (int guard = 0; guard < 1000; ++guard) {
    const uint32_t code = t->next();
    // The text is copied into a string of its own here, so the result outlives the tokenizer and
    // the next token.
    out.push_back({code, t->text(), t->line(), t->column()});
    if (code == tok::kEndOfInput) break;
  }
  delete t;
  delete source;
  return out;
}

std::vector<uint32_t> codes(const std::string& text) {
  std::vector<uint32_t> out;
  for (const Tok& t : scan(text)) out.push_back(t.code);
  return out;
}

// T and X have codes of their own, so a sample that expects a plain identifier needs another
// letter, such as A or C.
TEST(Tokenizer, WordsAreUpperCasedAndQualifiedNamesSplit) {
  const std::vector<Tok> expected = {
      {tok::kSelect, "SELECT", 1, 1}, {tok::kIdentifier, "A", 1, 8},  {tok::kDot, ".", 1, 9},
      {tok::kIdentifier, "C", 1, 10}, {tok::kFrom, "FROM", 1, 12},   {tok::kT, "T", 1, 17},
      {tok::kEndOfInput, "", 1, 18}};
  EXPECT_EQ(scan("select a.c from t"), expected);
  EXPECT_EQ(scan("x_1y"), (std::vector<Tok>{{tok::kIdentifier, "X_1Y", 1, 1}, {tok::kEndOfInput, "", 1, 5}}));
}

TEST(Tokenizer, OperatorsAndPunctuation) {
  EXPECT_EQ(codes("x!=1"), codes("x<>1"));
  EXPECT_EQ(codes("x!=1")[1], tok::kNotEqual);
  // The two characters of != must touch; with a blank between them the ! is illegal and the =
  // stands alone.
  EXPECT_EQ(codes("y ! = 1"), (std::vector<uint32_t>{tok::kIdentifier, tok::kIllegal, tok::kEqual,
                                                      tok::kIntegerConstant, tok::kEndOfInput}));
  EXPECT_EQ(codes("+ - * / = < > <= >= || ( ) , ; . ? { } */"),
            (std::vector<uint32_t>{tok::kPlus, tok::kMinus, tok::kStar, tok::kSlash, tok::kEqual, tok::kLess,
                                   tok::kGreater, tok::kLessEqual, tok::kGreaterEqual, tok::kConcat,
                                   tok::kOpenParen, tok::kCloseParen, tok::kComma, tok::kSemicolon, tok::kDot,
                                   tok::kQuestion, tok::kOpenBrace, tok::kCloseBrace, tok::kCommentEnd,
                                   tok::kEndOfInput}));
  // The outer join mark is one token only when written without blanks; spaced out, it is three
  // ordinary ones.
  EXPECT_EQ(codes("(+)"), (std::vector<uint32_t>{tok::kOuterJoinMark, tok::kEndOfInput}));
  EXPECT_EQ(codes("( + )"), (std::vector<uint32_t>{tok::kOpenParen, tok::kPlus, tok::kCloseParen, tok::kEndOfInput}));
  // After "(+" only a closing parenthesis fits, so the two characters become one illegal token and
  // are not split into a parenthesis and a plus.
  EXPECT_EQ(scan("(+5")[0], (Tok{tok::kIllegal, "(+", 1, 1}));
  // A double minus does not start a comment; the word behind it is still read.
  EXPECT_EQ(codes("-- y"), (std::vector<uint32_t>{tok::kMinus, tok::kMinus, tok::kIdentifier, tok::kEndOfInput}));
  // An illegal character is a token of one column, and reading goes on behind it. The underscore
  // is listed because it may stand inside a word, as in x_1y, but not begin one.
  for (const char* illegal : {"@", "#", "$", "%", "&", ":", "[", "]", "_", "|", "!", "\xC4"}) {
    const std::vector<Tok> t = scan(illegal);
    EXPECT_EQ(t[0].code, tok::kIllegal) << illegal;
    EXPECT_EQ(t[0].text, illegal);
    EXPECT_EQ(t[1], (Tok{tok::kEndOfInput, "", 1, 2})) << illegal;
  }
}

// The form decides the code: digits alone are an integer up to 2147483647, the largest 32-bit
// value, and NUMERIC from 2147483648 on; a fraction gives NUMERIC, and a fraction with an exponent
// FLOAT. A number broken off after its point, E or sign is illegal as a whole.
TEST(Tokenizer, Numbers) {
  struct Case {
    const char* text;
    uint32_t code;
    const char* tokenText;
  } cases[] = {
      {"12", tok::kIntegerConstant, "12"},         {"2147483647", tok::kIntegerConstant, "2147483647"},
      {"2147483648", tok::kNumericConstant, "2147483648"}, {"99999999999", tok::kNumericConstant, "99999999999"},
      {"1.5", tok::kNumericConstant, "1.5"},        {"1.5E3", tok::kFloatConstant, "1.5E3"},
      {"2.0e-4", tok::kFloatConstant, "2.0e-4"},    {"1.", tok::kIllegal, "1."},
      {"1.5E", tok::kIllegal, "1.5E"},               {"1.5E+", tok::kIllegal, "1.5E+"},
  };
  for (const Case& c : cases) {
    const std::vector<Tok> t = scan(c.text);
    EXPECT_EQ(t[0].code, c.code) << c.text;
    EXPECT_EQ(t[0].text, c.tokenText) << c.text;
  }
  // An exponent is read only after a fraction, so without one the number ends before the E and a
  // word begins.
  EXPECT_EQ(scan("1E5"), (std::vector<Tok>{{tok::kIntegerConstant, "1", 1, 1}, {tok::kIdentifier, "E5", 1, 2},
                                           {tok::kEndOfInput, "", 1, 4}}));
  // A number starts with a digit: a leading point or minus is a token of its own.
  EXPECT_EQ(codes(".5"), (std::vector<uint32_t>{tok::kDot, tok::kIntegerConstant, tok::kEndOfInput}));
  EXPECT_EQ(codes("-5"), (std::vector<uint32_t>{tok::kMinus, tok::kIntegerConstant, tok::kEndOfInput}));
}

// The token text keeps the surrounding quotes but has its escapes resolved, so it can be shorter
// than what was written.
TEST(Tokenizer, StringLiterals) {
  EXPECT_EQ(scan("'it\\'s'")[0], (Tok{tok::kStringConstant, "'it's'", 1, 1}));
  // A hex escape does not stop after two digits, and the low byte counts: the second one reads
  // 0x4142 and leaves 0x42, the B. A two-digit rule would give AA42.
  EXPECT_EQ(scan("'\\x41\\x4142'")[0].text, "'AB'");
  EXPECT_EQ(scan("\"a'b\"")[0], (Tok{tok::kStringConstant, "\"a'b\"", 1, 1}));
  // A backslash before any letter but x just yields that letter, so \n is an n and not a line
  // feed.
  EXPECT_EQ(scan("'a\\\\b\\n'")[0].text, "'a\\bn'");
  EXPECT_EQ(scan("'\\X4a'")[0].text, "'J'");
  EXPECT_EQ(scan("'a\\x0b'")[0].text, "'a\x0b'");
  EXPECT_EQ(scan("'a\\xb'")[0].text, "'a\x0b'");
  EXPECT_EQ(scan("'a\\x'")[0].text, "'a'");  // the character 0 is left out
  EXPECT_EQ(scan("''")[0], (Tok{tok::kStringConstant, "''", 1, 1}));
  // Two quotes in a row end one literal and start the next.
  EXPECT_EQ(codes("'it''s'"), (std::vector<uint32_t>{tok::kStringConstant, tok::kStringConstant, tok::kEndOfInput}));
  // A line break ends the literal as an open string, and a backslash before the break does not
  // help. The text holds what was read up to there.
  EXPECT_EQ(scan("'abc\n'")[0], (Tok{tok::kOpenString, "'abc", 1, 1}));
  EXPECT_EQ(scan("'abc")[0].code, tok::kOpenString);
  EXPECT_EQ(scan("'abc\\")[0].code, tok::kOpenString);
  EXPECT_EQ(scan("'a\\\nb'")[0].code, tok::kOpenString);
  EXPECT_EQ(scan("'a\x01\x1f\x7f\tb'")[0].text, "'a\x01\x1f\x7f\tb'");  // control bytes kept as written
  // Positions behind a literal count the characters it was written with.
  EXPECT_EQ(scan("'\\x41' X")[1], (Tok{tok::kX, "X", 1, 8}));
}

// Tab stops lie at columns 1, 5, 9 and so on, and a tab moves to the next one beyond its own
// column: from 1 to 5, and from both 5 and 6 to 9.
TEST(Tokenizer, PositionsWithTabsLinesAndComments) {
  EXPECT_EQ(scan("\tA")[0].column, 5);
  EXPECT_EQ(scan("AAAAA\tB")[1].column, 9);   // a tab at column 6
  EXPECT_EQ(scan("AAAA\tB")[1].column, 9);    // a tab at column 5
  EXPECT_EQ(scan("A\n  C")[1], (Tok{tok::kIdentifier, "C", 2, 3}));
  // Two openers and two closers, then 1 in column 19.
  EXPECT_EQ(scan("/* /* ab */ cd */ 1")[0], (Tok{tok::kIntegerConstant, "1", 1, 19}));
  // Comments nest, so the one closer ends only the inner comment, and the report points at the
  // outer opener.
  EXPECT_EQ(scan("A /* x\n /* y */ z")[1], (Tok{tok::kOpenComment, "/*", 1, 3}));
  EXPECT_EQ(scan("A /* x */")[1].code, tok::kEndOfInput);
  EXPECT_EQ(scan("/**/ /* a */ C")[0], (Tok{tok::kIdentifier, "C", 1, 14}));
  EXPECT_EQ(scan("/*/ */Y")[0], (Tok{tok::kIdentifier, "Y", 1, 7}));
  EXPECT_EQ(scan("A/B")[1], (Tok{tok::kSlash, "/", 1, 2}));
  // Any other control character or DEL is a blank of one column.
  for (const char* blank : {"\x01", "\x08", "\x0b", "\x0c", "\x0e", "\x1f", "\x7f", "\r"}) {
    // A carriage return belongs to this group as well: it takes one column and does not start a
    // new line.
    EXPECT_EQ(scan(std::string("A") + blank + "C"),
              (std::vector<Tok>{{tok::kIdentifier, "A", 1, 1}, {tok::kIdentifier, "C", 1, 3}, {tok::kEndOfInput, "", 1, 4}}))
        << int{blank[0]};
  }
}

// After the end, next() keeps answering end of input until reset() supplies another source. A
// reset without a read function is refused with 0. The given start position applies to the first
// character, so E is at 4:7 and F, two columns on, at 4:9.
TEST(Tokenizer, EndOfInputRepeatsAndResetRestarts) {
  auto* source = new HeapText("A");
  auto* t = new SQLTokenizer(&HeapText::next, source, 1, 1);
  EXPECT_EQ(t->next(), tok::kIdentifier);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->next(), tok::kEndOfInput);
  auto* other = new HeapText("E F");
  EXPECT_EQ(t->reset(nullptr, other, 1, 1), 0);
  EXPECT_EQ(t->reset(&HeapText::next, other, 4, 7), 1);
  EXPECT_EQ(t->next(), tok::kIdentifier);
  EXPECT_EQ(std::string(t->text()), "E");
  EXPECT_EQ(t->line(), 4);
  EXPECT_EQ(t->column(), 7);
  EXPECT_EQ(t->next(), tok::kIdentifier);
  EXPECT_EQ(t->column(), 9);
  // The tokenizer goes before both sources, since it holds pointers to its user data.
  delete t;
  delete other;
  delete source;
  // A tokenizer without a read function behaves like one on an empty text.
  auto* none = new SQLTokenizer(nullptr, nullptr, 1, 1);
  EXPECT_EQ(none->next(), tok::kEndOfInput);
  delete none;
}

TEST(TokenTable, KeywordsClassificationAndNames) {
  // A new keyword changes this count and has to be placed by its spelling: the loop below demands
  // strictly rising strcmp order, which also rules out duplicates.
  EXPECT_EQ(kKeywordTableSize, 104u);
  for (uint32_t i = 1; i < kKeywordTableSize; ++i)
    EXPECT_LT(std::strcmp(kKeywordTable[i - 1].spelling, kKeywordTable[i].spelling), 0);
  EXPECT_EQ(classifyToken("smallint"), 0x80000002u);
  EXPECT_EQ(classifyToken("Smallint"), 0x80000002u);
  EXPECT_EQ(classifyToken("SMALLINT"), 0x80000002u);
  EXPECT_EQ(classifyToken("integer"), 0x80000001u);
  EXPECT_EQ(classifyToken("trans"), 0x40200000u);
  EXPECT_EQ(classifyToken("sql_tsi_year"), 0x28000000u);
  EXPECT_EQ(classifyToken("Num"), tok::kNumeric);
  // The whole word must match; a keyword with letters added is an identifier.
  EXPECT_EQ(classifyToken("SELECTS"), tok::kIdentifier);
  EXPECT_EQ(classifyToken("ts"), tok::kTs);
  EXPECT_EQ(classifyToken("1.5"), tok::kNumericConstant);
  // Here the text is judged as a whole and is a FLOAT, whereas the tokenizer would split the same
  // characters after the 1.
  EXPECT_EQ(classifyToken("1e5"), tok::kFloatConstant);
  // The code passed in is kept, although plain digits this small come out of the tokenizer as an
  // integer.
  EXPECT_EQ(classifyToken("15", tok::kNumericConstant), tok::kNumericConstant);
  EXPECT_EQ(classifyToken("!="), tok::kNotEqual);
  EXPECT_EQ(classifyToken("(+x"), tok::kIllegal);
  EXPECT_EQ(classifyToken(""), tok::kIllegal);
  EXPECT_EQ(classifyToken("/*"), tok::kOpenComment);
  EXPECT_STREQ(tokenName(0x40200000), "TRANsaction");
  EXPECT_STREQ(tokenName(0x80000008), "NUMeric");
  EXPECT_STREQ(tokenName(0x80000001), "INT");
  // A code without an entry still gets a printable name, so messages can be built from any code.
  EXPECT_STREQ(tokenName(0x30000000), "unknown token");
  EXPECT_STREQ(tokenName(tok::kEndOfInput), "end of input");
  EXPECT_STREQ(tokenName(tok::kIllegal), "illegal token");
  EXPECT_STREQ(tokenName(tok::kStringConstant), "string constant");
  EXPECT_STREQ(tokenName(tok::kFrom), "FROM");
}

}  // namespace
}  // namespace lomasql
