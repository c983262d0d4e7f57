// RowMembership: whether a value, or a whole row of values, occurs among
// the rows of a subquery result. Up to five rows are scanned; above that
// the rows are hashed once with a hash that agrees with the value order
// (German case-insensitive texts, numbers by value across INTEGER, NUMERIC
// and FLOAT), so the answer never depends on the number of rows.
//
// Contracts: a stack object used within one evaluation; it borrows the
// result's values, which must stay unchanged while it lives. A row value is
// tested as a whole: every item against the column of its position in the
// same row.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lomasql {

class SQLConst;
class SQLSubquery;

class RowMembership {
 public:
  static constexpr int32_t kScanLimit = 5;

  // Rows of result, compared over its first width columns.
  RowMembership(SQLSubquery* result, int32_t width);
  RowMembership(const RowMembership&) = delete;
  RowMembership& operator=(const RowMembership&) = delete;

  // Whether some row equals values[0..width) column by column.
  bool contains(SQLConst* const* values);
  // Whether the one column holds the INTEGER value, when every row holds an
  // INTEGER there (1 or 0, as contains would answer for that value); -1
  // when some row holds another kind of value (NULL among them): ask
  // contains.
  int containsInteger(int32_t value);
  // The same rows reached through result again (after the heap moved it):
  // the rows kept from the last run of a subquery whose rows still hold.
  void setResult(SQLSubquery* result) { result_ = result; }
  int32_t width() const { return width_; }
  // The hash every equal value shares; false when the value has no
  // order-consistent hash (the caller then scans).
  static bool valueHash(SQLConst* value, uint32_t& hash, int& family);

 private:
  bool rowEquals(int32_t row, SQLConst* const* values);
  bool rowHash(SQLConst* const* values, uint32_t& hash, int32_t* families);
  void build();
  void collectIntegers();

  SQLSubquery* result_;  // borrowed
  int32_t width_;
  int32_t rows_;
  bool built_ = false;
  bool hashable_ = true;       // every value of the result has a hash
  int32_t families_[8] = {};   // per column (first 8): the family all rows share, -1 mixed
  std::unordered_multimap<uint32_t, int32_t> index_;  // row hash -> row
  int32_t integerRows_ = -1;       // 1: every row an INTEGER (in integers_), 0: not, -1: not looked at
  std::vector<int32_t> integers_;  // sorted
};

}  // namespace lomasql
