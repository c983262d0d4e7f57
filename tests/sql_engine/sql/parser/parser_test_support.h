// A parser for tests, kept in a static cell that compaction re-points, with
// the reported errors collected as their message texts. Each use runs in a
// native-call frame, so the debug build compacts the heap after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/sql_init.h"

namespace lomasql::parsertest {

inline std::vector<std::string>& reported() {
  static std::vector<std::string> errors;
  return errors;
}

inline void collect(void* /*userData*/, SQLErr* err) {
  String text;
  err->toString(text);
  reported().push_back(text.data());
}

inline SQLParser*& parserCell() {
  static SQLParser* parser = nullptr;
  return parser;
}

inline void relocateParserCell() { Heap::hpRelocate(&parserCell()); }

inline std::string textOf(SQLTerm* term) {
  if (term == nullptr) return "<none>";
  String s;
  term->toSQL(s);
  return s.data();
}

class ParserTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    foundationInitialize();
    valuesInitialize();
    sqlInitialize();
    static ClsInitializer hook(relocateParserCell);
  }
  void SetUp() override {
    JniFrame frame;
    reported().clear();
    parserCell() = new SQLParser(nullptr, &collect, nullptr);
  }
  void TearDown() override {
    JniFrame frame;
    SQLTerm::release(parserCell());
    parserCell() = nullptr;
  }
  static SQLParser& parser() { return *parserCell(); }

  // Parses a statement the way a connection does; the text it prints and
  // its parameter count ("<none>" for no statement).
  static std::string statement(const std::string& text, bool prepared = false, bool clearFailure = true) {
    JniFrame frame;
    SQLStatement* s = prepared ? parser().parsePrepared(text.c_str(), "end of text")
                               : parser().parse(text.c_str(), "end of text");
    if (clearFailure) parser().setFailed(0);
    std::string printed = textOf(s);
    if (s != nullptr && s->parameterCount() > 0) printed += " params " + std::to_string(s->parameterCount());
    SQLTerm::release(s);
    return printed;
  }
  // Parses one value expression; the text it prints, or "<none>".
  static std::string expression(const std::string& text, uint32_t context = SQLParser::kAggRefused,
                                bool prepared = false) {
    JniFrame frame;
    SQLExpr* e = parser().parseExpressionText(text.c_str(), "end of text", context, prepared);
    parser().setFailed(0);
    std::string printed = textOf(e);
    SQLTerm::release(e);
    return printed;
  }
  static std::vector<std::string> errors() { return reported(); }
  static std::string onlyError() {
    return reported().size() == 1 ? reported()[0] : "<" + std::to_string(reported().size()) + " errors>";
  }
};

}  // namespace lomasql::parsertest
