// The grouping of a join's inner table by the key of its join column
// (join_hash.h).
#include "sql_engine/sql/exec/join_hash.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

constexpr uint64_t kNullKey = 0x6E756C6Cu;  // every NULL: it equals NULL alone

std::atomic<uint32_t> g_maxRows{JoinHash::kMaxRows};

uint64_t tagged(JoinHash::Kind kind, uint64_t payload) {
  return payload * 0x9E3779B97F4A7C15u + static_cast<uint64_t>(kind) * 0xC2B2AE3D27D4EB4Fu;
}

// A number as the double the comparisons of mixed kinds compare: INTEGER
// with FLOAT as doubles; NUMERIC with FLOAT through the double of the
// NUMERIC's text, read as the comparison reads it. Two NUMERIC or a
// NUMERIC and an INTEGER compare exactly as decimals; equal decimals read
// as the same double, so they share the key too (unequal ones may as well,
// which the equality's own test sorts out).
bool numberKey(double x, uint64_t* key) {
  if (std::isnan(x)) return false;  // compares equal to every number
  if (x == 0) x = 0;                // -0 is 0
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  *key = tagged(JoinHash::Kind::kNumber, bits);
  return true;
}

double numericDouble(const char* text) {
  const int decimals = FixedPoint::defaultDecimals();
  const FixedPoint self = FixedPoint::parse(text, decimals);
  return SQLNumConst::hasDigitsBeyond(text, decimals) || self.overflowed() ? c_number_text::parse(text)
                                                                            : self.toDouble();
}

}  // namespace

uint32_t JoinHash::maxRows() { return g_maxRows.load(std::memory_order_relaxed); }

void JoinHash::setMaxRows(uint32_t rows) {
  g_maxRows.store(rows == 0 || rows > kMaxRows ? kMaxRows : rows, std::memory_order_relaxed);
}

uint64_t JoinHash::integerKey(int32_t value) {
  uint64_t key = 0;
  numberKey(static_cast<double>(value), &key);
  return key;
}

bool JoinHash::keyOf(SQLConst* value, uint64_t* key, Kind* kind) {
  if (value == nullptr) return false;
  const auto null = [&] {
    *kind = Kind::kNone;
    *key = kNullKey;
    return true;
  };
  if (value->asNullConst() != nullptr) return null();
  if (value->asIntConst() != nullptr) {
    *kind = Kind::kNumber;
    return numberKey(static_cast<double>(value->asInt()), key);
  }
  if (value->asNumConst() != nullptr) {
    *kind = Kind::kNumber;
    return numberKey(numericDouble(value->text()), key);
  }
  if (value->asFloatConst() != nullptr) {
    *kind = Kind::kNumber;
    return numberKey(value->asDouble(), key);
  }
  if (value->asCharConst() != nullptr) {
    *kind = Kind::kText;
    *key = tagged(Kind::kText, hashGerman(value->text()));
    return true;
  }
  // A date or timestamp without a day stands for NULL: it equals the NULL
  // of a time or a timestamp, so it has NULL's key.
  if (SQLTimeStampConst* stamp = value->asTimeStampConst()) {
    const uint32_t day = stamp->dayNumber();
    if (day == 0) return null();
    *kind = Kind::kTimeStamp;
    *key = tagged(Kind::kTimeStamp, (uint64_t{day} << 20) ^ static_cast<uint32_t>(stamp->secondsOfDay()));
    return true;
  }
  if (SQLDateConst* date = value->asDateConst()) {
    const uint32_t day = date->dayNumber();
    if (day == 0) return null();
    *kind = Kind::kDate;
    *key = tagged(Kind::kDate, day);
    return true;
  }
  if (SQLTimeConst* time = value->asTimeConst()) {
    *kind = Kind::kTime;
    *key = tagged(Kind::kTime, static_cast<uint32_t>(time->secondsOfDay()));
    return true;
  }
  if (value->asBitConst() != nullptr) {
    *kind = Kind::kBit;
    *key = tagged(Kind::kBit, static_cast<uint32_t>(value->asInt()));
    return true;
  }
  return false;
}

uint64_t JoinHash::mix(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDu;
  key ^= key >> 33;
  return key;
}

void JoinHash::begin(uint32_t rows) {
  clear();
  pending_.reserve(rows);
}

bool JoinHash::add(uint32_t recNo, uint64_t key, Kind kind) {
  if (kind != Kind::kNone) {
    if (kind_ == Kind::kNone) kind_ = kind;
    else if (kind != kind_) return false;
  }
  pending_.push_back({key, recNo});
  return true;
}

void JoinHash::finish(data_epoch::Stamp epoch, uint64_t layout, uint32_t recordCount) {
  size_t buckets = 16;
  while (buckets < pending_.size()) buckets *= 2;
  mask_ = buckets - 1;
  starts_.assign(buckets + 1, 0);
  for (const Entry& e : pending_) ++starts_[bucketOf(e.key) + 1];
  for (size_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
  recNos_.resize(pending_.size());
  keys_.resize(pending_.size());
  // Entries came in record order and are placed in that order within each
  // bucket. Placing moves each bucket's start to its end, the next
  // bucket's start: one step back gives the starts again.
  for (const Entry& e : pending_) {
    const uint32_t at = starts_[bucketOf(e.key)]++;
    recNos_[at] = e.recNo;
    keys_[at] = e.key;
  }
  for (size_t b = buckets; b > 0; --b) starts_[b] = starts_[b - 1];
  starts_[0] = 0;
  std::vector<Entry>().swap(pending_);
  built_ = true;
  epoch_ = epoch;
  layout_ = layout;
  recordCount_ = recordCount;
  walkAt_ = walkEnd_ = 0;
}

void JoinHash::clear() {
  std::vector<Entry>().swap(pending_);
  std::vector<uint32_t>().swap(starts_);
  std::vector<uint32_t>().swap(recNos_);
  std::vector<uint64_t>().swap(keys_);
  mask_ = 0;
  kind_ = Kind::kNone;
  built_ = false;
  walkAt_ = walkEnd_ = 0;
}

void JoinHash::seek(uint64_t key) {
  walkAt_ = walkEnd_ = 0;
  if (!built_ || starts_.empty()) return;
  const size_t b = bucketOf(key);
  walkKey_ = key;
  walkAt_ = starts_[b];
  walkEnd_ = starts_[b + 1];
}

uint32_t JoinHash::next() {
  while (walkAt_ < walkEnd_) {
    const uint32_t at = walkAt_++;
    if (keys_[at] == walkKey_) return recNos_[at];
  }
  return 0;
}

size_t JoinHash::bytes() const {
  return pending_.capacity() * sizeof(Entry) + starts_.capacity() * sizeof(uint32_t) +
         recNos_.capacity() * sizeof(uint32_t) + keys_.capacity() * sizeof(uint64_t);
}

}  // namespace lomasql
