// Stand-in driver for compilers without libFuzzer: runs the execution fuzz
// target over the files named on the command line (--write-seeds DIR writes
// the seeds for a libFuzzer corpus), or, without arguments, over the seed
// scripts and deterministic mutations of them (byte flips and sets,
// insertions of SQL words and punctuation, truncations, splices).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const char* const kSeeds[] = {
    "SELECT * FROM KUNDE WHERE NR = 2",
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
};

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& text) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    int n = 0;
    for (const char* seed : kSeeds) std::ofstream(std::string(argv[2]) + "/seed" + std::to_string(n++)) << seed;
    return 0;
  }
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      const std::vector<uint8_t> bytes = slurp(argv[i]);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::mt19937 random(20261218);
  const std::string inserts[] = {"(", ")", ",", "'", "?", "*", "(+)", " NOT ", " NULL ", " OR ", " AND ", "SUM(",
                                 " FROM KUNDE ", " WHERE ", " ORDER BY 1", ";", " UNION ", "-", "9999999999"};
  const size_t seedCount = sizeof(kSeeds) / sizeof(kSeeds[0]);
  for (const char* seed : kSeeds) run(seed);
  for (int round = 0; round < 300; ++round) {
    std::string text = kSeeds[random() % seedCount];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 5) {
        case 0: text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8))); break;
        case 1: text[at] = static_cast<char>(random() % 256); break;
        case 2: text.insert(at, inserts[random() % (sizeof(inserts) / sizeof(inserts[0]))]); break;
        case 3: text.resize(at); break;
        default: text.insert(at, kSeeds[random() % seedCount]); break;
      }
    }
    run(text);
  }
  return 0;
}
