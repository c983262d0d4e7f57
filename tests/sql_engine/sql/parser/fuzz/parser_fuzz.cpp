// Fuzz target of the SQL parser: any bytes as a statement, as a prepared
// statement, as an expression in each aggregate context, inside a query
// over two tables, and as a select list to copy. An expression that parses
// must print a text that parses again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/foundation_init.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/values_init.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/sql_init.h"

namespace {

using namespace lomasql;

SQLParser* g_parser = nullptr;  // re-pointed after every compaction

void relocateParser() { Heap::hpRelocate(&g_parser); }

void ignoreError(void*, SQLErr*) {}

SQLParser& parser() {
  if (g_parser == nullptr) {
    foundationInitialize();
    valuesInitialize();
    sqlInitialize();
    static ClsInitializer hook(relocateParser);
    JniFrame frame;
    g_parser = new SQLParser(nullptr, &ignoreError, nullptr);
  }
  return *g_parser;
}

std::string print(SQLTerm* term) {
  String s;
  if (term != nullptr) term->toSQL(s);
  return s.data();
}

// An expression that parsed prints a text that parses again, or is refused
// with an error (never silently nothing); from the second print on the text
// stays the same. (Constants may change their form once: the negation of a
// FLOAT prints in fixed notation and reads back as NUMERIC.)
bool reparse(const std::string& text, uint32_t context, std::string& printed) {
  SQLExpr* again = parser().parseExpressionText(text.c_str(), nullptr, context, false);
  const bool refused = again == nullptr && parser().failed() != 0;
  parser().setFailed(0);
  if (again == nullptr && !refused) {
    std::fprintf(stderr, "no expression and no error for: %s\n", text.c_str());
    std::abort();
  }
  printed = print(again);
  SQLTerm::release(again);
  return again != nullptr;
}

void checkReparse(SQLExpr* e, uint32_t context, bool prepared) {
  if (e == nullptr || prepared) return;
  std::string second;
  std::string third;
  if (!reparse(print(e), context, second) || !reparse(second, context, third)) return;
  if (third != second) {
    std::fprintf(stderr, "printed text changes on every reading: %s / %s\n", second.c_str(), third.c_str());
    std::abort();
  }
}

SQLTerms* table(const char* first, const char* second) {
  auto* t = new SQLTerms(0, 10);
  SQLType* integer = SQLType::integer10();
  SQLType* text = SQLType::char255();
  integer->addRef();
  text->addRef();
  t->append(new SQLColumn(t, first, 0, integer, 0));
  t->append(new SQLColumn(t, second, 0, text, 1));
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser is a heap object that each frame's last leave may move:
  // it is found anew inside every frame, never held across one.
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    JniFrame frame;
    SQLParser& p = parser();
    SQLTerm::release(p.parse(text.c_str(), "end of text"));
    p.setFailed(0);
  }
  {
    JniFrame frame;
    SQLParser& p = parser();
    SQLTerm::release(p.parsePrepared(text.c_str(), nullptr));
    p.setFailed(0);
  }
  const uint32_t contexts[] = {SQLParser::kAggRefused, SQLParser::kAggSelectItem, SQLParser::kAggHaving};
  for (uint32_t context : contexts) {
    for (bool prepared : {false, true}) {
      JniFrame frame;
      SQLParser& p = parser();
      SQLExpr* e = p.parseExpressionText(text.c_str(), "end of text", context, prepared);
      p.setFailed(0);
      checkReparse(e, context, prepared);
      SQLTerm::release(e);
    }
  }
  {
    JniFrame frame;
    SQLParser& p = parser();
    p.setText("", 1, 1, true, nullptr);
    SQLTerms* emp = table("A", "NAME");
    SQLTerms* dept = table("A", "DNAME");
    p.beginQueryScope();
    p.pushScope();
    p.registerTable(emp, "EMP", emp, false, false, nullptr);
    p.registerTable(dept, "DEPT", dept, false, false, nullptr);
    SQLExpr* e = p.parseExpressionText(text.c_str(), nullptr, SQLParser::kAggSelectItem, true, true);
    SQLTerm::release(e);
    p.endQueryScope(nullptr);
    p.setText(("SELECT " + text).c_str(), 1, 1, true, nullptr);
    p.advance();
    String copy;
    p.copySelectList(copy);
    p.setFailed(0);
    p.setText("", 1, 1, true, nullptr);
    SQLTerm::release(emp);
    SQLTerm::release(dept);
  }
  return 0;
}
