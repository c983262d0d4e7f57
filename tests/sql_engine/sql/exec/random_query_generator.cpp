// Random tables and queries for the differential test; see the header for
// what the generator keeps clear of and why.
#include "tests/sql_engine/sql/exec/random_query_generator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <numeric>

namespace lomasql::querytest {

namespace {

const char* const kTableNames[] = {"T0", "T1", "T2", "T3"};
const char* const kColumnNames[] = {"C0", "C1", "C2", "C3"};
const char* const kNumericTypes[] = {"NUMERIC(6,1)", "NUMERIC(8,2)", "NUMERIC(12,4)"};
// Small domains, so that joins, groups, IN lists and set operations hit.
const char* const kDecimals[] = {"-1.5", "0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"};
// Wide domains beside them: integers near the ends of what an INTEGER
// column stores (ten characters; sums and products go past 32 bits) and
// decimals in a column of four places. The fractions
// are quarters, which SQLite's floating point holds exactly, so sums and
// comparisons cannot tell the engines apart by rounding; times a constant
// (halves) they keep to three places, the decimals this engine's NUMERIC
// arithmetic keeps in a process without a JDBC driver.
const char* const kWideInts[] = {"-999999999", "-65536", "-7", "0", "5", "100000", "2147483646", "2147483647"};
const char* const kFineDecimals[] = {"-9999.75", "-0.25", "0.00", "0.75", "1.25", "3.50", "12345.25", "99999.75"};
// Upper-case letters only, never empty, never with trailing blanks.
const char* const kWords[] = {"A", "AB", "ABC", "B", "BA", "BB", "C", "CA", "CAB"};
// Letters beyond ASCII that the collation takes as they are, as the code
// page's bytes: those SQLite counts as one character wherever they stand
// (0x80 to 0xBF), and those it counts so before an ASCII letter.
const char kLatinAnywhere[] = "\x80\x82\x83\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8F\x90\x91\x92\x93\x95\x96\x97"
                              "\x98\x9B\x9D\xA0\xA1\xA2\xA3\xA4\xA5\xB5\xB6\xB7";
const char kLatinBeforeAscii[] = "\xC6\xC7\xD0\xD1\xD2\xD3\xD4\xD6\xD7\xD8\xDE\xE0\xE2\xE3\xE4\xE5\xE7\xE8\xE9\xEA"
                                 "\xEB\xEC\xED";
// Texts that fill a CHAR column of their width (cut to it), beside them.
const char* const kLongWords[] = {"ABCABC", "CABCAB", "BBBBBB"};
const char* const kComparisons[] = {"=", "<>", "<", "<=", ">", ">="};
// Dates around the turns of a month, a year and a leap day; far ones only
// as constants to compare with (a day moved past the year 9999 is no date
// to SQLite). None before the year 1000: this engine's date literal takes
// years from 1000 to 9999.
const char* const kDates[] = {"1970-01-01", "1999-12-31", "2000-01-01", "2000-02-29",
                              "2000-03-01", "2020-01-02", "2024-02-29", "2024-12-31",
                              // The days a calendar change of 1582 would skip
                              // lie between these two.
                              "1582-10-04", "1582-10-15"};
const char* const kEdgeDates[] = {"1000-01-01", "1900-02-28", "9999-12-31"};

template <size_t N>
const char* any(std::mt19937& random, const char* const (&list)[N]) {
  return list[random() % N];
}

}  // namespace

using Kind = RandomQueryGenerator::Kind;

static int family(Kind kind) { return kind == Kind::kChar ? 1 : kind == Kind::kDate ? 2 : 0; }
static bool numeric(Kind kind) { return kind == Kind::kInt || kind == Kind::kNum; }

RandomQueryGenerator::RandomQueryGenerator(uint64_t seed) : random_(static_cast<uint32_t>(seed ^ (seed >> 32))) {
  // Each seed's words hold two letters of the first kind and one of the
  // second, after a letter, before one and alone with one ('E\x85' was
  // missed through an index), and every word begins with an ASCII letter or
  // one of the second kind, so that no text they make puts one of the
  // second kind before one of the first.
  const char a = kLatinAnywhere[pick(sizeof kLatinAnywhere - 1)];
  const char b = kLatinAnywhere[pick(sizeof kLatinAnywhere - 1)];
  const char h = kLatinBeforeAscii[pick(sizeof kLatinBeforeAscii - 1)];
  latinWords_ = {std::string("E") + a, std::string("A") + b, std::string("B") + a + b, std::string(1, h) + "A",
                 std::string("C") + h + "B"};
  makeTables();
  makeViews();
}

RandomQueryGenerator::Source RandomQueryGenerator::tableSource(size_t t, const std::string& alias) {
  Source source;
  source.sql = source.lite = std::string(tables_[t].name) + " " + alias;
  for (size_t c = 0; c < tables_[t].columns.size(); ++c) {
    source.columns.push_back({alias + "." + tables_[t].columns[c].name, tableKinds_[t][c], tableNullable_[t][c]});
  }
  return source;
}

// V0 the DISTINCT values of some columns of a table, V1 columns of two
// tables joined inside by a comparison that may meet NULL (this engine
// joins NULL to NULL; SQLite reads both sides through IFNULL with a value
// below every other). Their columns are W0, W1, ...
void RandomQueryGenerator::makeViews() {
  for (int v = 0; v < 2; ++v) {
    std::vector<Source> sources = {tableSource(static_cast<size_t>(pick(static_cast<int>(tables_.size()))), "B0")};
    if (v == 1) sources.push_back(tableSource(static_cast<size_t>(pick(static_cast<int>(tables_.size()))), "B1"));
    Shape shape;
    std::string list;
    for (const Source& source : sources) {
      const int count = 1 + pick(2);
      for (int i = 0; i < count; ++i) {
        const Column& c = source.columns[static_cast<size_t>(pick(static_cast<int>(source.columns.size())))];
        const std::string name = "W" + std::to_string(shape.names.size());
        list += (list.empty() ? "" : ", ") + c.ref + " AS " + name;
        shape.names.push_back(name);
        shape.kinds.push_back(c.kind);
        shape.nullable.push_back(c.nullable);
        shape.mixed.push_back(false);
      }
    }
    // Tables read as they stand: both engines take the same text.
    std::string sql = v == 0 ? "SELECT DISTINCT " + list + " FROM " + sources[0].sql
                             : "SELECT " + list + " FROM " + sources[0].sql + ", " + sources[1].sql;
    std::string lite = sql;
    if (v == 1) {
      std::vector<std::pair<const Column*, const Column*>> pairs;
      for (const Column& a : sources[0].columns) {
        for (const Column& b : sources[1].columns) {
          if (family(a.kind) == family(b.kind)) pairs.emplace_back(&a, &b);
        }
      }
      if (!pairs.empty()) {
        const auto [a, b] = pairs[static_cast<size_t>(pick(static_cast<int>(pairs.size())))];
        sql += " WHERE " + a->ref + " = " + b->ref;
        lite += " WHERE " + liteComparable(*a) + " = " + liteComparable(*b);
      }
    }
    const std::string name = "V" + std::to_string(v);
    views_.push_back({"CREATE VIEW " + name + " AS " + sql, "CREATE VIEW " + name + " AS " + lite});
    viewShapes_.push_back(shape);
  }
}

// A word of the small domain, now and then one of the seed's with letters
// beyond ASCII.
const char* RandomQueryGenerator::word() {
  if (chance(20)) return latinWords_[static_cast<size_t>(pick(static_cast<int>(latinWords_.size())))].c_str();
  return any(random_, kWords);
}

void RandomQueryGenerator::makeTables() {
  const int tableCount = 2 + pick(3);
  for (int t = 0; t < tableCount; ++t) {
    TableSpec spec{kTableNames[t], {}, {}};
    std::vector<Kind> kinds;
    std::vector<bool> nullable, wide, nullOnly;
    const int columnCount = 2 + pick(3);
    for (int c = 0; c < columnCount; ++c) {
      const int k = pick(100);
      const Kind kind = k < 40 ? Kind::kInt : k < 58 ? Kind::kNum : k < 86 ? Kind::kChar : Kind::kDate;
      ColumnDef column{kColumnNames[c], kind == Kind::kChar ? 3 + pick(4) : 0, chance(35)};
      if (kind == Kind::kNum) column.typeText = any(random_, kNumericTypes);
      if (kind == Kind::kDate) column.typeText = "DATE";
      // A memo column (unindexed) holds texts long and short.
      const bool memo = kind == Kind::kChar && chance(20);
      if (memo) {
        column.typeText = "TEXT";
        column.indexed = false;
      }
      // An INTEGER column of the wide domain; a NUMERIC(12,4) one takes
      // the fine decimals; a memo the long texts.
      wide.push_back(kind == Kind::kInt ? chance(15)
                     : kind == Kind::kNum ? std::string(column.typeText) == "NUMERIC(12,4)"
                                          : memo);
      spec.columns.push_back(column);
      kinds.push_back(kind);
      nullable.push_back(chance(30));
      // Now and then a column of NULLs only: its MIN, MAX and SUM have no
      // value in any group.
      nullOnly.push_back(nullable.back() && chance(15));
    }
    // Now and then a table of many rows over the small domains: long runs
    // of duplicates for grouping, DISTINCT, joins and set operations.
    const int rowCount = chance(5) ? 0 : chance(8) ? 10 + pick(10) : 1 + pick(9);
    for (int r = 0; r < rowCount; ++r) {
      std::vector<Cell> row;
      for (int c = 0; c < columnCount; ++c) {
        if (nullable[c] && (nullOnly[c] || chance(25))) {
          row.push_back(null());
        } else if (kinds[c] == Kind::kInt) {
          row.push_back(num(wide[c] ? std::atoi(any(random_, kWideInts)) : pick(7)));
        } else if (kinds[c] == Kind::kNum) {
          row.push_back(dec(wide[c] ? any(random_, kFineDecimals) : any(random_, kDecimals)));
        } else if (kinds[c] == Kind::kDate) {
          row.push_back(day(any(random_, kDates)));
        } else if (wide[c] && chance(50)) {
          row.push_back(str(memoText().c_str()));
        } else if (chance(15)) {
          const std::string full = std::string(any(random_, kLongWords)).substr(0, static_cast<size_t>(spec.columns[c].charLength));
          row.push_back(str(full.c_str()));
        } else {
          row.push_back(str(word()));
        }
      }
      spec.rows.push_back(row);
    }
    tables_.push_back(spec);
    tableKinds_.push_back(kinds);
    tableNullable_.push_back(nullable);
  }
}

GeneratedQuery RandomQueryGenerator::next() {
  aliases_ = 0;
  Query q = query(Context{});
  GeneratedQuery out{q.sql, q.lite, false};
  const size_t width = q.shape.kinds.size();
  // This engine takes no ORDER BY behind a parenthesised set operand.
  if (!q.groupedLast && chance(35)) {
    std::vector<size_t> positions(width);
    std::iota(positions.begin(), positions.end(), 1);
    std::shuffle(positions.begin(), positions.end(), random_);
    const bool full = chance(60);
    const size_t count = full ? width : 1 + static_cast<size_t>(pick(static_cast<int>(width)));
    std::string order = " ORDER BY ";
    for (size_t i = 0; i < count; ++i) {
      // A select item by its position, or by its alias or column name.
      const std::string& name = positions[i] <= q.orderNames.size() ? q.orderNames[positions[i] - 1] : "";
      const std::string by = !name.empty() && chance(50) ? name : std::to_string(positions[i]);
      order += (i > 0 ? ", " : "") + by + (chance(30) ? " DESC" : "");
    }
    out.sql += order;
    out.sqlite += order;
    out.ordered = count == width;
  }
  return out;
}

RandomQueryGenerator::Query RandomQueryGenerator::query(const Context& context) {
  Query left = select(context);
  if (!chance(context.depth == 0 ? 25 : 6)) return left;
  // The first operand names the columns; the others match its kinds. In
  // FROM they carry the same names: this engine names a set operation's
  // columns after its last operand, SQLite after its first.
  Context operand = context;
  operand.kinds = left.shape.kinds;
  if (context.named) operand.names = left.shape.names;
  static const char* const kOps[] = {"UNION", "UNION ALL", "INTERSECT", "MINUS"};
  static const char* const kLiteOps[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
  if (!context.predicate && chance(12)) {
    // A parenthesised first operand, itself a set operation; SQLite reads
    // it as a query in FROM. This engine takes a predicate's subquery only
    // beginning with SELECT.
    const int inner = pick(4);
    Query second = select(operand);
    left.sql = "(" + left.sql + " " + kOps[inner] + " " + second.sql + ")";
    left.lite = "SELECT * FROM (" + left.lite + " " + kLiteOps[inner] + " " + second.lite + ")";
    left.orderNames.clear();
    for (size_t c = 0; c < left.shape.nullable.size(); ++c) {
      left.shape.nullable[c] = left.shape.nullable[c] || second.shape.nullable[c];
      left.shape.mixed[c] = left.shape.mixed[c] || second.shape.mixed[c] || left.shape.kinds[c] != second.shape.kinds[c];
    }
  }
  const int more = chance(15) ? 2 : 1;
  for (int i = 0; i < more; ++i) {
    const int op = pick(4);
    Query right = select(operand);
    left.groupedLast = false;
    left.orderNames.clear();
    if (chance(15)) {
      // A parenthesised right operand; SQLite reads it as a query in FROM.
      const int inner = pick(4);
      Query third = select(operand);
      right.sql = "(" + right.sql + " " + kOps[inner] + " " + third.sql + ")";
      right.lite = "SELECT * FROM (" + right.lite + " " + kLiteOps[inner] + " " + third.lite + ")";
      left.groupedLast = true;
      for (size_t c = 0; c < right.shape.nullable.size(); ++c) {
        right.shape.nullable[c] = right.shape.nullable[c] || third.shape.nullable[c];
        right.shape.mixed[c] = right.shape.mixed[c] || third.shape.mixed[c] || right.shape.kinds[c] != third.shape.kinds[c];
      }
    }
    left.sql += std::string(" ") + kOps[op] + " " + right.sql;
    left.lite += std::string(" ") + kLiteOps[op] + " " + right.lite;
    for (size_t c = 0; c < left.shape.nullable.size(); ++c) {
      left.shape.nullable[c] = left.shape.nullable[c] || right.shape.nullable[c];
      left.shape.mixed[c] = left.shape.mixed[c] || right.shape.mixed[c] || left.shape.kinds[c] != right.shape.kinds[c];
    }
  }
  return left;
}

RandomQueryGenerator::Source RandomQueryGenerator::fromItem(int depth, const Scope* enclosing) {
  Source source;
  // A query in FROM, inside which one more may stand; in a subquery it may
  // read the row of the query enclosing that subquery.
  if (depth < 2 && chance(8)) {
    Context inner;
    inner.named = true;
    inner.depth = depth + 1;
    if (enclosing != nullptr && chance(50)) inner.outer = enclosing;
    Query q = query(inner);
    const std::string alias = nextAlias('Q');
    source.sql = "(" + q.sql + ") " + alias;
    source.lite = "(" + q.lite + ") " + alias;
    for (size_t c = 0; c < q.shape.kinds.size(); ++c) {
      source.columns.push_back({alias + "." + q.shape.names[c], q.shape.kinds[c], q.shape.nullable[c], q.shape.mixed[c]});
    }
    source.joinsOuter = q.joinsOuter;
    source.derived = true;
    return source;
  }
  if (!views_.empty() && chance(7)) {
    // A view, read as a table is: DISTINCT or joining inside.
    const size_t v = static_cast<size_t>(pick(static_cast<int>(views_.size())));
    const std::string alias = nextAlias('A');
    source.sql = source.lite = "V" + std::to_string(v) + " " + alias;
    const Shape& shape = viewShapes_[v];
    for (size_t c = 0; c < shape.names.size(); ++c) {
      source.columns.push_back({alias + "." + shape.names[c], shape.kinds[c], shape.nullable[c]});
    }
    return source;
  }
  const size_t t = static_cast<size_t>(pick(static_cast<int>(tables_.size())));
  return tableSource(t, nextAlias('A'));
}

// An equality between a column of source `with` and one of an earlier
// source that is not outer-joined, both never NULL; "" when there is none.
// partner receives the earlier source's index as text when asked for.
std::string RandomQueryGenerator::joinCondition(const Scope& scope, size_t with, std::string* partner) {
  std::vector<std::string> texts;
  std::vector<size_t> owners;
  for (size_t s = 0; s < with; ++s) {
    if (scope.sources[s].outer) continue;
    for (const Column& a : scope.sources[s].columns) {
      if (a.nullable) continue;
      for (const Column& b : scope.sources[with].columns) {
        if (b.nullable || family(a.kind) != family(b.kind)) continue;
        texts.push_back(a.ref + " = " + b.ref);
        owners.push_back(s);
      }
    }
  }
  if (texts.empty()) return "";
  const size_t i = static_cast<size_t>(pick(static_cast<int>(texts.size())));
  if (partner != nullptr) *partner = std::to_string(owners[i]);
  return texts[i];
}

RandomQueryGenerator::Query RandomQueryGenerator::select(const Context& context) {
  Scope scope;
  scope.parent = context.outer;
  const int k = pick(100);
  const int sourceCount = k < 45 ? 1 : k < 85 ? 2 : 3;
  for (int i = 0; i < sourceCount; ++i) scope.sources.push_back(fromItem(context.depth, context.outer));

  std::vector<std::string> where, whereLite;
  std::vector<std::string> on(scope.sources.size());
  bool joinsOuter = false;
  for (size_t i = 1; i < scope.sources.size(); ++i) {
    const int r = pick(100);
    if (r < 55) {
      const std::string c = joinCondition(scope, i, nullptr);
      if (!c.empty()) {
        where.push_back(c);
        whereLite.push_back(c);
      }
    } else if (r < 80) {
      std::string partner;
      const std::string c = joinCondition(scope, i, &partner);
      if (c.empty()) continue;
      where.push_back(c + "(+)");
      on[i] = c;
      // A second condition with the same partner, when there is one.
      if (chance(20)) {
        for (int tries = 0; tries < 4; ++tries) {
          std::string again;
          const std::string d = joinCondition(scope, i, &again);
          if (again == partner && d != c) {
            // Not only an equality: a comparison with the joined table's
            // column limits which of its rows join.
            std::string e = d;
            if (chance(50)) e.replace(e.find(" = "), 3, std::string(" ") + any(random_, kComparisons) + " ");
            where.push_back(e + "(+)");
            on[i] += " AND " + e;
            break;
          }
        }
      }
      if (chance(25)) markedComparison(scope, i, static_cast<size_t>(std::stoul(partner)), &where, &on[i]);
      scope.sources[i].outer = true;
      joinsOuter = true;
      for (Column& column : scope.sources[i].columns) column.nullable = true;
    } else if (r < 88) {
      // Joined by a comparison alone of columns that may be NULL: a row
      // with NULL joins through NULL = NULL or as the value below every
      // other, so it has a partner and no row of NULLs; onto a table, a
      // DISTINCT or grouped query in FROM or one that joins inside alike.
      std::vector<size_t> partners;
      for (size_t p = 0; p < i; ++p) {
        if (!scope.sources[p].outer) partners.push_back(p);
      }
      if (partners.empty()) continue;
      const size_t before = where.size();
      markedComparison(scope, i, partners[static_cast<size_t>(pick(static_cast<int>(partners.size())))], &where,
                       &on[i]);
      if (where.size() == before) continue;
      on[i].erase(0, 5);  // the leading " AND "
      scope.sources[i].outer = true;
      joinsOuter = true;
      for (Column& column : scope.sources[i].columns) column.nullable = true;
    }
  }
  if (chance(70)) {
    // Outer-joined tables among the others: a condition without the mark is
    // tested on the joined row, the row of NULLs too.
    std::string lite;
    const std::string c = condition(scope, 0, context.depth, &lite);
    where.push_back(c);
    whereLite.push_back(lite);
  }
  for (const Source& source : scope.sources) joinsOuter = joinsOuter || source.joinsOuter;
  if (joinsOuter && chance(50)) {
    std::string lite;
    const std::string c = outerJoinedCondition(scope, 0, &lite);
    if (!c.empty()) {
      where.push_back(c);
      whereLite.push_back(lite);
    }
  }

  // Select list.
  const bool nonNull = context.nonNull;
  std::vector<Expr> items;
  std::vector<std::string> groups;
  const bool aggregate = chance(context.depth == 0 ? 30 : 20);
  std::vector<bool> filled;  // the select items that are group columns
  std::vector<Kind> kinds = context.kinds;
  if (kinds.empty()) {
    const int width = 1 + pick(context.depth == 0 ? 3 : 2);
    for (int i = 0; i < width; ++i) {
      const int r = pick(100);
      kinds.push_back(r < 42 ? Kind::kInt : r < 60 ? Kind::kNum : r < 88 ? Kind::kChar : Kind::kDate);
    }
  }
  const bool anyKind = context.kinds.empty();
  bool plain = !aggregate;
  if (aggregate) {
    // Group columns first (GROUP BY names select items, so each stands in
    // the select list), then aggregates in the other places: whether an
    // aggregate may be NULL depends on whether there are groups.
    items.resize(kinds.size());
    filled.assign(kinds.size(), false);
    if (chance(75)) {
      for (size_t i = 0; i < kinds.size(); ++i) {
        if (!chance(50) && !(i + 1 == kinds.size() && std::find(filled.begin(), filled.end(), true) == filled.end())) {
          continue;
        }
        Expr e;
        if (!valueOf(scope, nonNull, anyKind ? -1 : family(kinds[i]), &e, false)) continue;
        if (e.sql.find('(') != std::string::npos || e.sql.find(' ') != std::string::npos) continue;
        items[i] = e;
        filled[i] = true;
      }
    }
    const bool grouped = std::find(filled.begin(), filled.end(), true) != filled.end();
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (filled[i]) continue;
      Expr e;
      for (int tries = 0;; ++tries) {
        if (aggregateOf(scope, grouped, &e) && (anyKind || family(e.kind) == family(kinds[i])) &&
            !(nonNull && e.nullable)) {
          break;
        }
        if (tries > 20) {
          e = constant(kinds[i]);
          plain = !grouped;
          break;
        }
      }
      items[i] = e;
    }
  }
  // This engine takes a select list of aggregates and other items without
  // GROUP BY as one row per input row (the aggregates over all of them):
  // such a list becomes a plain one.
  if (plain) {
    items.clear();
    filled.clear();
    // A query in FROM shows no value of the enclosing query's row: SQLite
    // (3.40) outer-joined to such a query reads that value where the row
    // without partner should read NULL.
    for (Kind kind : kinds) items.push_back(item(scope, kind, nonNull, anyKind, !context.named));
  }

  Query out;
  // An outer join inside a query in FROM counts as this query's own: merged,
  // its tables join this query's FROM list.
  out.joinsOuter = joinsOuter;
  std::string list, listLite;
  // At the top, now and then every item gets an alias ORDER BY may name.
  const bool aliased = !context.named && context.depth == 0 && context.outer == nullptr && chance(20);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string name = aliased                    ? " AS R" + std::to_string(i)
                       : !context.named           ? ""
                       : i < context.names.size() ? " AS " + context.names[i]
                                                  : " AS " + nextAlias('D');
    const bool plainColumn = !items[i].sql.empty() && std::isalpha(static_cast<unsigned char>(items[i].sql[0])) &&
                             items[i].sql.find_first_of("( '") == std::string::npos;
    // ORDER BY takes no alias of an aggregate.
    const bool aggregated = i < filled.size() && !filled[i];
    out.orderNames.push_back(aliased && !aggregated ? name.substr(4) : plainColumn ? items[i].sql : "");
    // GROUP BY names a select item, by its expression or by its alias.
    if (i < filled.size() && filled[i]) {
      groups.push_back(context.named && chance(50) ? name.substr(4) : items[i].sql);
    }
    list += (i > 0 ? ", " : "") + items[i].sql + name;
    listLite += (i > 0 ? ", " : "") + items[i].lite + name;
    out.shape.names.push_back(context.named ? name.substr(4) : "");
    out.shape.kinds.push_back(items[i].kind);
    out.shape.nullable.push_back(items[i].nullable);
    out.shape.mixed.push_back(items[i].mixed);
  }
  const std::string distinct = chance(20) ? "DISTINCT " : "";
  std::string from, fromLite, outerLite;
  for (size_t i = 0; i < scope.sources.size(); ++i) {
    from += (i > 0 ? ", " : "") + scope.sources[i].sql;
    if (scope.sources[i].outer) {
      outerLite += " LEFT JOIN " + scope.sources[i].lite + " ON " + on[i];
    } else {
      fromLite += (fromLite.empty() ? "" : ", ") + scope.sources[i].lite;
    }
  }
  out.sql = "SELECT " + distinct + list + " FROM " + from;
  out.lite = "SELECT " + distinct + listLite + " FROM " + fromLite + outerLite;
  for (size_t i = 0; i < where.size(); ++i) out.sql += (i == 0 ? " WHERE " : " AND ") + where[i];
  for (size_t i = 0; i < whereLite.size(); ++i) out.lite += (i == 0 ? " WHERE " : " AND ") + whereLite[i];
  if (!groups.empty()) {
    std::string by;
    for (size_t i = 0; i < groups.size(); ++i) by += (i > 0 ? ", " : "") + groups[i];
    out.sql += " GROUP BY " + by;
    out.lite += " GROUP BY " + by;
    if (chance(30)) {
      std::string lite;
      const std::string having = havingCondition(scope, 0, &lite);
      out.sql += " HAVING " + having;
      out.lite += " HAVING " + lite;
    }
  }
  return out;
}

std::string RandomQueryGenerator::condition(const Scope& scope, int depth, int nesting, std::string* lite) {
  const int r = pick(100);
  if (depth < 2 - nesting && r < 30) {
    std::string a, b;
    const std::string left = condition(scope, depth + 1, nesting, &a);
    if (r < 22) {
      const char* op = r < 12 ? " AND " : " OR ";
      const std::string right = condition(scope, depth + 1, nesting, &b);
      // Now and then without its parentheses: both engines then read the
      // text by the precedence of NOT, AND and OR. Not at the top, which
      // the WHERE joins by AND to the join conditions (an outer join's
      // mark must not stand in an OR).
      if (depth > 0 && chance(30)) {
        *lite = a + op + b;
        return left + op + right;
      }
      *lite = "(" + a + op + b + ")";
      return "(" + left + op + right + ")";
    }
    *lite = "NOT (" + a + ")";
    return "NOT (" + left + ")";
  }
  return predicate(scope, nesting, lite);
}

std::string RandomQueryGenerator::predicate(const Scope& scope, int nesting, std::string* lite) {
  const int r = pick(100);
  Expr a;
  const std::string negation = chance(25) ? "NOT " : "";
  if (r >= 83 && nesting < 2) return subqueryPredicate(scope, nesting, lite);
  if (r >= 55 && r < 63 && valueOf(scope, true, 1, &a)) {
    const std::string pattern = likePattern();
    *lite = a.lite + " " + negation + "LIKE '" + pattern + "'";
    return a.sql + " " + negation + "LIKE '" + pattern + "'";
  }
  if (r >= 63 && r < 71) {
    // Any column, NULL or not.
    if (valueOf(scope, false, -1, &a)) {
      const std::string test = chance(50) ? " IS NULL" : " IS NOT NULL";
      *lite = a.lite + test;
      return a.sql + test;
    }
  }
  if (!valueOf(scope, true, -1, &a)) {
    *lite = "1 = 1";
    return "1 = 1";
  }
  if (r >= 35 && r < 45) {
    // Bounds that are constants (either way round) or now and then values
    // of the row.
    Expr low = constant(a.kind, true), high = constant(a.kind, true);
    Expr v;
    if (chance(20) && valueOf(scope, true, family(a.kind), &v)) (chance(50) ? low : high) = v;
    *lite = a.lite + " " + negation + "BETWEEN " + low.lite + " AND " + high.lite;
    return a.sql + " " + negation + "BETWEEN " + low.sql + " AND " + high.sql;
  }
  if (r >= 45 && r < 55) {
    std::string list, listLite;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) {
      Expr k = constant(a.kind, true);
      // Now and then a value of the row among the constants.
      Expr v;
      if (chance(10) && valueOf(scope, true, family(a.kind), &v)) k = v;
      list += (i > 0 ? ", " : "") + k.sql;
      listLite += (i > 0 ? ", " : "") + k.lite;
    }
    *lite = a.lite + " " + negation + "IN (" + listLite + ")";
    return a.sql + " " + negation + "IN (" + list + ")";
  }
  Expr b;
  if (chance(60) || !valueOf(scope, true, family(a.kind), &b)) b = constant(a.kind, true);
  const std::string op = any(random_, kComparisons);
  // Now and then a left operand in parentheses, which the condition around
  // it must not take for its own.
  if (chance(15)) {
    *lite = "(" + a.lite + ") " + op + " " + b.lite;
    return "(" + a.sql + ") " + op + " " + b.sql;
  }
  *lite = a.lite + " " + op + " " + b.lite;
  return a.sql + " " + op + " " + b.sql;
}

std::string RandomQueryGenerator::subqueryPredicate(const Scope& scope, int nesting, std::string* lite) {
  Context inner;
  inner.outer = &scope;
  inner.depth = nesting + 1;
  inner.predicate = true;
  const int r = pick(100);
  Expr a;
  if (r < 35 || !valueOf(scope, true, -1, &a)) {
    const std::string negation = chance(40) ? "NOT " : "";
    Query q = query(inner);
    *lite = negation + "EXISTS (" + q.lite + ")";
    return negation + "EXISTS (" + q.sql + ")";
  }
  inner.nonNull = true;
  inner.kinds = {a.kind};
  if (r < 75) {
    const std::string negation = chance(35) ? "NOT " : "";
    Expr b;
    if (chance(15) && valueOf(scope, true, -1, &b)) {
      inner.kinds.push_back(b.kind);
      Query q = query(inner);
      *lite = "(" + a.lite + ", " + b.lite + ") " + negation + "IN (" + q.lite + ")";
      return "(" + a.sql + ", " + b.sql + ") " + negation + "IN (" + q.sql + ")";
    }
    Query q = query(inner);
    *lite = a.lite + " " + negation + "IN (" + q.lite + ")";
    return a.sql + " " + negation + "IN (" + q.sql + ")";
  }
  // A quantified comparison; SQLite has none, so it reads as EXISTS over
  // the subquery's rows.
  inner.named = true;
  Query q = query(inner);
  const std::string op = any(random_, kComparisons);
  const bool all = chance(50);
  const std::string z = nextAlias('Z');
  const std::string test = a.lite + " " + op + " " + z + "." + q.shape.names[0];
  *lite = all ? "NOT EXISTS (SELECT 1 FROM (" + q.lite + ") " + z + " WHERE NOT (" + test + "))"
              : "EXISTS (SELECT 1 FROM (" + q.lite + ") " + z + " WHERE " + test + ")";
  return a.sql + " " + op + (all ? " ALL (" : chance(50) ? " ANY (" : " SOME (") + q.sql + ")";
}

std::string RandomQueryGenerator::havingCondition(const Scope& scope, int depth, std::string* lite) {
  const int r = pick(100);
  if (depth < 1 && r < 30) {
    std::string a, b;
    const std::string left = havingCondition(scope, depth + 1, &a);
    if (r < 10) {
      *lite = "NOT (" + a + ")";
      return "NOT (" + left + ")";
    }
    const std::string right = havingCondition(scope, depth + 1, &b);
    const char* op = r < 20 ? " AND " : " OR ";
    *lite = "(" + a + op + b + ")";
    return "(" + left + op + right + ")";
  }
  // Only aggregates that cannot be NULL are compared.
  Expr e;
  for (int tries = 0; tries < 10; ++tries) {
    if (aggregateOf(scope, true, &e) && !e.nullable) break;
    e = {"COUNT(*)", "COUNT(*)", Kind::kInt, false};
  }
  Expr k = constant(e.kind, true);
  // Now and then two aggregates compared with each other.
  Expr other;
  if (chance(25) && aggregateOf(scope, true, &other) && !other.nullable && family(other.kind) == family(e.kind)) {
    k = other;
  }
  const std::string op = any(random_, kComparisons);
  *lite = e.lite + " " + op + " " + k.lite;
  return e.sql + " " + op + " " + k.sql;
}

// A value of the current scope (sometimes of an enclosing one: a correlated
// reference, unless correlate is false) of the given family (-1: any); with
// nonNull a value that may be NULL is read through NVL, or a number or date
// stands as it is and SQLite reads it through IFNULL (belowEveryValue).
bool RandomQueryGenerator::valueOf(const Scope& scope, bool nonNull, int kindFilter, Expr* out, bool correlate) {
  const Scope* from = &scope;
  if (correlate && scope.parent != nullptr && chance(30)) from = scope.parent;
  std::vector<const Column*> columns;
  for (const Source& s : from->sources) {
    for (const Column& c : s.columns) {
      if (kindFilter < 0 || family(c.kind) == kindFilter) columns.push_back(&c);
    }
  }
  if (columns.empty()) return false;
  const Column& c = *columns[static_cast<size_t>(pick(static_cast<int>(columns.size())))];
  *out = {c.ref, c.ref, c.kind, c.nullable, c.mixed};
  if (numeric(c.kind) && chance(20)) {
    // A column of a query in FROM (alias Q...) may already be a product
    // with a decimal: times another it would pass three places.
    const bool derived = c.ref[0] == 'Q';
    const Expr k = constant(!derived && (c.kind == Kind::kNum || chance(30)) ? Kind::kNum : Kind::kInt);
    const char* op = chance(50) ? " + " : chance(50) ? " - " : " * ";
    out->sql += op + k.sql;
    out->lite += op + k.lite;
    if (k.kind == Kind::kNum) out->kind = Kind::kNum;
  } else if (numeric(c.kind) && chance(8)) {
    withDifference(columns, out);
  }
  // Functions over numbers and dates give NULL for a NULL in both engines
  // (this engine's text functions give the empty text instead).
  if (out->nullable && family(out->kind) != 1 && chance(10)) applyFunction(out, kindFilter < 0);
  // A number or date that may be NULL compared as it stands, now and then
  // (no function goes over it after that: SQLite's text is no longer it).
  const bool asItStands = nonNull && out->nullable && family(out->kind) != 1 && chance(40);
  if (asItStands) {
    *out = belowEveryValue(*out);
  } else if (nonNull && out->nullable) {
    const Expr k = constant(out->kind);
    *out = {"NVL(" + out->sql + ", " + k.sql + ")", "IFNULL(" + out->lite + ", " + k.lite + ")", out->kind, false,
            out->mixed};
  }
  if (!asItStands && !out->nullable && chance(12)) applyFunction(out, kindFilter < 0);
  return true;
}

// e as a difference: a constant minus e, or e minus or plus another number
// of the columns (itself now and then), either of which may be NULL. No
// product: a column of a query in FROM may be one already.
void RandomQueryGenerator::withDifference(const std::vector<const Column*>& columns, Expr* e) {
  std::vector<const Column*> numbers;
  for (const Column* c : columns) {
    if (numeric(c->kind)) numbers.push_back(c);
  }
  const Column& other = *numbers[static_cast<size_t>(pick(static_cast<int>(numbers.size())))];
  if (chance(30)) {
    const Expr k = constant(chance(50) ? Kind::kNum : Kind::kInt);
    e->sql = k.sql + " - " + e->sql;
    e->lite = k.lite + " - " + e->lite;
    if (k.kind == Kind::kNum) e->kind = Kind::kNum;
    return;
  }
  const char* op = chance(70) ? " - " : " + ";
  e->sql += op + other.ref;
  e->lite += op + other.ref;
  if (other.kind == Kind::kNum) e->kind = Kind::kNum;
  e->nullable = e->nullable || other.nullable;
  e->mixed = e->mixed || other.mixed;
}

// A number or date that may be NULL, compared as this engine compares it:
// its NULL equals NULL and lies below every value, which SQLite is told
// through IFNULL with a value below every other (SQLite holds a date as its
// ISO text, which is never empty).
RandomQueryGenerator::Expr RandomQueryGenerator::belowEveryValue(const Expr& e) {
  const char* low = family(e.kind) == 0 ? "-9000000000000000000" : "''";
  return {e.sql, "IFNULL(" + e.lite + ", " + low + ")", e.kind, false, e.mixed};
}

// One of the scalar functions both engines define alike, over e (NULL
// only for a number or a date); the texts stay upper-case letters and never
// empty. Only with anyKind may a text become a number.
void RandomQueryGenerator::applyFunction(Expr* e, bool anyKind) {
  if (e->kind == Kind::kDate) {
    if (anyKind && chance(70)) {
      // A part of the date as a number; SQLite reads it off the ISO text.
      static const char* const kParts[] = {"YEAR", "MONTH", "DAYOFMONTH", "DAYOFYEAR", "DAYOFWEEK", "QUARTER"};
      static const char* const kLite[] = {"CAST(strftime('%Y', #) AS INTEGER)",
                                          "CAST(strftime('%m', #) AS INTEGER)",
                                          "CAST(strftime('%d', #) AS INTEGER)",
                                          "CAST(strftime('%j', #) AS INTEGER)",
                                          "(CAST(strftime('%w', #) AS INTEGER) + 1)",
                                          "((CAST(strftime('%m', #) AS INTEGER) + 2) / 3)"};
      const int part = pick(6);
      std::string lite = kLite[part];
      lite.replace(lite.find('#'), 1, e->lite);
      e->sql = std::string(kParts[part]) + "(" + e->sql + ")";
      e->lite = lite;
      e->kind = Kind::kInt;
      return;
    }
    if (chance(40)) {
      // Days moved by whole days or weeks (months and years are left out:
      // SQLite carries a day past the month's end into the next month).
      const int days = pick(81) - 40;
      const bool weeks = chance(30);
      e->sql = std::string("TIMESTAMPADD(") + (weeks ? "SQL_TSI_WEEK, " : "SQL_TSI_DAY, ") + std::to_string(days) +
               ", " + e->sql + ")";
      e->lite = "date(" + e->lite + ", '" + std::to_string(weeks ? 7 * days : days) + " days')";
      return;
    }
    if (anyKind && chance(30)) {
      // Days from a date to this one.
      const Expr from = constant(Kind::kDate);
      e->sql = "TIMESTAMPDIFF(SQL_TSI_DAY, " + from.sql + ", " + e->sql + ")";
      e->lite = "CAST(julianday(" + e->lite + ") - julianday(" + from.lite + ") AS INTEGER)";
      e->kind = Kind::kInt;
      return;
    }
    const Expr k1 = constant(Kind::kDate), r1 = constant(Kind::kDate), d = constant(Kind::kDate);
    e->sql = "DECODE(" + e->sql + ", " + k1.sql + ", " + r1.sql + ", " + d.sql + ")";
    e->lite = "CASE " + e->lite + " WHEN " + k1.lite + " THEN " + r1.lite + " ELSE " + d.lite + " END";
    return;
  }
  const int r = pick(e->kind == Kind::kChar ? 10 : 3);
  if (r >= 6) {
    const std::string n = std::to_string(1 + pick(4));
    if (r == 6) {
      // LEFT and RIGHT of up to one more letter than the text holds.
      e->sql = "LEFT(" + e->sql + ", " + n + ")";
      e->lite = "SUBSTR(" + e->lite + ", 1, " + n + ")";
    } else if (r == 7) {
      e->sql = "RIGHT(" + e->sql + ", " + n + ")";
      e->lite = "SUBSTR(" + e->lite + ", -" + n + ")";
    } else if (r == 8 && anyKind) {
      // Where a text stands in this one, 0 for nowhere.
      const Expr k = constant(Kind::kChar);
      e->sql = "LOCATE(" + k.sql + ", " + e->sql + ")";
      e->lite = "INSTR(" + e->lite + ", " + k.lite + ")";
      e->kind = Kind::kInt;
    } else {
      // Blanks added at an end and trimmed off again.
      const bool leading = chance(50);
      e->sql = leading ? "LTRIM('  ' || " + e->sql + ")" : "RTRIM(" + e->sql + " || '  ')";
      e->lite = leading ? "LTRIM('  ' || " + e->lite + ")" : "RTRIM(" + e->lite + " || '  ')";
    }
    return;
  }
  if (r == 2 && e->kind == Kind::kNum && chance(50)) {
    // Halves and quarters round half away from zero in both engines.
    const std::string places = std::to_string(pick(2));
    e->sql = "ROUND(" + e->sql + ", " + places + ")";
    e->lite = "ROUND(" + e->lite + ", " + places + ")";
  } else if (r == 0 && e->kind != Kind::kChar && chance(40)) {
    // The sign, or the whole number below or above: SQLite answers FLOOR
    // and CEIL of a decimal as a floating-point number of the same value.
    static const char* const kNames[] = {"SIGN(", "FLOOR(", "CEILING("};
    static const char* const kLite[] = {"SIGN(", "FLOOR(", "CEIL("};
    const int f = pick(3);
    e->sql = kNames[f] + e->sql + ")";
    e->lite = kLite[f] + e->lite + ")";
  } else if (r == 0 || (r == 2 && (e->kind == Kind::kNum || e->mixed))) {
    const char* name = e->kind == Kind::kChar ? "UPPER(" : "ABS(";
    e->sql = name + e->sql + ")";
    e->lite = name + e->lite + ")";
  } else if (r == 1) {
    // DECODE(x, k1, r1, k2, r2, default): SQLite's CASE x WHEN ...
    const Kind to = e->kind;
    const Expr k1 = constant(e->kind), k2 = constant(e->kind), r1 = constant(to), r2 = constant(to), d = constant(to);
    e->sql = "DECODE(" + e->sql + ", " + k1.sql + ", " + r1.sql + ", " + k2.sql + ", " + r2.sql + ", " + d.sql + ")";
    e->lite = "CASE " + e->lite + " WHEN " + k1.lite + " THEN " + r1.lite + " WHEN " + k2.lite + " THEN " + r2.lite +
              " ELSE " + d.lite + " END";
  } else if (e->kind == Kind::kInt) {
    // Never over a column that may hold NUMERIC values (ABS above): this
    // engine takes the rounded whole number of one, SQLite cuts the
    // fraction off.
    const std::string k = std::to_string(2 + pick(4));
    e->sql = "MOD(" + e->sql + ", " + k + ")";
    e->lite = "((" + e->lite + ") % " + k + ")";
  } else if (r == 2) {
    const std::string n = std::to_string(1 + pick(3));
    e->sql = "SUBSTR(" + e->sql + ", 1, " + n + ")";
    e->lite = "SUBSTR(" + e->lite + ", 1, " + n + ")";
  } else if (r == 5) {
    const std::string from = std::string(1, static_cast<char>('A' + pick(3)));
    const Expr to = constant(Kind::kChar);
    e->sql = "REPLACE(" + e->sql + ", '" + from + "', " + to.sql + ")";
    e->lite = "REPLACE(" + e->lite + ", '" + from + "', " + to.lite + ")";
  } else if (r == 3 || !anyKind) {
    const Expr k = constant(Kind::kChar);
    e->sql = e->sql + " || " + k.sql;
    e->lite = e->lite + " || " + k.lite;
    if (chance(30)) {
      // The text and its constant twice over.
      e->sql = e->sql + " || " + e->sql;
      e->lite = e->lite + " || " + e->lite;
    }
  } else {
    e->sql = "LENGTH(" + e->sql + ")";
    e->lite = "LENGTH(" + e->lite + ")";
    e->kind = Kind::kInt;
  }
}

// A select item of the given kind (any kind when anyKind); a constant when
// the scope has no column of it.
RandomQueryGenerator::Expr RandomQueryGenerator::item(const Scope& scope, Kind kind, bool nonNull, bool anyKind,
                                                       bool correlate) {
  Expr e;
  const int filter = anyKind ? -1 : family(kind);
  if (valueOf(scope, nonNull, filter, &e, correlate)) {
    if (!nonNull && e.nullable && chance(15)) {
      const Expr k = constant(e.kind);
      e = {"NVL(" + e.sql + ", " + k.sql + ")", "IFNULL(" + e.lite + ", " + k.lite + ")", e.kind, false, e.mixed};
    }
    return e;
  }
  return constant(kind);
}

RandomQueryGenerator::Expr RandomQueryGenerator::constant(Kind kind, bool wide) {
  std::string text;
  if (kind == Kind::kInt) {
    text = wide && chance(30) ? any(random_, kWideInts) : std::to_string(pick(8) - 1);
  } else if (kind == Kind::kNum) {
    text = wide && chance(30) ? any(random_, kFineDecimals) : any(random_, kDecimals);
  } else if (kind == Kind::kDate) {
    const std::string date = wide && chance(20) ? any(random_, kEdgeDates) : any(random_, kDates);
    return {"{d '" + date + "'}", "'" + date + "'", kind, false};
  } else {
    const int cut = wide && chance(25) ? 3 + pick(4) : 0;
    text = "'" + (cut > 0 ? std::string(any(random_, kLongWords)).substr(0, static_cast<size_t>(cut)) : std::string(word())) + "'";
  }
  return {text, text, kind, false};
}

// A text of a memo: a run of the letters A, B and C of 10 to 600 of them,
// some equal but for their last letter, so that comparing and sorting must
// read them to the end.
std::string RandomQueryGenerator::memoText() {
  static const int kLengths[] = {10, 40, 255, 256, 600};
  const int length = kLengths[pick(5)];
  std::string text;
  const char* const run = any(random_, kLongWords);
  while (static_cast<int>(text.size()) < length) text += run;
  text.resize(static_cast<size_t>(length));
  text.back() = static_cast<char>('A' + pick(3));
  return text;
}

// Both engines match letters of either case alike in LIKE.
std::string RandomQueryGenerator::likePattern() {
  std::string word = this->word();
  if (chance(15)) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  switch (pick(10)) {
    case 0: return word + "%";
    case 1: return "%" + word;
    case 2: return "%" + word + "%";
    case 3: return "_" + word.substr(1) + "%";
    case 4: return word.substr(0, 1) + "_";
    case 5: return "%";
    case 6: return std::string(static_cast<size_t>(1 + pick(3)), '_');
    case 7: return "_%" + word.substr(word.size() - 1);
    case 8: return word.substr(0, 1) + "%" + word.substr(word.size() - 1) + "%";
    default: return word;
  }
}

// An aggregate over a column of the scope; whether it may be NULL follows
// from its argument and from whether it runs per group (a group is never
// empty, a whole query's input may be).
bool RandomQueryGenerator::aggregateOf(const Scope& scope, bool grouped, Expr* out) {
  Expr arg;
  const int r = pick(100);
  if (r < 20) {
    *out = {"COUNT(*)", "COUNT(*)", Kind::kInt, false};
    return true;
  }
  if (r < 40) {
    if (!valueOf(scope, false, -1, &arg, false)) return false;
    // COUNT(DISTINCT) keeps an INTEGER and an equal NUMERIC apart in
    // this engine: not over a column that may hold both.
    const std::string distinct = chance(40) && !arg.mixed ? "DISTINCT " : "";
    *out = {"COUNT(" + distinct + arg.sql + ")", "COUNT(" + distinct + arg.lite + ")", Kind::kInt, false};
    return true;
  }
  if (r < 60) {
    if (!valueOf(scope, false, 0, &arg, false)) return false;
    // SUM over DISTINCT values too, not over a column that may hold an
    // INTEGER and an equal NUMERIC (two values to this engine).
    const std::string distinct = chance(20) && !arg.mixed ? "DISTINCT " : "";
    *out = {"SUM(" + distinct + arg.sql + ")", "SUM(" + distinct + arg.lite + ")", arg.kind, arg.nullable || !grouped};
    return true;
  }
  if (!valueOf(scope, false, -1, &arg, false)) return false;
  // Over no value (no row, NULLs only) MIN and MAX give the NULL of their
  // argument's type, a text's or a date's too.
  const char* name = r < 80 ? "MIN(" : "MAX(";
  *out = {name + arg.sql + ")", name + arg.lite + ")", arg.kind, arg.nullable || !grouped, arg.mixed};
  return true;
}

// ---- conditions on outer-joined tables ----
//
// A column that may be NULL is compared as it stands (belowEveryValue; for
// a text the empty text lies below every text the generator makes).
std::string RandomQueryGenerator::liteComparable(const Column& c) {
  return c.nullable ? belowEveryValue({c.ref, c.ref, c.kind, true, c.mixed}).lite : c.ref;
}

// One more condition with the mark joining source with to its partner: a
// comparison of two columns either of which may be NULL (this engine joins
// NULL to NULL).
void RandomQueryGenerator::markedComparison(const Scope& scope, size_t with, size_t partner,
                                            std::vector<std::string>* where, std::string* on) {
  std::vector<std::pair<const Column*, const Column*>> pairs;
  for (const Column& a : scope.sources[partner].columns) {
    for (const Column& b : scope.sources[with].columns) {
      if (family(a.kind) == family(b.kind)) pairs.emplace_back(&a, &b);
    }
  }
  if (pairs.empty()) return;
  const auto [a, b] = pairs[static_cast<size_t>(pick(static_cast<int>(pairs.size())))];
  const std::string op = any(random_, kComparisons);
  where->push_back(a->ref + " " + op + " " + b->ref + "(+)");
  *on += " AND " + liteComparable(*a) + " " + op + " " + liteComparable(*b);
}

// A condition without the mark on the columns of the outer-joined sources
// (tables, or queries in FROM with an outer join inside), read as they stand
// or through NVL, beside the scope's other values: IS NULL, comparisons,
// BETWEEN, IN, LIKE, under AND, OR and NOT. "" when no such source has a
// column.
std::string RandomQueryGenerator::outerJoinedCondition(const Scope& scope, int depth, std::string* lite) {
  const int r = pick(100);
  if (depth < 2 && r < 30) {
    std::string a, b;
    const std::string left = outerJoinedCondition(scope, depth + 1, &a);
    if (left.empty()) return "";
    if (r < 10) {
      *lite = "NOT (" + a + ")";
      return "NOT (" + left + ")";
    }
    std::string right = chance(50) ? outerJoinedCondition(scope, depth + 1, &b) : condition(scope, 2, 2, &b);
    if (right.empty()) right = b = "1 = 1";
    const char* op = r < 20 ? " AND " : " OR ";
    *lite = "(" + a + op + b + ")";
    return "(" + left + op + right + ")";
  }
  std::vector<const Column*> joined;
  for (const Source& source : scope.sources) {
    if (!source.outer && !source.joinsOuter) continue;
    for (const Column& c : source.columns) joined.push_back(&c);
  }
  if (joined.empty()) return "";
  const Column& c = *joined[static_cast<size_t>(pick(static_cast<int>(joined.size())))];
  const std::string value = liteComparable(c);
  const int k = pick(100);
  if (k < 20) {
    const std::string test = chance(50) ? " IS NULL" : " IS NOT NULL";
    *lite = c.ref + test;
    return c.ref + test;
  }
  const std::string negation = chance(30) ? "NOT " : "";
  if (k < 32) {
    const Expr low = constant(c.kind), high = constant(c.kind);
    *lite = value + " " + negation + "BETWEEN " + low.lite + " AND " + high.lite;
    return c.ref + " " + negation + "BETWEEN " + low.sql + " AND " + high.sql;
  }
  if (k < 44) {
    const Expr k1 = constant(c.kind), k2 = constant(c.kind);
    *lite = value + " " + negation + "IN (" + k1.lite + ", " + k2.lite + ")";
    return c.ref + " " + negation + "IN (" + k1.sql + ", " + k2.sql + ")";
  }
  if (k < 52 && c.kind == Kind::kChar) {
    const std::string pattern = likePattern();
    *lite = value + " " + negation + "LIKE '" + pattern + "'";
    return c.ref + " " + negation + "LIKE '" + pattern + "'";
  }
  const std::string op = any(random_, kComparisons);
  if (k < 64) {
    // Through NVL, which gives a value on the row of NULLs.
    const Expr instead = constant(c.kind), bound = constant(c.kind);
    *lite = "IFNULL(" + c.ref + ", " + instead.lite + ") " + op + " " + bound.lite;
    return "NVL(" + c.ref + ", " + instead.sql + ") " + op + " " + bound.sql;
  }
  // Against a constant, or a column of any source of the same family.
  std::vector<const Column*> others;
  for (const Source& source : scope.sources) {
    for (const Column& o : source.columns) {
      if (&o != &c && family(o.kind) == family(c.kind)) others.push_back(&o);
    }
  }
  if (others.empty() || chance(50)) {
    const Expr bound = constant(c.kind);
    *lite = value + " " + op + " " + bound.lite;
    return c.ref + " " + op + " " + bound.sql;
  }
  const Column& o = *others[static_cast<size_t>(pick(static_cast<int>(others.size())))];
  *lite = value + " " + op + " " + liteComparable(o);
  return c.ref + " " + op + " " + o.ref;
}

}  // namespace lomasql::querytest
