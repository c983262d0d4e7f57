// SQLSysConst: the niladic system values CURDATE(), CURTIME(), NOW(), RAND()
// and the interval units SQL_TSI_SECOND .. SQL_TSI_YEAR that name the unit
// of TIMESTAMPADD and TIMESTAMPDIFF. There is one shared node per kind for
// the whole library.
//
// Contracts:
//  - The accessors hand out a borrowed pointer; a holder adds its reference.
//    The nodes are made at library load (sqlInitialize) or on first request
//    and re-pointed after compaction by the SQL layer's relocation hook.
//  - evaluate() gives a new constant per call: the clock is read anew, RAND()
//    draws the calling thread's next number; interval units give none.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/values/sql_expr.h"

namespace lomasql {

class SQLSysConst : public SQLExpr {
 public:
  enum Kind : int32_t {
    kCurDate = 0,
    kCurTime = 1,
    kNow = 2,
    kUser = 3,
    kRand = 4,
    kSecond = 5,
    kMinute = 6,
    kHour = 7,
    kDay = 8,
    kWeek = 9,
    kMonth = 10,
    kQuarter = 11,
    kYear = 12,
  };
  static constexpr int32_t kKinds = 13;

  // The shared node of a kind (borrowed); null for kUser and unknown kinds.
  static SQLSysConst* of(int32_t kind);
  static SQLSysConst* curdate() { return of(kCurDate); }
  static SQLSysConst* curtime() { return of(kCurTime); }
  static SQLSysConst* now() { return of(kNow); }
  static SQLSysConst* rand() { return of(kRand); }

  int32_t kind() const { return kind_; }
  bool isIntervalUnit() const { return kind_ >= kSecond && kind_ <= kYear; }

  SQLSysConst* asSysConst() override { return this; }
  int toSQL(String& out) override;
  // Another system value: this kind minus the other's; anything else: 1.
  int compare(SQLExpr* other) override;
  SQLConst* evaluate() override;
  // The node itself (new reference). The per-iterator cell that shares one
  // computed value among the uses is made by the binding of the cells.
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;

  // The next RAND() value of the calling thread (0..32767); the state
  // starts at 1 on every thread.
  static int32_t nextRandom();
  // Makes every shared node (idempotent); 1, or 0 when memory is exhausted.
  static int createShared();
  // Re-points the shared nodes after a compaction.
  static void relocateShared();

 private:
  explicit SQLSysConst(int32_t kind);
  int32_t kind_;
};

}  // namespace lomasql
