// A connection of this engine driven as Java drives it, for tests of the
// JDBC core without a JVM: every call one native call (inside the
// native-call guard), the connection, its plain statement and its prepared
// statements kept by handle only. Errors come back as their texts, rows as
// texts (NULL as "NULL", trailing blanks dropped); the errors of the last
// failed call are kept as the engine gave them too. The engine must be
// started (startEngine, sqlInitialize) before the first connection.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/sql_stmt.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "tests/sql_engine/jdbc/native_frame.h"
#include "tests/sql_engine/sql/exec/query_text_support.h"

namespace lomasql::testing_jdbc {

// One error of a failed call as the engine gave it.
struct EngineError {
  int32_t code = 0;
  std::string text, detail;
  std::string shown;  // as SQLErr::toString shows it
};

// The text with every '@' replaced by a table's name.
inline std::string withTable(const std::string& text, const std::string& table) {
  std::string out;
  for (const char c : text) {
    if (c == '@') {
      out += table;
    } else {
      out += c;
    }
  }
  return out;
}

// A driver peer, by handle; released with JNIObject::release in a frame.
inline jint makeDriver() {
  return inFrame([&] {
    auto* d = new SQLDriver;
    const jint handle = d->handle();
    SQLTerm::release(d);
    return handle;
  });
}

// A test's driver peer by handle (none until renew()): renew() lets the
// one before go and takes a new one, whose connections read the files
// afresh; let go at the end.
class DriverHolder {
 public:
  DriverHolder() = default;
  ~DriverHolder() { release(); }
  DriverHolder(const DriverHolder&) = delete;
  DriverHolder& operator=(const DriverHolder&) = delete;
  jint handle() const { return handle_; }
  void renew() {
    release();
    handle_ = makeDriver();
  }
  void release() {
    if (handle_ == 0) return;
    inFrame([&] { return JNIObject::release(handle_), 0; });
    handle_ = 0;
  }

 private:
  jint handle_ = 0;
};

// A connection of this engine as Java drives it: a plain statement, and
// prepared statements kept by handle.
class Connection {
 public:
  Connection(jint driver, const std::string& dir) {
    inFrame([&] {
      SQLErr* refused = nullptr;
      SQLConnection* c = peer<SQLDriver>(driver)->connect(("JDBC:ODBC:LOMA:" + dir).c_str(), &refused);
      for (SQLErr* e = refused; e != nullptr; e = e->next()) {
        String text;
        e->toString(text);
        lastErrors_.push_back({e->code(), e->text() != nullptr ? e->text() : "", e->detail() != nullptr ? e->detail() : "",
                               text.data()});
      }
      delete refused;
      if (c == nullptr) return 0;
      connection_ = c->handle();
      auto* s = new SQLStmt(c);
      statement_ = s->handle();
      SQLTerm::release(s);
      SQLTerm::release(c);
      return 0;
    });
  }
  ~Connection() {
    inFrame([&] {
      for (jint p : prepared_) {
        if (p == 0) continue;
        peer<SQLPreparedStatement>(p)->close();
        JNIObject::release(p);
      }
      if (connection_ != 0) {
        peer<SQLStmt>(statement_)->close();
        peer<SQLConnection>(connection_)->close();
        JNIObject::release(statement_);
        JNIObject::release(connection_);
      }
      return 0;
    });
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return connection_ != 0; }
  // The connection peer's handle (the holder of its table locks).
  jint handle() const { return connection_; }
  // The plain statement's handle.
  jint statementHandle() const { return statement_; }

  // "" or the errors; count receives the update count.
  std::string run(const std::string& text, int* count = nullptr) {
    const int ok = inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement_);
      const int ran = s->executeText(text.c_str());
      if (count != nullptr) *count = s->updateCount();
      return ran;
    });
    return ok == 1 ? "" : errors(statement_);
  }
  // The rows of a query through the plain statement; plan, when given,
  // receives the plan text of the run ("!" marks a condition searched
  // through an index, "?" one tested on each row).
  // At most `limit` rows are read; the result set is closed after them.
  querytest::Rows runQuery(const std::string& text, std::string* plan = nullptr, size_t limit = SIZE_MAX) {
    const int ok = inFrame([&] {
      SQLStmt* s = peer<SQLStmt>(statement_);
      if (plan != nullptr) s->setGeneratePlan(1);
      const int ran = s->executeQuery(text.c_str());
      if (plan != nullptr) {
        *plan = s->plan() != nullptr ? s->plan() : "";
        s->setGeneratePlan(0);
      }
      return ran;
    });
    if (ok != 1) return {{"<failed: " + errors(statement_) + ">"}};
    return readRows(statement_, limit);
  }
  // Slot `index` of the kept prepared statements holds text (made anew
  // when it held another).
  jint prepared(size_t index, const std::string& text) {
    if (index >= prepared_.size()) {
      prepared_.resize(index + 1, 0);
      texts_.resize(index + 1);
    }
    if (prepared_[index] != 0 && texts_[index] == text) return prepared_[index];
    inFrame([&] {
      if (prepared_[index] != 0) {
        peer<SQLPreparedStatement>(prepared_[index])->close();
        JNIObject::release(prepared_[index]);
      }
      auto* p = new SQLPreparedStatement(peer<SQLConnection>(connection_), text.c_str());
      prepared_[index] = p->handle();
      SQLTerm::release(p);
      return 0;
    });
    texts_[index] = text;
    return prepared_[index];
  }
  // Binds and runs: a query's rows (at most `limit`), or one row
  // "<failed ...>"; count receives a change's update count. Each value's
  // make() gives the constant to bind, with a reference.
  template <class V>
  querytest::Rows runPrepared(jint prepared, const std::vector<V>& values, bool query, int* count,
                              size_t limit = SIZE_MAX) {
    const int ok = inFrame([&] {
      SQLPreparedStatement* p = peer<SQLPreparedStatement>(prepared);
      for (uint32_t i = 0; i < values.size(); ++i) p->setParameter(i, values[i].make());
      if (query) return p->executeQuery();
      *count = p->executeUpdate();
      return p->hasPendingErrors() == 0 ? 1 : 0;
    });
    if (ok != 1) return {{"<failed: " + errors(prepared) + ">"}};
    return query ? readRows(prepared, limit) : querytest::Rows{};
  }
  // The same for a statement without parameters.
  querytest::Rows runPrepared(jint prepared, bool query, int* count, size_t limit = SIZE_MAX) {
    struct NoValue {
      SQLConst* make() const { return nullptr; }
    };
    return runPrepared(prepared, std::vector<NoValue>{}, query, count, limit);
  }

  // Where the plain statement's runs report their progress (null: nowhere).
  void setPercentSink(SQLStmt::PercentSink sink, void* context) {
    inFrame([&] { return peer<SQLStmt>(statement_)->setPercentSink(sink, context), 0; });
  }
  void setAutoCommit(int on) {
    inFrame([&] { return delete peer<SQLConnection>(connection_)->setAutoCommit(on), 0; });
  }
  std::string commit() {
    return inFrame([&] {
      SQLErr* failed = peer<SQLConnection>(connection_)->commit();
      std::string text = failed != nullptr && failed->text() != nullptr ? failed->text() : failed != nullptr ? "?" : "";
      delete failed;
      return text;
    });
  }
  void rollback() {
    inFrame([&] { return peer<SQLConnection>(connection_)->rollback(1), 0; });
  }

  // The errors of the last failed run, query or prepared run (empty when
  // it failed without one), or of the refused connect.
  const std::vector<EngineError>& lastErrors() const { return lastErrors_; }

 private:
  std::string errors(jint statement) {
    lastErrors_.clear();
    return inFrame([&] {
      SQLErr* e = peer<SQLStmt>(statement)->pendingErrors();
      std::string out;
      for (SQLErr* i = e; i != nullptr; i = i->next()) {
        String text;
        i->toString(text);
        lastErrors_.push_back({i->code(), i->text() != nullptr ? i->text() : "", i->detail() != nullptr ? i->detail() : "",
                               text.data()});
        out += std::string(text.data()) + ";";
      }
      delete e;
      return out.empty() ? std::string("failed without an error") : out;
    });
  }
  // Read as Java reads them, one native call a step.
  static querytest::Rows readRows(jint statement, size_t limit) {
    const jint handle = inFrame([&] {
      JNIObject* rs = peer<SQLStmt>(statement)->resultSet();
      return rs != nullptr ? rs->handle() : 0;
    });
    if (handle == 0) return {{"<no result set>"}};
    querytest::Rows out;
    while (out.size() < limit && inFrame([&] { return peer<SQLResultSet>(handle)->next(); }) != 0) {
      out.push_back(inFrame([&] {
        SQLResultSet* rs = peer<SQLResultSet>(handle);
        SQLQuery* query = rs->query() != nullptr ? rs->query()->asQuery() : nullptr;
        const int32_t columns = query != nullptr ? query->selectCount() : 0;
        std::vector<std::string> row;
        for (int32_t c = 1; c <= columns; ++c) {
          String text;
          SQLConst* v = rs->columnValue(c);
          if (v != nullptr && rs->wasNull() == 0) v->appendText(text);
          std::string cell = rs->wasNull() != 0 ? "NULL" : text.data();
          while (!cell.empty() && cell.back() == ' ') cell.pop_back();
          row.push_back(cell);
        }
        return row;
      }));
    }
    inFrame([&] { return peer<SQLResultSet>(handle)->close(); });
    return out;
  }

  jint connection_ = 0;
  jint statement_ = 0;
  std::vector<jint> prepared_;
  std::vector<std::string> texts_;
  std::vector<EngineError> lastErrors_;
};

}  // namespace lomasql::testing_jdbc
