// A database directory whose files someone changed after the engine wrote
// them, reached through the driver as Java reaches it: connect, queries,
// changes, VERIFY TABLE, PACK, REINDEX, views and recover. Table, memo and
// index files, view files and recovery logs (a log whose sum was put right
// over nonsense, as anyone can) are damaged by hand-made patches and by a
// seeded mutation fuzzer. Whatever the damage: no crash, no sanitizer report,
// no hang (a watchdog ends the program), a failure carries an error text
// (hand-made cases: which file, what is wrong), a query or VERIFY TABLE
// writes nothing, a change refused as a whole writes nothing, nothing
// rewrites tables while a half-applied commit waits for recover, and a
// recover that fails touches no table and leaves the directory refusing
// connections.
//
// The bounded run is a test; `hostile_directory_tests --seed S --seeds K`
// makes a longer one (--steps is unused here). Under the sanitizers the
// test runs with no allocation above 128 MiB allowed (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sql_engine/foundation/store/dbf_with_memo.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/store/sql_file.h"
#include "sql_engine/sql/store/table_directory.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "tests/sql_engine/foundation/store/temp_dir.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/jdbc/random_run_arguments.h"
#include "tests/sql_engine/jdbc/sql_layer_at_load.h"

namespace lomasql {
namespace {

using testing::TempDir;
using testing_jdbc::inFrame;
using testing_jdbc::peer;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Settings {
  uint64_t firstSeed = 1;
  uint64_t seeds = 60;
  int steps = 0;
  bool verbose = false;
};
Settings& settings() {
  static Settings s;
  return s;
}

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every file of a directory by name.
std::map<std::string, Bytes> snapshot(const std::string& dir) {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = slurp(e.path().string());
  }
  return files;
}

void copyDirectory(const std::string& from, const std::string& to) {
  for (const auto& [name, bytes] : snapshot(from)) spill(to + "/" + name, bytes);
}

std::string errorTexts(SQLErr* e) {
  std::string out;
  for (SQLErr* i = e; i != nullptr; i = i->next()) {
    String text;
    i->toString(text);
    out += std::string(text.data()) + ";";
  }
  return out;
}

// A driver of its own, a connection and its plain statement, by handle.
class Session {
 public:
  explicit Session(const std::string& dir) : url_("JDBC:ODBC:LOMA:" + dir) {
    driver_ = inFrame([] {
      auto* d = new SQLDriver;
      const jint h = d->handle();
      SQLTerm::release(d);
      return h;
    });
  }
  ~Session() {
    disconnect();
    inFrame([&] { return JNIObject::release(driver_), 0; });
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // "" when connected, else the refusal's texts.
  std::string connect() {
    return inFrame([&] {
      SQLErr* refused = nullptr;
      SQLConnection* c = peer<SQLDriver>(driver_)->connect(url_.c_str(), &refused);
      std::string why = c == nullptr ? errorTexts(refused) : "";
      if (c == nullptr && why.empty()) why = "refused without an error";
      delete refused;
      if (c != nullptr) {
        connection_ = c->handle();
        auto* s = new SQLStmt(c);
        statement_ = s->handle();
        SQLTerm::release(s);
        SQLTerm::release(c);
      }
      return why;
    });
  }
  void disconnect() {
    if (connection_ == 0) return;
    inFrame([&] {
      peer<SQLStmt>(statement_)->close();
      peer<SQLConnection>(connection_)->close();
      JNIObject::release(statement_);
      JNIObject::release(connection_);
      return 0;
    });
    connection_ = statement_ = 0;
  }
  // "" or the errors.
  std::string run(const std::string& text) {
    return inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement_);
      const int ok = s->executeText(text.c_str());
      SQLErr* e = s->pendingErrors();
      std::string out = errorTexts(e);
      delete e;
      if (ok != 1 && out.empty()) out = "failed without an error";
      return out;
    });
  }
  // The rows of a query, one line each ("|" between values), read as Java
  // reads them; or "<failed: errors>".
  std::string rows(const std::string& text) {
    const std::string failed = inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement_);
      if (s->executeQuery(text.c_str()) == 1) return std::string();
      SQLErr* e = s->pendingErrors();
      std::string out = errorTexts(e);
      delete e;
      return out.empty() ? std::string("failed without an error") : out;
    });
    if (!failed.empty()) return "<failed: " + failed + ">";
    const jint handle = inFrame([&] {
      JNIObject* rs = peer<SQLStmt>(statement_)->resultSet();
      return rs != nullptr ? rs->handle() : 0;
    });
    if (handle == 0) return "<no result set>";
    std::string out;
    // A damaged table may claim any number of rows: reading stops early.
    for (int n = 0; n < 5000 && inFrame([&] { return peer<SQLResultSet>(handle)->next(); }) != 0; ++n) {
      out += inFrame([&] {
        SQLResultSet* rs = peer<SQLResultSet>(handle);
        SQLQuery* query = rs->query() != nullptr ? rs->query()->asQuery() : nullptr;
        const int32_t columns = query != nullptr ? query->selectCount() : 0;
        std::string line;
        for (int32_t c = 1; c <= columns; ++c) {
          String value;
          SQLConst* v = rs->columnValue(c);
          if (v != nullptr && rs->wasNull() == 0) v->appendText(value);
          line += (c > 1 ? "|" : "") + (rs->wasNull() != 0 ? std::string("NULL") : std::string(value.data()));
        }
        return line + "\n";
      });
    }
    inFrame([&] { return peer<SQLResultSet>(handle)->close(); });
    return out;
  }
  // "" or the errors of the recover call.
  std::string recover() {
    return inFrame([&] {
      SQLErr* errors = nullptr;
      const int ok = peer<SQLDriver>(driver_)->recover(url_.c_str(), &errors);
      std::string out = errorTexts(errors);
      delete errors;
      if (ok == 0 && out.empty()) out = "failed without an error";
      return ok != 0 ? std::string() : out;
    });
  }
  SQLConnection* connection() const { return peer<SQLConnection>(connection_); }

 private:
  std::string url_;
  jint driver_ = 0;
  jint connection_ = 0;
  jint statement_ = 0;
};

std::string must(Session& s, const std::string& text) {
  std::string e = s.run(text);
  EXPECT_EQ(e, "") << text;
  return e;
}

// Leaves a log of a transaction that deleted, changed and appended rows of
// TB, never applied: the directory then asks for recovery.
void writeUnappliedLog(const std::string& dir) {
  Session s(dir);
  ASSERT_EQ(s.connect(), "");
  must(s, "BEGIN");
  // TB: deleted numbers, a changed row and a new row in a deleted one's
  // place; S: new rows behind the table's end.
  must(s, "DELETE FROM TB WHERE K = 4 OR K = 9 OR K = 15");
  must(s, "UPDATE TB SET C = 'upd', M = 'changed memo text' WHERE K = 12");
  must(s, "INSERT INTO TB (K, C, N, M) VALUES (100, 'new1', 1.5, 'appended memo')");
  must(s, "INSERT INTO S (K, V) VALUES (2, 'two')");
  must(s, "INSERT INTO S (K, V) VALUES (3, NULL)");
  inFrame([&] {
    SQLConnection* c = s.connection();
    auto* list = new SQLTerms(deleteObjects, 2);
    for (const char* table : {"TB", "S"}) {
      int wrong = 0;
      SQLFile* file = c->tables()->openTable(table, &wrong, 0);
      SQLSynchronizer* sync = file->synchronizer();
      EXPECT_EQ(sync->prepareCommit(), 1);
      list->append(sync->addRef());
      SQLTerm::release(file);
    }
    auto* log = new SQLRecoveryFile(("JDBC:ODBC:LOMA:" + dir).c_str(), "JDBC:ODBC:LOMA", 1);
    SQLErr* err = log->write(list);
    EXPECT_EQ(err, nullptr) << errorTexts(err);
    delete err;
    SQLTerm::release(log);
    SQLTerm::release(list);
    c->rollback(1);
    return 0;
  });
}

// The two directories every case starts from, made once: tables with an
// index, memo values and free records, a view; the second also holds a
// log that asks for recovery.
struct Pristine {
  TempDir clean;
  TempDir dirty;
  std::string cleanRows;  // SELECT * FROM TB in the clean directory
  std::string replayedRows;  // the same after the log of the dirty one is replayed
  std::string replayedS;     // SELECT K, V FROM S after that replay
};

const Pristine& pristine() {
  static Pristine* made = [] {
    auto* p = new Pristine;
    {
      Session s(p->clean.path());
      EXPECT_EQ(s.connect(), "");
      must(s, "CREATE TABLE TB (K INTEGER INDEX, C CHAR(8) INDEX, N NUMERIC(9,2), M TEXT)");
      must(s, "CREATE TABLE S (K INTEGER, V CHAR(4))");
      for (int k = 1; k <= 30; ++k) {
        const std::string memo = k % 3 == 0 ? "NULL" : "'" + std::string(static_cast<size_t>(k * 37 % 700), 'm') + "'";
        must(s, "INSERT INTO TB (K, C, N, M) VALUES (" + std::to_string(k) + ", 'c" + std::to_string(k % 7) + "', " +
                    std::to_string(k) + ".25, " + memo + ")");
      }
      must(s, "INSERT INTO S (K, V) VALUES (1, 'one')");
      must(s, "DELETE FROM TB WHERE K = 20 OR K = 21");  // free records
      must(s, "CREATE VIEW V1 (K, C) AS SELECT K, C FROM TB WHERE K > 3");
      p->cleanRows = s.rows("SELECT K, C, N, M FROM TB");
    }
    copyDirectory(p->clean.path(), p->dirty.path());
    writeUnappliedLog(p->dirty.path());
    {
      TempDir probe;
      copyDirectory(p->dirty.path(), probe.path());
      Session s(probe.path());
      EXPECT_NE(s.connect(), "");
      EXPECT_EQ(s.recover(), "");
      EXPECT_EQ(s.connect(), "");
      p->replayedRows = s.rows("SELECT K, C, N, M FROM TB");
      p->replayedS = s.rows("SELECT K, V FROM S");
    }
    return p;
  }();
  return *made;
}


// ---------------------------------------------------------------- damage

uint32_t be32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3]
                            : 0;
}
void putBe32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void putLe32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putLe16(Bytes& b, size_t at, uint16_t v) {
  for (size_t i = 0; i < 2 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A log's sum made to match its (possibly nonsense) blocks again, as
// anyone who knows the format can do: the log then looks sound.
void fixLogSum(Bytes& log) {
  if (log.size() < SQLRecoveryFile::kHeaderSize) return;
  const uint32_t length = be32(log, 28);
  uint32_t sum = 0;
  for (size_t i = SQLRecoveryFile::kHeaderSize; i < log.size() && i < size_t{SQLRecoveryFile::kHeaderSize} + length; ++i)
    sum += log[i];
  putBe32(log, 24, sum);
}

// Where the parts of a block of a log are (plain table, text values).
struct LogLayout {
  size_t name = 0;              // the table name
  size_t base = 0;              // the counts: base, free, columns, n, d, c, a
  size_t firstName = 0;         // the first column name
  size_t deleted = 0;           // the first deleted number
  std::vector<size_t> records;  // each record's mark
};

// The block of the named table.
LogLayout layoutOf(const Bytes& log, const std::string& table) {
  LogLayout l;
  size_t at = SQLRecoveryFile::kHeaderSize;
  l.name = at;
  while (at < log.size() && log[at] != 0) ++at;
  l.base = at + 1;
  const uint32_t n = be32(log, l.base + 12);
  const uint32_t d = be32(log, l.base + 16);
  const uint32_t total = be32(log, l.base + 20) + be32(log, l.base + 24);
  at = l.base + 30;  // the counts, their zero and "["
  l.firstName = at;
  for (uint32_t i = 0; i < n && at < log.size(); ++i) {
    while (at < log.size() && log[at] != 0) ++at;
    ++at;
  }
  at += 3;  // "]", its zero, "["
  l.deleted = at;
  at += 4 * size_t{d} + 3;
  const uint32_t bitmapBytes = (n + 7) / 8;
  for (uint32_t k = 0; k < total && at < log.size(); ++k) {
    l.records.push_back(at);
    const size_t bitmap = at + 5;
    at = bitmap + bitmapBytes + 1;  // behind '('
    for (uint32_t i = 0; i < n && bitmap + i / 8 < log.size(); ++i) {
      const uint32_t width = n - i / 8 * 8 < 8 ? n - i / 8 * 8 : 8;
      const bool empty = (log[bitmap + i / 8] >> (width - 1 - i % 8) & 1u) != 0;
      if (empty) continue;
      while (at < log.size() && log[at] != 0) ++at;
      ++at;
    }
    ++at;  // ')'
  }
  if (std::string(reinterpret_cast<const char*>(log.data() + l.name), l.base - 1 - l.name) == table || at >= log.size())
    return l;
  at += 2;  // "]" and its zero
  at += (16 - (at - l.name) % 16) % 16;
  Bytes rest(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(SQLRecoveryFile::kHeaderSize));
  rest.insert(rest.end(), log.begin() + static_cast<std::ptrdiff_t>(at), log.end());
  LogLayout later = layoutOf(rest, table);
  const size_t shift = at - SQLRecoveryFile::kHeaderSize;
  for (size_t* p : {&later.name, &later.base, &later.firstName, &later.deleted}) *p += shift;
  for (size_t& r : later.records) r += shift;
  return later;
}

// One hand-made damage: the file (by name in the directory) and the patch.
struct Damage {
  const char* name;
  const char* file;
  std::function<void(Bytes&)> patch;
  // Of a log: what recover must do ("refused", "replayed"); of another
  // file: a text the failures must show (which file, what is wrong). Null:
  // anything sound.
  const char* expected = nullptr;
};

const char* const kLog = "sql00001.rcv";

// Fields of a table file's header and of its first field descriptor.
constexpr size_t kRecordCount = 4, kHeaderLength = 8, kRecordLength = 10, kFirstWidth = 32 + 16;

Damage text(const char* name, const char* file, const std::string& content, const char* expected = nullptr) {
  return {name, file, [content](Bytes& b) { b.assign(content.begin(), content.end()); }, expected};
}

std::vector<Damage> tableDamages() {
  return {
      {"record count near 2^32", "tb.dbf", [](Bytes& b) { putLe32(b, kRecordCount, 0xFFFFFFF0u); }},
      {"record count past the file's end", "tb.dbf", [](Bytes& b) { putLe32(b, kRecordCount, 5000); }},
      {"header length beyond the file", "tb.dbf", [](Bytes& b) { putLe16(b, kHeaderLength, 0xFFFF); }, "tb.dbf, Input/output error[5]; corrupt file "},
      {"header length inside the descriptors", "tb.dbf", [](Bytes& b) { putLe16(b, kHeaderLength, 40); }},
      {"record length zero", "tb.dbf", [](Bytes& b) { putLe16(b, kRecordLength, 0); }, "tb.dbf, Input/output error[5]; corrupt file "},
      {"record length 65535", "tb.dbf", [](Bytes& b) { putLe16(b, kRecordLength, 0xFFFF); }},
      {"first field width zero", "tb.dbf", [](Bytes& b) { b[kFirstWidth] = 0; }},
      {"first field width 255", "tb.dbf", [](Bytes& b) { b[kFirstWidth] = 255; }},
      {"descriptor terminator gone", "tb.dbf",
       [](Bytes& b) {
         for (size_t i = 32; i < b.size() && i < 32 * 8; ++i) {
           if (b[i] == 0x0D) b[i] = 'X';
         }
       }},
      {"data file cut inside the records", "tb.dbf", [](Bytes& b) { b.resize(b.size() * 2 / 3); }},
      {"data file cut inside the header", "tb.dbf", [](Bytes& b) { b.resize(20); }},
      {"data file empty", "tb.dbf", [](Bytes& b) { b.clear(); }},
      {"free list head near 2^32", "tb.dbf", [](Bytes& b) { putLe32(b, 12, 0xFFFFFFF0u); }},
      {"memo file cut to its header", "tb.dbm", [](Bytes& b) { b.resize(512); }, "; corrupt file "},
      {"memo file empty", "tb.dbm", [](Bytes& b) { b.clear(); }, "tb.dbm, past the end of the file"},
      {"memo next free block near 2^32", "tb.dbm", [](Bytes& b) { putLe32(b, 0, 0xFFFFFFF0u); }},
      {"memo block size zero", "tb.dbm", [](Bytes& b) { putLe16(b, 20, 0); }},
      {"memo lengths near 2^32", "tb.dbm",
       [](Bytes& b) {
         for (size_t at = 512; at + 8 <= b.size(); at += 512) putLe32(b, at + 4, 0xFFFFFFF0u);
       }},
      {"index file cut in half", "tb.mdx", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"index file empty", "tb.mdx", [](Bytes& b) { b.clear(); }, "tb.mdx) [-141]"},
      {"index pages all pointing at page 0", "tb.mdx",
       [](Bytes& b) {
         for (size_t at = 1024; at + 4 <= b.size(); at += 16) putLe32(b, at, 0);
       }},
      {"index block numbers out of range", "tb.mdx",
       [](Bytes& b) {
         for (size_t at = 512; at + 4 <= b.size(); at += 32) putLe32(b, at, 0x7FFFFFF0u);
       }},
      {"index header counts near 2^32", "tb.mdx",
       [](Bytes& b) {
         for (size_t at = 24; at + 4 <= 64 && at + 4 <= b.size(); at += 4) putLe32(b, at, 0xFFFFFFF0u);
       }},
      text("view naming a missing table", "v1.vw", "CREATE VIEW V1 (K, C) AS SELECT K, C FROM NOSUCH WHERE K > 3\n",
           "cannot open table NOSUCH ("),
      text("view of unparsable text", "v1.vw", "CREATE VIEW V1 (K, C) AS SELEKT ((( FROM\n", "Invalid view V1 ("),
      text("view that is another statement", "v1.vw", "DROP TABLE TB\n"),
      text("view naming itself", "v1.vw", "CREATE VIEW V1 (K, C) AS SELECT K, C FROM V1\n"),
      text("view file empty", "v1.vw", ""),
      {"view file of binary bytes", "v1.vw",
       [](Bytes& b) {
         b.assign(300, 0);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 151 + 7);
       }},
      {"view file over its size limit", "v1.vw", [](Bytes& b) { b.resize(2u << 20, ' '); },
       "v1.vw is too large for a view) [-131]"},
  };
}

std::vector<Damage> logDamages() {
  // The patch, then the sum put right over it.
  auto summed = [](const char* name, const char* expected, const char* table,
                   std::function<void(Bytes&, const LogLayout&)> f) {
    return Damage{name, kLog, [f, table](Bytes& b) {
                    f(b, layoutOf(b, table));
                    fixLogSum(b);
                  },
                  expected};
  };
  auto count = [&](const char* name, const char* expected, size_t field, uint32_t value) {
    return summed(name, expected, "TB",
                  [field, value](Bytes& b, const LogLayout& l) { putBe32(b, l.base + 4 * field, value); });
  };
  const char* refused = "refused";
  return {
      count("base record count near 2^32", refused, 0, 0xFFFFFF00u),
      count("base record count past the table", refused, 0, 5000),
      count("base record count zero", refused, 0, 0),
      count("free count near 2^32", nullptr, 1, 0xFFFFFFF0u),
      count("column count near 2^32", refused, 2, 0xFFFFFFF0u),
      count("buffer columns near 2^32", refused, 3, 0xFFFFFFF0u),
      count("deleted count near 2^32", refused, 4, 0xFFFFFFF0u),
      count("changed count near 2^32", refused, 5, 0xFFFFFFF0u),
      count("appended count near 2^28", refused, 6, 0x0FFFFFF0u),
      summed("deleted number near 2^32", refused, "TB",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.deleted, 0xFFFFFFF0u); }),
      summed("deleted number zero", refused, "TB", [](Bytes& b, const LogLayout& l) { putBe32(b, l.deleted, 0); }),
      summed("deleted numbers out of order", refused, "TB",
             [](Bytes& b, const LogLayout& l) {
               const uint32_t first = be32(b, l.deleted);
               putBe32(b, l.deleted, be32(b, l.deleted + 4));
               putBe32(b, l.deleted + 4, first);
             }),
      summed("changed record beyond the table", refused, "TB",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records[0] + 1, 4000); }),
      summed("changed record number zero", refused, "TB",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records[0] + 1, 0); }),
      summed("changed records out of order", refused, "TB",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records[1] + 1, be32(b, l.records[0] + 1)); }),
      summed("changed record marked as reused", nullptr, "TB",
             [](Bytes& b, const LogLayout& l) {
               for (size_t r : l.records) b[r] = '*';
             }),
      summed("appended record far beyond the table", refused, "S",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records.back() + 1, 0x7FFFFFF0u); }),
      summed("appended record numbered inside the table", refused, "S",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records.back() + 1, 1); }),
      summed("appended record numbered twice", refused, "S",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records.back() + 1, be32(b, l.records[0] + 1)); }),
      summed("appended record left a gap", refused, "S",
             [](Bytes& b, const LogLayout& l) { putBe32(b, l.records.back() + 1, be32(b, l.records.back() + 1) + 1); }),
      summed("appended record without its mark", refused, "S", [](Bytes& b, const LogLayout& l) { b[l.records.back()] = ' '; }),
      summed("record mark unknown", refused, "TB", [](Bytes& b, const LogLayout& l) { b[l.records[0]] = 'Q'; }),
      summed("table name of a missing table", refused, "TB", [](Bytes& b, const LogLayout& l) { b[l.name] = 'Z'; }),
      summed("table name of a view", refused, "TB",
             [](Bytes& b, const LogLayout& l) {
               b[l.name] = 'V';
               b[l.name + 1] = '1';
             }),
      summed("column name unknown", refused, "TB", [](Bytes& b, const LogLayout& l) { b[l.firstName] = 'Q'; }),
      {"block length past the blocks", kLog,
       [](Bytes& b) {
         putBe32(b, 28, be32(b, 28) + 16);
         b.resize(b.size() + 64, 0);
         fixLogSum(b);
       },
       refused},
      {"sum not matching", kLog, [](Bytes& b) { b[40] ^= 0x20; }, refused},
      // A log longer than its file never became complete: it is dropped.
      {"length near 2^32", kLog, [](Bytes& b) { putBe32(b, 28, 0xFFFFFFF0u); }, "replayed"},
      {"blocks all zero", kLog,
       [](Bytes& b) {
         for (size_t i = 32; i < b.size(); ++i) b[i] = 0;
         fixLogSum(b);
       },
       refused},
      {"header torn", kLog,
       [](Bytes& b) {
         b[5] = 0;
         fixLogSum(b);
       },
       nullptr},
  };
}

// ---------------------------------------------------------------- the checks

// The watchdog: a case that runs for a minute is a hang. Windows has no
// alarm signal: there the test's own time limit ends a hang.
char g_case[512];
#ifndef _WIN32
void onHang(int) {
  static const char kText[] = "hostile directory case hangs: ";
  (void)!::write(2, kText, sizeof kText - 1);
  (void)!::write(2, g_case, std::strlen(g_case));
  (void)!::write(2, "\n", 1);
  ::_exit(3);
}
struct Watchdog {
  explicit Watchdog(const std::string& name) {
    std::snprintf(g_case, sizeof g_case, "%s", name.c_str());
    std::signal(SIGALRM, onHang);
    ::alarm(60);
  }
  ~Watchdog() { ::alarm(0); }
};
#else
struct Watchdog {
  explicit Watchdog(const std::string& name) { std::snprintf(g_case, sizeof g_case, "%s", name.c_str()); }
};
#endif

// The files of the tables and views (not logs, locks or backups).
std::map<std::string, Bytes> tableFiles(const std::string& dir) {
  std::map<std::string, Bytes> files = snapshot(dir);
  for (auto i = files.begin(); i != files.end();) {
    const std::string& n = i->first;
    const bool table = n.ends_with(".dbf") || n.ends_with(".dbm") || n.ends_with(".mdx") || n.ends_with(".vw");
    i = table ? std::next(i) : files.erase(i);
  }
  return files;
}

// Whether now holds the files of before, but for the one repair an open
// makes on the disk: a data file's record count cut back to the whole
// records the file holds (header bytes 4-7; the open reports it).
bool sameButTheCountRepair(const std::map<std::string, Bytes>& before, const std::map<std::string, Bytes>& now) {
  if (before.size() != now.size()) return false;
  for (auto b = before.begin(), n = now.begin(); b != before.end(); ++b, ++n) {
    if (b->first != n->first) return false;
    if (b->second == n->second) continue;
    const Bytes& was = b->second;
    const Bytes& is = n->second;
    if (!b->first.ends_with(".dbf") || was.size() != is.size() || was.size() < 32) return false;
    for (size_t i = 0; i < was.size(); ++i) {
      if ((i < 4 || i > 7) && was[i] != is[i]) return false;
    }
    const auto u32 = [](const Bytes& x, size_t at) {
      return uint32_t{x[at]} | uint32_t{x[at + 1]} << 8 | uint32_t{x[at + 2]} << 16 | uint32_t{x[at + 3]} << 24;
    };
    const uint32_t headerLength = is[8] | (is[9] << 8);
    const uint32_t recordLength = is[10] | (is[11] << 8);
    const uint64_t whole = recordLength == 0 || is.size() < headerLength ? 0 : (is.size() - headerLength) / recordLength;
    if (u32(is, 4) != whole || u32(was, 4) <= whole) return false;
  }
  return true;
}

bool silentFailure(const std::string& outcome) { return outcome.find("failed without an error") != std::string::npos; }

// Runs what a user would over a damaged clean directory; a check that does
// not hold is reported with the case's name. Gives every outcome, one a line.
std::string exercise(const std::string& dir, const std::string& name) {
  std::string transcript;
  Watchdog watch(name);
  if (settings().verbose) std::printf("%s\n", name.c_str());
  // The first driver goes, with its lock on the directory, before the next.
  auto s = std::make_unique<Session>(dir);
  transcript = s->connect();
  if (!transcript.empty()) return transcript;  // a refusal says why; nothing else to do
  const std::map<std::string, Bytes> before = tableFiles(dir);
  for (const char* q : {"SELECT K, C, N, M FROM TB", "SELECT K, M FROM TB WHERE K = 7",
                        "SELECT C, COUNT(*) FROM TB WHERE C LIKE 'c1%' GROUP BY C ORDER BY C",
                        "SELECT DISTINCT C FROM TB ORDER BY C DESC", "SELECT K, C FROM V1 WHERE K < 10",
                        "SELECT X.K, Y.V FROM TB X, S Y WHERE X.K = Y.K"}) {
    const std::string rows = s->rows(q);
    transcript += rows.substr(0, rows.find('\n')) + "\n";
    if (settings().verbose) std::printf("  %.40s: %.150s\n", q, rows.substr(0, rows.find('\n')).c_str());
    EXPECT_FALSE(silentFailure(rows)) << name << ": " << q;
  }
  EXPECT_FALSE(silentFailure(s->run("VERIFY TABLE TB"))) << name;
  // Reading writes nothing but the repair of a record count beyond the
  // data file's end, which the open reports: a damaged table is judged,
  // not mended behind the user's back.
  EXPECT_TRUE(sameButTheCountRepair(before, tableFiles(dir))) << name << ": a query changed a file";
  bool needsRecovery = false;
  for (const char* change : {"INSERT INTO TB (K, C, N, M) VALUES (77, 'x7', 7.5, 'a new memo value')",
                             "UPDATE TB SET M = 'rewritten', C = 'u' WHERE K = 5 OR K = 6", "DELETE FROM TB WHERE K = 8",
                             "ALTER TABLE TB REINDEX", "ALTER TABLE TB PACK"}) {
    const std::map<std::string, Bytes> unchanged = tableFiles(dir);
    const std::string outcome = s->run(change);
    transcript += outcome + "\n";
    if (settings().verbose) std::printf("  %.40s: %.150s\n", change, outcome.c_str());
    EXPECT_FALSE(silentFailure(outcome)) << name << ": " << change;
    // A commit that failed half-way leaves a log to replay: nothing may
    // rewrite the tables before recover (a pack renumbers the records the
    // log names).
    const bool rewrites = std::string(change).starts_with("ALTER");
    if (needsRecovery && rewrites) {
      EXPECT_NE(outcome.find("[810]"), std::string::npos) << name << ": " << change;
    }
    needsRecovery = needsRecovery || outcome.find("[810]") != std::string::npos;
    // A change refused as a whole writes nothing.
    if (!outcome.empty() && outcome.find("[810]") == std::string::npos) {
      EXPECT_TRUE(tableFiles(dir) == unchanged) << name << ": " << change << " failed (" << outcome << ") but wrote";
    }
  }
  EXPECT_FALSE(silentFailure(s->rows("SELECT K, C, N, M FROM TB"))) << name;
  s.reset();
  Session again(dir);
  const std::string refused = again.connect();
  if (refused.empty()) {
    EXPECT_FALSE(silentFailure(again.rows("SELECT K, C, N, M FROM TB"))) << name;
    return transcript;
  }
  // A commit that failed half-way left its log: recover replays it, or
  // says why not and touches nothing.
  EXPECT_NE(refused.find("[810]"), std::string::npos) << name << ": " << refused;
  const std::map<std::string, Bytes> unrecovered = tableFiles(dir);
  const std::string failed = again.recover();
  if (settings().verbose) std::printf("  recover: %.150s\n", failed.c_str());
  if (!failed.empty()) {
    EXPECT_TRUE(tableFiles(dir) == unrecovered) << name << ": a failed recover changed a table (" << failed << ")";
    EXPECT_NE(again.connect(), "") << name << ": a failed recover opened the directory";
  } else {
    EXPECT_EQ(again.connect(), "") << name;
    EXPECT_FALSE(silentFailure(again.rows("SELECT K, C, N, M FROM TB"))) << name;
  }
  return transcript;
}

// Runs recover over a directory whose log was damaged: either it goes
// through and leaves sound tables, or it fails with a reason, touches no
// table and the directory keeps refusing connections. Gives what happened:
// "no log" (the directory opened without recovery), "refused" or "replayed".
std::string recoverDamaged(const std::string& dir, const std::string& name) {
  Watchdog watch(name);
  const std::map<std::string, Bytes> before = tableFiles(dir);
  Session s(dir);
  if (s.connect().empty()) {
    // A log that never became complete (or a clean one) is no log at all.
    EXPECT_EQ(s.rows("SELECT K, C, N, M FROM TB"), pristine().cleanRows) << name;
    return "no log";
  }
  const std::string failed = s.recover();
  if (!failed.empty()) {
    // The reason names the log, or the table the log names.
    EXPECT_TRUE(failed.find(kLog) != std::string::npos || failed.find("table") != std::string::npos)
        << name << ": the error says nothing useful: " << failed;
    EXPECT_TRUE(tableFiles(dir) == before) << name << ": a failed recover changed a table (" << failed << ")";
    Session later(dir);
    EXPECT_NE(later.connect(), "") << name << ": a failed recover opened the directory";
    if (settings().verbose) std::printf("%s: %s\n", name.c_str(), failed.c_str());
    return "refused";
  }
  EXPECT_EQ(s.connect(), "") << name;
  EXPECT_EQ(s.run("VERIFY TABLE TB"), "") << name << ": the replay left TB unsound";
  const std::string rows = s.rows("SELECT K, C, N, M FROM TB");
  EXPECT_FALSE(rows.starts_with("<failed")) << name << ": " << rows;
  for (const auto& [file, bytes] : tableFiles(dir)) EXPECT_LT(bytes.size(), 1u << 20) << name << ": " << file;
  return "replayed";
}

// A damaged copy of a pristine directory.
struct Damaged {
  TempDir dir;
  Damaged(const std::string& from, const std::string& file, const std::function<void(Bytes&)>& patch) {
    copyDirectory(from, dir.path());
    Bytes bytes = slurp(dir.file(file));
    patch(bytes);
    spill(dir.file(file), bytes);
  }
};

TEST(HostileDirectory, PristineDirectoriesWorkAndTheLogReplays) {
  const Pristine& p = pristine();
  EXPECT_NE(p.cleanRows.find("30|c2|30.25|NULL"), std::string::npos) << p.cleanRows;
  for (const char* kept : {"\n12|upd|12.25|changed memo text\n", "\n100|new1|1.5|appended memo\n", "\n16|c2|"})
    EXPECT_NE(p.replayedRows.find(kept), std::string::npos) << kept;
  for (const char* gone : {"\n4|", "\n9|", "\n15|"}) EXPECT_EQ(p.replayedRows.find(gone), std::string::npos) << gone;
  EXPECT_EQ(p.replayedS, "1|one\n2|two\n3|NULL\n");
  for (const char* file : {"tb.dbf", "tb.dbm", "tb.mdx", "v1.vw"}) EXPECT_TRUE(fs::exists(p.clean.file(file))) << file;
  EXPECT_TRUE(fs::exists(p.dirty.file(kLog)));
}

TEST(HostileDirectory, HandMadeTableMemoIndexAndViewDamage) {
  for (const Damage& d : tableDamages()) {
    Damaged copy(pristine().clean.path(), d.file, d.patch);
    const std::string transcript = exercise(copy.dir.path(), d.name);
    if (d.expected != nullptr) {
      EXPECT_NE(transcript.find(d.expected), std::string::npos) << d.name << ":\n" << transcript;
    }
  }
}

TEST(HostileDirectory, HandMadeLogDamage) {
  for (const Damage& d : logDamages()) {
    Damaged copy(pristine().dirty.path(), d.file, d.patch);
    const std::string outcome = recoverDamaged(copy.dir.path(), d.name);
    if (d.expected != nullptr) {
      EXPECT_EQ(outcome, d.expected) << d.name;
    }
  }
}

// ---------------------------------------------------------------- unreadable memo values

// One memo value of TB made unreadable: the record's memo number changed,
// or the blocks it names in the memo file. patch gets the memo number
// the record holds and the memo file's bytes; it gives the number the
// record is to hold from then on.
struct MemoDamage {
  const char* name;
  int key;  // the row of TB whose memo is damaged (record number = key; 17 has a chain of two blocks)
  std::function<uint32_t(uint32_t number, Bytes& memo)> patch;
};

constexpr size_t kMemoBlock = 512;

uint32_t le32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
                                  (uint32_t{b[at + 3]} << 24)
                            : 0;
}

void damageMemo(const std::string& dir, const MemoDamage& d) {
  DBFwMemo table;
  table.setName((dir + "/tb.dbf").c_str());
  ASSERT_EQ(table.open(nullptr), 1);
  const uint32_t slot = table.findField("M");
  ASSERT_EQ(table.goTo(static_cast<uint32_t>(d.key)), 1);
  const uint32_t number = table.getMemoNum(slot);
  ASSERT_NE(number, 0u) << d.name;
  Bytes memo = slurp(dir + "/tb.dbm");
  const uint32_t damaged = d.patch(number, memo);
  if (damaged != number) {
    ASSERT_EQ(table.setMemoNum(slot, damaged), 1);
    ASSERT_EQ(table.rewrite(), 1);
  }
  table.close();
  spill(dir + "/tb.dbm", memo);
}

TEST(HostileDirectory, AnUnreadableMemoValueFailsWhatReadsItAndNamesTheFile) {
  auto number = [](uint32_t n) { return [n](uint32_t, Bytes&) { return n; }; };
  auto headOf = [](uint32_t m) { return size_t{m & 0xFFFFFFu} * kMemoBlock; };
  const std::vector<MemoDamage> cases = {
      {"memo number past the file's end", 2, number(0x00FFFFF0u)},
      {"memo number in the header block", 2, number(5u << 24)},
      {"packed entry of length zero", 1, number((200u << 24) | 1u)},
      {"chain length near 2^32", 17,
       [&](uint32_t m, Bytes& memo) { return putLe32(memo, headOf(m) + 4, 0xFFFFFFF0u), m; }},
      {"chain head naming another block", 17,
       [&](uint32_t m, Bytes& memo) { return putLe32(memo, headOf(m), (m & 0xFFFFFFu) + 1), m; }},
      {"chain running round in a cycle", 17,
       [&](uint32_t m, Bytes& memo) {
         const size_t second = size_t{le32(memo, headOf(m) + 8)} * kMemoBlock;
         return putLe32(memo, second + 8, m & 0xFFFFFFu), m;
       }},
  };
  for (const MemoDamage& d : cases) {
    Damaged copy(pristine().clean.path(), "tb.dbm", [](Bytes&) {});
    damageMemo(copy.dir.path(), d);
    Watchdog watch(d.name);
    Session s(copy.dir.path());
    ASSERT_EQ(s.connect(), "") << d.name;
    const std::map<std::string, Bytes> before = tableFiles(copy.dir.path());
    const std::string key = std::to_string(d.key);
    const std::string record = "in record " + key + " cannot be read; corrupt file ";
    // Whatever reads the value fails, naming table, field, record and file.
    for (const std::string& q : {"SELECT K, M FROM TB WHERE K = " + key, std::string("SELECT K, C, N, M FROM TB"),
                                 std::string("SELECT K FROM TB WHERE M IS NULL"),
                                 std::string("SELECT MAX(M), COUNT(*) FROM TB"),
                                 std::string("SELECT V FROM S WHERE EXISTS (SELECT C FROM TB WHERE M LIKE 'zz%')")}) {
      const std::string rows = s.rows(q);
      EXPECT_NE(rows.find("<failed: corrupt table TB: memo of field M " + record), std::string::npos)
          << d.name << ": " << q << ": " << rows;
      EXPECT_NE(rows.find("tb.dbm [806]"), std::string::npos) << d.name << ": " << q << ": " << rows;
    }
    for (const char* change : {"UPDATE TB SET C = 'u' WHERE M = 'zz'", "DELETE FROM TB WHERE M LIKE 'zz%'",
                               "INSERT INTO S (K, V) SELECT K, 'x' FROM TB WHERE M IS NOT NULL",
                               "ALTER TABLE TB MODIFY C SET SUBSTRING(M, 1, 3)", "ALTER TABLE TB PACK"}) {
      const std::string error = s.run(change);
      EXPECT_NE(error.find("memo of field M in record " + key), std::string::npos) << d.name << ": " << change << ": " << error;
      EXPECT_NE(error.find("cannot be read"), std::string::npos) << d.name << ": " << change << ": " << error;
    }
    EXPECT_TRUE(tableFiles(copy.dir.path()) == before) << d.name << ": a failed statement wrote";
    // What does not read the value is untouched (also after the failed
    // rebuilds: their errors were theirs); a new value replaces the lost one.
    EXPECT_EQ(s.rows("SELECT K, C FROM TB WHERE K = " + key), key + "|c" + std::to_string(d.key % 7) + "\n") << d.name;
    EXPECT_EQ(s.rows("SELECT K, M FROM TB WHERE K = 3 OR K = 4"), "3|NULL\n4|" + std::string(4 * 37 % 700, 'm') + "\n")
        << d.name;
    must(s, "UPDATE TB SET M = 'mended' WHERE K = " + key);
    EXPECT_EQ(s.rows("SELECT M FROM TB WHERE K = " + key), "mended\n") << d.name;
  }
}

// ---------------------------------------------------------------- what stands where a file belongs

// A directory with TT (an index and a memo) and one row, and outside it a
// victim file whose bytes nothing may change and a name nothing may create.
struct Planted {
  TempDir dir;
  TempDir outside;
  const Bytes victimBytes = Bytes(64, 'v');
  Planted() {
    Session s(dir.path());
    EXPECT_EQ(s.connect(), "");
    must(s, "CREATE TABLE TT (I INTEGER INDEX, C CHAR(10), M TEXT)");
    must(s, "INSERT INTO TT (I, C, M) VALUES (1, 'clear-row', 'a memo')");
    must(s, "CREATE VIEW VV (I) AS SELECT I FROM TT");
    spill(victim(), victimBytes);
  }
  std::string victim() const { return outside.file("victim"); }
  std::string fresh() const { return outside.file("new"); }
  // Nothing outside changed or appeared.
  void untouchedOutside(const std::string& why) const {
    EXPECT_EQ(slurp(victim()), victimBytes) << why;
    EXPECT_FALSE(fs::exists(fresh())) << why;
  }
};

#ifndef _WIN32
// The name in the directory made a symbolic link to target.
void plantLink(const Planted& p, const std::string& name, const std::string& target) {
  fs::remove(p.dir.file(name));
  fs::create_symlink(target, p.dir.file(name));
}

// Links where the engine's own files belong (markers, log, lock) neither
// make it write through them nor create what they name: a marker's link is
// removed like any stale marker, a link at the log or the lock is refused
// with an error naming it.
TEST(HostileDirectory, LinksWhereTheEnginesOwnFilesBelongLeadNowhere) {
  struct Case {
    const char* name;
    const char* file;
    bool dangling;          // the link names the fresh name, else the victim
    const char* statement;  // run after connecting; null: connect, then recover
    const char* expected;   // what the failure says; null: the statement goes through
  };
  const Case cases[] = {
      {"swap marker", "tt.dks", false, "ALTER TABLE TT PACK", nullptr},
      {"drop marker", "tt.dkd", false, "DROP TABLE TT", nullptr},
      {"log, dangling", "sql00001.rcv", true, "INSERT INTO TT (I, C) VALUES (2, 'clear-two')", "sql00001.rcv"},
      {"log", "sql00001.rcv", false, nullptr, "sql00001.rcv"},
      {"lock file, dangling", "sql.lck", true, nullptr, "sql.lck"},
  };
  for (const Case& c : cases) {
    Planted p;
    plantLink(p, c.file, c.dangling ? p.fresh() : p.victim());
    Watchdog watch(c.name);
    Session s(p.dir.path());
    std::string outcome = s.connect();
    if (outcome.empty()) outcome = c.statement != nullptr ? s.run(c.statement) : s.recover();
    if (c.statement == nullptr && !outcome.empty()) outcome += s.recover();
    if (settings().verbose) std::printf("%s: %s\n", c.name, outcome.c_str());
    if (c.expected == nullptr) {
      EXPECT_EQ(outcome, "") << c.name;
      EXPECT_FALSE(fs::is_symlink(p.dir.file(c.file))) << c.name;
    } else {
      EXPECT_NE(outcome.find(c.expected), std::string::npos) << c.name << ": " << outcome;
      EXPECT_NE(outcome.find("symbolic link"), std::string::npos) << c.name << ": " << outcome;
    }
    p.untouchedOutside(c.name);
  }
}

// Links at a table's or a view's files are refused as well: the engine
// opens a table to write it, and a rewrite would replace the link by a file
// of the directory, parting the table from what the link named.
TEST(HostileDirectory, LinksAtTableAndViewFilesAreRefused) {
  for (const char* file : {"tt.dbf", "tt.dbm", "tt.mdx", "vv.vw"}) {
    Planted p;
    const std::string copy = p.outside.file(file);
    fs::copy_file(p.dir.file(file), copy);
    const Bytes before = slurp(copy);
    plantLink(p, file, copy);
    Watchdog watch(file);
    Session s(p.dir.path());
    ASSERT_EQ(s.connect(), "") << file;
    const std::string refusal = std::string(file) + " is a symbolic link, which is not followed";
    if (std::string(file) == "vv.vw") {
      EXPECT_NE(s.rows("SELECT I FROM VV").find(refusal), std::string::npos) << file;
    } else {
      EXPECT_NE(s.rows("SELECT I, M FROM TT").find(refusal), std::string::npos) << file;
      EXPECT_NE(s.run("INSERT INTO TT (I, C, M) VALUES (3, 'three', 'memo three')").find(refusal), std::string::npos)
          << file;
    }
    EXPECT_EQ(slurp(copy), before) << file;
  }
}

// A named pipe (or a directory) where a table's or a view's file belongs
// is refused at once: before, a pipe at the data or the view file held the
// statement for good (the watchdog ends such a hang).
TEST(HostileDirectory, NoRegularFileWhereATableOrViewFileBelongsIsRefusedAtOnce) {
  for (const char* file : {"tt.dbf", "tt.dbm", "tt.mdx", "vv.vw"}) {
    for (const bool pipe : {true, false}) {
      Planted p;
      const std::string name = std::string(file) + (pipe ? " as a pipe" : " as a directory");
      fs::remove(p.dir.file(file));
      if (pipe) {
        ASSERT_EQ(::mkfifo(p.dir.file(file).c_str(), 0600), 0) << name;
      } else {
        fs::create_directory(p.dir.file(file));
      }
      Watchdog watch(name);
      Session s(p.dir.path());
      ASSERT_EQ(s.connect(), "") << name;
      const std::string rows = s.rows(std::string(file) == "vv.vw" ? "SELECT I FROM VV" : "SELECT I, M FROM TT");
      if (settings().verbose) std::printf("%s: %s\n", name.c_str(), rows.c_str());
      EXPECT_NE(rows.find(std::string(file) + " is not a regular file"), std::string::npos) << name << ": " << rows;
    }
  }
}

// On POSIX '\' is a character of a name: a URL's directory holding one is
// refused, never read as a path that leads elsewhere.
TEST(HostileDirectory, ABackslashInTheUrlsDirectoryIsRefused) {
  TempDir top;
  // Read with '\' as a separator, b/x\..\.. would be top itself.
  const std::string odd = top.path() + "/b/x\\..\\..";
  fs::create_directories(odd);
  fs::create_directories(top.path() + "/b/x");
  Session s(odd);
  const std::string refused = s.connect();
  EXPECT_NE(refused.find("'\\' is a character of a file name on this system"), std::string::npos) << refused;
  if (refused.empty()) {
    EXPECT_EQ(s.run("CREATE TABLE TT (I INTEGER)"), "");
  }
  EXPECT_NE(s.recover().find("'\\' is a character of a file name"), std::string::npos);
  for (const auto& e : fs::directory_iterator(top.path())) EXPECT_EQ(e.path().filename(), "b");
  EXPECT_TRUE(fs::is_empty(odd));
}
#endif

// Names of devices on Windows ("con.dbf" opens the console there) never
// name a new table or view, so a directory made anywhere opens on Windows.
TEST(HostileDirectory, DeviceNamesNameNoNewTableOrView) {
  Planted p;
  Session s(p.dir.path());
  ASSERT_EQ(s.connect(), "");
  for (const char* name : {"CON", "nul", "Aux", "PRN", "COM1", "com9", "LPT1", "LPT0"}) {
    for (const std::string& statement : {std::string("CREATE TABLE ") + name + " (I INTEGER)",
                                         std::string("CREATE VIEW ") + name + " (I) AS SELECT I FROM TT"}) {
      const std::string outcome = s.run(statement);
      EXPECT_NE(outcome.find("the name of a device"), std::string::npos) << statement << ": " << outcome;
    }
  }
  for (const char* name : {"CONS", "COM10", "LPT", "NUL_1", "AUXILIARY"}) {
    EXPECT_EQ(s.run(std::string("CREATE TABLE ") + name + " (I INTEGER)"), "") << name;
  }
  for (const auto& e : fs::directory_iterator(p.dir.path())) {
    const std::string stem = e.path().stem().string();
    EXPECT_FALSE(stem == "con" || stem == "nul" || stem == "aux" || stem == "prn") << e.path();
  }
#ifndef _WIN32
  // A table a directory holds under such a name already still serves here.
  must(s, "INSERT INTO CONS (I) VALUES (5)");
  fs::copy_file(p.dir.file("cons.dbf"), p.dir.file("aux.dbf"));
  EXPECT_EQ(s.rows("SELECT I FROM AUX"), "5\n");
#endif
}

// ---------------------------------------------------------------- the fuzzer

void mutate(Bytes& b, std::mt19937_64& r, std::string& how) {
  auto below = [&](uint64_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(r() % n); };
  // Offsets near the start (headers, descriptors, first pages) more often.
  auto offset = [&]() { return below(r() % 3 != 0 && b.size() > 600 ? 600 : b.size()); };
  static const uint32_t kValues[] = {0, 1, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 1000, 65536};
  const size_t mutations = 1 + below(4);
  for (size_t m = 0; m < mutations; ++m) {
    const size_t kind = below(b.empty() ? 1 : 6);
    if (kind == 0) {
      const size_t extra = 1 + below(700);
      for (size_t i = 0; i < extra; ++i) b.push_back(static_cast<uint8_t>(r()));
      how += " append" + std::to_string(extra);
    } else if (kind == 1) {
      const size_t at = offset();
      b[at] = static_cast<uint8_t>(b[at] ^ (1u << below(8)));
      how += " flip@" + std::to_string(at);
    } else if (kind == 2) {
      const size_t at = offset();
      b[at] = below(3) == 0 ? 0 : below(2) == 0 ? 0xFF : static_cast<uint8_t>(r());
      how += " byte@" + std::to_string(at);
    } else if (kind == 3 || kind == 4) {
      const size_t at = offset();
      const uint32_t v = kValues[below(std::size(kValues))] + static_cast<uint32_t>(below(3));
      if (below(2) == 0) {
        putLe32(b, at, v);
      } else {
        putBe32(b, at, v);
      }
      how += " word@" + std::to_string(at);
    } else {
      b.resize(below(b.size()));
      how += " cut" + std::to_string(b.size());
    }
  }
}

// One seed: a file of one of the pristine directories damaged at random.
void runSeed(uint64_t seed) {
  std::mt19937_64 r(seed * 0x9E3779B97F4A7C15ull + 11);
  const bool logCase = r() % 3 == 0;
  const Pristine& p = pristine();
  static const char* const kTableFiles[] = {"tb.dbf", "tb.dbf", "tb.dbm", "tb.mdx", "tb.mdx", "s.dbf", "v1.vw"};
  const std::string file = logCase ? kLog : kTableFiles[r() % std::size(kTableFiles)];
  std::string how = "seed " + std::to_string(seed) + ", " + file + ":";
  const bool fixSum = logCase && r() % 4 != 0;
  Damaged copy(logCase ? p.dirty.path() : p.clean.path(), file, [&](Bytes& b) {
    mutate(b, r, how);
    if (fixSum) {
      fixLogSum(b);
      how += " sum fixed";
    }
  });
  if (logCase) {
    recoverDamaged(copy.dir.path(), how);
  } else {
    exercise(copy.dir.path(), how);
  }
}

TEST(HostileDirectory, SeededMutationsOfEveryFileKind) {
  const Settings& run = settings();
  for (uint64_t seed = run.firstSeed; seed < run.firstSeed + run.seeds; ++seed) runSeed(seed);
}

}  // namespace
}  // namespace lomasql

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto& run = lomasql::settings();
  const bool read =
      lomasql::testing_jdbc::readRunArguments(argc, argv, {&run.firstSeed, &run.seeds, &run.steps, &run.verbose});
  return read ? RUN_ALL_TESTS() : 2;
}
