// Tables at the limits of their files, made sparse so that they cost no
// disk: a data file whose records reach the 2 GiB its positions address, a
// record of another program's file lying beyond them, and a memo file near
// the last of its 24-bit block numbers. A change that would go past a limit
// is refused by its statement, naming the file and the limit, with its
// transaction rolled back; what lies beyond is read; the connection serves
// on, and the directory opens again without a recovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/file_faults.h"
#include "sql_engine/foundation/store/index_file.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "tests/sql_engine/foundation/store/dbase3_files.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;
using testing_jdbc::inFrame;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes readAt(const std::string& path, uint64_t at, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  Bytes out(count, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
  return out;
}

void writeAt(const std::string& path, uint64_t at, const Bytes& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A path as the engine names it in its texts: '/' between the names (on
// Windows the temporary directory's path holds backslashes).
std::string slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

Bytes le32(uint32_t v) {
  Bytes b(4);
  store::putU32(b.data(), v);
  return b;
}

// The rows of the query as text, each cell ended by '|' ("<failed: ...>"
// when it failed).
std::string rowsOf(Connection& conn, const std::string& query) {
  std::string out;
  for (const auto& row : conn.runQuery(query)) {
    for (const std::string& cell : row) out += cell + "|";
    out += "\n";
  }
  return out;
}

class FileLimits : public ::testing::Test {
 protected:
  void SetUp() override { driver_.renew(); }
  // A new driver: the next connection reads the files afresh.
  void newDriver() { driver_.renew(); }
  std::unique_ptr<Connection> connect() {
    auto conn = std::make_unique<Connection>(driver_.handle(), dir_.path());
    EXPECT_TRUE(conn->open()) << (conn->lastErrors().empty() ? "" : conn->lastErrors().front().shown);
    return conn;
  }
  // The connection closed, then a new one through a new driver, which
  // reads the files afresh.
  void reconnect(std::unique_ptr<Connection>* conn) {
    conn->reset();
    newDriver();
    *conn = connect();
  }
  // Runs each statement, expecting it to go through.
  void runAll(const std::vector<std::string>& statements) {
    std::unique_ptr<Connection> conn = connect();
    for (const std::string& s : statements) ASSERT_EQ(conn->run(s), "") << s;
  }

  // Table WIDE (ID INTEGER INDEX, C CHAR(250)) of rows ID 1 and 2 (C 'a' and
  // 'b'), and table U (ID INTEGER); the files closed.
  // indexed false: ID without its index (a recovery then reads none of
  // the holes, rebuilding no index).
  void makeTables(bool indexed = true) {
    runAll({indexed ? "CREATE TABLE WIDE (ID INTEGER INDEX, C CHAR(250))" : "CREATE TABLE WIDE (ID INTEGER, C CHAR(250))",
            "CREATE TABLE U (ID INTEGER)",
            "INSERT INTO WIDE (ID, C) VALUES (1, 'a')", "INSERT INTO WIDE (ID, C) VALUES (2, 'b')"});
    newDriver();
    const Bytes header = readAt(table(), 0, 32);
    headerLength_ = store::getU16(header.data() + 8);
    recordLength_ = store::getU16(header.data() + 10);
  }
  // WIDE's header record count set to count, its file grown (sparse) to hold
  // that many records: the records after the first two are holes.
  void setRecordCount(uint32_t count) {
    writeAt(table(), 4, le32(count));
    fs::resize_file(table(), recordOffset(count + 1));
  }
  // The highest record number whose bytes end within 2 GiB.
  uint32_t lastFitting() const {
    return static_cast<uint32_t>((uint64_t{1} << 31) - headerLength_) / recordLength_;
  }
  uint64_t recordOffset(uint32_t n) const { return headerLength_ + uint64_t{n - 1} * recordLength_; }
  std::string table() const { return dir_.file("wide.dbf"); }
  std::string fullText() const { return "table " + slashed(table()) + " full: a record beyond 2 GiB cannot be written"; }
  uint32_t recordCount() const { return store::getU32(readAt(table(), 4, 4).data()); }

  // Puts into this directory the log of a transaction that its commit
  // left to recover (the first table write after the log failed), made in
  // another directory: its tables made by setup, then patched, then the
  // transaction run. A log that a commit of this engine could not write
  // here. This directory then asks for a recovery.
  void logFromElsewhere(const std::vector<std::string>& setup, const std::function<void(const testing::TempDir&)>& patch,
                        const std::vector<std::string>& transaction) {
    testing::TempDir other;
    {
      Connection conn(driver_.handle(), other.path());
      ASSERT_TRUE(conn.open());
      for (const std::string& s : setup) ASSERT_EQ(conn.run(s), "") << s;
      // V's commit makes the log file.
      for (const char* s : {"CREATE TABLE V (ID INTEGER)", "INSERT INTO V (ID) VALUES (1)"}) ASSERT_EQ(conn.run(s), "") << s;
    }
    newDriver();
    patch(other);
    {
      Connection conn(driver_.handle(), other.path());
      ASSERT_TRUE(conn.open());
      // The k-th write fails: a failure within the log's writes rolls back
      // (808), the first one after them leaves the log to recover (810).
      std::string failed;
      for (int64_t k = 1; failed.find("[810]") == std::string::npos && k < 20; ++k) {
        ASSERT_EQ(conn.run("BEGIN"), "");
        for (const std::string& s : transaction) ASSERT_EQ(conn.run(s), "") << s;
        file_faults::arm(file_faults::kWrite, k, false);
        failed = conn.run("COMMIT");
        file_faults::disarm();
        ASSERT_NE(failed, "");
      }
      ASSERT_NE(failed.find("[810]"), std::string::npos) << failed;
    }
    newDriver();
    fs::remove(dir_.file("sql00001.rcv"));
    fs::copy_file(other.file("sql00001.rcv"), dir_.file("sql00001.rcv"));
    Connection refused(driver_.handle(), dir_.path());
    ASSERT_FALSE(refused.open());
    EXPECT_EQ(refused.lastErrors().front().code, jdbcerr::kRecoveryNeeded);
  }
  // Recovers this directory: "" or the failure; what it said on standard
  // error in said_.
  std::string recoverHere() {
    ::testing::internal::CaptureStderr();
    const std::string recovered = inFrame([&] {
      SQLErr* errors = nullptr;
      const int ok = testing_jdbc::peer<SQLDriver>(driver_.handle())->recover(("JDBC:ODBC:LOMA:" + dir_.path()).c_str(), &errors);
      std::string out = ok != 0 ? "" : "recover failed";
      for (SQLErr* e = errors; e != nullptr; e = e->next()) out += " [" + std::to_string(e->code()) + "]";
      delete errors;
      return out;
    });
    said_ = slashed(::testing::internal::GetCapturedStderr());
    return recovered;
  }

  testing::TempDir dir_;
  std::string said_;
  testing_jdbc::DriverHolder driver_;
  uint32_t headerLength_ = 0, recordLength_ = 0;
};

// The error of a refused run: code and text of its first error.
std::string refusal(const Connection& conn) {
  if (conn.lastErrors().empty()) return "no error";
  return std::to_string(conn.lastErrors().front().code) + " " + slashed(conn.lastErrors().front().text);
}

TEST_F(FileLimits, AnInsertPastTwoGigabytesIsRefusedByItsStatement) {
  makeTables();
  const uint32_t last = lastFitting();
  setRecordCount(last - 1);  // room for one record more
  std::unique_ptr<Connection> conn = connect();
  ASSERT_EQ(conn->run("INSERT INTO WIDE (ID, C) VALUES (3, 'c')"), "");  // the last record within the limit
  EXPECT_EQ(recordCount(), last);

  ASSERT_EQ(conn->run("INSERT INTO U (ID) VALUES (1)"), "");
  struct Case {
    const char* name;
    std::vector<std::string> before;  // run first, each going through
    std::string refused;
    bool prepared = false;
  };
  const std::vector<Case> cases = {
      {"auto-commit", {}, "INSERT INTO WIDE (ID, C) VALUES (4, 'd')"},
      {"a query's rows", {}, "INSERT INTO WIDE (ID, C) SELECT ID + 10, 'e' FROM U"},
      {"prepared", {}, "INSERT INTO WIDE (ID, C) VALUES (5, 'f')", true},
      {"in a transaction", {"BEGIN", "INSERT INTO U (ID) VALUES (7)", "UPDATE WIDE SET C = 'x' WHERE ID = 1"},
       "INSERT INTO WIDE (ID, C) VALUES (6, 'g')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& s : c.before) ASSERT_EQ(conn->run(s), "") << s;
    if (c.prepared) {
      int count = 0;
      conn->runPrepared(conn->prepared(0, c.refused), false, &count);
    } else {
      EXPECT_NE(conn->run(c.refused), "");
    }
    EXPECT_EQ(refusal(*conn), "812 " + fullText());
    // Rolled back as a whole, the transaction's other rows with it; the
    // connection serves on.
    EXPECT_EQ(rowsOf(*conn, "SELECT ID FROM U"), "1|\n");
    EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID > 0"), "1|a|\n2|b|\n3|c|\n");
    EXPECT_EQ(recordCount(), last);
  }
  // A place a deleted record leaves is taken, within the limit.
  ASSERT_EQ(conn->run("BEGIN"), "");
  ASSERT_EQ(conn->run("DELETE FROM WIDE WHERE ID = 1"), "");
  ASSERT_EQ(conn->run("INSERT INTO WIDE (ID, C) VALUES (10, 'h')"), "");
  ASSERT_EQ(conn->run("COMMIT"), "");
  ASSERT_EQ(conn->run("INSERT INTO U (ID) VALUES (2)"), "");
  ASSERT_EQ(conn->run("COMMIT"), "");

  reconnect(&conn);
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID > 0 ORDER BY ID"), "2|b|\n3|c|\n10|h|\n");
  EXPECT_EQ(rowsOf(*conn, "SELECT ID FROM U"), "1|\n2|\n");
  EXPECT_EQ(recordCount(), last);
}

TEST_F(FileLimits, AnotherProgramsFileAtTwoGigabytesTakesNoRecordMore) {
  // A dBASE III file (1-byte record prefix, no free list) whose records
  // fill the 2 GiB, holes but for its first two.
  const std::string path = dir_.file("d3.dbf");
  const std::string made = testing::dBase3Cp850File();
  const uint32_t hl = store::getU16(reinterpret_cast<const uint8_t*>(made.data()) + 8);
  const uint32_t rl = store::getU16(reinterpret_cast<const uint8_t*>(made.data()) + 10);
  const uint32_t count = static_cast<uint32_t>(((uint64_t{1} << 31) - hl) / rl);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(made.data(), static_cast<std::streamsize>(made.size() - 1));  // without the end mark
  }
  writeAt(path, 4, le32(count));
  fs::resize_file(path, hl + uint64_t{count} * rl);
  const Bytes header = readAt(path, 0, 32);
  std::unique_ptr<Connection> conn = connect();
  EXPECT_NE(conn->run("INSERT INTO D3 (NAME, QTY) VALUES ('Neu', 1)"), "");
  EXPECT_EQ(refusal(*conn), "812 table " + slashed(path) + " full: a record beyond 2 GiB cannot be written");
  EXPECT_EQ(conn->run("CREATE TABLE OTHER (ID INTEGER)"), "");
  reconnect(&conn);
  EXPECT_EQ(conn->run("INSERT INTO OTHER (ID) VALUES (1)"), "");
  EXPECT_EQ(readAt(path, 0, 32), header);
  EXPECT_EQ(fs::file_size(path), hl + uint64_t{count} * rl);
}

TEST_F(FileLimits, ARecordBeyondTwoGigabytesIsReadButNotChanged) {
  // Another program's file: record 2 moved to the first place beyond the
  // limit, its index entry with it; its old place is a deleted record.
  makeTables();
  const uint32_t beyond = lastFitting() + 1;
  const Bytes record = readAt(table(), recordOffset(2), recordLength_);
  setRecordCount(beyond);
  writeAt(table(), recordOffset(beyond), record);
  writeAt(table(), recordOffset(2), {'*'});
  {
    DBFIndexfile index;
    index.setName(dir_.file("wide.mdx").c_str());
    uint8_t tag[256];
    ASSERT_EQ(index.open(), 1);
    ASSERT_EQ(index.tagHeaderOf(1, tag), 1);
    const uint32_t root = store::getU32(tag), item = store::getU16(tag + 18);
    index.close();
    // The root is the only leaf; its second entry is ID 2's.
    ASSERT_EQ(store::getU32(readAt(dir_.file("wide.mdx"), uint64_t{root} * 512 + 8 + item, 4).data()), 2u);
    writeAt(dir_.file("wide.mdx"), uint64_t{root} * 512 + 8 + item, le32(beyond));
  }
  newDriver();
  std::unique_ptr<Connection> conn = connect();
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID = 2"), "2|b|\n");
  for (const std::string change : {"UPDATE WIDE SET C = 'z' WHERE ID = 2", "DELETE FROM WIDE WHERE ID = 2"}) {
    SCOPED_TRACE(change);
    ASSERT_EQ(conn->run("BEGIN"), "");
    ASSERT_EQ(conn->run("INSERT INTO U (ID) VALUES (1)"), "");
    EXPECT_NE(conn->run(change), "");
    EXPECT_EQ(refusal(*conn), "812 " + fullText());
    EXPECT_EQ(rowsOf(*conn, "SELECT COUNT(*) FROM U"), "0|\n");
  }
  // A record within the limit is changed as ever.
  ASSERT_EQ(conn->run("UPDATE WIDE SET C = 'y' WHERE ID = 1"), "");
  ASSERT_EQ(conn->run("COMMIT"), "");
  reconnect(&conn);
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID < 5"), "1|y|\n2|b|\n");
  EXPECT_EQ(readAt(table(), recordOffset(beyond), recordLength_), record);
}

TEST_F(FileLimits, ARecoveryLeavesOutAChangeBeyondTwoGigabytes) {
  // A log whose record lies beyond the limit, as a commit of an earlier
  // release could leave it: made where WIDE's records are narrow enough for
  // that number, then put beside a WIDE of wide records that reach beyond
  // 2 GiB already. Its other table's change is replayed; the directory
  // serves again.
  makeTables(false);
  const uint32_t count = lastFitting() + 5;
  setRecordCount(count);
  const Bytes wideHeader = readAt(table(), 0, 32);
  logFromElsewhere({"CREATE TABLE WIDE (ID INTEGER, C CHAR(1))", "CREATE TABLE U (ID INTEGER)"},
                   [&](const testing::TempDir& narrow) {
                     const std::string path = narrow.file("wide.dbf");
                     writeAt(path, 4, le32(count));
                     fs::resize_file(path, store::getU16(readAt(path, 8, 2).data()) +
                                               uint64_t{count} * store::getU16(readAt(path, 10, 2).data()));
                   },
                   {"INSERT INTO U (ID) VALUES (9)", "INSERT INTO WIDE (ID, C) VALUES (9, 'k')"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(recoverHere(), "");
  EXPECT_NE(said_.find("recovery of " + slashed(table()) + ": 1 changes of records beyond 2 GiB left out"), std::string::npos)
      << said_;
  std::unique_ptr<Connection> conn = connect();
  EXPECT_EQ(rowsOf(*conn, "SELECT ID FROM U"), "9|\n");
  EXPECT_EQ(readAt(table(), 0, 32), wideHeader);
}

// Table NOTES (ID INTEGER, M TEXT) whose memo file has `left` block numbers
// left (its block count set near 2^24, the file grown sparse to match).
class MemoFileLimit : public FileLimits {
 protected:
  void makeNotes(uint32_t left) {
    runAll({"CREATE TABLE NOTES (ID INTEGER, M TEXT)", "INSERT INTO NOTES (ID, M) VALUES (1, 'short')"});
    newDriver();
    const uint32_t blocks = (uint32_t{1} << 24) - left;
    writeAt(memo(), 16, le32(blocks));
    fs::resize_file(memo(), uint64_t{blocks} * 512);
  }
  std::string memo() const { return dir_.file("notes.dbm"); }
  std::string fullText() const {
    return "memo file " + slashed(memo()) + " full: a memo beyond 8 GiB (block numbers of 24 bits) cannot be written";
  }
};

TEST_F(MemoFileLimit, ATextTheLastBlockNumbersCannotHoldIsRefused) {
  makeNotes(256);  // 256 blocks of 496 bytes: 126,976 bytes in chains
  std::unique_ptr<Connection> conn = connect();
  struct Case {
    const char* name;
    std::vector<std::string> before;  // run first, each going through
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"a text longer than the blocks left", {}, "INSERT INTO NOTES (ID, M) VALUES (2, REPEAT('x', 200000))"},
      {"texts of one transaction together",
       {"BEGIN", "INSERT INTO NOTES (ID, M) VALUES (3, REPEAT('y', 70000))"},
       "INSERT INTO NOTES (ID, M) VALUES (4, REPEAT('z', 70000))"},
      {"an update", {}, "UPDATE NOTES SET M = REPEAT('w', 200000) WHERE ID = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& s : c.before) ASSERT_EQ(conn->run(s), "") << s;
    EXPECT_NE(conn->run(c.refused), "");
    EXPECT_EQ(refusal(*conn), "812 " + fullText());
    EXPECT_EQ(rowsOf(*conn, "SELECT ID, LENGTH(M) FROM NOTES"), "1|5|\n");
  }
  // What fits goes in; then the blocks left are fewer.
  ASSERT_EQ(conn->run("INSERT INTO NOTES (ID, M) VALUES (5, REPEAT('v', 100000))"), "");
  ASSERT_EQ(conn->run("INSERT INTO NOTES (ID, M) VALUES (6, 'tiny')"), "");
  ASSERT_EQ(conn->run("COMMIT"), "");
  EXPECT_NE(conn->run("INSERT INTO NOTES (ID, M) VALUES (7, REPEAT('u', 30000))"), "");
  EXPECT_EQ(refusal(*conn), "812 " + fullText());
  reconnect(&conn);
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, LENGTH(M) FROM NOTES"), "1|5|\n5|100000|\n6|4|\n");
}

TEST_F(MemoFileLimit, ARecoveryLeavesOutAMemoTheMemoFileCannotHold) {
  // A log of a text longer than the blocks left, made beside a memo file
  // with room for it: its replay leaves the field empty and stores the rest.
  makeNotes(256);
  logFromElsewhere({"CREATE TABLE NOTES (ID INTEGER, M TEXT)", "INSERT INTO NOTES (ID, M) VALUES (1, 'short')"},
                   [](const testing::TempDir&) {},
                   {"INSERT INTO NOTES (ID, M) VALUES (2, REPEAT('x', 200000))",
                    "INSERT INTO NOTES (ID, M) VALUES (3, 'fine')"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(recoverHere(), "");
  EXPECT_NE(said_.find("recovery of " + slashed(dir_.file("notes.dbf")) + ": a memo of record 2 left out (the memo file is full)"),
            std::string::npos)
      << said_;
  std::unique_ptr<Connection> conn = connect();
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, M FROM NOTES"), "1|short|\n2|NULL|\n3|fine|\n");
}

}  // namespace
}  // namespace lomasql
