// SQLConstTable: shares equal values while a result or a change buffer is
// built. intern() answers an earlier equal constant in place of a new one
// and counts the hits; contains() tests membership.
// Contracts:
// - The table holds no references: every constant entered must stay alive,
//   held by its other holders, while the table is searched.
// - Equal means the same type object and compareValue 0 (byte-equal texts),
//   so the INTEGER 5 and the NUMERIC 5 stay apart.
// - A table of values (byValue) takes two INTEGERs or two NUMERICs for
//   equal when their numbers are, however many zeros they are written with
//   (1.5 and 1.50, 0.0 and -0.00, 6 and 6.0), two FLOATs when their doubles
//   are (1.5E3 and 1500.0), and two texts for equal when
//   the collation of comparisons calls them equal ('abc' and 'ABC'): the
//   set of an aggregate over DISTINCT values, which must count a value once
//   as SELECT DISTINCT and GROUP BY do.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/text/hash_tab.h"

namespace lomasql {

class SQLConst;

class SQLConstTable : public HashTab {
 public:
  // A table of primeAtMost(requestedSize) buckets at first (2000 gives
  // 1999), growing once the values outnumber them.
  explicit SQLConstTable(uint32_t requestedSize, bool byValue = false);
  ~SQLConstTable() override;

  int freeKey(Entry*) override { return 1; }      // keys are hashes
  int freeValue(void**) override { return 1; }    // values are not owned

  // Consumes the caller's reference to c and gives one to the result: the
  // equal constant seen before, or c itself (entered). Null for null.
  SQLConst* intern(SQLConst* c);
  // 1 when an equal constant is in the table; consumes nothing.
  int contains(SQLConst* c) const;
  uint32_t hits() const { return hits_; }

 private:
  Entry* findEqual(SQLConst* c, uint32_t hash) const;
  uint32_t hashOf(SQLConst* c) const;

  uint32_t hits_ = 0;  // intern() calls that found an equal value
  bool byValue_ = false;
};

}  // namespace lomasql
