// Small test tables described once and written as SQL text: the same
// CREATE TABLE and INSERT statements load them into this engine (through a
// test session) and into a reference engine, with index clauses only for
// this engine.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql::querytest {

// A cell of a test table: an integer, a text, a decimal number written as
// it stands (e.g. "-1.5"), a date as YYYY-MM-DD, or NULL (none of them).
struct Cell {
  std::optional<int32_t> number;
  std::optional<std::string> text;
  std::optional<std::string> decimal;
  std::optional<std::string> date;
};
inline Cell num(int32_t v) { return {v, std::nullopt, std::nullopt, std::nullopt}; }
inline Cell str(const char* v) { return {std::nullopt, std::string(v), std::nullopt, std::nullopt}; }
inline Cell dec(const char* v) { return {std::nullopt, std::nullopt, std::string(v), std::nullopt}; }
inline Cell day(const char* v) { return {std::nullopt, std::nullopt, std::nullopt, std::string(v)}; }
inline Cell null() { return {}; }

struct ColumnDef {
  const char* name;
  int32_t charLength;  // 0: INTEGER (or typeText), else CHAR(charLength)
  bool indexed = false;
  const char* typeText = nullptr;  // another type as written, e.g. "NUMERIC(6,1)"
};

struct TableSpec {
  const char* name;
  std::vector<ColumnDef> columns;
  std::vector<std::vector<Cell>> rows;
};

using Rows = std::vector<std::vector<std::string>>;

// CREATE TABLE, then one INSERT per row; withIndexes: this engine's text
// (index clauses, dates as {d '...'}), else the reference engine's (dates
// as ISO texts, which order as the dates do).
inline std::vector<std::string> tableStatements(const TableSpec& spec, bool withIndexes) {
  std::string create = std::string("CREATE TABLE ") + spec.name + " (";
  std::string names;
  for (size_t i = 0; i < spec.columns.size(); ++i) {
    const ColumnDef& c = spec.columns[i];
    create += std::string(i > 0 ? ", " : "") + c.name;
    create += c.typeText != nullptr ? std::string(" ") + c.typeText
              : c.charLength > 0   ? " CHAR(" + std::to_string(c.charLength) + ")"
                                   : std::string(" INTEGER");
    if (withIndexes && c.indexed) create += " INDEX";
    names += std::string(i > 0 ? ", " : "") + c.name;
  }
  std::vector<std::string> out{create + ")"};
  for (const auto& row : spec.rows) {
    std::string insert = std::string("INSERT INTO ") + spec.name + " (" + names + ") VALUES (";
    for (size_t i = 0; i < row.size(); ++i) {
      insert += i > 0 ? ", " : "";
      if (row[i].number) {
        insert += std::to_string(*row[i].number);
      } else if (row[i].text) {
        insert += "'" + *row[i].text + "'";
      } else if (row[i].decimal) {
        insert += *row[i].decimal;
      } else if (row[i].date) {
        insert += withIndexes ? "{d '" + *row[i].date + "'}" : "'" + *row[i].date + "'";
      } else {
        insert += "NULL";
      }
    }
    out.push_back(insert + ")");
  }
  return out;
}

inline void loadTables(testing::SqlSession& session, const std::vector<TableSpec>& specs) {
  for (const TableSpec& spec : specs) {
    for (const std::string& statement : tableStatements(spec, true)) {
      ASSERT_EQ(session.run(statement).error, "") << statement;
    }
  }
}

// Runs sql grouped as the rows arrive and with every row stored first:
// both give the same rows, more than fewest of them. The rows stored first.
inline std::vector<std::string> expectSameRowsBothWays(testing::SqlSession& session, const std::string& sql,
                                                       size_t fewest = 0) {
  std::vector<std::string> stored;
  std::vector<std::string> arriving;
  SQLQuery::setArrivalGrouping(false);
  EXPECT_EQ(session.query(sql, &stored).error, "") << sql;
  SQLQuery::setArrivalGrouping(true);
  EXPECT_EQ(session.query(sql, &arriving).error, "") << sql;
  EXPECT_GT(stored.size(), fewest) << sql;
  EXPECT_EQ(arriving, stored) << sql;
  return stored;
}

// text with every mark replaced by its text ({{"{p}", "T1"}, ...}), so that
// one query written once runs over several tables or columns.
inline std::string replaceMarks(std::string text,
                                std::initializer_list<std::pair<std::string, std::string>> marks) {
  for (const auto& [mark, by] : marks) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
      text.replace(at, mark.size(), by);
    }
  }
  return text;
}

// The rows of a query split into their cells.
inline Rows splitRows(const std::vector<std::string>& lines) {
  Rows rows;
  for (const std::string& line : lines) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
      cells.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    cells.push_back(line.substr(start));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace lomasql::querytest
