// SQL text to rows for tests: small tables written with the store into a
// temporary directory, and a runner that parses a statement over that
// directory, prepares and executes it and reads its rows back as texts.
// Each run happens in one native-call frame with its own directory object
// and parser, so the debug build's compaction at the frame's exit moves
// nothing a test still holds.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/record_items.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/sql_init.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/sql/store/table_support.h"

namespace lomasql::querytest {

// A cell of a test table: an integer, a text, or NULL (nullopt).
struct Cell {
  std::optional<int32_t> number;
  std::optional<std::string> text;
};
inline Cell num(int32_t v) { return {v, std::nullopt}; }
inline Cell str(const char* v) { return {std::nullopt, std::string(v)}; }
inline Cell null() { return {}; }

struct TableSpec {
  const char* name;
  std::vector<testing::ColumnSpec> columns;
  std::vector<std::vector<Cell>> rows;
};

using Rows = std::vector<std::vector<std::string>>;

struct Outcome {
  Rows rows;
  std::string error;  // the parse errors or the statement's error; "" when it ran
  std::string plan;   // the statement's plan text when asked for
};

inline void startSql() {
  testing::startEngine();
  static const bool started = sqlInitialize() == 1;
  ASSERT_TRUE(started);
}

// Writes the tables as dBASE files into dir.
inline void writeTables(const testing::TempDir& dir, const std::vector<TableSpec>& specs) {
  JniFrame frame;
  for (const TableSpec& spec : specs) {
    auto* columns = new SQLTerms(deleteObjects, 10);
    for (const testing::ColumnSpec& c : spec.columns) columns->append(testing::makeColumn(c));
    std::string file = spec.name;
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    SQLDBFFile* table = testing::createTable(dir, file.c_str(), columns);
    for (const auto& row : spec.rows) {
      std::vector<SQLConst*> values;
      for (const Cell& cell : row) {
        if (cell.number) {
          values.push_back(SQLIntConst::fromInt(*cell.number));
        } else if (cell.text) {
          values.push_back(SQLCharConst::create(cell.text->c_str(), cell.text->size()));
        } else {
          values.push_back(nullptr);
        }
      }
      testing::appendRow(table, values);
    }
    table->close();
    SQLTerm::release(table);
  }
}

// A value's text as a reader of the result sees it: "NULL" for a NULL, an
// empty slot or an empty text (which reads as NULL); trailing blanks of a
// fixed-width text dropped.
inline std::string cellText(SQLTerm* term) {
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  SQLConst* v = e != nullptr ? e->asConst() : nullptr;
  if (v == nullptr || isNullConst(v)) return "NULL";
  String out;
  v->appendText(out);
  std::string s = out.data();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s.empty() ? "NULL" : s;
}

inline void collectError(void* userData, SQLErr* err) {
  String text;
  err->toString(text);
  auto* errors = static_cast<std::string*>(userData);
  if (!errors->empty()) *errors += "\n";
  *errors += text.data();
}

// Parses, prepares and executes one statement over the tables of dir.
inline Outcome runSql(const testing::TempDir& dir, const std::string& sql, bool withPlan = false) {
  Outcome outcome;
  JniFrame frame;
  auto* tables = new SQLTables(dir.path().c_str(), 300, nullptr);
  tables->addRef();
  // The error text lives on the test's stack: the parser only passes it on.
  auto* parser = new SQLParser(tables, &collectError, nullptr);
  parser->setErrorHandler(&collectError, &outcome.error);
  SQLStatement* statement = parser->parse(sql.c_str(), "end of text");
  parser->setFailed(0);
  if (statement != nullptr) {
    if (statement->prepare() == 0 || statement->execute() == 0) {
      String text;
      if (statement->pendingError() != nullptr) {
        statement->pendingError()->toString(text);
      } else {
        text.append("failed without an error");
      }
      if (!outcome.error.empty()) outcome.error += "\n";
      outcome.error += text.data();
    } else {
      if (withPlan) {
        String plan;
        int32_t counter = 0;
        statement->printPlan(plan, 0, 0, &counter);
        outcome.plan = plan.data();
      }
      SQLResult* result = statement->result();
      if (result != nullptr) {
        const uint32_t width = result->visibleWidth();
        for (DBSQLItem* row = result->firstRow(); row != nullptr && !result->atEnd(); row = result->nextRow()) {
          std::vector<std::string> cells;
          for (uint32_t i = 0; i < width; ++i) cells.push_back(i < row->count() ? cellText(row->at(i)) : "NULL");
          outcome.rows.push_back(cells);
        }
      }
    }
    statement->closeFiles();
  } else if (outcome.error.empty()) {
    outcome.error = "no statement";
  }
  SQLTerm::release(statement);
  SQLTerm::release(parser);
  SQLTerm::release(tables);
  return outcome;
}

// Rows as one line each ("a|b"), in their order.
inline std::vector<std::string> lines(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + row[i];
    out.push_back(line);
  }
  return out;
}

}  // namespace lomasql::querytest
