// A connection opens a file object of a table while another connection's
// commit to that table is in flight: the commit writes the table's headers
// and has every file object of the table read them again, and the one being
// opened must be among them. Read before the commit and left so, its record
// count is one commit behind: the next row it appends takes the number of
// the row just committed and overwrites it (a committed row lost), and the
// row just committed is beyond its end for an UPDATE or DELETE.
//
// The interleaving is forced: the other connection commits from inside the
// open of the new file object (a test seam of the table directory).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/engine_connection.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing_jdbc::Connection;

// The commit the seam runs: once, at the first new file object opened
// after it was armed.
struct CommitOnOpen {
  static Connection* committer;
  static std::string result;  // the commit's error text
  static int runs;
  static void hook(SQLFile*) {
    if (committer == nullptr) return;
    Connection* c = committer;
    committer = nullptr;
    ++runs;
    result = c->commit();
  }
};
Connection* CommitOnOpen::committer = nullptr;
std::string CommitOnOpen::result;
int CommitOnOpen::runs = 0;

class TableOpenedDuringCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = testing_jdbc::makeDriver();
    SQLTables::setOpenedHook(&CommitOnOpen::hook);
  }
  void TearDown() override {
    SQLTables::setOpenedHook(nullptr);
    CommitOnOpen::committer = nullptr;
    testing_jdbc::inFrame([&] { return JNIObject::release(driver_), 0; });
  }

  testing::TempDir dir_;
  jint driver_ = 0;
};

TEST_F(TableOpenedDuringCommit, KeepsTheCommittedRowForTheOpeningConnectionsChange) {
  struct Case {
    const char* name;
    const char* change;  // the opening connection's statement, then its commit
    int count;           // its update count
    const char* rows;    // K:V of the table afterwards, by K
  };
  const Case cases[] = {
      {"an insert appends after the committed row", "INSERT INTO @ (K, V) VALUES (20, 200)", 1,
       "1:10 2:20 3:30 10:100 11:110 20:200"},
      {"an update finds the committed row", "UPDATE @ SET V = 7 WHERE K = 11", 1, "1:10 2:20 3:30 10:100 11:7"},
      {"a delete finds the committed row", "DELETE FROM @ WHERE K = 11", 1, "1:10 2:20 3:30 10:100"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "T" + std::to_string(n++);
    auto with = [&](const std::string& text) { return testing_jdbc::withTable(text, table); };
    auto committer = std::make_unique<Connection>(driver_, dir_.path());
    auto opener = std::make_unique<Connection>(driver_, dir_.path());
    ASSERT_TRUE(committer->open() && opener->open());
    ASSERT_EQ(committer->run(with("CREATE TABLE @ (K INTEGER INDEX, V INTEGER)")), "");
    for (int k = 1; k <= 3; ++k) {
      ASSERT_EQ(committer->run(with("INSERT INTO @ (K, V) VALUES (" + std::to_string(k) + ", " +
                                    std::to_string(10 * k) + ")")),
                "");
    }
    committer->setAutoCommit(0);
    ASSERT_EQ(committer->run(with("INSERT INTO @ (K, V) VALUES (10, 100)")), "");
    ASSERT_EQ(committer->run(with("INSERT INTO @ (K, V) VALUES (11, 110)")), "");
    CommitOnOpen::runs = 0;
    CommitOnOpen::result = "?";
    CommitOnOpen::committer = committer.get();

    // A prepared statement holds the file object it was read with until it
    // runs, so the opener's statements soon need one of their own: the
    // committer commits from inside its open, and the statement prepared
    // then runs over it.
    opener->setAutoCommit(0);
    jint change = 0;
    for (size_t p = 0; p < 8 && CommitOnOpen::runs == 0; ++p) change = opener->prepared(p, with(c.change));
    ASSERT_EQ(CommitOnOpen::runs, 1) << "no new file object was opened";
    EXPECT_EQ(CommitOnOpen::result, "");
    int count = -1;
    EXPECT_EQ(opener->runPrepared(change, false, &count), querytest::Rows{});
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(opener->commit(), "");

    // Through a full scan, the index and a fresh connection alike.
    auto reader = std::make_unique<Connection>(driver_, dir_.path());
    auto rows = [&](const std::string& query) {
      std::string out;
      for (const auto& row : reader->runQuery(with(query))) {
        out += out.empty() ? "" : " ";
        for (size_t i = 0; i < row.size(); ++i) out += (i == 0 ? "" : ":") + row[i];
      }
      return out;
    };
    const std::string scanned = rows("SELECT K, V FROM @ WHERE K + 0 > 0 ORDER BY K");
    const std::string keyed = rows("SELECT K, V FROM @ WHERE K BETWEEN 1 AND 100 ORDER BY K");
    EXPECT_EQ(scanned, c.rows);
    EXPECT_EQ(keyed, c.rows);
  }
}

}  // namespace
}  // namespace lomasql
