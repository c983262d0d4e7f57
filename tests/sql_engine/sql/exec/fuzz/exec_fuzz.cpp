// Fuzz target of statement execution: the input, cut at each ';' into at
// most eight statements, runs against a small database made afresh for each
// input (two indexed tables, one with a memo column, and a view over both);
// each statement runs as a query (its rows read and its plan printed), the
// last one also prepared and run twice more, with values for its first
// parameters. Any outcome is allowed but a crash, a sanitizer report or a
// hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace {

const char* const kSchema[] = {
    ("CREATE TABLE KUNDE (NR INTEGER INDEX, NAME CHAR(12) INDEX, ORT CHAR(8), BETRAG NUMERIC(9,2), SEIT DATE, "
     "NOTIZ TEXT)"),
    "CREATE TABLE AUFTRAG (NR INTEGER INDEX, KNR INTEGER INDEX, WERT NUMERIC(7,1), ART CHAR(2))",
    "INSERT INTO KUNDE (NR, NAME, ORT, BETRAG, SEIT, NOTIZ) VALUES (1, 'MEIER', 'BONN', 12.5, {d '2001-02-03'}, 'kurz')",
    "INSERT INTO KUNDE (NR, NAME, ORT, BETRAG, SEIT, NOTIZ) VALUES (2, 'MUELLER', 'KOELN', -3, {d '1999-12-31'}, NULL)",
    "INSERT INTO KUNDE (NR, NAME, ORT, BETRAG, SEIT, NOTIZ) VALUES (3, 'SCHMIDT', NULL, NULL, NULL, 'lang lang lang')",
    "INSERT INTO AUFTRAG (NR, KNR, WERT, ART) VALUES (10, 1, 100.5, 'A')",
    "INSERT INTO AUFTRAG (NR, KNR, WERT, ART) VALUES (11, 1, 7, 'B')",
    "INSERT INTO AUFTRAG (NR, KNR, WERT, ART) VALUES (12, 3, NULL, 'A')",
    "CREATE VIEW KA AS SELECT K.NR, K.NAME, A.WERT FROM KUNDE K, AUFTRAG A WHERE K.NR = A.KNR",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> statements;
  std::string current;
  for (size_t i = 0; i < size && statements.size() < 8; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == ';') {
      statements.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (statements.size() < 8 && !current.empty()) statements.push_back(current);
  lomasql::testing::SqlSession session;
  for (const char* statement : kSchema) session.run(statement);
  std::vector<std::string> rows;
  std::string plan;
  for (const std::string& statement : statements) {
    rows.clear();
    session.query(statement, &rows, &plan);
  }
  if (!statements.empty() && session.prepare(statements.back())) {
    using lomasql::SQLCharConst;
    using lomasql::SQLIntConst;
    session.executePrepared({SQLIntConst::fromInt(2), SQLCharConst::create("M%", 2)}, &rows);
    session.executePrepared({SQLIntConst::fromInt(-1), SQLCharConst::create("", 0), SQLIntConst::fromInt(3)}, &rows);
  }
  return 0;
}
