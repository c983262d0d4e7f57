// Stand-in driver for compilers without libFuzzer: runs the execution fuzz
// target over the files named on the command line (--write-seeds DIR writes
// the seeds for a libFuzzer corpus), or, without arguments, over the seed
// scripts and deterministic mutations of them (byte flips and sets,
// insertions of SQL words and punctuation, truncations, splices).
#include <string>
#include <vector>

#include "tests/sql_engine/sql/text_fuzz_replay.h"

namespace {

const std::vector<std::string> kSeeds = {
    "SELECT * FROM KUNDE WHERE NR = 2",
    "SELECT NR, NAME FROM KUNDE WHERE NR = ? OR NAME LIKE ?",
    "UPDATE AUFTRAG SET WERT = WERT + ? WHERE ART = ?;SELECT * FROM AUFTRAG;DELETE FROM KUNDE WHERE NR > ?",
    "SELECT NAME, SUM(WERT) FROM KA GROUP BY NAME HAVING COUNT(*) > 1 ORDER BY 2 DESC",
    "SELECT K.NAME, A.NR FROM KUNDE K, AUFTRAG A WHERE K.NR = A.KNR(+) AND K.ORT IS NULL",
    "UPDATE KUNDE SET BETRAG = BETRAG * 2 WHERE NAME LIKE 'M%';SELECT NR, BETRAG FROM KUNDE",
    "DELETE FROM AUFTRAG WHERE KNR IN (SELECT K.NR FROM KUNDE K WHERE K.ORT = 'BONN');SELECT COUNT(*) FROM AUFTRAG",
    "BEGIN TRANSACTION;INSERT INTO AUFTRAG (NR, KNR, WERT, ART) VALUES (13, 2, 1.5, 'C');ROLLBACK;SELECT * FROM AUFTRAG",
    "SELECT DISTINCT ART FROM AUFTRAG UNION SELECT ORT FROM KUNDE MINUS SELECT 'A' FROM KUNDE",
    ("SELECT NR FROM KUNDE K WHERE EXISTS (SELECT 1 FROM AUFTRAG A WHERE A.KNR = K.NR AND A.WERT > ALL "
     "(SELECT B.WERT FROM AUFTRAG B WHERE B.ART = 'B'))"),
    "ALTER TABLE AUFTRAG ADD BEM CHAR(4);UPDATE AUFTRAG SET BEM = ART || 'X';SELECT * FROM AUFTRAG",
    "SELECT NVL(ORT, 'NIX'), UCASE(NAME), SUBSTRING(NAME, 2, 3), NOTIZ, SEIT FROM KUNDE ORDER BY 5",
    "DROP VIEW KA;SELECT * FROM KA",
    "CREATE TABLE TT (A INTEGER);INSERT INTO TT (A) SELECT NR FROM KUNDE;SELECT A FROM TT WHERE A BETWEEN 1 AND 2",
    // Queries in FROM without a FROM of their own, inside statements with
    // tables around them.
    "CREATE TABLE TT (A INTEGER);SELECT A FROM TT WHERE EXISTS (SELECT Q FROM (SELECT 1 Q))",
    "SELECT NR FROM KUNDE WHERE NR IN (SELECT Q FROM AUFTRAG, (SELECT 1 Q, 2 R))",
    ("UPDATE KUNDE SET NR = 1 WHERE EXISTS (SELECT Q FROM (SELECT 1 Q));"
     "DELETE FROM AUFTRAG WHERE KNR IN (SELECT Q FROM (SELECT 1 Q))"),
    ("CREATE VIEW VQ AS SELECT NR FROM KUNDE WHERE EXISTS (SELECT Q FROM (SELECT 1 Q));"
     "SELECT NR FROM KUNDE WHERE EXISTS (SELECT Q FROM (SELECT 1 Q,"),
};

const std::vector<std::string> kInserts = {
    "(", ")", ",", "'", "?", "*", "(+)", " NOT ", " NULL ", " OR ", " AND ", "SUM(", " FROM KUNDE ", " WHERE ",
    " ORDER BY 1", ";", " UNION ", "-", "9999999999",
};

}  // namespace

int main(int argc, char** argv) {
  return lomasql::testing::textFuzzReplay(argc, argv, kSeeds, kInserts, 300, 20261218u);
}
