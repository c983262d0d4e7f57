// The engine through its statement API, call by call as the natives call it.
#include "bench/engine_vs_sqlite/engine_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sql_engine/foundation/heap/fast_mutex_sem.h"
#include "sql_engine/foundation/terms/jni_guard.h"
#include "sql_engine/foundation/terms/jni_object.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/jdbc/result_set_peer.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"
#include "sql_engine/jdbc/sql_prepared_statement.h"
#include "sql_engine/jdbc/jdbc_errors.h"
#include "sql_engine/jdbc/sql_stmt.h"

namespace lomasql::bench {
namespace {

// The texts of an error chain, which is deleted.
std::string errorText(SQLErr* err) {
  std::string text;
  for (SQLErr* e = err; e != nullptr; e = e->next()) {
    text += text.empty() ? "" : "; ";
    text += e->text() != nullptr ? e->text() : "?";
    if (e->detail() != nullptr) text += std::string(" ") + e->detail();
  }
  delete err;
  return text.empty() ? "no reason given" : text;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "the engine: %s\n", what.c_str());
  std::exit(1);
}

// One native call on the peer of handle: inside the guard, the peer held
// for the call.
template <class F>
auto onPeer(jint handle, F&& body) {
  JniFrame frame;
  PeerRef peer(JNIObject::acquire(handle));
  if (!peer) fail("no peer for handle " + std::to_string(handle));
  return body(peer.get());
}

SQLConnection* asConnection(JNIObject* peer) { return static_cast<SQLConnection*>(peer->asConnectionPeer()); }
SQLStmt* asStmt(JNIObject* peer) { return peer->asStmt(); }
SQLPreparedStatement* asPrepared(JNIObject* peer) {
  return static_cast<SQLPreparedStatement*>(peer->asStmt()->asPreparedStatement());
}

SQLConst* valueOf(const Param& p) {
  switch (p.kind) {
    case Param::kInt:
      return SQLIntConst::fromInt(static_cast<int32_t>(p.number));
    case Param::kDecimal:  // as setBigDecimal binds
      return SQLNumConst::fromString(p.text.c_str(), 0);
    case Param::kText:  // as setString binds
      return SQLCharConst::create(p.text.c_str(), p.text.size());
  }
  return nullptr;
}

// The statement's pending errors end the program.
void checkStatement(SQLStmt* s, const char* what) {
  if (s->hasPendingErrors() != 0) fail(std::string(what) + ": " + errorText(s->pendingErrors()));
}

// One native call on a result set, as its natives make it: inside the
// guard, the peer pinned for the call (no reference counted) and its lock
// held.
template <class F>
auto onResultSet(jint handle, F&& body) {
  JniFrame frame;
  PeerPin pin(handle);
  SQLResultSet* rs = SQLResultSet::of(pin.get());
  if (rs == nullptr) fail("no result set for handle " + std::to_string(handle));
  FastMutexLock call(rs->callLock());
  return body(rs);
}

}  // namespace

// Looks at the running query every few milliseconds and cancels it past
// its deadline. The lock makes a cancel and the end of the run exclusive,
// so no cancel lands on a statement whose run is over.
class EngineClient::Watchdog {
 public:
  explicit Watchdog(double seconds)
      : limit_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
        thread_([this] { watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void arm(jint statement) {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = Clock::now() + limit_;
    running_ = statement;
  }
  void disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(mutex_);
      if (running_ == 0 || Clock::now() < deadline_) continue;
      onPeer(running_, [](JNIObject* peer) { return asStmt(peer)->cancel(); });
      running_ = 0;
    }
  }

  const Clock::duration limit_;
  std::mutex mutex_;               // guards running_ and deadline_
  jint running_ = 0;               // the statement running a query, or 0
  Clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::thread thread_;             // last: starts once the rest is made
};

EngineClient::EngineClient(const std::string& dir, bool keep) {
  if (!keep) std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    JniFrame frame;
    auto* driver = new SQLDriver;
    driver_ = driver->handle();
    SQLTerm::release(driver);  // the handle's reference keeps it
  }
  const std::string url = "JDBC:ODBC:LOMA:" + dir;
  connection_ = onPeer(driver_, [&](JNIObject* peer) {
    SQLErr* refused = nullptr;
    SQLConnection* connection = static_cast<SQLDriver*>(peer)->connect(url.c_str(), &refused);
    if (connection == nullptr || refused != nullptr) fail("cannot connect to " + dir + ": " + errorText(refused));
    const jint handle = connection->handle();
    SQLTerm::release(connection);
    return handle;
  });
  plain_ = onPeer(connection_, [&](JNIObject* peer) {
    auto* statement = new SQLStmt(asConnection(peer));
    const jint handle = statement->handle();
    SQLTerm::release(statement);  // the connection's list and the handle hold it
    return handle;
  });
}

EngineClient::~EngineClient() {
  watchdog_.reset();
  // As Java lets go: each statement closes and leaves its connection, then
  // the connection closes, then the handles go.
  auto destroyStatement = [](jint handle) {
    JniFrame frame;
    JNIObject* peer = JNIObject::acquire(handle);
    if (SQLStmt* statement = peer != nullptr ? peer->asStmt() : nullptr) {
      statement->close();
      if (SQLConnection* connection = statement->connection()) connection->removeStatement(statement);
    }
    SQLTerm::release(peer);
    JNIObject::release(handle);
  };
  for (const auto& p : prepared_) destroyStatement(p.second);
  destroyStatement(plain_);
  onPeer(connection_, [](JNIObject* peer) {
    asConnection(peer)->close();
    return 0;
  });
  JniFrame frame;
  JNIObject::release(connection_);
  JNIObject::release(driver_);
}

void EngineClient::execute(const std::string& sql) {
  onPeer(plain_, [&](JNIObject* peer) {
    SQLStmt* s = asStmt(peer);
    if (s->executeText(sql.c_str()) == 0) fail(sql + ": " + errorText(s->pendingErrors()));
    checkStatement(s, sql.c_str());
    return 0;
  });
}

jint EngineClient::prepare(const std::string& sql) {
  for (const auto& p : prepared_)
    if (p.first == sql) return p.second;
  const jint handle = onPeer(connection_, [&](JNIObject* peer) {
    auto* statement = new SQLPreparedStatement(asConnection(peer), sql.c_str());
    if (SQLErr* errors = statement->pendingErrors()) fail("cannot prepare " + sql + ": " + errorText(errors));
    const jint made = statement->handle();
    SQLTerm::release(statement);
    return made;
  });
  prepared_.emplace_back(sql, handle);
  return handle;
}

void EngineClient::bind(jint statement, const std::vector<Param>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    onPeer(statement, [&](JNIObject* peer) {
      SQLPreparedStatement* s = asPrepared(peer);
      if (params[i].kind == Param::kInt) {  // as setInt binds
        s->setIntParameter(static_cast<uint32_t>(i), static_cast<int32_t>(params[i].number));
      } else {
        s->setParameter(static_cast<uint32_t>(i), valueOf(params[i]));
      }
      checkStatement(s, "binding a parameter");
      return 0;
    });
  }
}

bool EngineClient::query(jint statement, const std::vector<Param>& params, ColumnKinds kinds, Checksum& sum) {
  bind(statement, params);
  if (watchdog_) watchdog_->arm(statement);
  const jint rows = onPeer(statement, [&](JNIObject* peer) {
    SQLPreparedStatement* s = asPrepared(peer);
    const int ran = s->executeQuery();
    if (watchdog_) watchdog_->disarm();
    if (ran == 0) {
      SQLErr* errors = s->pendingErrors();
      if (errors != nullptr && errors->code() == jdbcerr::kCancelled) {
        delete errors;
        return jint{0};
      }
      fail("a query failed: " + errorText(errors));
    }
    checkStatement(s, "a query");
    JNIObject* resultSet = s->resultSet();
    if (resultSet == nullptr) fail("a query gave no result set");
    return resultSet->handle();
  });
  if (rows == 0) return false;
  const size_t columns = std::char_traits<char>::length(kinds);
  constexpr size_t kMostColumns = 64;
  if (columns > kMostColumns) fail("a query of more than 64 columns");
  // A row in one call, its next and its values together, as the java.sql
  // driver's next() copies the row its getters then read; the values are
  // read where they lie, as that copy reads them.
  while (onResultSet(rows, [&](SQLResultSet* rs) {
    if (rs->next() == 0) return 0;
    SQLConst* values[kMostColumns];
    const uint32_t n = rs->peekValues(1, values, static_cast<uint32_t>(columns));
    if (n != columns || rs->error() != nullptr) fail("a row cannot be read");
    RowHash row;
    for (size_t c = 0; c < columns; ++c) {
      SQLConst* value = values[c];
      if (value == nullptr) fail("a column cannot be read");
      if (value->isEmpty() != 0) {  // what wasNull answers
        row.add(kNullMark);
      } else if (kinds[c] == 'i') {
        row.add(value->asInt());
      } else if (kinds[c] == 'n') {
        const double amount = value->asDouble() * 100.0;
        row.add(static_cast<int64_t>(amount < 0 ? amount - 0.5 : amount + 0.5));
      } else if (value->asCharConst() != nullptr) {
        // As getString hands a CHAR value's own text to the VM: no copy.
        const char* text = value->text();
        row.addText(text, std::char_traits<char>::length(text));
      } else {
        String text;
        value->appendText(text);
        row.addText(text.data(), text.length());
      }
    }
    sum.addRow(row);
    return 1;
  }) != 0) {
  }
  // Java's close of a result read to its end makes no native call: the
  // statement keeps the peer, whose handle its next run answers again.
  return true;
}

int32_t EngineClient::update(jint statement, const std::vector<Param>& params) {
  bind(statement, params);
  return onPeer(statement, [&](JNIObject* peer) {
    SQLPreparedStatement* s = asPrepared(peer);
    const int32_t count = s->executeUpdate();
    checkStatement(s, "a change");
    return count;
  });
}

void EngineClient::setAutoCommit(bool on) {
  onPeer(connection_, [&](JNIObject* peer) {
    if (SQLErr* err = asConnection(peer)->setAutoCommit(on ? 1 : 0)) fail("auto-commit: " + errorText(err));
    return 0;
  });
}

void EngineClient::setPlanned(jint statement, bool on) {
  onPeer(statement, [&](JNIObject* peer) {
    asStmt(peer)->setGeneratePlan(on ? 1 : 0);
    return 0;
  });
}

std::string EngineClient::plan(jint statement) {
  return onPeer(statement, [](JNIObject* peer) {
    const char* text = asStmt(peer)->plan();
    return std::string(text != nullptr ? text : "");
  });
}

void EngineClient::setTimeLimit(double seconds) {
  watchdog_.reset();
  if (seconds > 0) watchdog_ = std::make_unique<Watchdog>(seconds);
}

void EngineClient::commit() {
  onPeer(connection_, [](JNIObject* peer) {
    if (SQLErr* err = asConnection(peer)->commit()) fail("commit: " + errorText(err));
    return 0;
  });
}

}  // namespace lomasql::bench
