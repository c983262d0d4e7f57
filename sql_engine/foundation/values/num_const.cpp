// NUMERIC values (see num_const.h).
#include "sql_engine/foundation/values/num_const.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {

SQLConst* g_null = nullptr;  // the NUMERIC NULL

SQLConst* numNull() { return SQLConst::shared(SQLNumConst::nullValue()); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The exact order of two decimal texts ([+-]digits[.digits]), however many
// digits they have: for a value too large for NUMERIC arithmetic, which
// reads as 0 there, a comparison still has to answer for the written value.
int compareDecimalTexts(const char* a, const char* b) {
  struct Parts {
    bool negative = false;
    std::string_view whole, fraction;
  };
  auto split = [](const char* t) {
    Parts p;
    if (*t == '+' || *t == '-') p.negative = *t++ == '-';
    while (*t == '0') ++t;
    const char* w = t;
    while (isDigit(*t)) ++t;
    p.whole = std::string_view(w, static_cast<size_t>(t - w));
    if (*t == '.') {
      const char* f = ++t;
      while (isDigit(*t)) ++t;
      p.fraction = std::string_view(f, static_cast<size_t>(t - f));
      while (!p.fraction.empty() && p.fraction.back() == '0') p.fraction.remove_suffix(1);
    }
    if (p.whole.empty() && p.fraction.empty()) p.negative = false;  // -0 is 0
    return p;
  };
  const Parts x = split(a), y = split(b);
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int order = 0;
  if (x.whole.size() != y.whole.size()) {
    order = x.whole.size() < y.whole.size() ? -1 : 1;
  } else if (int c = x.whole.compare(y.whole); c != 0) {
    order = c < 0 ? -1 : 1;
  } else if (int d = x.fraction.compare(y.fraction); d != 0) {
    order = d < 0 ? -1 : 1;
  }
  return x.negative ? -order : order;
}

// The FixedPoint kept behind a value's text, at the decimals it holds for.
struct KeptNumber {
  FixedPoint value;
  uint8_t decimals;
};

// Where the kept number lies: behind the text's NUL, on a four-byte
// boundary of the value bytes (read and written by memcpy).
size_t keptOffset(size_t textLength) { return (textLength + 1 + 3) & ~size_t{3}; }

}  // namespace

// A NUMERIC that keeps its FixedPoint behind the text (see num_const.h).
class SQLKeptNumConst final : public SQLNumConst {
 public:
  // The text's first n bytes (no NUL among them) and its value at the
  // decimals given.
  static SQLNumConst* make(const char* text, uint64_t n, const FixedPoint& value, int decimals) {
    const size_t at = keptOffset(static_cast<size_t>(n));
    SQLKeptNumConst* c = makeText<SQLKeptNumConst>(text, n, at + sizeof(KeptNumber) - (n + 1));
    if (c == nullptr) return nullptr;
    const KeptNumber kept{value, static_cast<uint8_t>(decimals)};
    std::memcpy(c->valuePtr() + at, &kept, sizeof kept);
    return c;
  }

  bool keptValue(int decimals, FixedPoint& out) const override {
    KeptNumber kept;
    std::memcpy(&kept, valuePtr() + keptOffset(std::strlen(text())), sizeof kept);
    if (kept.decimals != decimals) return false;
    out = kept.value;
    return true;
  }
};

static_assert(std::is_trivially_copyable_v<FixedPoint>, "a kept FixedPoint is copied as bytes");

SQLNumConst* SQLNumConst::fromText(const char* text, uint32_t length) {
  if (length == 0) std::fputs("Bad numeric constant!!!\n", stderr);
  return makeText<SQLNumConst>(text, length);
}

SQLNumConst* SQLNumConst::fromString(const char* text, int32_t) {
  return fromText(text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

SQLNumConst* SQLNumConst::literal(const char* text, uint32_t length) {
  // A text with a NUL reads as its bytes before it, and a text of no
  // bytes keeps the warning and the empty value of fromText.
  if (length == 0 || std::memchr(text, '\0', length) != nullptr) return fromText(text, length);
  // Read from a copy: the text need not end behind its length.
  std::string copy(text, length);
  const int d = FixedPoint::defaultDecimals();
  return SQLKeptNumConst::make(text, length, FixedPoint::parse(copy.c_str(), d), d);
}

SQLNumConst* SQLNumConst::fromFixedPoint(const FixedPoint& value, int32_t) {
  if (value.overflowed()) {
    faultNumericOverflow();
    return nullptr;
  }
  char buf[FixedPoint::kTextBytes];
  int n = value.toText(buf);
  // A value at the default decimals reads back from its text as its
  // magnitude, decimals and sign alone (no faults, no count of dropped
  // digits): that value is kept.
  const int d = FixedPoint::defaultDecimals();
  if (value.decimals() != d) return makeText<SQLNumConst>(buf, static_cast<uint64_t>(n));
  const FixedPoint kept(value.magnitude().low(), value.magnitude().high(), value.scale());
  return SQLKeptNumConst::make(buf, static_cast<uint64_t>(n), kept, d);
}

SQLNumConst* SQLNumConst::fromInt(int32_t v, int32_t) {
  return fromFixedPoint(FixedPoint::fromInt(v, FixedPoint::defaultDecimals()), 0);
}

SQLNumConst* SQLNumConst::fromDouble(double x, int32_t) {
  return fromFixedPoint(FixedPoint::fromDouble(x, FixedPoint::defaultDecimals()), 0);
}

bool SQLNumConst::isNumLiteral(const char* text) {
  return text != nullptr && isNumLiteral(text, std::strlen(text));
}

bool SQLNumConst::isNumLiteral(const char* text, size_t n) {
  if (text == nullptr) return false;
  const char* p = text;
  const char* end = text + n;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  while (p < end && isDigit(*p)) ++p;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && isDigit(*p)) ++p;
  }
  return p == end;
}

bool SQLNumConst::fitsNumeric(const char* text) {
  return !FixedPoint::parse(text, FixedPoint::defaultDecimals()).overflowed();
}

SQLConst* SQLNumConst::nullValue() {
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::numeric15_4());
  return g_null;
}

int SQLNumConst::createShared() { return nullValue() != nullptr ? 1 : 0; }

void SQLNumConst::relocateShared() { Heap::hpRelocate(&g_null); }

FixedPoint SQLNumConst::toFixedPoint() const {
  const int d = FixedPoint::defaultDecimals();
  FixedPoint kept;
  if (keptValue(d, kept)) return kept;
  return FixedPoint::parse(text(), d);
}

bool SQLNumConst::keptValue(int, FixedPoint&) const { return false; }

bool SQLNumConst::parsed(FixedPoint& out) const {
  out = toFixedPoint();
  if (!out.overflowed()) return true;
  faultNumericOverflow();
  return false;
}

SQLConst* SQLNumConst::replaceBy(const FixedPoint& value) {
  return dropAndReturn(fromFixedPoint(value, 0), this);
}

int SQLNumConst::toSQL(String& out) {
  const char* t = text();
  if (isStoredText() == 0 || t[0] != '-') return appendText(out);
  int32_t digits = 0, decimals = 0;
  bool fraction = false;
  for (const char* p = t + 1; *p != '\0'; ++p) {
    if (*p == '.') {
      fraction = true;
    } else if (*p >= '0' && *p <= '9') {
      ++digits;
      decimals += fraction ? 1 : 0;
    }
  }
  if (digits > 20 || decimals > 17) return appendText(out);
  out.append("CAST('").append(t).append("' AS NUMERIC(").appendInt(digits > 0 ? digits : 1);
  out.appendChar(',').appendInt(decimals).append("))");
  return 1;
}

SQLType* SQLNumConst::type() { return SQLType::numeric15_4(); }

int64_t SQLNumConst::asLong(bool* saturatedOut) const {
  const char* t = text();
  while (*t == ' ') ++t;
  bool negative = false;
  if (*t == '+' || *t == '-') negative = *t++ == '-';
  // The magnitude's limit: 2^63 - 1, or 2^63 for a negative value.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; isDigit(*t); ++t) {
    const uint64_t digit = static_cast<uint64_t>(*t - '0');
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!saturated && *t == '.' && isDigit(t[1]) && t[1] >= '5') {
    if (magnitude == limit) saturated = true;
    else ++magnitude;
  }
  if (saturated) magnitude = limit;
  if (saturatedOut != nullptr) *saturatedOut = saturated;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// A value beyond NUMERIC arithmetic reads as 0 there: the conversions take
// the written value instead (a FLOAT as near as a double gets, an INTEGER
// saturated as every NUMERIC beyond the 32-bit range is).
double SQLNumConst::asDouble() {
  const FixedPoint x = toFixedPoint();
  return x.overflowed() ? c_number_text::parse(text()) : x.toDouble();
}

int32_t SQLNumConst::asInt() {
  const FixedPoint x = toFixedPoint();
  if (!x.overflowed()) return x.toInt();
  const int64_t v = asLong();
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

int SQLNumConst::compare(SQLExpr* other) { return compareText(text(), other); }

bool SQLNumConst::asWhole(int64_t& out) {
  const FixedPoint x = toFixedPoint();
  if (!x.overflowed() && x.toInt64(out)) return true;
  bool saturated = false;
  out = asLong(&saturated);
  return !saturated;
}

bool SQLNumConst::hasDigitsBeyond(const char* text, int decimals) {
  const char* p = text;
  while (*p != '\0' && *p != '.') ++p;
  if (*p == '\0') return false;
  ++p;
  for (int k = 0; isDigit(p[k]); ++k) {
    if (k >= decimals && p[k] != '0') return true;
  }
  return false;
}

int SQLNumConst::compareText(const char* text, SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (c->asNullConst() != nullptr) return 1;
  const int decimals = FixedPoint::defaultDecimals();
  const bool fine = hasDigitsBeyond(text, decimals);
  if (SQLNumConst* n = c->asNumConst()) {
    if (fine || hasDigitsBeyond(n->text(), decimals)) return compareDecimalTexts(text, n->text());
    const FixedPoint self = FixedPoint::parse(text, decimals);
    const FixedPoint theirs = n->toFixedPoint();
    if (self.overflowed() || theirs.overflowed()) return compareDecimalTexts(text, n->text());
    return FixedPoint::compare(self, theirs);
  }
  if (c->asFloatConst() != nullptr) {
    const FixedPoint self = FixedPoint::parse(text, decimals);
    double x = fine || self.overflowed() ? c_number_text::parse(text) : self.toDouble(), y = c->asDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (fine) return compareDecimalTexts(text, std::to_string(c->asInt()).c_str());
  const FixedPoint self = FixedPoint::parse(text, decimals);
  if (self.overflowed()) return compareDecimalTexts(text, std::to_string(c->asInt()).c_str());
  return FixedPoint::compare(self, FixedPoint::fromInt(c->asInt(), FixedPoint::defaultDecimals()));
}

SQLConst* SQLNumConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  switch (type->code()) {
    case SQLType::kNumeric: return this;
    case SQLType::kInteger: return toWholeConst();
    case SQLType::kFloat: return dropAndReturn(SQLFloatConst::fromDouble(asDouble()), this);
    case SQLType::kChar: return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
    default: return drop(this);
  }
}

SQLConst* SQLNumConst::abs() {
  FixedPoint x;
  return parsed(x) ? replaceBy(FixedPoint::abs(x)) : drop(this);
}

SQLConst* SQLNumConst::negate() {
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  // Negation is exact: a value with more decimals than the arithmetic
  // keeps changes its sign only (a literal -2.2199 is stored as written,
  // not as -2.220).
  const char* t = text();
  if (hasDigitsBeyond(t, FixedPoint::defaultDecimals())) {
    std::string flipped = t[0] == '-' ? std::string(t + 1) : std::string("-") + (t[0] == '+' ? t + 1 : t);
    return dropAndReturn(fromText(flipped.data(), static_cast<uint32_t>(flipped.size())), this);
  }
  return replaceBy(FixedPoint::negated(x));
}

SQLConst* SQLNumConst::ceiling() {
  FixedPoint x;
  return parsed(x) ? replaceBy(FixedPoint::ceiling(x)) : drop(this);
}

SQLConst* SQLNumConst::floor() {
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  FixedPoint t = FixedPoint::truncated(x);
  if (x.isNegative() && x.fractionDigits() != 0) {
    t.subtract(FixedPoint::fromInt(1, x.decimals()));
  }
  return replaceBy(t);
}

SQLConst* SQLNumConst::sign() {
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  return toIntConst(x.isZero() ? 0 : x.sign());
}

SQLConst* SQLNumConst::arithmetic(SQLConst* other, Op op) {
  if (isNullConst(other)) return dropAndReturn(numNull(), this, other);
  if (other->asFloatConst() != nullptr) {
    // FLOAT is the wider type: it computes, and the result is a FLOAT.
    SQLConst* wide = SQLFloatConst::fromDouble(asDouble());
    SQLTerm::release(this);
    if (wide == nullptr) return drop(other);
    switch (op) {
      case Op::kPlus: return wide->plus(other);
      case Op::kMinus: return wide->minus(other);
      case Op::kTimes: return wide->times(other);
      case Op::kDivide: return wide->divide(other);
    }
  }
  const int d = FixedPoint::defaultDecimals();
  FixedPoint y;
  if (other->asNumConst() != nullptr) {
    if (!other->asNumConst()->parsed(y)) return drop(this, other);
  } else {
    y = FixedPoint::fromInt(other->asInt(), d);
  }
  SQLTerm::release(other);
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  switch (op) {
    case Op::kPlus: x.add(y); break;
    case Op::kMinus: x.subtract(y); break;
    case Op::kTimes: x.multiply(y); break;
    case Op::kDivide:
      if (y.isZero()) return divisionByZero();
      x.divide(y);
      break;
  }
  return replaceBy(x);
}

SQLConst* SQLNumConst::plus(SQLConst* other) { return arithmetic(other, Op::kPlus); }
SQLConst* SQLNumConst::minus(SQLConst* other) { return arithmetic(other, Op::kMinus); }

SQLConst* SQLNumConst::subtractedFrom(int32_t a) {
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  // Both at the default decimals: the difference is exact either way round.
  FixedPoint r = FixedPoint::fromInt(a, FixedPoint::defaultDecimals());
  r.subtract(x);
  return replaceBy(r);
}
SQLConst* SQLNumConst::times(SQLConst* other) { return arithmetic(other, Op::kTimes); }
SQLConst* SQLNumConst::divide(SQLConst* divisor) { return arithmetic(divisor, Op::kDivide); }

SQLConst* SQLNumConst::power(SQLConst* exponent) {
  if (isNullConst(exponent)) return dropAndReturn(numNull(), this, exponent);
  int32_t n = powerExponent(exponent);
  SQLTerm::release(exponent);
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  if (n >= 0) return replaceBy(FixedPoint::power(x, static_cast<uint32_t>(n)));
  // A negative exponent: 1 / x^|n| at x's decimals.
  FixedPoint p = FixedPoint::power(x, 0u - static_cast<uint32_t>(n));
  if (p.isZero() && !p.overflowed()) return divisionByZero();
  FixedPoint one = FixedPoint::fromInt(1, x.decimals());
  return replaceBy(one.divide(p));
}

SQLConst* SQLNumConst::round(SQLConst* digits) {
  if (isNullConst(digits)) return dropAndReturn(numNull(), this, digits);
  int32_t n = digits->asInt();
  SQLTerm::release(digits);
  if (n < 0) return this;
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  if (n == 0) {
    // A whole number, half away from zero, still written with x's decimals.
    Xlong whole = x.roundedInteger();
    FixedPoint r(whole.low(), whole.high(), 0);
    r.setDecimals(x.decimals(), true);
    if (x.isNegative()) r.setNegative();
    return replaceBy(r);
  }
  if (n < x.decimals()) x.setDecimals(n, true);
  return replaceBy(x);
}

SQLConst* SQLNumConst::truncate(SQLConst* digits) {
  if (isNullConst(digits)) return dropAndReturn(numNull(), this, digits);
  int32_t n = digits->asInt();
  SQLTerm::release(digits);
  if (n < 0) return this;
  FixedPoint x;
  if (!parsed(x)) return drop(this);
  if (n == 0) return replaceBy(FixedPoint::truncated(x));
  if (n < x.decimals()) x.setDecimals(n, false);
  return replaceBy(x);
}

}  // namespace lomasql
