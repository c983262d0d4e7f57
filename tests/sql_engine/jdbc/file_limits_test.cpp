// Tables at the limits of their files, made sparse so that they cost no
// disk: a data file whose records reach the 2 GiB its positions address, a
// record of another program's file lying beyond them, and a memo file near
// the last of its 24-bit block numbers. A change that would go past a limit
// is refused by its statement, naming the file and the limit, with its
// transaction rolled back; what lies beyond is read; the connection serves
// on, and the directory opens again without a recovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/store/index_file.h"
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

Bytes le32(uint32_t v) {
  Bytes b(4);
  store::putU32(b.data(), v);
  return b;
}

// The first rows of the query, as text ("<failed: ...>" when it failed).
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
  void SetUp() override { driver_ = testing_jdbc::makeDriver(); }
  void TearDown() override { releaseDriver(); }

  void releaseDriver() {
    if (driver_ == 0) return;
    inFrame([&] { return JNIObject::release(driver_), 0; });
    driver_ = 0;
  }
  // A new driver: the next connection reads the files afresh.
  void newDriver() {
    releaseDriver();
    driver_ = testing_jdbc::makeDriver();
  }
  std::unique_ptr<Connection> connect() {
    auto conn = std::make_unique<Connection>(driver_, dir_.path());
    EXPECT_TRUE(conn->open()) << (conn->lastErrors().empty() ? "" : conn->lastErrors().front().shown);
    return conn;
  }
  // Runs each statement, expecting it to go through.
  void runAll(const std::vector<std::string>& statements) {
    std::unique_ptr<Connection> conn = connect();
    for (const std::string& s : statements) ASSERT_EQ(conn->run(s), "") << s;
  }

  // Table WIDE (ID INTEGER INDEX, C CHAR(250)) of rows ID 1 and 2 (C 'a' and
  // 'b'), and table U (ID INTEGER); the files closed.
  void makeTables() {
    runAll({"CREATE TABLE WIDE (ID INTEGER INDEX, C CHAR(250))", "CREATE TABLE U (ID INTEGER)",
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
  std::string fullText() const { return "table " + table() + " full: a record beyond 2 GiB cannot be written"; }
  uint32_t recordCount() const { return store::getU32(readAt(table(), 4, 4).data()); }

  testing::TempDir dir_;
  jint driver_ = 0;
  uint32_t headerLength_ = 0, recordLength_ = 0;
};

// The error of a refused run: code and text of its first error.
std::string refusal(const Connection& conn) {
  if (conn.lastErrors().empty()) return "no error";
  return std::to_string(conn.lastErrors().front().code) + " " + conn.lastErrors().front().text;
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
  conn.reset();

  newDriver();
  conn = connect();
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID > 0 ORDER BY ID"), "2|b|\n3|c|\n10|h|\n");
  EXPECT_EQ(rowsOf(*conn, "SELECT ID FROM U"), "1|\n2|\n");
  EXPECT_EQ(recordCount(), last);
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
  conn.reset();
  newDriver();
  conn = connect();
  EXPECT_EQ(rowsOf(*conn, "SELECT ID, C FROM WIDE WHERE ID < 5"), "1|y|\n2|b|\n");
  EXPECT_EQ(readAt(table(), recordOffset(beyond), recordLength_), record);
}

}  // namespace
}  // namespace lomasql
