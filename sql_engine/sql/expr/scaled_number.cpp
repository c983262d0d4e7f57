// NUMERIC texts and constants as scaled 64-bit integers (scaled_number.h).
#include "sql_engine/sql/expr/scaled_number.h"

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"

namespace lomasql {

namespace {
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int kMaxDigits = 18;  // below 10^18 < 2^63
}  // namespace

bool scaledNumericText(std::string_view text, int decimals, int64_t* out) {
  if (decimals < 1 || decimals > 9) return false;
  // Every row of a scan comes here: one pass, each loop bounded by one
  // limit, a digit tested by one unsigned comparison.
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end) return false;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* const wholeStart = p;
  const int wholeRoom = kMaxDigits - decimals;
  const char* const wholeLimit = end - p > wholeRoom ? p + wholeRoom : end;
  int64_t whole = 0;
  unsigned digit = 0;
  while (p != wholeLimit && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) {
    whole = whole * 10 + digit;
    ++p;
  }
  if (p == wholeStart) return false;
  int64_t fraction = 0;
  int k = 0;
  if (p != end) {
    // Anything but a point here (a digit beyond the room among them) is no
    // number read exactly.
    if (*p != '.') return false;
    const char* const fractionStart = ++p;
    const char* const fractionLimit = end - p > decimals ? p + decimals : end;
    while (p != fractionLimit && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) {
      fraction = fraction * 10 + digit;
      ++p;
    }
    k = static_cast<int>(p - fractionStart);
    // Zeros beyond the decimals change nothing (a field of four decimals
    // holding 2.2500).
    while (p != end && *p == '0') ++p;
    // No digit after the point, a non-zero digit beyond the decimals
    // (FixedPoint would round it away, an index would not), or anything
    // after them.
    if (k == 0 || p != end) return false;
  }
  const int64_t magnitude = whole * kPow10[decimals] + fraction * kPow10[decimals - k];
  *out = negative ? -magnitude : magnitude;
  return true;
}

bool ScaledConstant::valueOf(SQLConst* c, int decimals, int64_t* out) {
  // The constant of the last call comes back on every row: known by its
  // address (the reference kept holds it).
  if (c == kept_ && c != nullptr && decimals == decimals_) {
    *out = value_;
    return true;
  }
  if (c == nullptr || decimals < 1 || decimals > 9) return false;
  if (SQLIntConst* i = c->asIntConst()) {
    *out = int64_t{i->asInt()} * kPow10[decimals];
    return true;
  }
  SQLNumConst* n = c->asNumConst();
  if (n == nullptr) return false;
  if (c != kept_ || decimals != decimals_) {
    // A constant with digits beyond the decimals is no whole number there:
    // parsing would round them away.
    if (SQLNumConst::hasDigitsBeyond(n->text(), decimals)) return false;
    const FixedPoint value = FixedPoint::parse(n->text(), decimals);
    const uint64_t magnitude = value.magnitude().toU64();
    if (value.faults() != FixedPoint::kNoFault || value.decimals() != decimals ||
        magnitude > static_cast<uint64_t>(INT64_MAX)) {
      return false;
    }
    clear();
    kept_ = static_cast<SQLConst*>(c->addRef());
    value_ = value.isNegative() ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    decimals_ = decimals;
  }
  *out = value_;
  return true;
}

bool ScaledConstant::dayNumberOf(SQLConst* c, int64_t* out) {
  if (c != nullptr && c == kept_ && decimals_ == kDayNumber) {
    *out = value_;
    return true;
  }
  SQLDateConst* d = c != nullptr && c->asNullConst() == nullptr ? c->asDateConst() : nullptr;
  if (d == nullptr) return false;
  clear();
  kept_ = static_cast<SQLConst*>(c->addRef());
  value_ = d->dayNumber();
  decimals_ = kDayNumber;
  *out = value_;
  return true;
}

void ScaledConstant::clear() {
  SQLTerm::release(kept_);
  kept_ = nullptr;
  decimals_ = -1;
}

void ScaledConstant::relocate() { Heap::hpRelocate(&kept_); }

}  // namespace lomasql
