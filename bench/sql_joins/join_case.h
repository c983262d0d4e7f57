// What the join programs share: a case as both engines' texts and one
// case measured in both engines, their rows compared.
//
// Contracts: measureCase ends the program when the engines' rows differ (a
// bench has no use for a case that answers wrongly).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/engine_vs_sqlite/bench_data.h"
#include "bench/engine_vs_sqlite/bench_timing.h"
#include "bench/engine_vs_sqlite/engine_client.h"
#include "bench/engine_vs_sqlite/sqlite_client.h"

namespace lomasql::bench {

struct JoinQuery {
  const char* name;
  const char* engine;
  const char* sqlite;  // null: the same text
  ColumnKinds kinds = "i";
  bool ordered = false;  // ORDER BY: the rows' order counts
};

struct MeasureOptions {
  int runs = 3;             // best of
  double limit = 0;         // an engine run past these seconds is cancelled; 0: no limit
  bool engineOnly = false;  // SQLite runs once, for the check
};

struct Measured {
  bool finished = true;  // false: the time limit cancelled the engine's run
  double engine = 0;     // best seconds (with finished)
  double sqlite = 0;
  uint64_t rows = 0;     // the result's rows
  std::string plan;      // the engine's plan of its first run
};

// The best of options.runs runs of q in each engine; the engine's runs
// stop at the first one cancelled.
inline Measured measureCase(const JoinQuery& q, EngineClient& mineClient, SqliteClient& theirClient,
                            const MeasureOptions& options) {
  mineClient.setTimeLimit(options.limit);
  const jint s = mineClient.prepare(q.engine);
  mineClient.setPlanned(s, true);
  sqlite3_stmt* l = theirClient.prepare(q.sqlite != nullptr ? q.sqlite : q.engine);
  Measured m;
  Checksum mine(q.ordered), theirs(q.ordered);
  double best = 1e30, bestLite = 1e30;
  for (int k = 0; k < options.runs && m.finished; ++k) {
    const bool lite = k == 0 || !options.engineOnly;
    mine = Checksum(q.ordered);
    if (lite) theirs = Checksum(q.ordered);
    best = std::min(best, seconds([&] { m.finished = mineClient.query(s, {}, q.kinds, mine); }));
    if (k == 0) m.plan = mineClient.plan(s);
    if (lite) bestLite = std::min(bestLite, seconds([&] { theirClient.query(l, {}, q.kinds, theirs); }));
  }
  if (m.finished && mine.value() != theirs.value()) {
    std::fprintf(stderr, "%s: the engine gives %llu rows (checksum %llu), SQLite %llu (checksum %llu)\n", q.name,
                 static_cast<unsigned long long>(mine.rows()), static_cast<unsigned long long>(mine.value()),
                 static_cast<unsigned long long>(theirs.rows()), static_cast<unsigned long long>(theirs.value()));
    std::exit(1);
  }
  m.engine = best;
  m.sqlite = bestLite;
  m.rows = m.finished ? mine.rows() : theirs.rows();
  return m;
}

// The plan on one line below its case.
inline void printPlan(std::string plan) {
  for (char& c : plan) c = c == '\n' ? ';' : c;
  std::printf("    plan: %s\n", plan.c_str());
}

}  // namespace lomasql::bench
