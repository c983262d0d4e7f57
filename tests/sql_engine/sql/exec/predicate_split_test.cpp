// Random predicates against their own negation, in this engine alone: the
// rows of p, the rows of NOT p and the rows where p has no truth (an operand
// without a value makes a comparison false and its negation false too) must
// split the table, and which rows fall where must follow from the leaves of
// p by three-valued logic. Each leaf's own rows and those of its negation
// give its truth per row (true, false or unknown); p is then evaluated over
// them (NOT unknown is unknown; AND is false when a part is false, OR true
// when a part is true) and must give exactly the rows the engine finds for
// p and for NOT p, with and without an index on the columns. This catches a
// rewrite of conditions (the merge of comparisons, NOT pushed down, OR
// distributed over AND) that changes what a condition means. Leaves also
// compare differences and other arithmetic over the numbers and dates, on
// either side and on both; that such arithmetic is NULL exactly where an
// operand is gets a test of its own.
//   sql_random_differential_tests --gtest_filter='PredicateSplit*' --seed 1 --seeds 200 --queries 500
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sql_engine/sql/exec/query_text_support.h"
#include "tests/sql_engine/sql/exec/random_run_settings.h"

namespace lomasql::querytest {
namespace {

enum class Truth { kFalse, kTrue, kUnknown };

Truth notOf(Truth t) { return t == Truth::kUnknown ? t : t == Truth::kTrue ? Truth::kFalse : Truth::kTrue; }
Truth andOf(Truth a, Truth b) {
  if (a == Truth::kFalse || b == Truth::kFalse) return Truth::kFalse;
  return a == Truth::kTrue && b == Truth::kTrue ? Truth::kTrue : Truth::kUnknown;
}
Truth orOf(Truth a, Truth b) {
  if (a == Truth::kTrue || b == Truth::kTrue) return Truth::kTrue;
  return a == Truth::kFalse && b == Truth::kFalse ? Truth::kFalse : Truth::kUnknown;
}

// A predicate: a leaf (its text) or NOT, AND, OR over parts.
struct Predicate {
  enum class Op { kLeaf, kNot, kAnd, kOr } op = Op::kLeaf;
  std::string leaf;
  std::vector<Predicate> parts;

  std::string text() const {
    switch (op) {
      case Op::kLeaf: return leaf;
      case Op::kNot: return "NOT (" + parts[0].text() + ")";
      default: return "(" + parts[0].text() + (op == Op::kAnd ? " AND " : " OR ") + parts[1].text() + ")";
    }
  }
  void leaves(std::vector<std::string>* out) const {
    if (op == Op::kLeaf) out->push_back(leaf);
    for (const Predicate& p : parts) p.leaves(out);
  }
};

// The table's columns, by family; every family's values include NULL, and
// CHAR takes '' (which it holds as NULL) and letters in both cases.
struct ColumnKind {
  const char* name;
  const char* type;
  std::vector<const char*> stored;     // values a row may hold
  std::vector<const char*> constants;  // values a leaf compares with
  int family;                          // 0 numbers, 1 texts, 2 dates
};

const std::vector<ColumnKind>& columnKinds() {
  static const std::vector<ColumnKind> kinds = {
      {"I", "INTEGER", {"NULL", "-1", "0", "1", "2", "5"}, {"NULL", "-2", "0", "1", "2", "3", "5", "1.5"}, 0},
      {"N", "NUMERIC(6,1)", {"NULL", "-1.5", "0.0", "0.5", "2.0", "2.5"}, {"NULL", "-1.5", "0", "0.5", "2", "2.5", "9"}, 0},
      {"C", "CHAR(12)", {"NULL", "''", "'A'", "'ab'", "'AB'", "'x'", "' b'"}, {"NULL", "''", "' '", "'A'", "'a'", "'AB'", "'B'", "'x'", "'Z'"}, 1},
      {"V", "VARCHAR(8)", {"NULL", "''", "'A'", "'b'", "'xy'"}, {"NULL", "''", "'A'", "'B'", "'xy'", "'z'"}, 1},
      {"M", "TEXT", {"NULL", "''", "'A'", "'long text here'", "'b'"}, {"NULL", "''", "'A'", "'b'", "'long text here'", "'m'"}, 1},
      {"DT", "DATE", {"NULL", "{d '2000-01-01'}", "{d '2020-02-29'}", "{d '1999-12-31'}", "{d '1582-10-04'}", "{d '1582-10-15'}"},
       {"NULL", "{d '2000-01-01'}", "{d '2020-02-29'}", "{d '1970-01-01'}", "{d '9999-12-31'}", "{d '1582-10-05'}",
        "{d '1582-10-14'}"}, 2},
  };
  return kinds;
}

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};

// The letters of the code page beyond ASCII, both cases: each seed puts
// three of them into texts of C, after a letter, before one and alone.
const char* const kLatinLetters =
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99"
    "\x9A\x9B\x9D\xA0\xA1\xA2\xA3\xA4\xA5\xB5\xB6\xB7\xC6\xC7\xD0\xD1\xD2\xD3\xD4\xD6\xD7\xD8\xDE\xE0"
    "\xE1\xE2\xE3\xE4\xE5\xE7\xE8\xE9\xEA\xEB\xEC\xED";

// Arithmetic over the table's numbers and dates, with the columns it reads:
// it is NULL exactly where one of them is.
struct Arithmetic {
  const char* text;
  std::vector<const char*> columns;
  int family;  // 0 a number, 2 a date
};

const std::vector<Arithmetic>& arithmeticForms() {
  static const std::vector<Arithmetic> forms = {
      {"I - 2", {"I"}, 0},
      {"2 - I", {"I"}, 0},
      {"N - 0.5", {"N"}, 0},
      {"0.5 - N", {"N"}, 0},
      {"I - N", {"I", "N"}, 0},
      {"N - I", {"N", "I"}, 0},
      {"N * 2 - I", {"N", "I"}, 0},
      {"I - I + N", {"I", "N"}, 0},
      {"TIMESTAMPDIFF(SQL_TSI_DAY, DT, {d '2000-01-01'}) - 1", {"DT"}, 0},
      {"TIMESTAMPADD(SQL_TSI_DAY, -1, DT)", {"DT"}, 2},
      {"TIMESTAMPADD(SQL_TSI_MONTH, -13, DT)", {"DT"}, 2},
  };
  return forms;
}

class PredicateGenerator {
 public:
  explicit PredicateGenerator(uint64_t seed) : random_(static_cast<uint32_t>(seed * 2654435761u + 7)) {
    const std::string letters = kLatinLetters;
    for (char& c : latin_) c = letters[pick(letters.size())];
  }

  std::vector<std::string> tableStatements(const char* name, bool indexed, int rows) {
    std::string create = std::string("CREATE TABLE ") + name + " (ID INTEGER";
    std::string names = "ID";
    for (const ColumnKind& k : columnKinds()) {
      create += std::string(", ") + k.name + " " + k.type;
      if (indexed && std::string(k.type) != "TEXT") create += " INDEX";  // a memo has no index
      names += std::string(", ") + k.name;
    }
    std::vector<std::string> out{create + ")"};
    for (int r = 1; r <= rows; ++r) {
      std::string insert = std::string("INSERT INTO ") + name + " (" + names + ") VALUES (" + std::to_string(r);
      for (const ColumnKind& k : columnKinds()) {
        insert += ", " + (k.name[0] == 'C' && chance(35) ? latinText() : std::string(k.stored[pick(k.stored.size())]));
      }
      out.push_back(insert + ")");
    }
    return out;
  }

  Predicate predicate(int depth) {
    if (depth == 0 || chance(30)) return {Predicate::Op::kLeaf, leaf(), {}};
    const int k = pick(5);
    if (k == 0) return {Predicate::Op::kNot, "", {predicate(depth - 1)}};
    return {k < 3 ? Predicate::Op::kAnd : Predicate::Op::kOr, "", {predicate(depth - 1), predicate(depth - 1)}};
  }

 private:
  // Leaves over one column mostly, so that AND and OR meet comparisons of
  // the same column to merge.
  std::string leaf() {
    const std::vector<ColumnKind>& kinds = columnKinds();
    if (!chance(60)) focus_ = pick(kinds.size());
    const ColumnKind& k = kinds[focus_];
    const std::string c = k.name;
    auto constant = [&] {
      return k.name[0] == 'C' && chance(35) ? latinText() : std::string(k.constants[pick(k.constants.size())]);
    };
    switch (pick(12)) {
      case 0: return c + " IS NULL";
      case 1: return c + " IS NOT NULL";
      case 2: return c + " BETWEEN " + constant() + " AND " + constant();
      case 3: return c + (chance(30) ? " NOT IN (" : " IN (") + constant() + ", " + constant() +
                     (chance(50) ? ", " + constant() : "") + ")";
      case 4:
        if (k.family == 1) {
          static const char* const kPatterns[] = {"'%'", "'A%'", "'_'", "''", "'%b'", "'a_'"};
          const std::string pattern = k.name[0] == 'C' && chance(35) ? latinText().insert(1 + pick(2), "%") : kPatterns[pick(6)];
          return c + (chance(30) ? " NOT LIKE " : " LIKE ") + pattern;
        }
        return c + " " + kOps[pick(6)] + " " + constant();
      case 5: {
        // Another column of the family, or the same one.
        std::vector<const char*> same;
        for (const ColumnKind& o : kinds) {
          if (o.family == k.family) same.push_back(o.name);
        }
        return c + " " + kOps[pick(6)] + " " + same[pick(same.size())];
      }
      case 6:
        // A constant on the left, turned round when the condition is normalised.
        return constant() + " " + kOps[pick(6)] + " " + c;
      case 7: {
        // An expression over the column, merged as the column is.
        static const char* const kNumbers[] = {"I + 1", "N * 2", "NVL(I, 3)", "ABS(N)"};
        static const char* const kTexts[] = {"UPPER(C)", "NVL(C, 'A')", "LTRIM(V)", "C || V"};
        const std::string e = k.family == 0 ? kNumbers[pick(4)] : k.family == 1 ? kTexts[pick(4)] : c;
        const ColumnKind& by = kinds[k.family == 0 ? 0 : k.family == 1 ? 2 : focus_];
        return e + " " + kOps[pick(6)] + " " + by.constants[pick(by.constants.size())];
      }
      case 8: return arithmeticLeaf();
      default: return c + " " + kOps[pick(6)] + " " + constant();
    }
  }

  // A leaf over arithmetic of the row's numbers or dates, NULL where one of
  // them is: tested with IS NULL, against a constant either way round or
  // between two, or against another such expression.
  std::string arithmeticLeaf() {
    const std::vector<Arithmetic>& forms = arithmeticForms();
    const Arithmetic& a = forms[pick(forms.size())];
    const ColumnKind& by = columnKinds()[a.family == 0 ? 1 : 5];
    auto constant = [&] { return std::string(by.constants[pick(by.constants.size())]); };
    const std::string e = a.text, op = kOps[pick(6)];
    switch (pick(5)) {
      case 0: return e + (chance(50) ? " IS NULL" : " IS NOT NULL");
      case 1: return constant() + " " + op + " " + e;
      case 2: return e + " BETWEEN " + constant() + " AND " + constant();
      case 3: {
        std::vector<const char*> same;
        for (const Arithmetic& o : forms) {
          if (o.family == a.family) same.push_back(o.text);
        }
        return e + " " + op + " " + same[pick(same.size())];
      }
      default: return e + " " + op + " " + constant();
    }
  }

  // A text of the seed's letters beyond ASCII: after a letter, before one,
  // alone or two of them ('e\x85' was missed through an index).
  std::string latinText() {
    const char a = latin_[pick(3)], b = latin_[pick(3)];
    switch (pick(4)) {
      case 0: return std::string("'e") + a + "'";
      case 1: return std::string("'") + a + "z'";
      case 2: return std::string("'") + a + "'";
      default: return std::string("'E") + a + b + "'";
    }
  }

  size_t pick(size_t n) { return static_cast<size_t>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return pick(100) < static_cast<size_t>(percent); }

  std::mt19937 random_;
  size_t focus_ = 0;
  char latin_[3] = {};
};

// The tables a seed's predicates run over: PT, and PX with an index on
// each column of the kinds but the memo.
void loadSplitTables(PredicateGenerator& generator, testing::SqlSession& session, int rows) {
  for (const char* table : {"PT", "PX"}) {
    for (const std::string& s : generator.tableStatements(table, std::string(table) == "PX", rows)) {
      ASSERT_EQ(session.run(s).error, "") << s;
    }
  }
}

std::string columnNames() {
  std::string out;
  for (const ColumnKind& k : columnKinds()) out += (out.empty() ? "" : ", ") + std::string(k.name);
  return out;
}

std::set<int> idsOf(testing::SqlSession& session, const std::string& sql, std::string* error) {
  std::vector<std::string> rows;
  *error = session.query(sql, &rows).error;
  std::set<int> ids;
  for (const std::string& r : rows) ids.insert(std::stoi(r));
  return ids;
}

std::string listed(const std::set<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : " ") + std::to_string(id);
  return "{" + out + "}";
}

// What is wrong with p over the table (empty when nothing).
std::string splitFault(testing::SqlSession& session, const std::string& table, const Predicate& p,
                       std::map<std::string, std::map<int, Truth>>& leafTruths, const std::set<int>& all) {
  const std::string select = "SELECT ID FROM " + table + " WHERE ";
  std::vector<std::string> leaves;
  p.leaves(&leaves);
  for (const std::string& leaf : leaves) {
    if (leafTruths.count(leaf) != 0) continue;
    std::string e1, e2;
    const std::set<int> yes = idsOf(session, select + leaf, &e1);
    const std::set<int> no = idsOf(session, select + "NOT (" + leaf + ")", &e2);
    if (!e1.empty() || !e2.empty()) return "the leaf " + leaf + " fails: " + e1 + e2;
    std::map<int, Truth>& truth = leafTruths[leaf];
    for (int id : all) {
      const bool y = yes.count(id) != 0, n = no.count(id) != 0;
      if (y && n) return "the leaf " + leaf + " and its negation both hold for row " + std::to_string(id);
      truth[id] = y ? Truth::kTrue : n ? Truth::kFalse : Truth::kUnknown;
    }
  }
  std::function<Truth(const Predicate&, int)> eval = [&](const Predicate& q, int id) {
    switch (q.op) {
      case Predicate::Op::kLeaf: return leafTruths[q.leaf][id];
      case Predicate::Op::kNot: return notOf(eval(q.parts[0], id));
      case Predicate::Op::kAnd: return andOf(eval(q.parts[0], id), eval(q.parts[1], id));
      default: return orOf(eval(q.parts[0], id), eval(q.parts[1], id));
    }
  };
  std::set<int> expectYes, expectNo;
  for (int id : all) {
    const Truth t = eval(p, id);
    if (t == Truth::kTrue) expectYes.insert(id);
    if (t == Truth::kFalse) expectNo.insert(id);
  }
  std::string e1, e2;
  const std::set<int> yes = idsOf(session, select + p.text(), &e1);
  const std::set<int> no = idsOf(session, select + "NOT (" + p.text() + ")", &e2);
  if (!e1.empty() || !e2.empty()) return "fails: " + e1 + e2;
  if (yes == expectYes && no == expectNo) return "";
  return "rows of p " + listed(yes) + ", of NOT p " + listed(no) + "; its leaves give " + listed(expectYes) + " and " +
         listed(expectNo);
}

TEST(PredicateSplit, FoundCasesKeepEveryRowOnItsSide) {
  // A CHAR holds '' as NULL: merging C IS NULL with C = '' must keep that.
  testing::SqlSession session;
  for (const char* t : {"LK", "LX"}) {
    const std::string index = std::string(t) == "LX" ? " INDEX" : "";
    ASSERT_EQ(session.run(std::string("CREATE TABLE ") + t + " (ID INTEGER, C CHAR(12)" + index + ")").error, "");
    ASSERT_EQ(session.run(std::string("INSERT INTO ") + t + " (ID, C) VALUES (1, NULL)").error, "");
    ASSERT_EQ(session.run(std::string("INSERT INTO ") + t + " (ID, C) VALUES (2, 'x')").error, "");
  }
  const struct {
    const char* where;
    const char* rows;
  } cases[] = {
      {"C = ''", "{1}"},
      {"C IS NULL", "{1}"},
      {"C IS NULL AND C = ''", "{1}"},
      {"C = '' AND C IS NULL", "{1}"},
      {"C = '' AND C IS NOT NULL", "{}"},
      {"C IS NOT NULL AND C = ''", "{}"},
      {"NOT (C = '' AND C IS NOT NULL)", "{1 2}"},
      {"C <> '' AND C IS NULL", "{}"},
      {"C = '' AND C < 'a'", "{1}"},
      {"C = '' AND C >= 'a'", "{}"},
      {"C IS NULL AND C <= ''", "{1}"},
      {"C > '' AND C = 'x'", "{2}"},
      {"C = '' OR C = NULL", "{1}"},
  };
  for (const char* t : {"LK", "LX"}) {
    for (const auto& c : cases) {
      std::string error;
      EXPECT_EQ(listed(idsOf(session, std::string("SELECT ID FROM ") + t + " WHERE " + c.where, &error)), c.rows)
          << t << ": " << c.where;
      EXPECT_EQ(error, "");
    }
  }
}

TEST(PredicateSplit, GeneratedPredicatesSplitTheTableByTheirLeaves) {
  const RunSettings& run = settings();
  // A predicate costs a few small queries: the bounded run takes more of
  // them than of the generated queries.
  const int predicates = run.given ? run.queries : 500;
  int total = 0, failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    PredicateGenerator generator(seed);
    testing::SqlSession session;
    const int rows = 6 + static_cast<int>(seed % 7);
    loadSplitTables(generator, session, rows);
    if (::testing::Test::HasFatalFailure()) return;
    std::set<int> all;
    for (int id = 1; id <= rows; ++id) all.insert(id);
    std::map<std::string, std::map<int, Truth>> truths[2];
    for (int i = 0; i < predicates; ++i) {
      const Predicate p = generator.predicate(3);
      for (int t = 0; t < 2; ++t) {
        const std::string table = t == 0 ? "PT" : "PX";
        ++total;
        const std::string fault = splitFault(session, table, p, truths[t], all);
        if (fault.empty()) continue;
        if (++failed > 10) continue;
        std::ostringstream rowsNow;
        for (const std::string& r : session.rows(table.c_str())) rowsNow << "  " << r << "\n";
        ADD_FAILURE() << "seed " << seed << " predicate " << i << " over " << table << ": " << p.text() << "\n"
                      << fault << "\nrows (ID, " << columnNames() << "):\n" << rowsNow.str();
      }
    }
  }
  std::printf("%d predicates over %llu seeds from %llu, %d faults\n", total, static_cast<unsigned long long>(run.seeds),
              static_cast<unsigned long long>(run.firstSeed), failed);
}

// Arithmetic over the row's numbers and dates is NULL exactly where one of
// the columns it reads is NULL, with and without an index on the columns;
// a NULL that became a value shows here, which the split above cannot see
// when the value is consistent with itself.
TEST(PredicateSplit, ArithmeticIsNullExactlyWhereAnOperandIs) {
  const RunSettings& run = settings();
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    PredicateGenerator generator(seed);
    testing::SqlSession session;
    loadSplitTables(generator, session, 6 + static_cast<int>(seed % 7));
    if (::testing::Test::HasFatalFailure()) return;
    for (const char* table : {"PT", "PX"}) {
      for (const Arithmetic& a : arithmeticForms()) {
        std::string anyNull;
        for (const char* c : a.columns) anyNull += (anyNull.empty() ? "" : " OR ") + std::string(c) + " IS NULL";
        const std::string select = std::string("SELECT ID FROM ") + table + " WHERE ";
        std::string e1, e2, e3, e4;
        EXPECT_EQ(listed(idsOf(session, select + a.text + " IS NULL", &e1)), listed(idsOf(session, select + anyNull, &e2)))
            << "seed " << seed << " over " << table << ": " << a.text << " IS NULL";
        EXPECT_EQ(listed(idsOf(session, select + a.text + " IS NOT NULL", &e3)),
                  listed(idsOf(session, select + "NOT (" + anyNull + ")", &e4)))
            << "seed " << seed << " over " << table << ": " << a.text << " IS NOT NULL";
        EXPECT_EQ(e1 + e2 + e3 + e4, "") << a.text;
      }
    }
  }
}

// ---- predicates over an outer join ----
//
// The same predicates over the rows of an outer join, their leaves reading
// the columns of both tables: on the row without partner the outer-joined
// table's columns are NULL. Each leaf's truth on each joined row must be
// the same written beside the join, over the join as a query in FROM (merged
// into the query that reads it) and over the join's rows made first (a
// DISTINCT query in FROM: the leaf then reads stored values), with and
// without indexes on either table; and p must split the join's rows by its
// leaves, beside the join and over it in FROM. The outer-joined table also
// stands as a DISTINCT query in FROM or view and as one that joins inside,
// whose join must give the very rows of the table's.
//   sql_random_differential_tests --gtest_filter='PredicateSplit*Outer*' --seed 1 --seeds 200 --queries 300

// A leaf's text with each column of the two tables written as {L}NAME or
// {R}NAME: mostly of one table, now and then a column of the other.
std::string sidedLeaf(const std::string& leaf, std::mt19937& random) {
  const bool right = random() % 3 != 0;  // the outer-joined table, mostly
  std::string out;
  for (size_t i = 0; i < leaf.size();) {
    const char ch = leaf[i];
    if (ch == '\'') {
      const size_t end = leaf.find('\'', i + 1);
      out += leaf.substr(i, end - i + 1);
      i = end + 1;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(ch))) {
      out += ch;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < leaf.size() && std::isalnum(static_cast<unsigned char>(leaf[end]))) ++end;
    const std::string word = leaf.substr(i, end - i);
    const bool column = std::any_of(columnKinds().begin(), columnKinds().end(),
                                    [&](const ColumnKind& k) { return word == k.name; });
    if (column) out += (right != (random() % 5 == 0)) ? "{R}" : "{L}";
    out += word;
    i = end;
  }
  return out;
}

// The text with {L} and {R} written as the form reads the two tables.
std::string sideText(std::string text, const char* left, const char* right) {
  for (size_t at; (at = text.find("{L}")) != std::string::npos;) text.replace(at, 3, left);
  for (size_t at; (at = text.find("{R}")) != std::string::npos;) text.replace(at, 3, right);
  return text;
}

void sideLeaves(Predicate* p, std::mt19937& random) {
  if (p->op == Predicate::Op::kLeaf) p->leaf = sidedLeaf(p->leaf, random);
  for (Predicate& part : p->parts) sideLeaves(&part, random);
}

// One outer join of two tables in three forms; rows named "left ID|right ID".
// The outer-joined side may be a view or a query in FROM over the table
// stored: its rows are then the table's.
class JoinForms {
 public:
  JoinForms(const std::string& left, const std::string& right, const std::string& join, const std::string& stored = "")
      : tables_{left, stored.empty() ? right : stored} {
    const std::string from = " FROM " + left + " PL, " + right + " PR WHERE " + join;
    direct_ = "SELECT PL.ID, PR.ID" + from + " AND ";
    std::string items = "PL.ID AS LID, PR.ID AS RID";
    for (const ColumnKind& k : columnKinds()) {
      items += std::string(", PL.") + k.name + " AS L" + k.name + ", PR." + k.name + " AS R" + k.name;
    }
    merged_ = "SELECT Q.LID, Q.RID FROM (SELECT " + items + from + ") Q WHERE ";
    made_ = "SELECT Q.LID, Q.RID FROM (SELECT DISTINCT " + items + from + ") Q WHERE ";
    universe_ = "SELECT PL.ID, PR.ID" + from;
  }
  // form 0 beside the join, 1 in FROM merged, 2 in FROM made first.
  std::string query(int form, const std::string& condition) const {
    if (form == 0) return direct_ + sideText(condition, "PL.", "PR.");
    return (form == 1 ? merged_ : made_) + sideText(condition, "Q.L", "Q.R");
  }
  const std::string& universe() const { return universe_; }
  // The left table (0) or the outer-joined one (1).
  const std::string& table(int i) const { return tables_[i]; }

 private:
  std::string tables_[2];
  std::string direct_, merged_, made_, universe_;
};

std::set<std::string> joinedRows(testing::SqlSession& session, const std::string& sql, std::string* error) {
  std::vector<std::string> rows;
  *error = session.query(sql, &rows).error;
  return {rows.begin(), rows.end()};
}

std::string listedRows(const std::set<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += (out.empty() ? "" : " ") + r;
  return "{" + out + "}";
}

// What is wrong with p over the join (empty when nothing).
std::string joinSplitFault(testing::SqlSession& session, const JoinForms& forms, const Predicate& p,
                           std::map<std::string, std::map<std::string, Truth>>& leafTruths,
                           const std::set<std::string>& all) {
  // The truth of c on every joined row in one form; a fault as text.
  const auto truths = [&](int form, const std::string& c, std::map<std::string, Truth>* out) -> std::string {
    std::string e1, e2;
    const std::set<std::string> yes = joinedRows(session, forms.query(form, c), &e1);
    const std::set<std::string> no = joinedRows(session, forms.query(form, "NOT (" + c + ")"), &e2);
    if (!e1.empty() || !e2.empty()) return forms.query(form, c) + " fails: " + e1 + e2;
    for (const std::set<std::string>* side : {&yes, &no}) {
      for (const std::string& r : *side) {
        if (all.count(r) == 0) return forms.query(form, c) + " gives the row " + r + ", which the join has not";
      }
    }
    for (const std::string& r : all) {
      const bool y = yes.count(r) != 0, n = no.count(r) != 0;
      if (y && n) return forms.query(form, c) + " and its negation both hold for " + r;
      (*out)[r] = y ? Truth::kTrue : n ? Truth::kFalse : Truth::kUnknown;
    }
    return "";
  };
  std::vector<std::string> leaves;
  p.leaves(&leaves);
  for (const std::string& leaf : leaves) {
    if (leafTruths.count(leaf) != 0) continue;
    std::map<std::string, Truth> byForm[3];
    for (int form = 0; form < 3; ++form) {
      const std::string fault = truths(form, leaf, &byForm[form]);
      if (!fault.empty()) return fault;
    }
    for (const std::string& r : all) {
      if (byForm[0][r] != byForm[2][r] || byForm[1][r] != byForm[2][r]) {
        const auto name = [](Truth t) { return t == Truth::kTrue ? "true" : t == Truth::kFalse ? "false" : "unknown"; };
        return "the leaf " + forms.query(0, leaf) + " is " + name(byForm[0][r]) + " for " + r + " beside the join, " +
               name(byForm[1][r]) + " over it merged, " + name(byForm[2][r]) + " over its rows";
      }
    }
    leafTruths[leaf] = byForm[2];
  }
  std::function<Truth(const Predicate&, const std::string&)> eval = [&](const Predicate& q, const std::string& r) {
    switch (q.op) {
      case Predicate::Op::kLeaf: return leafTruths[q.leaf][r];
      case Predicate::Op::kNot: return notOf(eval(q.parts[0], r));
      case Predicate::Op::kAnd: return andOf(eval(q.parts[0], r), eval(q.parts[1], r));
      default: return orOf(eval(q.parts[0], r), eval(q.parts[1], r));
    }
  };
  for (int form = 0; form < 2; ++form) {
    std::map<std::string, Truth> got;
    const std::string fault = truths(form, p.text(), &got);
    if (!fault.empty()) return fault;
    for (const std::string& r : all) {
      if (got[r] != eval(p, r)) {
        std::set<std::string> yes, no;
        for (const auto& [row, t] : got) {
          if (t == Truth::kTrue) yes.insert(row);
          if (t == Truth::kFalse) no.insert(row);
        }
        return forms.query(form, p.text()) + ": rows of p " + listedRows(yes) + ", of NOT p " + listedRows(no) +
               "; its leaves differ for " + r;
      }
    }
  }
  return "";
}

TEST(PredicateSplit, GeneratedPredicatesOverAnOuterJoinSplitItsRowsByTheirLeaves) {
  const RunSettings& run = settings();
  const int predicates = run.given ? run.queries : 20;
  // Joins with partners missing, several of them, and NULL joined to NULL.
  static const char* const kJoins[] = {
      "PL.I = PR.I(+)", "PL.ID = PR.ID(+)", "PL.C = PR.V(+)", "PL.N <= PR.N(+)", "PL.I = PR.I(+) AND PL.DT < PR.DT(+)",
  };
  int total = 0, failed = 0;
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) {
    PredicateGenerator generator(seed);
    std::mt19937 sides(static_cast<uint32_t>(seed * 40503u + 11));
    testing::SqlSession session;
    const int rows = 5 + static_cast<int>(seed % 5);
    const int partners = 2 + static_cast<int>(seed % 4);
    for (const char* table : {"PT", "PX", "PU", "PV"}) {
      const bool left = table[1] == 'T' || table[1] == 'X';
      const bool indexed = table[1] == 'X' || table[1] == 'V';
      for (const std::string& s : generator.tableStatements(table, indexed, left ? rows : partners)) {
        ASSERT_EQ(session.run(s).error, "") << s;
      }
    }
    // The outer-joined table as a DISTINCT query in FROM or view, and as a
    // query in FROM or view that joins inside: {T} the table.
    std::string items = "{T}.ID";
    for (const ColumnKind& k : columnKinds()) items += std::string(", {T}.") + k.name;
    const auto over = [&](const std::string& text, const std::string& table) {
      std::string out = text;
      for (size_t at; (at = out.find("{T}")) != std::string::npos;) out.replace(at, 3, table);
      return out;
    };
    const std::string distinct = "SELECT DISTINCT " + items + " FROM {T}";
    const std::string joined = "SELECT " + items + " FROM {T}, {T} W WHERE {T}.ID = W.ID";
    for (const char* table : {"PU", "PV"}) {
      for (const std::string& s : {"CREATE VIEW " + std::string(table) + "D AS " + over(distinct, table),
                                   "CREATE VIEW " + std::string(table) + "J AS " + over(joined, table)}) {
        ASSERT_EQ(session.run(s).error, "") << s;
      }
    }
    const std::string join = kJoins[seed % (sizeof kJoins / sizeof kJoins[0])];
    // Without indexes, with both tables indexed, and each indexed alone;
    // then the outer-joined table read through views and queries in FROM,
    // whose join must give the rows of the table's own (base: that pair).
    const std::vector<JoinForms> pairs = {JoinForms("PT", "PU", join),
                                          JoinForms("PX", "PV", join),
                                          JoinForms("PT", "PV", join),
                                          JoinForms("PX", "PU", join),
                                          JoinForms("PT", "(" + over(distinct, "PU") + ")", join, "PU"),
                                          JoinForms("PX", "PVD", join, "PV"),
                                          JoinForms("PX", "(" + over(joined, "PV") + ")", join, "PV"),
                                          JoinForms("PT", "PUJ", join, "PU")};
    const size_t base[] = {0, 1, 2, 3, 0, 1, 1, 0};
    std::vector<std::set<std::string>> universes;
    std::vector<std::vector<std::string>> joins;  // each row as often as it comes
    for (size_t t = 0; t < pairs.size(); ++t) {
      std::vector<std::string> rows;
      ASSERT_EQ(session.query(pairs[t].universe(), &rows).error, "") << pairs[t].universe();
      std::sort(rows.begin(), rows.end());
      universes.emplace_back(rows.begin(), rows.end());
      joins.push_back(rows);
      EXPECT_EQ(joins[t], joins[base[t]]) << "seed " << seed << ": " << pairs[t].universe() << " against "
                                          << pairs[base[t]].universe();
    }
    std::vector<std::map<std::string, std::map<std::string, Truth>>> truths(pairs.size());
    for (int i = 0; i < predicates; ++i) {
      Predicate p = generator.predicate(3);
      sideLeaves(&p, sides);
      for (size_t t = 0; t < pairs.size(); ++t) {
        ++total;
        const std::string fault = joinSplitFault(session, pairs[t], p, truths[t], universes[t]);
        if (fault.empty()) continue;
        if (++failed > 10) continue;
        std::ostringstream rowsNow;
        for (int side = 0; side < 2; ++side) {
          const std::string& table = pairs[t].table(side);
          rowsNow << table << " (ID, " << columnNames() << "):\n";
          for (const std::string& r : session.rows(table.c_str())) rowsNow << "  " << r << "\n";
        }
        ADD_FAILURE() << "seed " << seed << " predicate " << i << " over " << pairs[t].universe() << "\n"
                      << fault << "\n" << rowsNow.str();
      }
    }
  }
  std::printf("%d predicates over outer joins over %llu seeds from %llu, %d faults\n", total,
              static_cast<unsigned long long>(run.seeds), static_cast<unsigned long long>(run.firstSeed), failed);
}

}  // namespace
}  // namespace lomasql::querytest
