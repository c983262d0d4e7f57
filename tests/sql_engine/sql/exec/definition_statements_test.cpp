// CREATE TABLE, ALTER TABLE, DROP, PASSPHRASE and VERIFY TABLE from SQL text
// to the files of a database directory, with their errors and text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sql_engine/foundation/store/dbase3_files.h"
#include "tests/sql_engine/sql/exec/sql_session.h"

namespace lomasql {
namespace {

using testing::expectReadByPython;
using testing::Outcome;
using testing::SqlSession;
using Rows = std::vector<std::string>;

class DefinitionStatements : public ::testing::Test {
 protected:
  bool exists(const std::string& file) const { return std::filesystem::exists(db_.dir().file(file)); }
  std::string bytesOf(const std::string& file) const {
    std::ifstream in(db_.dir().file(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeFile(const std::string& file, const std::string& text) const {
    std::ofstream(db_.dir().file(file), std::ios::binary) << text;
  }
  // Flips the byte at `at` (1: the first byte after the delete flag) of a
  // record (1-based) in NAME.dbf.
  void damageRecord(const std::string& file, uint32_t recNo, uint32_t at = 1) const {
    std::fstream f(db_.dir().file(file), std::ios::binary | std::ios::in | std::ios::out);
    unsigned char header[12] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t headerLength = header[8] | (header[9] << 8);
    const uint32_t recordLength = header[10] | (header[11] << 8);
    const std::streamoff place = headerLength + recordLength * (recNo - 1) + at;
    f.seekg(place);
    char c = 0;
    f.read(&c, 1);
    c = static_cast<char>(c ^ 0x21);
    f.seekp(place);
    f.write(&c, 1);
  }
  // The first byte of the named field in each record of a data file, as
  // stored (the field's offset from its descriptor).
  std::string firstBytesOf(const std::string& file, const std::string& field) const {
    const std::string b = bytesOf(file);
    if (b.size() < 32) return "<no header>";
    const auto u16 = [&b](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    const uint32_t count = u16(4), headerLength = u16(8), recordLength = u16(10);
    uint32_t offset = 0;
    for (size_t slot = 32; slot + 32 <= headerLength && slot + 32 <= b.size(); slot += 32) {
      if (b.compare(slot, field.size() + 1, field.c_str(), field.size() + 1) == 0) offset = u16(slot + 12);
    }
    std::string out;
    for (uint32_t n = 0; n < count && offset != 0; ++n) {
      const size_t at = headerLength + size_t{n} * recordLength + offset;
      out += at < b.size() ? b[at] : '?';
    }
    return out;
  }

  SqlSession db_;
};

TEST_F(DefinitionStatements, CreateTable) {
  writeFile("vw.vw", "CREATE VIEW vw AS SELECT 1 FROM dual\n");
  std::string wide = "CREATE TABLE wide (c0 INT";
  for (int i = 1; i < 3000; ++i) wide += ", c" + std::to_string(i) + " INT";
  wide += ")";
  struct Case {
    const char* text;
    int32_t count;
    const char* error;
  } cases[] = {
      {"CREATE TABLE emp (id INTEGER INDEX, name CHAR(8), note VARCHAR(255))", 0, ""},
      {"create dbase table Emp2 (id int)", 0, ""},
      {"CREATE TABLE emp (n INT)", 0, "table EMP (<dir>/emp.dbf) already exists [-110]"},
      {"CREATE TABLE vw (n INT)", 0, "view VW (<dir>/vw.vw) already exists [-110]"},
      {"CREATE LKT TABLE lk (n INT)", 0, "cannot create table LK [800]"},
      // The dBASE files keep no unique keys: such a table is refused whole,
      // and as a header holds 2046 fields, one of more columns; the error
      // says why (it said "cannot create table UQ" alone).
      {"CREATE TABLE uq (n INT UNIQUE)", 0, "cannot create table UQ: UNIQUE and PRIMARY KEY not supported (column N) [800]"},
      {"CREATE TABLE pk (a CHAR(2), n INT PRIMARY KEY)", 0,
       "cannot create table PK: UNIQUE and PRIMARY KEY not supported (column N) [800]"},
      {wide.c_str(), 0, "cannot create table WIDE: too many columns (3000 fields, at most 2046) [800]"},
      {"CREATE TABLE dup (a INT, A CHAR(2))", 0, "column name A defined twice [-110] at line 1 col 26"},
      {"CREATE TABLE abcdefghijabcdefghijabcdefghijk (a INT)",
       0, "invalid table name ABCDEFGHIJABCDEFGHIJABCDEFGHIJK [-250] at line 1 col 14"},
      {"CREATE TABLE ai (a INT AUTOINCREMENT)", 0, "AUTOINCREMENT not supported [-134] at line 1 col 24"},
      {"CREATE TABLE nocols ()", 0, "Expected column name, got ) [-131] at line 1 col 22"},
      {"CREATE ENCODED ('abc') TABLE short (a INT)",
       0, "password must be at least 4 characters [-103] at line 1 col 17"},
      // A reference by that name is the dummy column wherever it stands: such
      // a column took no value and read as NULL (over JDBC as an error).
      {"CREATE TABLE dm (a INT, Loma_Dummy INT)",
       0, "LOMA_DUMMY already exists (the dummy column of every table) [-110] at line 1 col 25"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{c.count, c.error})) << c.text;
  EXPECT_TRUE(exists("emp.dbf"));
  EXPECT_TRUE(exists("emp2.dbf"));
  // A failed creation leaves no file behind and no name registered.
  for (const char* file : {"lk.d", "lk.dbf", "uq.dbf", "pk.dbf", "wide.dbf", "dup.dbf", "ai.dbf", "short.dbf", "dm.dbf"}) {
    EXPECT_FALSE(exists(file)) << file;
  }
  EXPECT_EQ(db_.run("CREATE TABLE uq (n INT INDEX)"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO emp2 (id) VALUES (5)"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("EMP2"), Rows{"5"});
}

TEST_F(DefinitionStatements, EncodedTableKeepsItsPassphraseOutOfTextsAndFiles) {
  ASSERT_EQ(db_.run("CREATE ENCODED ('geheim1', 'AES') TABLE sec (k INT INDEX, v CHAR(20), m VARCHAR(300))"),
            Outcome{});
  // The connection that created the table opens it with its passphrase.
  EXPECT_EQ(db_.run("INSERT INTO sec (k, v, m) VALUES (7, 'streng geheim', 'ein geheimes Memo')"),
            (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("SEC"), Rows{"7|streng geheim|ein geheimes Memo"});
  EXPECT_EQ(db_.run("VERIFY TABLE sec"), Outcome{});
  for (const char* file : {"sec.dbf", "sec.dbt", "sec.mdx"}) {
    const std::string bytes = bytesOf(file);
    EXPECT_EQ(bytes.find("streng"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("Memo"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("geheim1"), std::string::npos) << file;
  }
  EXPECT_EQ(db_.printed("PASSPHRASE 'geheim1' FOR sec"), "PASSPHRASE '********' FOR SEC");
  EXPECT_EQ(db_.printed("ALTER TABLE sec ENCODED ('anders1')").find("anders1"), std::string::npos);

  // A new connection needs the passphrase: a wrong one fails, the right one
  // opens, and the default passphrase stays as it was.
  db_.reconnect();
  EXPECT_EQ(db_.run("VERIFY TABLE sec"), (Outcome{0, "invalid passphrase for table SEC (<dir>/sec.dbf) [-103] at line 1 col 14"}));
  EXPECT_EQ(db_.run("PASSPHRASE 'falsch1' FOR sec"),
            (Outcome{0, "invalid passphrase for table SEC (<dir>/sec.dbf) [-103] at line 1 col 26"}));
  EXPECT_EQ(db_.run("PASSPHRASE 'geheim1' FOR sec"), Outcome{});
  EXPECT_EQ(db_.run("INSERT INTO sec (k, v) VALUES (8, 'auch geheim')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("SEC"), (Rows{"7|streng geheim|ein geheimes Memo", "8|auch geheim|"}));
  EXPECT_EQ(db_.rowsOnDisk("SEC", "geheim1"), (Rows{"7|streng geheim|ein geheimes Memo", "8|auch geheim|"}));
  EXPECT_EQ(db_.rowsOnDisk("SEC"), Rows{"<wrong passphrase>"});
  // Re-enciphered under a new passphrase, which the connection then uses.
  EXPECT_EQ(db_.run("ALTER TABLE sec ENCODED ('anders1', 'XOR')").error, "");
  EXPECT_EQ(db_.rowsOnDisk("SEC", "anders1"), (Rows{"7|streng geheim|ein geheimes Memo", "8|auch geheim|"}));
  EXPECT_EQ(db_.run("ALTER TABLE sec DECODED").error, "");
  EXPECT_EQ(db_.rowsOnDisk("SEC"), (Rows{"7|streng geheim|ein geheimes Memo", "8|auch geheim|"}));
  EXPECT_EQ(db_.run("ALTER TABLE sec DECODED"), (Outcome{0, "table SEC is not encoded [801]"}));
}

// A narrower column that would cut a stored value is refused: the message
// names the value for a plain table, only the record and the column for an
// enciphered one, whose files hide its values from the application's logs;
// nothing of them reaches standard error either.
TEST_F(DefinitionStatements, AlterRefusalsShowNoValueOfAnEncipheredTable) {
  struct Case {
    const char* change;  // of the table
    const char* plain;   // the refusal's detail for a plain table
    const char* hidden;  // for an enciphered one
  } cases[] = {
      {"ALTER c CHAR(5)", "value 'CLEARMARK-SECRET' of record 1", "a value of record 1"},
      {"MODIFY c CHAR(5) SET 'CLEARMARK-SET'", "value 'CLEARMARK-SET' of record 1", "a value of record 1"},
      {"MODIFY n NUMERIC(4,2)", "value 1234567.25 of record 1", "a value of record 1"},
  };
  for (const bool enciphered : {false, true}) {
    const std::string table = enciphered ? "ae" : "pl";
    ASSERT_EQ(db_.run(std::string("CREATE ") + (enciphered ? "ENCODED ('geheim1') " : "") + "TABLE " + table +
                      " (i INTEGER, c CHAR(20), n NUMERIC(12,2))"),
              Outcome{});
    ASSERT_EQ(db_.run("INSERT INTO " + table + " (i, c, n) VALUES (1, 'CLEARMARK-SECRET', 1234567.25)"), (Outcome{1, ""}));
    for (const Case& c : cases) {
      const std::string statement = "ALTER TABLE " + table + " " + c.change;
      ::testing::internal::CaptureStderr();
      const Outcome refused = db_.run(statement);
      const std::string reported = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(refused.count, 0) << statement;
      EXPECT_NE(refused.error.find(enciphered ? c.hidden : c.plain), std::string::npos) << statement << ": " << refused.error;
      if (enciphered) {
        for (const std::string& shown : {refused.error, reported}) {
          EXPECT_EQ(shown.find("CLEARMARK"), std::string::npos) << statement << ": " << shown;
          EXPECT_EQ(shown.find("1234567"), std::string::npos) << statement << ": " << shown;
        }
      }
    }
    EXPECT_EQ(db_.rows(enciphered ? "AE" : "PL"), Rows{"1|CLEARMARK-SECRET|1234567.25"});
    // Values shortened on purpose go in through SET.
    EXPECT_EQ(db_.run("ALTER TABLE " + table + " ALTER c CHAR(5) SET LEFT(c, 5)").error, "");
    EXPECT_EQ(db_.rows(enciphered ? "AE" : "PL"), Rows{"1|CLEAR|1234567.25"});
  }
}

// A table enciphered without naming the algorithm is AES, made or altered:
// none of its files shows the passphrase (XOR would, over every run of
// zero bytes, as in a memo file's header block).
TEST_F(DefinitionStatements, EncodedWithoutAlgorithmIsAes) {
  ASSERT_EQ(db_.run("CREATE TABLE plain (k INT INDEX, m VARCHAR(300))"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO plain (k, m) VALUES (1, 'ein Memo')"), (Outcome{1, ""}));
  const struct {
    const char* statement;
    const char* table;
    const char* passphrase;
  } cases[] = {
      {"CREATE ENCODED ('Kennwort1') TABLE made (k INT INDEX, m VARCHAR(300))", "made", "Kennwort1"},
      {"ALTER TABLE plain ENCODED ('Kennwort2')", "plain", "Kennwort2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(db_.run(c.statement).error, "");
    const std::string table = c.table;
    ASSERT_EQ(db_.run("INSERT INTO " + table + " (k, m) VALUES (2, 'noch ein Memo')"), (Outcome{1, ""}));
    EXPECT_EQ(bytesOf(table + ".dbf").substr(16, 3), "AES");
    for (const char* ext : {".dbf", ".dbm", ".mdx"}) {
      ASSERT_TRUE(exists(table + ext)) << ext;
      EXPECT_EQ(bytesOf(table + ext).find(c.passphrase), std::string::npos) << ext;
    }
  }
}

// A compaction copies the blocks of the tiles it gives back into the tiles
// that stay: the copies left behind in the freed tiles hold no passphrase.
TEST_F(DefinitionStatements, CompactionLeavesNoPassphraseInTheTilesItGivesBack) {
  static const std::string secret = "Zq4geheimWort";
  static int found;
  found = 0;
  Heap::watchCompactedTilesForTesting([](const char* bytes, size_t n) {
    if (std::search(bytes, bytes + n, secret.begin(), secret.end()) != bytes + n) ++found;
  });
  ASSERT_EQ(db_.run("CREATE ENCODED ('" + secret + "') TABLE sec (k INT INDEX, m VARCHAR(300))"), Outcome{});
  ASSERT_EQ(db_.run("PASSPHRASE '" + secret + "' FOR sec"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO sec (k, m) VALUES (1, 'ein Memo')"), (Outcome{1, ""}));
  // Tiles of new blocks in front of the ones that hold the passphrase's
  // copies, freed again: the compaction moves those copies into them.
  std::vector<void*> filler;
  for (int i = 0; i < 2000; ++i) filler.push_back(Heap::hpNew(64));
  for (void* p : filler) Heap::hpDelete(p);
  Heap::hpCompact();
  Heap::watchCompactedTilesForTesting(nullptr);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(db_.rows("SEC"), Rows{"1|ein Memo"});
}

TEST_F(DefinitionStatements, AlterTable) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8), note VARCHAR(255))"), Outcome{});
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  for (const char* insert : {"INSERT INTO emp (id, name, note) VALUES (1, 'eins', 'Memo eins')",
                             "INSERT INTO emp (id, name) VALUES (2, 'zwei')",
                             "INSERT INTO emp (id, name) VALUES (3, 'drei')"}) {
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""})) << insert;
  }
  // A definition commits the open transaction before it runs.
  EXPECT_EQ(db_.run("ALTER TABLE emp ADD born DATE"), (Outcome{3, ""}));
  EXPECT_EQ(db_.run("ROLLBACK"), Outcome{});
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|Memo eins|", "2|zwei||", "3|drei||"}));
  struct Case {
    const char* text;
    int32_t count;
    const char* error;
    Rows rows;
  } cases[] = {
      {"ALTER TABLE emp MODIFY name CHAR(12)", 3, "", {"1|eins|Memo eins|", "2|zwei||", "3|drei||"}},
      {"ALTER TABLE emp MODIFY name SET name || '!'", 3, "", {"1|eins!|Memo eins|", "2|zwei!||", "3|drei!||"}},
      {"ALTER TABLE emp DROP COLUMN born", 3, "", {"1|eins!|Memo eins", "2|zwei!|", "3|drei!|"}},
      {"ALTER TABLE emp ADD id INT", 0, "column name ID defined twice [-110] at line 1 col 21", {}},
      {"ALTER TABLE emp DROP nix", 0, "column name NIX undefined [-143] at line 1 col 22", {}},
      {"ALTER TABLE emp ADD LOMA_DUMMY INT", 0,
       "LOMA_DUMMY already exists (the dummy column of every table) [-110] at line 1 col 21", {}},
      {"ALTER TABLE emp MODIFY name INT", 0, "Type mismatch, expected CHAR(12), got NUMERIC(10) [-131] at line 1 col 29",
       {}},
      {"ALTER TABLE emp DECODED", 0, "table EMP is not encoded [801]", {}},
      // Refused by the rebuild: no row is claimed (it gave the table's 3).
      {"ALTER TABLE emp ADD e NUMERIC(10,10)", 0,
       "cannot alter EMP (<dir>/emp.dbf, invalid column list for <dir>/emp.dbf: column E: NUMERIC(10,10) needs 21 "
       "characters, the most a number field holds is 20 (precision + scale + 1 at most 20)) [-191]",
       {"1|eins!|Memo eins", "2|zwei!|", "3|drei!|"}},
      {"ALTER TABLE nope PACK", 0, "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 13",
       {}},
      {"ALTER TABLE emp", 3, "", {"1|eins!|Memo eins", "2|zwei!|", "3|drei!|"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db_.run(c.text), (Outcome{c.count, c.error})) << c.text;
    if (!c.rows.empty()) {
      EXPECT_EQ(db_.rows("EMP"), c.rows) << c.text;
    }
  }
  ASSERT_EQ(db_.run("CREATE TABLE one (n INT)"), Outcome{});
  EXPECT_EQ(db_.run("ALTER TABLE one DROP n"), (Outcome{0, "Cannot drop last column of table ONE [803] at line 1 col 17"}));
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

// A column named OBJECTID is stored like any other and stands in place of
// the hidden record-number column, as in a file another program wrote with
// such a field; dropping it brings the hidden column back.
TEST_F(DefinitionStatements, AStoredObjectIdColumnTakesThePlaceOfTheHiddenOne) {
  ASSERT_EQ(db_.run("CREATE TABLE own (a INT, objectid INT INDEX)"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO own (a, objectid) VALUES (1, 70)"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("INSERT INTO own (a, objectid) VALUES (2, 80)"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("OWN"), (Rows{"1|70", "2|80"}));
  EXPECT_EQ(db_.rowsOrError("SELECT a FROM own WHERE objectid = 80"), Rows{"2"});
  EXPECT_EQ(db_.run("UPDATE own SET objectid = 81 WHERE a = 2"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("ALTER TABLE own ADD objectid INT"),
            (Outcome{0, "column name OBJECTID defined twice [-110] at line 1 col 21"}));
  EXPECT_EQ(db_.run("ALTER TABLE own DROP objectid"), (Outcome{2, ""}));
  EXPECT_EQ(db_.rowsOrError("SELECT a, objectid FROM own"), (Rows{"1|1", "2|2"}));
}

// A column the files cannot hold as written is refused, naming the column
// and the limit: NUMERIC(20,17) was made a field of 20 characters and read
// back as NUMERIC(2,17), and CHAR(0) failed on the temporary file as a
// "corrupt file".
TEST_F(DefinitionStatements, ColumnsTheFilesCannotHoldAreRefused) {
  const std::string wide = "the most a number field holds is 20 (precision + scale + 1 at most 20)";
  const struct {
    const char* text;
    std::string error;
  } cases[] = {
      {"CREATE TABLE n1 (k INT, a NUMERIC(20,17))",
       "cannot create table N1: column A: NUMERIC(20,17) needs 38 characters, " + wide + " [800]"},
      {"CREATE TABLE n2 (a NUMERIC(19,1))",
       "cannot create table N2: column A: NUMERIC(19,1) needs 21 characters, " + wide + " [800]"},
      {"CREATE TABLE n3 (a NUMERIC(0))", "cannot create table N3: column A: invalid precision 0 of NUMERIC (at least 1) [800]"},
      {"CREATE TABLE c0 (k INT, a CHAR(0))", "cannot create table C0: column A: invalid length 0 of CHAR (at least 1) [800]"},
      {"CREATE TABLE v0 (a VARCHAR(0))", "cannot create table V0: column A: invalid length 0 of VARCHAR (at least 1) [800]"},
  };
  for (const auto& c : cases) EXPECT_EQ(db_.run(c.text), (Outcome{0, c.error})) << c.text;
  for (const char* file : {"n1.dbf", "n2.dbf", "n3.dbf", "c0.dbf", "v0.dbf"}) EXPECT_FALSE(exists(file)) << file;
  // The widest that fit, which hold what they say.
  ASSERT_EQ(db_.run("CREATE TABLE fits (k INT, a NUMERIC(18,1), w NUMERIC(20), c CHAR(1))"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO fits (k, a, w, c) VALUES (1, 12345678901234567.5, 12345678901234567890, 'x')"),
            (Outcome{1, ""}));
  EXPECT_EQ(db_.rows("FITS"), Rows{"1|12345678901234567.5|12345678901234567890|x"});
  // ALTER TABLE the same, the table left as it was.
  const std::string altered = "cannot alter FITS (<dir>/fits.dbf, invalid column list for <dir>/fits.dbf: ";
  EXPECT_EQ(db_.run("ALTER TABLE fits ADD e NUMERIC(10,10)").error,
            altered + "column E: NUMERIC(10,10) needs 21 characters, " + wide + ") [-191]");
  EXPECT_EQ(db_.run("ALTER TABLE fits MODIFY c CHAR(0)").error,
            altered + "column C: invalid length 0 of CHAR (at least 1)) [-191]");
  EXPECT_EQ(db_.rows("FITS"), Rows{"1|12345678901234567.5|12345678901234567890|x"});
}

TEST_F(DefinitionStatements, DropTableAndView) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, note VARCHAR(255))"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO emp (id, note) VALUES (1, 'Memo')"), (Outcome{1, ""}));
  ASSERT_TRUE(exists("emp.dbf"));
  EXPECT_EQ(db_.run("DROP TABLE emp"), Outcome{});
  for (const char* file : {"emp.dbf", "emp.dbt", "emp.mdx"}) EXPECT_FALSE(exists(file)) << file;
  EXPECT_EQ(db_.run("DROP TABLE emp"),
            (Outcome{0, "cannot open table EMP (<dir>/emp.dbf, No such file or directory[2]) [-141] at line 1 col 12"}));
  // The name is free again.
  EXPECT_EQ(db_.run("CREATE TABLE emp (id INT)"), Outcome{});
  EXPECT_EQ(db_.rows("EMP"), Rows{});
  // A view file that holds no view definition is refused where it is named.
  writeFile("junk.vw", "hello\n");
  EXPECT_EQ(db_.run("DROP VIEW junk"), (Outcome{0, "Invalid view JUNK (<dir>/junk.vw) [-131] at line 1 col 11"}));
  EXPECT_TRUE(exists("junk.vw"));
  EXPECT_EQ(db_.run("DROP TABLE"), (Outcome{0, "Expected table name, got end of text [-131] at line 1 col 11"}));
  // DROP VIEW naming a table is refused; the table and its rows stay (it
  // deleted the table's files).
  ASSERT_EQ(db_.run("INSERT INTO emp (id) VALUES (7)"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("DROP VIEW emp"), (Outcome{0, "Invalid view EMP [-131]"}));
  EXPECT_TRUE(exists("emp.dbf"));
  EXPECT_EQ(db_.rows("EMP"), Rows{"7"});
}

// A view whose query no longer reads (its table dropped, a column of it
// dropped, its file cut short after the name) cannot be used, but DROP VIEW
// takes it away, and the name is free again. A file that does not hold the
// definition of a view of that name is still refused.
TEST_F(DefinitionStatements, DropViewWhoseQueryNoLongerReads) {
  struct Case {
    const char* what;
    std::vector<std::string> setup;
    std::string fileText;  // written over v.vw after the setup, when given
    Outcome select;
    Outcome drop;
  } cases[] = {
      {"its table dropped",
       {"CREATE TABLE tb (k INTEGER, j INTEGER)", "CREATE VIEW v AS SELECT k FROM tb", "DROP TABLE tb"},
       "",
       {0, "cannot open table TB (<dir>/tb.dbf, No such file or directory[2]) [-141] at line 1 col 40 / column name TB "
           "undefined [-143] at line 1 col 30 / Expected FROM, got . [-131] at line 1 col 32 / Invalid view V "
           "(<dir>/v.vw) [-131] at line 1 col 15"},
       {}},
      {"a column of its table dropped",
       {"CREATE TABLE tb (k INTEGER, j INTEGER)", "CREATE VIEW v AS SELECT j FROM tb", "ALTER TABLE tb DROP j"},
       "",
       {0, "column name J undefined [-143] at line 1 col 33 / Invalid view V (<dir>/v.vw) [-131] at line 1 col 15"},
       {}},
      {"its file cut short after the name",
       {"CREATE TABLE tb (k INTEGER, j INTEGER)", "CREATE VIEW v AS SELECT k FROM tb"},
       "CREATE VIEW v AS (SELECT k FR",
       {0, "Expected FROM, got end of input [-131] at line 1 col 30 / column name K undefined [-143] at line 1 col 26 / "
           "Invalid view V (<dir>/v.vw) [-131] at line 1 col 15"},
       {}},
      {"a file of another view",
       {"CREATE TABLE tb (k INTEGER, j INTEGER)"},
       "CREATE VIEW w AS (SELECT k FROM tb)\n",
       {0, "Invalid view V (<dir>/v.vw) [-131] at line 1 col 15"},
       {0, "Invalid view V (<dir>/v.vw) [-131] at line 1 col 11"}},
  };
  for (const Case& c : cases) {
    SqlSession db;
    for (const std::string& s : c.setup) ASSERT_EQ(db.run(s), Outcome{}) << c.what << ": " << s;
    if (!c.fileText.empty()) std::ofstream(db.dir().file("v.vw"), std::ios::binary) << c.fileText;
    Rows rows;
    EXPECT_EQ(db.query("SELECT * FROM v", &rows), c.select) << c.what;
    EXPECT_EQ(db.run("DROP VIEW v"), c.drop) << c.what;
    EXPECT_EQ(std::filesystem::exists(db.dir().file("v.vw")), !c.drop.error.empty()) << c.what;
    if (c.drop.error.empty()) {
      EXPECT_EQ(db.query("SELECT * FROM v", &rows).error,
                "cannot open table V (<dir>/v.dbf, No such file or directory[2]) [-141] at line 1 col 15")
          << c.what;
      EXPECT_EQ(db.run("CREATE TABLE tn (n INTEGER)"), Outcome{}) << c.what;
      EXPECT_EQ(db.run("CREATE VIEW v AS SELECT n FROM tn"), Outcome{}) << c.what;
    }
  }
}

TEST_F(DefinitionStatements, Passphrase) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INT)"), Outcome{});
  EXPECT_EQ(db_.run("PASSPHRASE 'standard1'"), Outcome{});
  EXPECT_EQ(db_.run("PASSPHRASE 'abcd' FOR emp"), (Outcome{0, "table EMP is not encoded [801]"}));
  EXPECT_EQ(db_.run("PASSPHRASE abcd"), (Outcome{0, "Expected string constant, got identifier [-131] at line 1 col 12"}));
  // An encoded table created without a passphrase of its own takes the
  // connection's default.
  ASSERT_EQ(db_.run("CREATE ENCODED ('standard1') TABLE sec (k INT)"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO sec (k) VALUES (1)"), (Outcome{1, ""}));
  db_.reconnect();
  EXPECT_EQ(db_.run("PASSPHRASE 'standard1'"), Outcome{});
  EXPECT_EQ(db_.rows("SEC"), Rows{"1"});
}

// PASSPHRASE ... FOR checks the passphrase it is given, whatever this
// connection had registered before: a wrong one fails with the passphrase
// error (never a view error) and registers nothing, a right one replaces a
// stale registration. No error text shows a passphrase.
TEST_F(DefinitionStatements, PassphraseForAnEncipheredTable) {
  ASSERT_EQ(db_.run("CREATE ENCODED ('geheim1') TABLE sec (k INT)"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO sec (k) VALUES (1)"), (Outcome{1, ""}));
  const std::string wrongFor = "invalid passphrase for table SEC (<dir>/sec.dbf) [-103] at line 1 col 26";
  const std::string wrongSelect = "invalid passphrase for table SEC (<dir>/sec.dbf) [-103] at line 1 col 15";
  enum Setup { kFresh, kFreshDefaultRight, kFreshDefaultWrong, kOpened, kOpenedStale };
  struct Case {
    const char* what;
    Setup setup;
    const char* statement;
    std::string error;        // of the statement
    std::string selectError;  // of a query of the table afterwards
  } cases[] = {
      {"right, table not open", kFresh, "PASSPHRASE 'geheim1' FOR sec", "", ""},
      {"wrong, table not open", kFresh, "PASSPHRASE 'falsch1' FOR sec", wrongFor, wrongSelect},
      {"right over a wrong default", kFreshDefaultWrong, "PASSPHRASE 'geheim1' FOR sec", "", ""},
      {"wrong over a right default", kFreshDefaultRight, "PASSPHRASE 'falsch1' FOR sec", wrongFor, ""},
      {"wrong, table open with the right one", kOpened, "PASSPHRASE 'falsch1' FOR sec", wrongFor, ""},
      {"right replaces a stale one", kOpenedStale, "PASSPHRASE 'geheim1' FOR sec", "", ""},
      {"a stale one fails the query", kOpenedStale, "SELECT * FROM sec", wrongSelect, wrongSelect},
      {"wrong default, table open with its own", kOpened, "PASSPHRASE 'falsch1'", "", ""},
      {"wrong default, table not open", kFresh, "PASSPHRASE 'falsch1'", "", wrongSelect},
      {"right default, table not open", kFresh, "PASSPHRASE 'geheim1'", "", ""},
      {"none, table not open", kFresh, "SELECT * FROM sec", wrongSelect, wrongSelect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.reconnect();
    if (c.setup == kFreshDefaultRight) { ASSERT_EQ(db_.run("PASSPHRASE 'geheim1'"), Outcome{}); }
    if (c.setup == kFreshDefaultWrong) { ASSERT_EQ(db_.run("PASSPHRASE 'falsch1'"), Outcome{}); }
    if (c.setup == kOpened || c.setup == kOpenedStale) {
      ASSERT_EQ(db_.run("PASSPHRASE 'geheim1' FOR sec"), Outcome{});
      ASSERT_EQ(db_.rows("SEC"), Rows{"1"});
    }
    // What a re-enciphering by another connection leaves registered here.
    if (c.setup == kOpenedStale) db_.directory()->setPassphrase("anders1", "SEC");
    const Outcome outcome = db_.run(c.statement);
    EXPECT_EQ(outcome, (Outcome{0, c.error}));
    Rows rows;
    const Outcome select = db_.query("SELECT * FROM sec", &rows);
    EXPECT_EQ(select, (Outcome{0, c.selectError}));
    if (c.selectError.empty()) { EXPECT_EQ(rows, Rows{"1"}); }
    for (const std::string& text : {outcome.error, select.error}) {
      for (const char* secret : {"geheim1", "falsch1", "anders1"}) EXPECT_EQ(text.find(secret), std::string::npos);
    }
  }
}

TEST_F(DefinitionStatements, VerifyTable) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8))"), Outcome{});
  for (const char* insert : {"INSERT INTO emp (id, name) VALUES (1, 'eins')", "INSERT INTO emp (id, name) VALUES (2, 'zwei')"}) {
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""}));
  }
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
  EXPECT_EQ(db_.run("VERIFY TABLE emp INDEX"), Outcome{});
  db_.reconnect();
  damageRecord("emp.dbf", 2);
  EXPECT_EQ(db_.run("VERIFY TABLE emp INDEX"), Outcome{});
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), (Outcome{0, "corrupt table EMP: corrupt entry, OBJECT_ID = '2' [806]"}));
  EXPECT_EQ(db_.run("VERIFY TABLE nope"),
            (Outcome{0, "cannot open table NOPE (<dir>/nope.dbf, No such file or directory[2]) [-141] at line 1 col 14"}));
  EXPECT_EQ(db_.run("VERIFY emp"), (Outcome{0, "Expected TABLE, got identifier [-131] at line 1 col 8"}));
}

// A view has no file to verify or rebuild: each is refused with its error
// (they failed without one) and the view's table stays as it was.
TEST_F(DefinitionStatements, VerifyAndAlterOfAViewAreRefused) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8))"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("CREATE VIEW few (id) AS SELECT id FROM emp WHERE id > 0"), Outcome{});
  for (const char* text : {"VERIFY TABLE few", "VERIFY TABLE few INDEX"}) {
    EXPECT_EQ(db_.run(text), (Outcome{0, "Cannot verify view FEW [-192]"})) << text;
  }
  for (const char* text : {"ALTER TABLE few PACK", "ALTER TABLE few REINDEX", "ALTER TABLE few RESTORE",
                           "ALTER TABLE few DECODED", "ALTER TABLE few ADD born DATE"}) {
    EXPECT_EQ(db_.run(text), (Outcome{0, "Cannot alter view FEW [-192]"})) << text;
  }
  EXPECT_EQ(db_.rows("emp"), Rows{"1|eins"});
  EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
}

// A view whose select list names one column twice would be written with a
// column list no statement can read back, so it could neither be used nor
// dropped: it is refused and no file is written. Named apart, it stands.
TEST_F(DefinitionStatements, AViewNamingAColumnTwiceIsRefused) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8))"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO emp (id, name) VALUES (1, 'eins')"), (Outcome{1, ""}));
  const struct {
    const char* text;
    Outcome outcome;
  } cases[] = {
      {"CREATE VIEW twice AS SELECT id, id FROM emp",
       Outcome{0, "column name ID defined twice [-110] at line 1 col 44"}},
      {"CREATE VIEW twice AS SELECT id, name, emp.id FROM emp",
       Outcome{0, "column name ID defined twice [-110] at line 1 col 54"}},
      {"CREATE VIEW twice AS SELECT id, name FROM emp", Outcome{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db_.run(c.text), c.outcome) << c.text;
    EXPECT_EQ(std::filesystem::exists(db_.dir().path() + "/twice.vw"), c.outcome.error.empty()) << c.text;
    if (c.outcome.error.empty()) {
      Rows rows;
      EXPECT_EQ(db_.query("SELECT * FROM twice", &rows), Outcome{});
      EXPECT_EQ(rows, Rows{"1|eins"});
      EXPECT_EQ(db_.run("DROP VIEW twice"), Outcome{});
    }
  }
}

// A view is stored as the text of its query and read back from it: one
// over IN with a subquery, over an outer join on a column name that both
// tables have, over queries in FROM or over a set operation with ORDER BY
// gives the query's rows and can be dropped (their texts were written in
// forms that could not be read back).
TEST_F(DefinitionStatements, ViewsOfSubqueriesAndOuterJoinsReadBack) {
  ASSERT_EQ(db_.run("CREATE TABLE ta (k INTEGER INDEX, v INTEGER)"), Outcome{});
  ASSERT_EQ(db_.run("CREATE TABLE tb (k INTEGER INDEX, w INTEGER)"), Outcome{});
  for (const char* row : {"INSERT INTO ta (k, v) VALUES (1, 10)", "INSERT INTO ta (k, v) VALUES (2, 20)",
                          "INSERT INTO tb (k, w) VALUES (2, 7)"}) {
    ASSERT_EQ(db_.run(row), (Outcome{1, ""})) << row;
  }
  const char* queries[] = {
      "SELECT pa.v FROM ta pa WHERE pa.k IN (SELECT pb.k FROM tb pb)",
      "SELECT pa.v FROM ta pa WHERE NOT (pa.k IN (SELECT pb.k FROM tb pb) AND pa.v > 0)",
      "SELECT pa.v FROM ta pa WHERE (pa.k, pa.v) IN (SELECT pb.k, pb.w + 13 FROM tb pb)",
      "SELECT pa.v FROM ta pa WHERE pa.k IN (SELECT pb.k FROM tb pb UNION SELECT pc.k FROM ta pc WHERE pc.v = 10)",
      "SELECT pa.v, pb.w FROM ta pa, tb pb WHERE pa.k = pb.k(+)",
      "SELECT q1.n, q2.n AS m FROM (SELECT k AS n FROM ta) q1, (SELECT k AS n FROM tb) q2 WHERE q1.n = q2.n",
      "SELECT k FROM ta UNION SELECT w FROM tb ORDER BY 1",
  };
  for (const char* query : queries) {
    Rows direct, viewed;
    ASSERT_EQ(db_.query(query, &direct), Outcome{}) << query;
    ASSERT_EQ(db_.run(std::string("CREATE VIEW vq AS ") + query), Outcome{}) << query;
    EXPECT_EQ(db_.query("SELECT * FROM vq", &viewed), Outcome{}) << query;
    std::sort(direct.begin(), direct.end());
    std::sort(viewed.begin(), viewed.end());
    EXPECT_EQ(viewed, direct) << query;
    EXPECT_EQ(db_.run("DROP VIEW vq"), Outcome{}) << query;
  }
}

TEST_F(DefinitionStatements, TextForms) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8))"), Outcome{});
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"insert into emp (id, name) values (1, 'a')", "INSERT EMP (ID,NAME) VALUES (1,'a')"},
      {"delete from emp where id = 1", "DELETE EMP WHERE ID = 1"},
      {"DELETE emp e WHERE e.id = 1", "DELETE EMP E WHERE E.ID = 1"},
      {"UPDATE emp SET name = 'a', id = 2 WHERE id = 1", "UPDATE EMP SET NAME = 'a', ID = 2 WHERE ID = 1"},
      {"ALTER TABLE emp ADD COLUMN born DATE", "ALTER TABLE EMP ADD BORN"},
      {"ALTER TABLE emp MODIFY name CHAR(9) SET name || 'x'", "ALTER TABLE EMP ALTER NAME SET NAME || 'x'"},
      {"ALTER TABLE emp DROP name", "ALTER TABLE EMP DROP NAME"},
      {"ALTER TABLE emp", "ALTER TABLE EMP REINDEX"},
      {"ALTER TABLE emp RESTORE", "ALTER TABLE EMP RESTORE"},
      {"ALTER TABLE emp PACK", "ALTER TABLE EMP PACK"},
      {"DROP TABLE emp", "DROP TABLE EMP"},
      {"PASSPHRASE 'geheim'", "PASSPHRASE '********'"},
      {"VERIFY TABLE emp INDEX", "VERIFY TABLE EMP INDEX"},
  };
  for (const Case& c : cases) EXPECT_EQ(db_.printed(c.text), c.printed) << c.text;
}

// A passphrase that agrees with the right one in the characters the header
// checks (an XOR key in its first 9, or a shorter key repeated over them)
// is refused as any wrong one is, before a row is read or written; the
// right one still reads the rows as stored.
TEST_F(DefinitionStatements, NearMissPassphraseIsRefused) {
  struct Case {
    const char* columns;
    const char* algorithm;
    const char* key;
    const char* nearMiss;
    bool deleteFirst;
  } cases[] = {
      {"k INT, v CHAR(20)", "XOR", "abcdefghiJKL", "abcdefghiXYZ", false},
      {"k INT, v CHAR(20)", "XOR", "abcdefghiJKL", "abcdefghiJKLM", false},
      {"k INT, v CHAR(20)", "XOR", "abcd", "abcdabcdaXYZ", false},
      {"k INT, v CHAR(20)", "XOR", "abcdabcdaXYZ", "abcd", false},
      {"k INT, v CHAR(20)", "XOR", "abcdefghiJKL", "abcdefghiXYZ", true},
      {"k INT INDEX, v CHAR(20), m VARCHAR(300)", "XOR", "abcdefghiJKL", "abcdefghiXYZ", false},
      {"k INT, v CHAR(20)", "AES", "abcdefghiJKL", "abcdefghiXYZ", false},
      {"k INT INDEX, v CHAR(20), m VARCHAR(300)", "AES", "abcdefghiJKL", "abcdefghiXYZ", false},
  };
  int at = 0;
  for (const Case& c : cases) {
    const std::string trace = std::string(c.algorithm) + " " + c.key + " / " + c.nearMiss + " " + c.columns +
                              (c.deleteFirst ? ", first row deleted" : "");
    SCOPED_TRACE(trace);
    const bool memo = std::string(c.columns).find(" m ") != std::string::npos;
    ++at;
    const std::string table = "x" + std::to_string(at);
    const std::string upper = "X" + std::to_string(at);
    db_.reconnect();
    ASSERT_EQ(db_.run(std::string("CREATE ENCODED ('") + c.key + "', '" + c.algorithm + "') TABLE " + table + " (" +
                      c.columns + ")"),
              Outcome{});
    const std::string m = memo ? ", 'ein Memo'" : "";
    const std::string into = memo ? "INSERT INTO " + table + " (k, v, m) VALUES " : "INSERT INTO " + table + " (k, v) VALUES ";
    ASSERT_EQ(db_.run(into + "(1, 'Lindenweg 7'" + m + ")").error, "");
    ASSERT_EQ(db_.run(into + "(2, 'Usheim 226'" + m + ")").error, "");
    if (c.deleteFirst) { ASSERT_EQ(db_.run("DELETE FROM " + table + " WHERE k = 1").error, ""); }
    const Rows stored = db_.rows(upper.c_str());

    db_.reconnect();
    const std::string given = std::string("PASSPHRASE '") + c.nearMiss + "' FOR " + table;
    EXPECT_NE(db_.run(given).error.find("invalid passphrase for table " + upper), std::string::npos);
    EXPECT_EQ(db_.run("PASSPHRASE '" + std::string(c.nearMiss) + "'").error, "");
    Rows rows;
    EXPECT_NE(db_.query("SELECT * FROM " + table, &rows).error.find("[-103]"), std::string::npos);
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(db_.run(into + "(3, 'Neuweg 1'" + m + ")").error.find("[-103]"), std::string::npos);
    EXPECT_EQ(db_.rowsOnDisk(upper.c_str(), c.nearMiss), Rows{"<wrong passphrase>"});

    db_.reconnect();
    ASSERT_EQ(db_.run(std::string("PASSPHRASE '") + c.key + "' FOR " + table), Outcome{});
    EXPECT_EQ(db_.rows(upper.c_str()), stored);
    EXPECT_EQ(db_.run("VERIFY TABLE " + table), Outcome{});
  }
}

// Every rebuild names the table in its index's header (not the temporary
// file it built the index beside), and a REINDEX leaves PACK's backup of
// the index where it was.
TEST_F(DefinitionStatements, RebuiltIndexNamesItsTableAndPacksBackupStays) {
  ASSERT_EQ(db_.run("CREATE TABLE emp (id INTEGER INDEX, name CHAR(8) INDEX, note VARCHAR(300))"), Outcome{});
  for (const char* insert : {"INSERT INTO emp (id, name, note) VALUES (1, 'eins', 'Memo eins')",
                             "INSERT INTO emp (id, name) VALUES (2, 'zwei')",
                             "INSERT INTO emp (id, name) VALUES (3, 'drei')"}) {
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""})) << insert;
  }
  const std::string tableName = std::string("EMP") + std::string(13, '\0');
  ASSERT_EQ(bytesOf("emp.mdx").substr(4, 16), tableName);
  std::string packBackup;
  for (const char* statement : {"DELETE FROM emp WHERE id = 2", "ALTER TABLE emp PACK", "ALTER TABLE emp REINDEX",
                                "ALTER TABLE emp RESTORE", "ALTER TABLE emp ENCODED ('Kennwort1')",
                                "ALTER TABLE emp DECODED", "ALTER TABLE emp ADD born DATE"}) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(db_.run(statement).error, "");
    EXPECT_EQ(bytesOf("emp.mdx").substr(4, 16), tableName);
    if (std::string(statement) == "ALTER TABLE emp PACK") packBackup = bytesOf("emp.mdk");
    if (std::string(statement) == "ALTER TABLE emp REINDEX") {
      ASSERT_TRUE(exists("emp.mdk"));
      EXPECT_EQ(bytesOf("emp.mdk"), packBackup);
    }
    EXPECT_EQ(db_.run("VERIFY TABLE emp"), Outcome{});
  }
  EXPECT_EQ(db_.rows("EMP"), (Rows{"1|eins|Memo eins|", "3|drei||"}));
}

// PACK's backups hold the records it dropped (here a deleted one whose bytes
// were damaged besides): no ALTER TABLE overwrites or removes them, nor
// leaves backups of its own; a later PACK keeps them under a number.
TEST_F(DefinitionStatements, PacksBackupsOutliveEveryRebuild) {
  ASSERT_EQ(db_.run("CREATE TABLE al (a INTEGER INDEX, nm CHAR(8), n VARCHAR(300))"), Outcome{});
  for (const char* insert : {"INSERT INTO al (a, nm, n) VALUES (1, 'eins', 'Memo eins')",
                             "INSERT INTO al (a, nm, n) VALUES (2, 'zwei', 'Memo zwei')",
                             "INSERT INTO al (a, nm) VALUES (3, 'drei')"}) {
    ASSERT_EQ(db_.run(insert), (Outcome{1, ""})) << insert;
  }
  ASSERT_EQ(db_.run("DELETE FROM al WHERE a = 2"), (Outcome{1, ""}));
  db_.reconnect();
  damageRecord("al.dbf", 2, 12);
  const std::string data = bytesOf("al.dbf"), memo = bytesOf("al.dbm"), index = bytesOf("al.mdx");
  ASSERT_NE(data.find("zwei"), std::string::npos);
  ASSERT_EQ(db_.run("ALTER TABLE al PACK").error, "");
  ASSERT_EQ(bytesOf("al.dbk"), data);
  const std::vector<std::string> tableFiles = {"al.dbf", "al.dbk", "al.dbm", "al.dkm", "al.mdk", "al.mdx"};
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(db_.dir().path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("al", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const char* statement : {"ALTER TABLE al ADD c INTEGER", "ALTER TABLE al DROP c",
                                "ALTER TABLE al MODIFY nm CHAR(10) INDEX", "ALTER TABLE al ENCODED ('Kennwort1')",
                                "ALTER TABLE al DECODED"}) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(db_.run(statement).error, "");
    EXPECT_EQ(bytesOf("al.dbk"), data);
    EXPECT_EQ(bytesOf("al.dkm"), memo);
    EXPECT_EQ(bytesOf("al.mdk"), index);
    EXPECT_EQ(files(), tableFiles);
  }
  EXPECT_EQ(db_.rows("AL"), (Rows{"1|eins|Memo eins", "3|drei|"}));
  const std::string packed = bytesOf("al.dbf");
  ASSERT_EQ(db_.run("DELETE FROM al WHERE a = 3"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("ALTER TABLE al PACK").error, "");
  EXPECT_EQ(bytesOf("al.1.dbk"), data);
  EXPECT_EQ(bytesOf("al.1.dkm"), memo);
  EXPECT_EQ(bytesOf("al.1.mdk"), index);
  EXPECT_NE(bytesOf("al.dbk").find("drei"), std::string::npos);
  EXPECT_EQ(files().size(), tableFiles.size() + 3);
}

// A data file whose last record was cut short is repaired on the disk when
// it is opened, with a report: its header counts the whole records at once,
// not only in the memory of the process that opened it.
TEST_F(DefinitionStatements, ShortLastRecordIsRepairedOnTheDisk) {
  ASSERT_EQ(db_.run("CREATE TABLE cut (k INT, v CHAR(20))"), Outcome{});
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(db_.run("INSERT INTO cut (k, v) VALUES (" + std::to_string(i) + ", 'Zeile')"), (Outcome{1, ""}));
  }
  db_.reconnect();
  const std::string bytes = bytesOf("cut.dbf");
  ASSERT_EQ(bytes[4], 3);
  std::filesystem::resize_file(db_.dir().file("cut.dbf"), bytes.size() - 10);
  ::testing::internal::CaptureStderr();
  Rows rows;
  const Outcome read = db_.query("SELECT k FROM cut", &rows);
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read, Outcome{});
  EXPECT_EQ(rows, (Rows{"1", "2"}));
  EXPECT_EQ(reported.rfind("***** LOMA SQL internal error: ", 0), 0u) << reported;
  EXPECT_NE(reported.find("cut.dbf"), std::string::npos) << reported;
  EXPECT_EQ(bytesOf("cut.dbf")[4], 2);
  EXPECT_EQ(db_.run("INSERT INTO cut (k, v) VALUES (4, 'Zeile')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.run("VERIFY TABLE cut"), Outcome{});
  EXPECT_EQ(db_.rows("CUT"), (Rows{"1|Zeile", "2|Zeile", "4|Zeile"}));
}

// A dBASE III file (version 0x03, 1-byte record prefix) as another dBASE
// program writes it: ID N(4,0), NAME C(8), the rows given, then 0x1A.
std::string dBase3File(const std::vector<std::pair<int, std::string>>& rows) {
  std::string file(32, '\0');
  file[0] = 0x03;
  file[1] = 126;  // last change 2026-12-24
  file[2] = 12;
  file[3] = 24;
  file[4] = static_cast<char>(rows.size());
  file[8] = 97;  // 32 + 2 * 32 + 1
  file[10] = 13;  // 1 + 4 + 8
  const auto field = [&](const char* name, char type, int length) {
    std::string slot(32, '\0');
    slot.replace(0, std::string(name).size(), name);
    slot[11] = type;
    slot[16] = static_cast<char>(length);
    file += slot;
  };
  field("ID", 'N', 4);
  field("NAME", 'C', 8);
  file += '\x0d';
  for (const auto& [id, name] : rows) {
    char record[14];
    std::snprintf(record, sizeof record, " %4d%-8s", id, name.c_str());
    file += std::string(record, 13);
  }
  return file + '\x1a';
}

// In a file with 1-byte record prefixes a deleted record keeps every byte of
// its fields, and neither DELETE, INSERT nor RESTORE changes the file's
// version: the dBASE program that shares the file reads it throughout, the
// deleted record included, and RESTORE brings back the record whole; a
// column rebuild keeps the version too. PACK and ENCODED write the engine's
// own.
TEST_F(DefinitionStatements, ADBaseIIIFileKeepsDeletedRecordsAndItsVersion) {
  writeFile("old03.dbf", dBase3File({{1, "alpha"}, {3, "gamma"}}));
  db_.reconnect();
  const std::string path = db_.dir().file("old03.dbf");
  const std::string header = bytesOf("old03.dbf").substr(0, 4);  // the version and the date of last change
  ASSERT_EQ(db_.run("DELETE FROM OLD03 WHERE ID = 1"), (Outcome{1, ""}));
  EXPECT_EQ(bytesOf("old03.dbf").substr(0, 4), header);
  EXPECT_EQ(bytesOf("old03.dbf").substr(97, 13), "*   1alpha   ");
  expectReadByPython(path, "*1|alpha 3|gamma\n");
  ASSERT_EQ(db_.run("INSERT INTO OLD03 (ID, NAME) VALUES (5, 'epsilon')"), (Outcome{1, ""}));
  EXPECT_EQ(bytesOf("old03.dbf").substr(0, 4), header);
  expectReadByPython(path, "*1|alpha 3|gamma 5|epsilon\n");
  ASSERT_EQ(db_.run("ALTER TABLE OLD03 RESTORE").error, "");
  EXPECT_EQ(bytesOf("old03.dbf").substr(0, 4), header);
  EXPECT_EQ(db_.rows("OLD03"), (Rows{"1|alpha", "3|gamma", "5|epsilon"}));
  expectReadByPython(path, "1|alpha 3|gamma 5|epsilon\n");
  ASSERT_EQ(db_.run("DELETE FROM OLD03 WHERE ID = 3"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("ALTER TABLE OLD03 ADD NOTE CHAR(4)").error, "");
  EXPECT_EQ(bytesOf("old03.dbf")[0], 0x03);
  expectReadByPython(path, "1|alpha| 5|epsilon|\n");
  ASSERT_EQ(db_.run("DELETE FROM OLD03 WHERE ID = 5"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("ALTER TABLE OLD03 PACK").error, "");
  EXPECT_EQ(bytesOf("old03.dbf")[0], 0x0A);
  EXPECT_EQ(db_.rows("OLD03"), (Rows{"1|alpha|"}));
  // Enciphered, a table gets the record checksums that tell a wrong key.
  writeFile("enc03.dbf", dBase3File({{7, "eta"}}));
  db_.reconnect();
  ASSERT_EQ(db_.run("ALTER TABLE ENC03 ENCODED ('Kennwort1')").error, "");
  EXPECT_EQ(bytesOf("enc03.dbf")[0], 0x0A);
  EXPECT_EQ(db_.rows("ENC03"), (Rows{"7|eta"}));
}

// A dBASE III file written elsewhere keeps through every rewrite the header
// bytes the engine has no use for in it: the date of last change (bytes
// 1-3) and the code page (byte 29), by which its readers decode the texts.
TEST_F(DefinitionStatements, ADBaseIIIFileKeepsItsCodePageAndDateThroughEveryRewrite) {
  const std::string fixture = testing::dBase3Cp850File();
  const std::string both = "cp850: M\xc3\xbcller|True|7|x Bauer|False|3|y\n";
  const struct {
    const char* change;
    std::string read;  // by python3-dbf after the change
  } cases[] = {
      {"RESTORE", both},
      {"REINDEX", both},
      {"ADD NOTE CHAR(4)", "cp850: M\xc3\xbcller|True|7|x| Bauer|False|3|y|\n"},
      {"DROP ODD", "cp850: M\xc3\xbcller|True|7 Bauer|False|3\n"},
      {"MODIFY NAME CHAR(20)", both},
      {"ALTER QTY INDEX", both},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string table = "p3_" + std::to_string(number++);
    writeFile(table + ".dbf", fixture);
    db_.reconnect();
    ASSERT_EQ(db_.run("ALTER TABLE " + table + " " + c.change).error, "");
    const std::string header = bytesOf(table + ".dbf").substr(0, 32);
    EXPECT_EQ(header[0], 0x03);
    EXPECT_EQ(header.substr(1, 3), fixture.substr(1, 3));
    EXPECT_EQ(header.substr(29, 3), fixture.substr(29, 3));
    EXPECT_EQ(firstBytesOf(table + ".dbf", "NAME"), "MB");
    expectReadByPython(db_.dir().file(table + ".dbf"), c.read, true);
  }
}

// TRUE and FALSE go into a dBASE III file as 'T' and 'F', the letters every
// dBASE reader knows, whether INSERT, UPDATE or a rebuild of the column
// writes them; the engine's own files keep 'J' and 'N'.
TEST_F(DefinitionStatements, ADBaseIIIFileTakesTrueAndFalseAsItsReadersKnowThem) {
  writeFile("p3.dbf", testing::dBase3Cp850File());
  ASSERT_EQ(db_.run("CREATE TABLE own (NAME CHAR(10), FLAG BIT, QTY INTEGER)"), Outcome{});
  for (const char* row : {"('M\x81ller', B'1', 7)", "('Bauer', B'0', 3)"}) {
    ASSERT_EQ(db_.run(std::string("INSERT INTO own (NAME, FLAG, QTY) VALUES ") + row), (Outcome{1, ""}));
  }
  db_.reconnect();
  const struct {
    const char* table;
    const char* stored;  // FLAG of each record
  } tables[] = {{"P3", "FTTF"}, {"OWN", "NJJN"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    const std::string name = t.table;
    for (const std::string& statement :
         {"INSERT INTO " + name + " (NAME, FLAG) VALUES ('Neu', B'1')",
          "INSERT INTO " + name + " (NAME, FLAG) VALUES ('Alt', B'0')",
          "UPDATE " + name + " SET FLAG = B'0' WHERE QTY = 7", "UPDATE " + name + " SET FLAG = B'1' WHERE QTY = 3"}) {
      ASSERT_EQ(db_.run(statement), (Outcome{1, ""})) << statement;
    }
    std::string file = name + ".dbf";
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(firstBytesOf(file, "FLAG"), t.stored);
    ASSERT_EQ(db_.run("ALTER TABLE " + name + " MODIFY FLAG BIT").error, "");
    EXPECT_EQ(firstBytesOf(file, "FLAG"), t.stored);
    ASSERT_EQ(db_.run("ALTER TABLE " + name + " ADD NOTE CHAR(2)").error, "");
    EXPECT_EQ(firstBytesOf(file, "FLAG"), t.stored);
  }
  EXPECT_EQ(db_.rows("P3"), (Rows{"M\x81ller|0|7|x|", "Bauer|1|3|y|", "Neu|1|NULL||", "Alt|0|NULL||"}));
  expectReadByPython(db_.dir().file("p3.dbf"),
                     "cp850: M\xc3\xbcller|False|7|x| Bauer|True|3|y| Neu|True|None|| Alt|False|None||\n", true);
}

// An INSERT in the transaction of a DELETE takes the deleted record's
// number, in a dBASE III file too, so RESTORE cannot bring that record back;
// there the INSERT of a later transaction appends and leaves the deleted
// record to RESTORE.
TEST_F(DefinitionStatements, AnInsertTakesThePlaceOfARecordItsOwnTransactionDeleted) {
  writeFile("old03.dbf", dBase3File({{1, "alpha"}, {2, "beta"}, {3, "gamma"}}));
  db_.reconnect();
  ASSERT_EQ(db_.run("BEGIN"), Outcome{});
  ASSERT_EQ(db_.run("DELETE FROM OLD03 WHERE ID = 2"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("INSERT INTO OLD03 (ID, NAME) VALUES (4, 'delta')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rowsOrError("SELECT OBJECTID FROM OLD03 WHERE ID = 4"), Rows{"2"});
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  ASSERT_EQ(db_.run("DELETE FROM OLD03 WHERE ID = 3"), (Outcome{1, ""}));
  ASSERT_EQ(db_.run("COMMIT"), Outcome{});
  ASSERT_EQ(db_.run("INSERT INTO OLD03 (ID, NAME) VALUES (5, 'eps')"), (Outcome{1, ""}));
  EXPECT_EQ(db_.rowsOrError("SELECT OBJECTID FROM OLD03 WHERE ID = 5"), Rows{"4"});
  ASSERT_EQ(db_.run("ALTER TABLE OLD03 RESTORE").error, "");
  EXPECT_EQ(db_.rows("OLD03"), (Rows{"1|alpha", "4|delta", "3|gamma", "5|eps"}));
  EXPECT_EQ(bytesOf("old03.dbf")[0], 0x03);
}

}  // namespace
}  // namespace lomasql
