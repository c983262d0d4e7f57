// Table definition pieces: type specifications, table names, column
// definitions with their key clause and doubly defined names, the ENCODED
// clause (whose passphrase never reaches a message), and the name table's
// scopes.
#include "parser_test_support.h"

#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/placeholder.h"

namespace lomasql::parsertest {
namespace {

using Definitions = ParserTest;

// Runs one production over text; the first error or "".
template <class Production>
std::string run(const char* text, Production production) {
  // The frame stays open for the whole production. Lambdas passed in must copy any String result
  // into a std::string before they return, because the block behind a String does not reliably
  // outlive the frame.
  JniFrame frame;
  // Cleared only at the start, so the complete error list of this run stays readable in reported()
  // after the return; encoding() relies on that.
  reported().clear();
  SQLParser& p = ParserTest::parser();
  p.setText(text, 1, 1, true, "end of text");
  production(p);
  // Tokens the production left unread become an error here. A production that finds its construct
  // absent consumes nothing, so its caller has to advance past the token if no error is wanted.
  p.expectEnd("end of text");
  // The parser is shared by the tests, so the failure state and the text of this run must not
  // reach the next one.
  p.setFailed(0);
  p.setText("", 1, 1, true, "end of text");
  return reported().empty() ? "" : reported()[0];
}

std::string typeOf(const char* text, std::string* error = nullptr) {
  std::string printed = "<none>";
  const std::string e = run(text, [&](SQLParser& p) {
    SQLType* type = nullptr;
    p.parseTypeSpec(type, false);
    if (type != nullptr) printed = textOf(type);
    SQLTerm::release(type);
  });
  if (error != nullptr) *error = e;
  return printed;
}

// The limits are tested on both sides: NUMERIC(20,17) passes, 21 digits or 18 decimals are
// reported at the offending number. In "NUMERIC(10,18)" the 18 begins at col 12, after 8
// characters up to the parenthesis, two digits and the comma.
TEST_F(Definitions, TypeSpecifications) {
  struct Case {
    const char* text;
    const char* type;
    const char* error;
  } cases[] = {
      {"INT", "NUMERIC(10)", ""},
      {"integer", "NUMERIC(10)", ""},
      {"SMALLINT", "NUMERIC(5)", ""},
      {"TINYINT", "NUMERIC(3)", ""},
      {"NUMERIC(20,17)", "NUMERIC(20,17)", ""},
      {"NUM(8)", "NUMERIC(8)", ""},
      {"FLOAT", "FLOAT", ""},
      {"FLOAT(8)", "FLOAT", ""},
      {"CHAR(10)", "CHAR(10)", ""},
      {"VARCHAR(40)", "VARCHAR(40)", ""},
      {"CLOB", "VARCHAR(65535)", ""},
      {"BINARY(4)", "BINARY(4)", ""},
      {"VARBINARY(9)", "VARBINARY(9)", ""},
      {"BLOB", "VARBINARY(65535)", ""},
      {"TEXT", "TEXT", ""},
      {"BIT", "BIT", ""},
      {"DATE", "DATE", ""},
      {"TIME", "TIME", ""},
      {"TIMESTAMP", "TIMESTAMP", ""},
      {"NUMERIC(21)", "NUMERIC(21)", "maximum number length (= 20) exceeded [-131] at line 1 col 9"},
      {"NUMERIC(10,18)", "NUMERIC(10,18)", "maximum number of decimals (= 17) exceeded [-131] at line 1 col 12"},
      {"NUMERIC", "<none>", "Expected (, got end of text [-131] at line 1 col 8"},
      {"NUMERIC(", "<none>", "Expected integral number constant, got end of text [-131] at line 1 col 9"},
      {"CHAR", "<none>", "Expected (, got end of text [-131] at line 1 col 5"},
      {"CHAR(10", "<none>", "Expected ), got end of text [-131] at line 1 col 8"},
      {"MONEY", "<none>", "Expected type specification, got MONEY [-131] at line 1 col 1"},
      {"STRING", "<none>", "Expected type specification, got identifier [-131] at line 1 col 1"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(typeOf(c.text, &error), c.type) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Names are folded to upper case and may have 30 characters; the 31st makes the name invalid
// (-250), which is a different error from a token that cannot be a name at all (-131).
TEST_F(Definitions, TableNames) {
  std::string name;
  auto read = [&](SQLParser& p) {
    String out;
    p.parseTableName(out, false);
    name = out.data();
  };
  EXPECT_EQ(run("emp", read), "");
  EXPECT_EQ(name, "EMP");
  EXPECT_EQ(run("ABCDEFGHIJABCDEFGHIJABCDEFGHIJ", read), "");
  EXPECT_EQ(run("ABCDEFGHIJABCDEFGHIJABCDEFGHIJK", read),
            "invalid table name ABCDEFGHIJABCDEFGHIJABCDEFGHIJK [-250] at line 1 col 1");
  EXPECT_EQ(run("TABLE", read), "Expected table name, got TABLE [-131] at line 1 col 1");
  EXPECT_EQ(run("D", read), "Expected table name, got D [-131] at line 1 col 1");
}

// Column definitions of a table being created, declared in its scope.
std::string columns(const char* text, std::vector<int32_t>* flags = nullptr) {
  std::string printed;
  const std::string error = run(text, [&](SQLParser& p) {
    // The new table and its columns are registered in a scope of their own; a column name that
    // occurs twice is detected through these registrations.
    p.pushScope();
    auto* owner = new SQLTerms(0, 10);
    SQLIdInfo* table = nullptr;
    p.registerTable(owner, "NEWT", nullptr, false, true, &table);
    do {
      SQLIdInfo* info = nullptr;
      SQLType* type = nullptr;
      // A value that no expected flag has, so a definition that fails to set its flags shows up in
      // the comparison.
      int32_t f = -1;
      p.parseColumnDefinition(info, type, f, false);
      // Only a definition with both name and type is printed, even if an error was reported for
      // it: "A INTEGER PRIMARY" prints the column and then the error for the missing KEY.
      if (info != nullptr && type != nullptr) {
        printed += std::string(printed.empty() ? "" : ", ") + info->name() + " " + textOf(type);
        if (flags != nullptr) flags->push_back(f);
      }
      SQLTerm::release(type);
    } while (p.accept(tok::kComma).ok());
    // The loop ends when accept finds no comma, which leaves the status at absent. That is the
    // normal end of the list, so it is cleared before run checks for the end of the text.
    p.clearStatus(SQLParser::kAbsent);
    // The parser has to let go of the current table before its owner is released on the next line.
    p.setCurrentTable(nullptr);
    SQLTerm::release(owner);
  });
  // With no complete definition the printed part is empty, which is why such expectations begin
  // with " | ".
  return printed + (error.empty() ? "" : " | " + error);
}

TEST_F(Definitions, ColumnDefinitions) {
  std::vector<int32_t> flags;
  EXPECT_EQ(columns("A INTEGER PRIMARY KEY, E CHAR(5) UNIQUE, C DATE INDEX, D1 TEXT", &flags),
            "A NUMERIC(10), E CHAR(5), C DATE, D1 TEXT");
  // The key clauses map to 4 for PRIMARY KEY, 2 for UNIQUE, 1 for INDEX and 0 for none, in the
  // order of the columns above.
  EXPECT_EQ(flags, (std::vector<int32_t>{4, 2, 1, 0}));
  // KEY and TIME are words of the grammar too, yet they are accepted as column names, whereas FROM
  // and X below are refused.
  EXPECT_EQ(columns("KEY INT, TIME DATE"), "KEY NUMERIC(10), TIME DATE");
  EXPECT_EQ(columns("A INTEGER PRIMARY"), "A NUMERIC(10) | Expected KEY, got end of text [-131] at line 1 col 18");
  EXPECT_EQ(columns("A INTEGER AUTOINCREMENT"),
            "A NUMERIC(10) | AUTOINCREMENT not supported [-134] at line 1 col 11");
  // The error points at the second A, at col 23, and the repeated definition is still delivered.
  EXPECT_EQ(columns("A INTEGER, E CHAR(2), A DATE"),
            "A NUMERIC(10), E CHAR(2), A DATE | column name A defined twice [-110] at line 1 col 23");
  EXPECT_EQ(columns("ABCDEFGHIJABCDEFGHIJABCDEFGHIJ INT"), "ABCDEFGHIJABCDEFGHIJABCDEFGHIJ NUMERIC(10)");
  EXPECT_EQ(columns("ABCDEFGHIJABCDEFGHIJABCDEFGHIJK INT"),
            "ABCDEFGHIJABCDEFGHIJABCDEFGHIJK NUMERIC(10) | invalid column name ABCDEFGHIJABCDEFGHIJABCDEFGHIJK "
            "[-250] at line 1 col 1");
  EXPECT_EQ(columns("FROM INT"), " | Expected column name, got FROM [-131] at line 1 col 1");
  EXPECT_EQ(columns("X INT"), " | Expected column name, got X [-131] at line 1 col 1");
  EXPECT_EQ(columns("A"), " | Expected type specification, got end of text [-131] at line 1 col 2");
}

std::string encoding(const char* text, std::vector<std::string>* all = nullptr) {
  std::string printed = "<none>";
  const std::string error = run(text, [&](SQLParser& p) {
    SQLEncoder* encoder = nullptr;
    p.parseEncoding(encoder);
    if (encoder != nullptr) printed = encoder->name();
    SQLTerm::release(encoder);
  });
  // run returns just the first error; the full list is needed where one clause produces several
  // messages.
  if (all != nullptr) *all = reported();
  return printed + (error.empty() ? "" : " | " + error);
}

TEST_F(Definitions, EncodedClauses) {
  EXPECT_EQ(encoding("ENCODED('abcd')"), "AES");
  EXPECT_EQ(encoding("ENCODED(\"abcd\", 'AES')"), "AES");
  EXPECT_EQ(encoding("ENCODED('abcd', '')"), "AES");
  // Too short a password is reported, but the encoder is created all the same.
  EXPECT_EQ(encoding("ENCODED('abc')"), "AES | password must be at least 4 characters [-103] at line 1 col 9");
  std::vector<std::string> all;
  EXPECT_EQ(encoding("ENCODED('secret99', 'AESX')", &all),
            "<none> | algorithm can be at most 3 characters [-250] at line 1 col 21");
  // A four-character algorithm fails twice at the same position, first for its length and then as
  // unknown. DES below has three characters and gets the second message alone.
  EXPECT_EQ(all, (std::vector<std::string>{"algorithm can be at most 3 characters [-250] at line 1 col 21",
                                            "invalid encoding algorithm AESX [802] at line 1 col 21"}));
  EXPECT_EQ(encoding("ENCODED('secret99', 'DES')"), "<none> | invalid encoding algorithm DES [802] at line 1 col 21");
  EXPECT_EQ(encoding("ENCODED 'secret99'"), "<none> | Expected (, got string constant [-131] at line 1 col 9");
  EXPECT_EQ(encoding("ENCODED('secret99'"), "AES | Expected ), got end of text [-131] at line 1 col 19");
  EXPECT_EQ(encoding("ENCODED(secret99)"), "<none> | Expected string constant, got identifier [-131] at line 1 col 9");
}

TEST_F(Definitions, PassphraseNeverInAMessage) {
  // Each text fails at a different place around the passphrase: a second string directly behind
  // it, unknown algorithms, a stray token after the clause, an unterminated literal and a missing
  // closing parenthesis.
  const char* texts[] = {"ENCODED('s3cr#t' 'x')", "ENCODED('s3cr#t', 'ABCD')",
                         "ENCODED('s3cr#t', 'DES') #", "ENCODED('s3cr#t", "ENCODED('s3cr#t\\x41'"};
  for (const char* text : texts) {
    std::vector<std::string> all;
    encoding(text, &all);
    // Without an error the search below would have nothing to look at and would pass for no
    // reason. It looks for the beginning of the passphrase only, so a message quoting just part of
    // it fails as well.
    EXPECT_FALSE(all.empty()) << text;
    for (const std::string& e : all) EXPECT_EQ(e.find("s3cr"), std::string::npos) << e;
  }
  // Read without run, since the encoder itself is needed afterwards: its printed form must not
  // show the passphrase either.
  JniFrame frame;
  SQLEncoder* encoder = nullptr;
  parser().setText("ENCODED('s3cr#t', 'AES')", 1, 1, true, nullptr);
  parser().parseEncoding(encoder);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(textOf(encoder).find("s3cr"), std::string::npos);
  SQLTerm::release(encoder);
}

TEST(IdentifierTable, ScopesConflictsAndTheNewestFirst) {
  // These are plain tests without the parser fixture, so they initialise the foundation
  // themselves.
  foundationInitialize();
  auto* table = new SQLIdTable(300);
  // The requested 300 buckets become 293, the largest prime below that number.
  EXPECT_EQ(table->bucketCount(), 293u);
  EXPECT_EQ(table->nextScopeNumber(), 1);
  auto* f = new SQLIdInfo(0x20010, nullptr, nullptr);
  // insert returns the entry it conflicts with, or null if there is none. The namespace is part of
  // the comparison: ABS as 0x20010 and ABS as 0x10002 do not collide below.
  EXPECT_EQ(table->insert("ABS", f, nullptr), nullptr);  // scope 0
  EXPECT_EQ(table->pushScope(0), 1);
  auto* a1 = new SQLIdInfo(0x10002, nullptr, nullptr);
  EXPECT_EQ(table->insert("A", a1, nullptr), nullptr);
  EXPECT_EQ(table->insert("A", new SQLIdInfo(0x10002, nullptr, nullptr), nullptr), a1);  // same scope
  EXPECT_EQ(table->insert("ABS", new SQLIdInfo(0x10002, nullptr, nullptr), nullptr), nullptr);  // other namespace
  EXPECT_EQ(table->lookup("ABS", nullptr, 0x20000, false), f);
  EXPECT_EQ(table->pushScope(0), 2);
  auto* a2 = new SQLIdInfo(0x10002, nullptr, nullptr);
  EXPECT_EQ(table->insert("A", a2, nullptr), nullptr);
  EXPECT_EQ(table->lookup("A", nullptr, 0x10000, false), a2);  // the newest first
  EXPECT_NE(table->lookup("A", nullptr, 0x10000, true), nullptr);
  const int32_t onlyOne[] = {1, 0};
  // a2 belongs to scope 2, so a lookup limited to scope 1 must not return it.
  EXPECT_NE(table->lookup("A", onlyOne, 0x10000, false), a2);
  // The result tells whether a scope was closed and is not a scope number: two scopes were pushed,
  // so two calls give 1 and the third gives 0.
  EXPECT_EQ(table->popScope(), 1);
  // Compared by name, not by pointer, because A was inserted twice in scope 1.
  EXPECT_EQ(table->lookup("A", nullptr, 0x10000, false)->name(), std::string("A"));
  EXPECT_EQ(table->popScope(), 1);
  EXPECT_EQ(table->popScope(), 0);
  EXPECT_EQ(table->lookup("A", nullptr, 0x10000, false), nullptr);  // closed scopes hide
  int32_t opened = 0;
  while (table->pushScope(0) != 0) ++opened;
  // pushScope answers 0 once the stack is full, and one slot is not available to pushed scopes.
  EXPECT_EQ(opened, SQLIdTable::kStackSlots - 1);
  table->reset();
  EXPECT_EQ(table->count(), 0u);
  EXPECT_EQ(table->nextScopeNumber(), 1);
  delete table;
  SQLIdInfo info(0x40001, nullptr, nullptr);
  info.addScope(3);
  info.addScope(5);
  info.addScope(3);
  EXPECT_EQ(info.scopeCount(), 2);
  // New scopes go to the front and a repeated one is ignored without moving: 3 gives [3], 5 gives
  // [5, 3], and the second 3 changes nothing.
  EXPECT_EQ(info.scopes()[0], 5);
  // The high bits decide the kind: 0x10000 is in 0x14802, 0x40000 in 0x42001 and 0x20000 in
  // 0x2C010, while 0x40 has none of them and falls back to "identifier".
  EXPECT_STREQ(kindName(0x14802), "column name");
  EXPECT_STREQ(kindName(0x42001), "table name");
  EXPECT_STREQ(kindName(0x2C010), "function name");
  EXPECT_STREQ(kindName(0x40), "identifier");
}

// Kept entries (the function names) outlast the names of the statements read
// after them; the table is then as it was when they were kept.
TEST(IdentifierTable, KeptEntriesOutlastAStatementsNames) {
  foundationInitialize();
  auto* table = new SQLIdTable(300);
  auto* f = new SQLIdInfo(0x20010, nullptr, nullptr);
  auto* g = new SQLIdInfo(0x20010, nullptr, nullptr);
  table->insert("ABS", f, nullptr);
  table->insert("NVL", g, nullptr);
  table->keepEntries();
  EXPECT_EQ(table->keptCount(), 2u);
  // The second round shows that the first reset left the kept entries usable and nothing else
  // behind.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(table->pushScope(0), 1);  // numbering restarts each round
    auto* shadow = new SQLIdInfo(0x20010, nullptr, nullptr);
    // A conflict is reported but does not stop the insertion: the lookup that follows finds the
    // new entry in front of the kept one.
    EXPECT_EQ(table->insert("ABS", shadow, nullptr), f);  // a kept entry still conflicts
    EXPECT_EQ(table->lookup("ABS", nullptr, 0x20000, false), shadow);
    table->insert("A", new SQLIdInfo(0x10002, nullptr, nullptr), nullptr);
    // Has the spelling of a kept function but lies in the other namespace; the reset must remove
    // it and leave g in place.
    table->insert("NVL", new SQLIdInfo(0x10002, nullptr, nullptr), nullptr);
    // Two kept entries plus shadow, A and the second NVL.
    EXPECT_EQ(table->count(), 5u);
    table->resetToKept();
    EXPECT_EQ(table->count(), 2u);
    EXPECT_EQ(table->nextScopeNumber(), 1);
    EXPECT_EQ(table->lookup("A", nullptr, 0x10000, false), nullptr);
    EXPECT_EQ(table->lookup("NVL", nullptr, 0x10000, false), nullptr);
    EXPECT_EQ(table->lookup("ABS", nullptr, 0x20000, false), f);
    EXPECT_EQ(table->lookup("NVL", nullptr, 0x20000, false), g);
  }
  table->reset();  // a full reset drops the kept entries too
  EXPECT_EQ(table->count(), 0u);
  EXPECT_EQ(table->keptCount(), 0u);
  delete table;
}

}  // namespace
}  // namespace lomasql::parsertest

namespace lomasql::parsertest {
namespace {

using SmallProductions = ParserTest;

TEST_F(SmallProductions, ComparisonOperatorsQuantifiersAndConstants) {
  struct Case {
    const char* text;
    int32_t code;  // -1: absent
  } operators[] = {{"=", 0}, {"<>", 5}, {"!=", 5}, {"<", 1}, {">", 3}, {"<=", 2}, {">=", 4}, {"LIKE", -1}};
  for (const Case& c : operators) {
    int32_t code = -1;
    const std::string error = run(c.text, [&](SQLParser& p) {
      p.parseComparisonOperator(code);
      // LIKE is no comparison operator here. The token is skipped by hand, as otherwise run would
      // report it as left over.
      if (p.status() == SQLParser::kAbsent) {
        code = -1;
        p.advance();
      }
    });
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(error, "") << c.text;
  }
  // ANY and SOME are synonyms and share code 0.
  for (const Case& c : std::initializer_list<Case>{{"ALL", 1}, {"ANY", 0}, {"SOME", 0}, {"EVERY", -1}}) {
    int32_t code = -1;
    run(c.text, [&](SQLParser& p) {
      p.parseQuantifier(code);
      if (p.status() == SQLParser::kAbsent) p.advance();
    });
    EXPECT_EQ(code, c.code) << c.text;
  }
  int32_t number = 0;
  // The largest 32-bit signed value must still be read without overflow.
  EXPECT_EQ(run("2147483647", [&](SQLParser& p) { p.parseIntegerConstant(number, false); }), "");
  EXPECT_EQ(number, 2147483647);
  EXPECT_EQ(run("1.5", [&](SQLParser& p) { p.parseIntegerConstant(number, false); }),
            "Expected integral number constant, got numeric constant [-131] at line 1 col 1");
  // The constant's String lives inside the production's frame: its block
  // may move at the frame's last leave.
  std::string text;
  const auto stringConstant = [&](SQLParser& p) {
    String parsed;
    p.parseStringConstant(parsed);
    // An empty constant may come back with null data, and assigning a null pointer to a
    // std::string is undefined.
    text = parsed.data() != nullptr ? parsed.data() : "";
  };
  // The parser sees a double-quoted text with a backslash before the inner quote, and the
  // backslash is dropped from the value.
  EXPECT_EQ(run("\"a\\\"b\"", stringConstant), "");
  EXPECT_EQ(text, "a\"b");
  EXPECT_EQ(run("''", stringConstant), "");
  EXPECT_EQ(text, "");
  EXPECT_EQ(run("X", stringConstant), "Expected string constant, got X [-131] at line 1 col 1");
}

TEST_F(SmallProductions, UnifyingOperandTypes) {
  JniFrame frame;
  reported().clear();
  const SourcePosition at{2, 7};
  auto* first = new SQLPlaceHolder(0);
  auto* second = new SQLPlaceHolder(1);
  // Two markers without a type give each other nothing to go by, so the result is 0 and the error
  // carries the position passed in.
  EXPECT_EQ(parser().unifyTypes(first, second, at), 0);
  EXPECT_EQ(onlyError(), "type unknown [804] at line 2 col 7");
  SQLConst* five = SQLIntConst::fromInt(5);
  // This changes first itself: the marker keeps the type it was given, as the next check shows.
  EXPECT_EQ(parser().unifyTypes(five, first, at), 1);  // the marker takes INTEGER
  EXPECT_EQ(first->type()->code(), SQLType::kInteger);
  SQLConst* text = SQLCharConst::create("x", 1);
  // onlyError expects a single message, so the one from the two markers has to go first.
  reported().clear();
  EXPECT_EQ(parser().unifyTypes(five, text, at), 0);
  EXPECT_EQ(onlyError(), "Type mismatch, expected NUMERIC(10), got CHAR(255) [-131] at line 2 col 7");
  // A missing operand counts as compatible with any type.
  EXPECT_EQ(parser().unifyTypes(nullptr, text, at), 1);
  parser().setFailed(0);
  for (SQLTerm* t : std::initializer_list<SQLTerm*>{first, second, five, text}) SQLTerm::release(t);
}

}  // namespace
}  // namespace lomasql::parsertest
