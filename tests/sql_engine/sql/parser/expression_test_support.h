// Expressions read inside a query over two tables, EMP (A INTEGER, NAME
// CHAR(20), C NUMERIC(10,2), BEGIN INTEGER, D1 DATE) and DEPT (NAME
// CHAR(20), DNO INTEGER), registered as the query grammar registers them.
#pragma once

#include <functional>

#include "parser_test_support.h"

#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql::parsertest {

class ExpressionTest : public ParserTest {
 public:
  using Inspector = std::function<void(SQLExpr*)>;

  static SQLTerms* table(std::initializer_list<std::pair<const char*, SQLType*>> columns) {
    auto* t = new SQLTerms(0, 10);
    int32_t index = 0;
    for (const auto& [name, type] : columns) {
      type->addRef();
      t->append(new SQLColumn(t, name, 0, type, index++));
    }
    return t;
  }

  // Reads text as one expression of a query over EMP and DEPT in the given
  // aggregate context; the printed expression, or "<none>". inspect sees
  // the tree before it is released (inside the native-call frame).
  // With empAlias, EMP is registered under that alias (FROM EMP alias).
  static std::string inQuery(const std::string& text, uint32_t context = SQLParser::kAggRefused,
                             bool prepared = false, const Inspector& inspect = nullptr,
                             const char* empAlias = nullptr) {
    JniFrame frame;
    SQLParser& p = parser();
    p.setText("", 1, 1, true, "end of text");
    auto* numeric = new SQLType(SQLType::kNumeric, 10, 2);
    auto* char20 = new SQLType(SQLType::kChar, 20, 0);
    SQLTerms* emp = table({{"A", SQLType::integer10()}, {"NAME", char20}, {"C", numeric},
                           {"BEGIN", SQLType::integer10()}, {"D1", SQLType::date()}});
    SQLTerms* dept = table({{"NAME", char20}, {"DNO", SQLType::integer10()}});
    SQLTerm::release(numeric);
    SQLTerm::release(char20);
    p.beginQueryScope();
    p.pushScope();
    if (empAlias != nullptr) p.setText(empAlias, 1, 1, false, "end of text");
    p.registerTable(emp, "EMP", emp, empAlias != nullptr, false, nullptr);
    p.registerTable(dept, "DEPT", dept, false, false, nullptr);
    SQLExpr* e = p.parseExpressionText(text.c_str(), "end of text", context, prepared, true);
    p.endQueryScope(nullptr);
    p.setText("", 1, 1, true, "end of text");
    p.setFailed(0);
    if (inspect) inspect(e);
    std::string printed = textOf(e);
    SQLTerm::release(e);
    SQLTerm::release(emp);
    SQLTerm::release(dept);
    return printed;
  }
};

}  // namespace lomasql::parsertest
