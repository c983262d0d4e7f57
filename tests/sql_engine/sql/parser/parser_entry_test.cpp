// The parser's entry: statement dispatch, transaction statements, syntax
// error reports with their texts and positions, the failure mark, and the
// select-list copy that reads back as the same tokens.
#include "parser_test_support.h"

#include "sql_engine/sql/parser/token_table.h"
#include "sql_engine/sql/parser/tokenizer.h"

namespace lomasql::parsertest {
namespace {

using ParserEntry = ParserTest;

// Each call returns the printed form of the statement, which is a normal form and no echo of the
// input: a bare BEGIN gains TRANSACTION, while COMMIT and ROLLBACK lose it. Case is ignored, and
// TRANS stands for TRANSACTION.
TEST_F(ParserEntry, TransactionStatements) {
  EXPECT_EQ(statement("BEGIN"), "BEGIN TRANSACTION\n");
  EXPECT_EQ(statement("BEGIN TRANSACTION"), "BEGIN TRANSACTION\n");
  EXPECT_EQ(statement("commit trans"), "COMMIT\n");
  EXPECT_EQ(statement("ROLLBACK"), "ROLLBACK\n");
  EXPECT_EQ(statement("rollback transaction"), "ROLLBACK\n");
  EXPECT_TRUE(errors().empty());
}

// Each row pairs a text with its single report. The position is that of the token that did not
// fit, or of the outermost opener for a comment that never ends. In the second row two blanks,
// seven comment characters and one blank fill columns 1 to 10, so the end is reported at column
// 11.
TEST_F(ParserEntry, FailureRowsWithTextLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "Expected statement, got end of text [-131] at line 1 col 1"},
      {"  /* c */ ", "Expected statement, got end of text [-131] at line 1 col 11"},
      {"\n\t/* a\n b */", "Expected statement, got end of text [-131] at line 3 col 6"},
      {"COMMIT;", "Expected end of text, got ; [-131] at line 1 col 7"},
      {"COMMIT WORK", "Expected end of text, got identifier [-131] at line 1 col 8"},
      {"BEGIN WORK", "Expected end of text, got identifier [-131] at line 1 col 7"},
      {"# x", "Expected statement, got illegal token '#' [-131] at line 1 col 1"},
      {"COMMIT /* note", "Open comment [-131] at line 1 col 8"},
      {"COMMIT\n  /* a /* b */", "Open comment [-131] at line 2 col 3"},
      {"BEGIN 'x", "Expected end of text, got open string [-131] at line 1 col 7"},
      {"TRANSACTION", "Expected statement, got TRANsaction [-131] at line 1 col 1"},
      {"FROM", "Expected statement, got FROM [-131] at line 1 col 1"},
  };
  for (const Case& c : cases) {
    // Emptied for each row, because onlyError() returns the message only when exactly one was
    // collected; none or two would give a count instead and fail the comparison.
    reported().clear();
    EXPECT_EQ(statement(c.text), "<none>") << c.text;
    EXPECT_EQ(onlyError(), c.error) << c.text;
  }
}

// The second COMMIT is valid, yet it yields no statement and adds no report while the mark is set,
// so one error remains after three calls.
TEST_F(ParserEntry, FailureMarkStaysUntilTheOwnerClearsIt) {
  EXPECT_EQ(statement("COMMIT WORK", false, false), "<none>");
  EXPECT_EQ(parser().failed(), 1);
  EXPECT_EQ(statement("COMMIT", false, false), "<none>");  // the mark is still set
  parser().setFailed(0);
  EXPECT_EQ(statement("COMMIT"), "COMMIT\n");
  EXPECT_EQ(errors().size(), 1u);
}

// This test calls parse() directly and so opens its own frame. SetUp builds a new parser for each
// test, so the removed handler does not carry over to the next one.
TEST_F(ParserEntry, WithoutHandlerOnlyTheMarkIsSet) {
  JniFrame frame;
  parser().setErrorHandler(nullptr, nullptr);
  EXPECT_EQ(parser().parse("COMMIT;", "end of text"), nullptr);
  EXPECT_EQ(parser().failed(), 1);
  EXPECT_TRUE(errors().empty());
}

// statement() appends " params n" only for a count above zero, so the bare text also shows that
// there are no parameters.
TEST_F(ParserEntry, PreparedStatementWithoutPlaceholdersHasNoCells) {
  EXPECT_EQ(statement("COMMIT", true), "COMMIT\n");
}

// The select list of a query is read after its FROM clause from a copy of
// its tokens; the copy reads back as the same tokens at the same places.
std::vector<std::string> tokensOf(const std::string& text, int32_t line, int32_t column) {
  // The read position is an offset and not a pointer, so it stays right when compaction moves the
  // text; only the text pointer has to be relocated.
  struct Source : HeapObject {
    char* text;
    uint32_t at = 0;
    explicit Source(const std::string& s) : text(Heap::hpStrDup(s.c_str())) {}
    ~Source() override { Heap::hpDelete(text); }
    void relocate() override { Heap::hpRelocate(&text); }
    static int next(void* self) {
      auto* s = static_cast<Source*>(self);
      // Without the unsigned cast a byte 0xFF could come out as -1, which means the end of the
      // text.
      const unsigned char c = static_cast<unsigned char>(s->text[s->at]);
      if (c == 0) return -1;
      ++s->at;
      return c;
    }
  };
  auto* source = new Source(text);
  auto* t = new SQLTokenizer(&Source::next, source, line, column);
  std::vector<std::string> out;
  // Reading stops at the first FROM, even one inside parentheses, so the original and the copy are
  // cut at the same token.
  for (uint32_t code = t->next(); code != tok::kEndOfInput && code != tok::kFrom; code = t->next()) {
    out.push_back(std::string(tokenName(code)) + " " + t->text() + " " + std::to_string(t->line()) + ":" +
                  std::to_string(t->column()));
  }
  delete t;
  delete source;
  return out;
}

TEST_F(ParserEntry, SelectListCopyReadsBackAsTheSameTokens) {
  const char* texts[] = {
      "SELECT A, 'it\\'s', \"q\\\"d\", 'back\\\\slash', 'a\"b' FROM EMP",
      "SELECT 'line\\x0afeed\\x0aAB', 'x\\x41' , B\n  ,\t(SELECT C FROM D) FROM EMP",
      "SELECT\n\n   X /* c */ + 1 FROM EMP",
  };
  for (const char* text : texts) {
    JniFrame frame;
    parser().setText(text, 1, 1, true, "end of text");
    const int32_t line = parser().position().line;
    parser().advance();  // SELECT
    const SourcePosition first = parser().position();
    String copy;
    EXPECT_EQ(parser().copySelectList(copy), tok::kFrom) << text;
    EXPECT_EQ(parser().token(), tok::kFrom);
    // The statement text read up to its FROM, against the copy read from
    // where the select list starts.
    std::vector<std::string> original = tokensOf(text, line, 1);
    // Drops SELECT, which the copy does not contain.
    original.erase(original.begin());
    EXPECT_EQ(tokensOf(copy.data(), first.line, first.column), original) << copy.data();
  }
}

// copySelectList() and expect() together must leave exactly one report, placed at the token where
// the copying stopped.
TEST_F(ParserEntry, SelectListCopyStopsAtTheEndOrABadToken) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"SELECT A", "Expected FROM, got end of text [-131] at line 1 col 9"},
      {"SELECT A /* note", "Expected FROM, got open comment [-131] at line 1 col 10"},
      {"SELECT # FROM EMP", "Expected FROM, got illegal token '#' [-131] at line 1 col 8"},
  };
  for (const Case& c : cases) {
    JniFrame frame;
    reported().clear();
    parser().setText(c.text, 1, 1, true, "end of text");
    parser().advance();
    String copy;
    parser().copySelectList(copy);
    parser().expect(tok::kFrom);
    EXPECT_EQ(onlyError(), c.error) << c.text;
    parser().setFailed(0);
  }
}

}  // namespace
}  // namespace lomasql::parsertest
