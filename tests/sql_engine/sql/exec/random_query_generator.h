// Random tables and random queries for the differential test against SQLite:
// a seed fixes the tables and every query drawn after them, so a seed and a
// query number name one case for good.
//
// Contracts:
//  - The tables (2 to 4, of INTEGER, CHAR, NUMERIC, DATE and memo columns
//    over small value domains, a few over wide ones, some indexed) are the same
//    for both engines; only this engine gets the index clauses. SQLite
//    holds a date as its ISO text, which orders as the date does.
//  - Each query comes in two spellings, this engine's and SQLite's, that
//    must give the same rows. The generator keeps to what both define alike:
//    a value that may be NULL (a column, a sum or difference over one, a
//    function of one) is compared, matched or joined on only through NVL,
//    or as it stands where SQLite reads it through IFNULL with a value below
//    every other, since this engine's conditions are two-valued (NULL equals
//    NULL and lies below every value); texts are upper-case letters without
//    trailing blanks, so letter case, collation and blank padding cannot
//    tell the engines apart; numbers are never divided, and a value that
//    may be NULL is passed to functions over numbers and dates only (this
//    engine's text functions give the empty text for it). Letters beyond
//    ASCII come from those the collation takes as they are (no umlaut, no
//    sharp s), each a byte SQLite counts as one character wherever it
//    stands: a byte from 0x80 to 0xBF, or one from 0xC0 followed by an ASCII
//    letter. Decimals and
//    their products keep to three places, the decimals this engine's
//    NUMERIC arithmetic keeps without a JDBC driver, and are sums of powers
//    of two, exact in SQLite's floating point.
//    Conditions on outer-joined tables (and on queries in FROM with an
//    outer join inside) and further joins with the mark compare such values
//    as they stand too. COUNT(DISTINCT) never reads a column of a set
//    operation that may hold INTEGER and NUMERIC values alike (this engine
//    counts 1 and 1.0 apart).
//  - ordered is true when the query's ORDER BY fixes the order of every row
//    that can differ from another.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::querytest {

struct GeneratedQuery {
  std::string sql;     // this engine's text
  std::string sqlite;  // SQLite's text
  bool ordered = false;
};

// A view over the tables, made after them in both engines.
struct GeneratedView {
  std::string sql;     // this engine's CREATE VIEW
  std::string sqlite;  // SQLite's
};

class RandomQueryGenerator {
 public:
  explicit RandomQueryGenerator(uint64_t seed);

  const std::vector<TableSpec>& tables() const { return tables_; }
  // A DISTINCT view over a table and one that joins two inside, which the
  // queries read as they read tables (outer-joined too).
  const std::vector<GeneratedView>& views() const { return views_; }
  GeneratedQuery next();

  // What a value is: the generator combines only values of one family
  // (kInt with kNum, kChar with kChar, kDate with kDate).
  enum class Kind { kInt, kNum, kChar, kDate };

 private:
  struct Expr {
    std::string sql, lite;
    Kind kind;
    bool nullable;
    bool mixed = false;  // may hold INTEGER and NUMERIC values alike
  };
  struct Column {
    std::string ref;  // as a query names it: alias.name
    Kind kind;
    bool nullable;
    bool mixed = false;  // a column of a set operation over INTEGER and NUMERIC
  };
  struct Source {
    std::string sql, lite;  // the FROM item, with its alias
    std::vector<Column> columns;
    bool outer = false;       // outer-joined: its columns may read NULL
    bool joinsOuter = false;  // a query in FROM with an outer join inside
    bool derived = false;     // a query in FROM
  };
  struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
  };
  // What a query gives: its columns' names (for a query in FROM), kinds and
  // whether they may be NULL.
  struct Shape {
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    std::vector<bool> nullable;
    std::vector<bool> mixed;
  };
  struct Query {
    std::string sql, lite;
    Shape shape;
    bool groupedLast = false;  // ends in a parenthesised set operand
    bool joinsOuter = false;   // its FROM has an outer-joined table
    // Per select item, a name ORDER BY may use for it (its alias or its
    // column), "" for none; empty for a set operation.
    std::vector<std::string> orderNames;
  };
  // Where a query stands and what it must give.
  struct Context {
    const Scope* outer = nullptr;     // scope a correlated subquery may name
    std::vector<Kind> kinds;          // required select list, empty: free
    bool nonNull = false;             // no select item may give NULL
    bool named = false;               // every item gets an alias (query in FROM)
    std::vector<std::string> names;   // those aliases, when given
    int depth = 0;                    // subquery nesting
    bool predicate = false;           // the subquery of a predicate (IN, EXISTS, ANY/ALL)
  };

  void makeTables();
  void makeViews();
  Source tableSource(size_t t, const std::string& alias);
  Query query(const Context& context);
  Query select(const Context& context);
  // enclosing: the scope a query in FROM may read a correlated value of
  // (that of the query enclosing a subquery; never the items beside it).
  Source fromItem(int depth, const Scope* enclosing);
  std::string joinCondition(const Scope& scope, size_t with, std::string* partner);
  void markedComparison(const Scope& scope, size_t with, size_t partner, std::vector<std::string>* where,
                        std::string* on);
  std::string outerJoinedCondition(const Scope& scope, int depth, std::string* lite);
  std::string liteComparable(const Column& c);

  std::string condition(const Scope& scope, int depth, int nesting, std::string* lite);
  std::string predicate(const Scope& scope, int nesting, std::string* lite);
  std::string subqueryPredicate(const Scope& scope, int nesting, std::string* lite);
  std::string havingCondition(const Scope& scope, int depth, std::string* lite);

  bool valueOf(const Scope& scope, bool nonNull, int kindFilter, Expr* out, bool correlate = true);
  Expr item(const Scope& scope, Kind kind, bool nonNull, bool anyKind, bool correlate);
  void withDifference(const std::vector<const Column*>& columns, Expr* e);
  Expr belowEveryValue(const Expr& e);
  void applyFunction(Expr* e, bool anyKind);
  // wide: now and then a value of the wide domains (never for arithmetic,
  // whose products and sums must stay within what SQLite holds exactly).
  Expr constant(Kind kind, bool wide = false);
  std::string likePattern();
  std::string memoText();
  const char* word();
  bool aggregateOf(const Scope& scope, bool grouped, Expr* out);

  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  std::string nextAlias(char letter) { return std::string(1, letter) + std::to_string(aliases_++); }

  std::mt19937 random_;
  std::vector<TableSpec> tables_;
  std::vector<std::vector<Kind>> tableKinds_;
  std::vector<std::vector<bool>> tableNullable_;
  std::vector<GeneratedView> views_;
  std::vector<Shape> viewShapes_;  // per view: its columns W0, W1, ...
  int aliases_ = 0;
  std::vector<std::string> latinWords_;  // the seed's texts with letters beyond ASCII
};

}  // namespace lomasql::querytest
