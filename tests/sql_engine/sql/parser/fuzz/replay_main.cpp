// Stand-in driver for compilers without libFuzzer: runs the parser fuzz
// target over the files named on the command line (--write-seeds DIR writes
// the seeds for a libFuzzer corpus), or, without arguments, over the seed
// texts and thousands of deterministic mutations of them (byte flips and
// sets, insertions of SQL punctuation, truncations, splices of two seeds).
#include <string>
#include <vector>

#include "tests/sql_engine/sql/text_fuzz_replay.h"

namespace {

const std::vector<std::string> kSeeds = {
    "COMMIT", "BEGIN TRANSACTION", "ROLLBACK TRANS",
    "A + NAME * 2 - (3 / A)", "SUM(A) + 1", "COUNT(DISTINCT A)", "ROUND(SUM(A), 2)",
    "'it\\'s' || \"q\\\"\" || 'x\\x41\\x0aB'", "D '2020-01-02'", "{ts '2001-02-03 04:05:06'}",
    "{fn UCASE(NAME)}", "CAST(A AS NUMERIC(12,3))", "DECODE(A, 1, 'one', 2, 'two', 'many')",
    "TIMESTAMPADD(SQL_TSI_MONTH, 2, CURDATE())", "-1.5E3 * ? + ?", "CURRENT TIMESTAMP",
    "EMP.A + DEPT.A", "/* a /* nested */ comment */ 1", "NUMERIC(20,17)", "(((A)))",
    "IFNULL(?, 0)", "B '1'", "LOMA_DUMMY", "MIN(DISTINCT ?)", "-?",
    "SELECT Q FROM (SELECT 1 Q)", "A + (SELECT Q FROM (SELECT 1 Q))", "EMP.A + (SELECT Q FROM (SELECT 1 Q,",
};

const std::vector<std::string> kInserts = {
    "(", ")", ",", "'", "\"", "\\", "?", "*", "/*", "*/", "{", "}", "(+)", "SUM(", "CAST(", " AS ", "-", ".", "\n",
    "\t", "\xff", "\\x",
};

}  // namespace

int main(int argc, char** argv) {
  return lomasql::testing::textFuzzReplay(argc, argv, kSeeds, kInserts, 2500, 20261216u);
}
