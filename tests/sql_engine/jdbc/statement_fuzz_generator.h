// Random SQL statements for the statement fuzzer: grammar-aware texts of
// every statement kind the engine takes (queries with joins, outer-join
// marks, subqueries, grouping and set operations; changes; table, view and
// index definitions; table maintenance; passphrases; transactions), mostly
// over the fuzz database's tables and columns but often wrong (unknown
// names, wrong arity and types, extreme literals, very long names and
// texts, deep nesting), and mutations of such texts (tokens dropped,
// swapped, duplicated or replaced).
//
// Contracts: the texts depend on the seed only, never on what the engine
// answered, so a run is taken again from its seed alone; a text never holds
// a line break (a run's steps are written one a line); nothing made names
// the table PROBE, which the fuzzer keeps for checking the connection, and
// a statement reads at most a few tables at once, so that its work stays
// small over the fuzz database's few rows.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace lomasql::fuzzsql {

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t next() { return static_cast<uint32_t>(engine_() >> 16); }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int within(int low, int high) { return low + below(high - low + 1); }
  bool percent(int p) { return below(100) < p; }
  template <class T>
  const T& among(const std::vector<T>& list) {
    return list[next() % list.size()];
  }
  template <class T, size_t N>
  const T& among(const T (&list)[N]) {
    return list[next() % N];
  }

 private:
  std::mt19937_64 engine_;
};

// A column of the fuzz database: its name, its type as CREATE TABLE gives
// it, and whether CREATE TABLE indexes it.
struct FuzzColumn {
  const char* name;
  const char* type;
  bool indexed;
};

// A table of the fuzz database; enciphered ones are made with the first of
// kPassphrases.
struct FuzzTable {
  const char* name;
  std::vector<FuzzColumn> columns;
  bool enciphered = false;
};

// The tables the database starts with, the views over them (name and
// definition) and the passphrases statements give (the first the one the
// enciphered tables are made with).
const std::vector<FuzzTable>& baseTables();
const std::vector<std::pair<const char*, const char*>>& baseViews();
const std::vector<std::string>& passphrases();

// A literal of the column's type for the rows the database starts with:
// ordinary values, NULL, and values at the ends of the type.
std::string startValue(Random& r, const FuzzColumn& column);

class StatementMaker {
 public:
  explicit StatementMaker(uint64_t seed) : r_(seed) {}
  // The next statement's text.
  std::string next();

  // Single kinds, for the statement mix and for tests.
  std::string query(int depth);
  std::string change();
  std::string definition();
  std::string maintenance();

 private:
  struct Source {
    std::string alias;  // how columns are qualified ("" for none)
    const FuzzTable* table;
  };
  using Scope = std::vector<Source>;
  // What a value is: any, a number, a text, a date or time, a logical, a
  // binary string. Most expressions are made of the kind their place
  // wants, so that statements get past the type checks to run.
  enum Kind : char { kAny = '*', kNumber = 'n', kText = 'c', kDate = 'd', kBit = 'b', kBinary = 'x' };
  static Kind kindOf(const char* type);

  std::string selectCore(int depth, const Scope& outer, const std::vector<Kind>& kinds);
  std::string fromList(int depth, Scope& scope);
  std::string expression(const Scope& scope, int depth, Kind want = kAny);
  std::string operand(const Scope& scope, int depth, Kind want);
  std::string condition(const Scope& scope, int depth);
  std::string predicate(const Scope& scope, int depth);
  std::string subquery(const Scope& scope, int depth, Kind want);
  std::string functionCall(const Scope& scope, int depth, Kind want);
  std::string aggregate(const Scope& scope, int depth, Kind want);
  std::string column(const Scope& scope, Kind want = kAny);
  std::string literal(Kind want = kAny);
  Kind anyKind();
  std::vector<Kind> selectKinds();
  std::string typeName();
  std::string deepNesting(const Scope& scope);
  std::string tableName(bool changeable);
  const FuzzTable& tableOf(const std::string& name);
  std::string insert();
  std::string update();
  std::string remove();
  std::string createTable();
  std::string alterTable();
  std::string passphrase();

  Random r_;
  int tablesLeft_ = 0;  // table references the statement being made may still add
  bool namedItems_ = false;  // the next SELECT is a derived table: its items named A and BB
};

// The text cut into tokens as the engine reads them (names, numbers,
// quoted texts, brace escapes as their parts, operators), blanks dropped.
std::vector<std::string> tokensOf(const std::string& text);

// The text with one to three of its tokens dropped, swapped, duplicated or
// replaced by another keyword or symbol.
std::string mutated(Random& r, const std::string& text);

}  // namespace lomasql::fuzzsql
