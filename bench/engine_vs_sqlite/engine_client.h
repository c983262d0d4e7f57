// The engine as a Java program sees it, without the JVM: every call is one
// native call made the way the JDBC natives make it, inside the native-call
// guard, finding its peer by handle (peers may move when the guard leaves):
// a driver, one connection, plain statements for the table definitions,
// prepared statements with "?" bound through setParameter, executeQuery
// with the rows read through the result-set peer (next, then one typed
// getter a column, as ResultSet.next/getInt/getDouble/getString do; a
// result read to its end is left to its statement, as Java's close leaves
// it), executeUpdate for changes and the connection's commit.
//
// A time limit (setTimeLimit) cancels a query that runs longer, from a
// watchdog thread, as Statement.cancel from another Java thread does; the
// query then reports that it was cancelled and the case stops there.
//
// Contracts: any other failure ends the program with the engine's error
// texts (a bench has no use for a half-run case). Handles returned by
// prepare() stay valid until the client is destroyed.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/bench_data.h"

namespace lomasql::bench {

class EngineClient {
 public:
  // A database in dir: a new, empty one (anything there is removed
  // first), or with keep the tables already in dir (loaded beforehand
  // through the store).
  explicit EngineClient(const std::string& dir, bool keep = false);
  ~EngineClient();
  EngineClient(const EngineClient&) = delete;
  EngineClient& operator=(const EngineClient&) = delete;

  // Runs SQL text through a plain statement (table definitions).
  void execute(const std::string& sql);
  // A prepared statement's handle (made once per text).
  jint prepare(const std::string& sql);
  // One run of a prepared query with params; each row read with the getters
  // kinds names, folded into sum. False when the time limit cancelled it.
  bool query(jint statement, const std::vector<Param>& params, ColumnKinds kinds, Checksum& sum);
  // One run of a prepared change; its update count.
  int32_t update(jint statement, const std::vector<Param>& params);
  void setAutoCommit(bool on);
  void commit();
  // Whether the statement's next runs record their plan, and the plan of
  // its last run ("" when none).
  void setPlanned(jint statement, bool on);
  std::string plan(jint statement);
  // Queries running longer than seconds are cancelled; 0: no limit.
  void setTimeLimit(double seconds);

 private:
  class Watchdog;
  void bind(jint statement, const std::vector<Param>& params);

  std::unique_ptr<Watchdog> watchdog_;  // null without a time limit
  jint driver_ = 0;
  jint connection_ = 0;
  jint plain_ = 0;                                      // the statement of execute()
  std::vector<std::pair<std::string, jint>> prepared_;  // text -> handle
};

}  // namespace lomasql::bench
