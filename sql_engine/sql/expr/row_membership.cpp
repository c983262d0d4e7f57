// Membership of values and rows in a subquery result (row_membership.h).
#include "sql_engine/sql/expr/row_membership.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/subquery.h"

namespace lomasql {

namespace {
enum Family { kNoValue = 0, kNumber = 1, kText = 2 };
}  // namespace

bool RowMembership::valueHash(SQLConst* value, uint32_t& hash, int& family) {
  if (value == nullptr) return false;
  if (value->asNumConst() != nullptr || value->asIntConst() != nullptr || value->asFloatConst() != nullptr) {
    double d = value->asDouble();
    if (std::isnan(d)) return false;
    if (d == 0.0) d = 0.0;  // -0 and +0 are equal
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Both halves are mixed because small whole numbers differ only in the upper one: 1.0 has the
    // bits 0x3FF0000000000000 and hashes to 0x3FF00000.
    hash = static_cast<uint32_t>(bits ^ (bits >> 32));
    family = kNumber;
    return true;
  }
  if (value->asCharConst() != nullptr && value->isEmpty() == 0) {
    hash = hashGerman(value->text());
    family = kText;
    return true;
  }
  // NULL, the empty text and the other classes: compared by scanning.
  return false;
}

// The row count is read once here, so rows added to the result later are not looked at. A null
// result counts as no rows.
RowMembership::RowMembership(SQLSubquery* result, int32_t width)
    : result_(result), width_(width), rows_(result != nullptr ? result->rowCount() : 0) {}

bool RowMembership::rowEquals(int32_t row, SQLConst* const* values) {
  for (int32_t c = 0; c < width_; ++c) {
    SQLConst* v = result_->valueAt(row, c);
    // A missing value on either side equals nothing, not even another missing value.
    if (v == nullptr || values[c] == nullptr || values[c]->compare(v) != 0) return false;
  }
  return true;
}

bool RowMembership::rowHash(SQLConst* const* values, uint32_t& hash, int32_t* families) {
  hash = 0;
  for (int32_t c = 0; c < width_; ++c) {
    uint32_t h = 0;
    int family = kNoValue;
    if (!valueHash(values[c], h, family)) return false;
    // Position counts: column hashes 1 and 2 give 33, while 2 and 1 give 63.
    hash = hash * 31u + h;
    if (c < 8) families[c] = family;
  }
  return true;
}

void RowMembership::build() {
  // Set before the work starts, so a result that turns out not to be hashable is not tried again
  // on the next probe.
  built_ = true;
  for (int32_t c = 0; c < 8; ++c) families_[c] = kNoValue;
  SQLConst* row[8];
  for (int32_t r = 0; r < rows_ && hashable_; ++r) {
    for (int32_t c = 0; c < width_ && c < 8; ++c) row[c] = result_->valueAt(r, c);
    uint32_t h = 0;
    int32_t families[8] = {};
    // The width test must come first: row holds eight values, and rowHash would read width_ of
    // them.
    if (width_ > 8 || !rowHash(row, h, families)) {
      hashable_ = false;
      break;
    }
    for (int32_t c = 0; c < width_; ++c) {
      // The first row sets each column's family. A later row of another family turns hashing off
      // for the whole result, and the partly filled index is then emptied below.
      if (families_[c] == kNoValue) families_[c] = families[c];
      if (families_[c] != families[c]) hashable_ = false;
    }
    index_.emplace(h, r);
  }
  if (!hashable_) index_.clear();
}

bool RowMembership::contains(SQLConst* const* values) {
  if (result_ == nullptr || width_ <= 0) return false;
  if (rows_ > kScanLimit) {
    if (!built_) build();
    uint32_t h = 0;
    int32_t families[8] = {};
    // A probe of another family (an INTEGER against texts) may still equal
    // a value by conversion: only a probe of the result's family uses the
    // hash.
    bool probeHashable = hashable_ && width_ <= 8 && rowHash(values, h, families);
    for (int32_t c = 0; probeHashable && c < width_; ++c) probeHashable = families[c] == families_[c];
    if (probeHashable) {
      auto range = index_.equal_range(h);
      for (auto it = range.first; it != range.second; ++it) {
        // A shared hash is only a hint: two long numbers that round to the same double land
        // together, and the full comparison tells them apart.
        if (rowEquals(it->second, values)) return true;
      }
      return false;
    }
  }
  // Reached with at most kScanLimit rows, or when the result or the probe cannot use the hash.
  for (int32_t r = 0; r < rows_; ++r) {
    if (rowEquals(r, values)) return true;
  }
  return false;
}

void RowMembership::collectIntegers() {
  // With one column and no rows this stays 1 over an empty list, so containsInteger answers 0 and
  // not -1.
  integerRows_ = width_ == 1 ? 1 : 0;
  for (int32_t r = 0; r < rows_ && integerRows_ == 1; ++r) {
    SQLConst* v = result_->valueAt(r, 0);
    if (v == nullptr || v->asIntConst() == nullptr) integerRows_ = 0;
    else integers_.push_back(v->asInt());
  }
  if (integerRows_ == 0) integers_.clear();
  // The binary search in containsInteger needs this order; duplicates do no harm.
  std::sort(integers_.begin(), integers_.end());
}

int RowMembership::containsInteger(int32_t value) {
  if (result_ == nullptr || width_ != 1) return -1;
  if (integerRows_ < 0) collectIntegers();
  if (integerRows_ == 0) return -1;
  return std::binary_search(integers_.begin(), integers_.end(), value) ? 1 : 0;
}

}  // namespace lomasql
