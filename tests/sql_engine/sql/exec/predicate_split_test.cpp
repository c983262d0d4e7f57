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
// distributed over AND) that changes what a condition means.
//   sql_random_differential_tests --gtest_filter='PredicateSplit*' --seed 1 --seeds 200 --queries 500
#include <algorithm>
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
      {"DT", "DATE", {"NULL", "{d '2000-01-01'}", "{d '2020-02-29'}", "{d '1999-12-31'}"},
       {"NULL", "{d '2000-01-01'}", "{d '2020-02-29'}", "{d '1970-01-01'}", "{d '9999-12-31'}"}, 2},
  };
  return kinds;
}

class PredicateGenerator {
 public:
  explicit PredicateGenerator(uint64_t seed) : random_(static_cast<uint32_t>(seed * 2654435761u + 7)) {}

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
      for (const ColumnKind& k : columnKinds()) insert += std::string(", ") + k.stored[pick(k.stored.size())];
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
    auto constant = [&] { return std::string(k.constants[pick(k.constants.size())]); };
    static const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    switch (pick(11)) {
      case 0: return c + " IS NULL";
      case 1: return c + " IS NOT NULL";
      case 2: return c + " BETWEEN " + constant() + " AND " + constant();
      case 3: return c + (chance(30) ? " NOT IN (" : " IN (") + constant() + ", " + constant() +
                     (chance(50) ? ", " + constant() : "") + ")";
      case 4:
        if (k.family == 1) {
          static const char* const kPatterns[] = {"'%'", "'A%'", "'_'", "''", "'%b'", "'a_'"};
          return c + (chance(30) ? " NOT LIKE " : " LIKE ") + kPatterns[pick(6)];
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
      default: return c + " " + kOps[pick(6)] + " " + constant();
    }
  }

  size_t pick(size_t n) { return static_cast<size_t>(random_() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return pick(100) < static_cast<size_t>(percent); }

  std::mt19937 random_;
  size_t focus_ = 0;
};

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
    for (const char* table : {"PT", "PX"}) {
      for (const std::string& s : generator.tableStatements(table, std::string(table) == "PX", rows)) {
        ASSERT_EQ(session.run(s).error, "") << s;
      }
    }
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

}  // namespace
}  // namespace lomasql::querytest
