// FLOAT values (see float_const.h).
#include "sql_engine/foundation/values/float_const.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/value_fault.h"

namespace lomasql {

namespace {

SQLConst* g_null = nullptr;      // the FLOAT NULL
SQLFloatConst* g_pi = nullptr;   // PI()

SQLConst* floatNull() { return SQLConst::shared(SQLFloatConst::nullValue()); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C library's exponent form of a number (digits, "e", sign, exponent)
// written as the parser reads a FLOAT literal: a point in the digits, "E",
// a sign only when negative, no leading zeros. Gives its length.
int literalExponentForm(const char* digits, const char* end, char* out) {
  int n = 0;
  const char* e = std::find(digits, end, 'e');
  for (const char* p = digits; p < e; ++p) out[n++] = *p;
  if (std::find(digits, e, '.') == e) {
    out[n++] = '.';
    out[n++] = '0';
  }
  out[n++] = 'E';
  const char* p = e + 1;
  if (p < end && (*p == '+' || *p == '-')) {
    if (*p == '-') out[n++] = '-';
    ++p;
  }
  while (p + 1 < end && *p == '0') ++p;
  while (p < end) out[n++] = *p++;
  return n;
}

// The literal form of the shortest round-trip texts of x (see formatExact).
template <class Real>
int formatExactText(Real x, char* out) {
  if (!std::isfinite(x)) {
    out[0] = '\0';
    return 0;
  }
  constexpr int kRoom = SQLFloatConst::kTextBytes;
  // Plain decimals: a whole number gains ".0", as a computed value has it.
  char plain[kRoom];
  auto [plainEnd, plainFailed] = std::to_chars(plain, plain + kRoom - 3, x, std::chars_format::fixed);
  int plainLength = plainFailed == std::errc{} ? static_cast<int>(plainEnd - plain) : kRoom;
  if (plainLength < kRoom && std::memchr(plain, '.', static_cast<size_t>(plainLength)) == nullptr) {
    plain[plainLength++] = '.';
    plain[plainLength++] = '0';
  }
  // Digits and an exponent, written as the parser reads a FLOAT literal: a
  // point in the digits, "E", a sign only when negative, no leading zeros.
  char scientific[64];
  char digits[48];
  auto [digitsEnd, digitsFailed] = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific);
  const int sciLength = digitsFailed == std::errc{} ? literalExponentForm(digits, digitsEnd, scientific) : 0;
  const bool usePlain =
      plainLength < kRoom && (plainLength <= SQLFloatConst::kPlainChars || sciLength == 0 || plainLength <= sciLength);
  const char* chosen = usePlain ? plain : scientific;
  const int n = usePlain ? plainLength : sciLength;
  std::memcpy(out, chosen, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

}  // namespace

bool SQLFloatConst::isFloatLiteral(const char* text) {
  if (text == nullptr) return true;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  while (isDigit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (isDigit(*p)) ++p;
    if (*p == 'E' || *p == 'e') {
      ++p;
      while (isDigit(*p)) ++p;
    }
  }
  return *p == '\0';
}

int SQLFloatConst::formatDouble(double x, char* out) {
  // Six decimals where they show the value's magnitude; a value of 10^15
  // and more (whose six-decimal text spells out digits the double does not
  // hold, 301 of them for 3.0E300) or one they would round to zero (5.0E-301
  // read as 0.0) is written as a value from outside is, which keeps it.
  if (std::isfinite(x) && std::fabs(x) >= kPlainLimit) return formatExact(x, out);
  int n = c_number_text::formatFixed(out, kTextBytes, x, 6);
  if (n < 0 || n >= kTextBytes) n = static_cast<int>(std::strlen(out));
  if (x != 0 && std::isfinite(x) && std::strpbrk(out, "123456789") == nullptr) return formatExact(x, out);
  const char* point = std::strchr(out, '.');
  if (point != nullptr) {
    int keep = static_cast<int>(point - out) + 2;  // one digit after the point
    while (n > keep && out[n - 1] == '0') --n;
    out[n] = '\0';
  }
  return n;
}

int SQLFloatConst::formatExact(double x, char* out) { return formatExactText(x, out); }

int SQLFloatConst::formatWithin(double x, int width, char* out) {
  int n = formatExactText(x, out);
  if (n == 0 || n <= width) return n;
  // Fewer decimals (for a value of 1 and more, whose digits they do not
  // take), then fewer digits before an exponent, each rounded from the
  // double itself.
  char fixed[kTextBytes];
  for (int decimals = std::fabs(x) >= 1 ? 16 : 0; decimals >= 1; --decimals) {
    auto [end, failed] = std::to_chars(fixed, fixed + sizeof fixed, x, std::chars_format::fixed, decimals);
    if (failed != std::errc{} || end - fixed > width) continue;
    n = static_cast<int>(end - fixed);
    std::memcpy(out, fixed, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
  }
  char digits[48];
  for (int precision = 16; precision >= 0; --precision) {
    auto [end, failed] = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific, precision);
    if (failed != std::errc{}) continue;
    char literal[64];
    n = literalExponentForm(digits, end, literal);
    // Rounded up past the largest double it would read back as no number.
    if (n > width || !std::isfinite(c_number_text::parse(std::string(literal, static_cast<size_t>(n)).c_str()))) continue;
    std::memcpy(out, literal, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
  }
  out[0] = '\0';
  return 0;
}

int SQLFloatConst::formatExact(float x, char* out) { return formatExactText(x, out); }

SQLFloatConst* SQLFloatConst::fromExact(double x) {
  char buf[kTextBytes];
  const int n = formatExact(x, buf);
  return n > 0 ? makeText<SQLFloatConst>(buf, static_cast<uint64_t>(n)) : nullptr;
}

SQLFloatConst* SQLFloatConst::fromExact(float x) {
  char buf[kTextBytes];
  const int n = formatExact(x, buf);
  return n > 0 ? makeText<SQLFloatConst>(buf, static_cast<uint64_t>(n)) : nullptr;
}

SQLFloatConst* SQLFloatConst::fromText(const char* text) {
  return makeText<SQLFloatConst>(text, text != nullptr ? std::strlen(text) : 0);
}

SQLFloatConst* SQLFloatConst::fromDouble(double x) {
  char buf[kTextBytes];
  int n = formatDouble(x, buf);
  return makeText<SQLFloatConst>(buf, static_cast<uint64_t>(n));
}

SQLConst* SQLFloatConst::fromResult(double x) {
  if (std::isnan(x)) return floatNull();
  if (std::isinf(x)) {
    faultNumericOverflow();
    return nullptr;
  }
  return fromDouble(x);
}

SQLConst* SQLFloatConst::nullValue() {
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::floatType());
  return g_null;
}

SQLFloatConst* SQLFloatConst::pi() {
  if (g_pi == nullptr) g_pi = fromDouble(4.0 * std::atan(1.0));
  return g_pi;
}

int SQLFloatConst::createShared() { return nullValue() != nullptr && pi() != nullptr ? 1 : 0; }

void SQLFloatConst::relocateShared() {
  Heap::hpRelocate(&g_null);
  Heap::hpRelocate(&g_pi);
}

SQLType* SQLFloatConst::type() { return SQLType::floatType(); }

int SQLFloatConst::toSQL(String& out) {
  // A text with an exponent is a FLOAT literal as it stands.
  if (isStoredText() == 0 || std::strpbrk(text(), "Ee") != nullptr) return appendText(out);
  out.append("CAST('");
  appendText(out);
  out.append("' AS FLOAT)");
  return 1;
}

double SQLFloatConst::asDouble() { return c_number_text::parse(text()); }

int32_t SQLFloatConst::asInt() {
  // Saturated as the other classes read a value beyond 32 bits: a count of
  // 3.0E9 stays a large count, not the smallest INTEGER.
  int64_t v = 0;
  asWhole(v);
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

bool SQLFloatConst::asWhole(int64_t& out) {
  const double x = std::trunc(asDouble());
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
    out = static_cast<int64_t>(x);
    return true;
  }
  out = x < 0 || x != x ? INT64_MIN : INT64_MAX;  // no number reads as the smallest
  return false;
}

SQLConst* SQLFloatConst::replaceBy(double x) { return dropAndReturn(fromResult(x), this); }

SQLConst* SQLFloatConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  switch (type->code()) {
    case SQLType::kFloat: return this;
    case SQLType::kInteger: return toWholeConst();
    case SQLType::kNumeric: return dropAndReturn(SQLNumConst::fromDouble(asDouble(), 0), this);
    case SQLType::kChar: return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
    default: return drop(this);
  }
}

int SQLFloatConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (c->asNullConst() != nullptr) return 1;
  // A NUMERIC reads its own text when it is too large for its arithmetic.
  if (c->asNumConst() != nullptr) return -c->compare(this);
  double x = asDouble(), y = c->asDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

template <class Op>
SQLConst* SQLFloatConst::binary(SQLConst* other, Op op) {
  if (isNullConst(other)) return dropAndReturn(floatNull(), this, other);
  double y = other->asDouble();
  SQLTerm::release(other);
  return replaceBy(op(asDouble(), y));
}

SQLConst* SQLFloatConst::plus(SQLConst* other) {
  return binary(other, [](double x, double y) { return x + y; });
}

SQLConst* SQLFloatConst::minus(SQLConst* other) {
  return binary(other, [](double x, double y) { return x - y; });
}

SQLConst* SQLFloatConst::times(SQLConst* other) {
  return binary(other, [](double x, double y) { return x * y; });
}

SQLConst* SQLFloatConst::atan2(SQLConst* other) {
  return binary(other, [](double x, double y) { return std::atan2(x, y); });
}

SQLConst* SQLFloatConst::divide(SQLConst* divisor) {
  if (isNullConst(divisor)) return dropAndReturn(floatNull(), this, divisor);
  double y = divisor->asDouble();
  SQLTerm::release(divisor);
  if (y == 0.0) return divisionByZero();
  return replaceBy(asDouble() / y);
}

SQLConst* SQLFloatConst::power(SQLConst* exponent) {
  if (isNullConst(exponent)) return dropAndReturn(floatNull(), this, exponent);
  int32_t n = powerExponent(exponent);
  SQLTerm::release(exponent);
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  const double x = asDouble();
  // 0 to a negative power divides by zero; any other base whose power
  // passes the double's range (also 0.5^-2000) is an overflow.
  if (n < 0 && x == 0.0) return divisionByZero();
  double c = 1.0, b = x;
  while (m > 0) {
    if (m & 1u) c *= b;
    m /= 2;
    if (m > 0) b *= b;
  }
  return replaceBy(n >= 0 ? c : 1.0 / c);
}

SQLConst* SQLFloatConst::abs() { return replaceBy(std::fabs(asDouble())); }
// A sign change loses nothing: a number text gets its sign turned, so that
// the literal -2.5E-300 keeps its value (written anew with six decimals it
// was -0.0) and reads as the bound double of that value.
SQLConst* SQLFloatConst::negate() {
  const char* t = text();
  const char* p = t + (t[0] == '-' || t[0] == '+' ? 1 : 0);
  const char* digits = p;
  uint32_t count = 0;
  for (; isDigit(*p); ++p) ++count;
  if (*p == '.') {
    for (++p; isDigit(*p); ++p) ++count;
  }
  bool number = count > 0;
  if (number && (*p == 'E' || *p == 'e')) {
    ++p;
    if (*p == '-' || *p == '+') ++p;
    number = isDigit(*p);
    while (isDigit(*p)) ++p;
  }
  if (!number || *p != '\0') return replaceBy(-asDouble());
  std::string turned = t[0] == '-' ? std::string(digits) : "-" + std::string(digits);
  return dropAndReturn(makeText<SQLFloatConst>(turned.data(), turned.size()), this);
}

SQLConst* SQLFloatConst::sign() {
  double x = asDouble();
  return toIntConst(x < 0 ? -1 : (x == 0 ? 0 : 1));
}

SQLConst* SQLFloatConst::ceiling() { return replaceBy(std::ceil(asDouble())); }
SQLConst* SQLFloatConst::floor() { return replaceBy(std::floor(asDouble())); }
SQLConst* SQLFloatConst::sin() { return replaceBy(std::sin(asDouble())); }
SQLConst* SQLFloatConst::cos() { return replaceBy(std::cos(asDouble())); }
SQLConst* SQLFloatConst::tan() { return replaceBy(std::tan(asDouble())); }
SQLConst* SQLFloatConst::asin() { return replaceBy(std::asin(asDouble())); }
SQLConst* SQLFloatConst::acos() { return replaceBy(std::acos(asDouble())); }
SQLConst* SQLFloatConst::atan() { return replaceBy(std::atan(asDouble())); }
SQLConst* SQLFloatConst::sqrt() { return replaceBy(std::sqrt(asDouble())); }
SQLConst* SQLFloatConst::exp() { return replaceBy(std::exp(asDouble())); }
SQLConst* SQLFloatConst::log() {
  const double x = asDouble();
  return x == 0.0 ? divisionByZero() : replaceBy(std::log(x));
}
SQLConst* SQLFloatConst::log10() {
  const double x = asDouble();
  return x == 0.0 ? divisionByZero() : replaceBy(std::log10(x));
}

SQLConst* SQLFloatConst::cot() {
  double x = asDouble();
  const double s = std::sin(x);
  return s == 0.0 ? divisionByZero() : replaceBy(std::cos(x) / s);
}

SQLConst* SQLFloatConst::degrees() { return replaceBy((asDouble() * 180.0) / pi()->asDouble()); }
SQLConst* SQLFloatConst::radians() { return replaceBy((pi()->asDouble() * asDouble()) / 180.0); }

SQLConst* SQLFloatConst::round(SQLConst* digits) {
  if (isNullConst(digits)) return dropAndReturn(shared(SQLNumConst::nullValue()), this, digits);
  SQLConst* num = SQLNumConst::fromDouble(asDouble(), 0);
  SQLTerm::release(this);
  return num != nullptr ? num->round(digits) : drop(digits);
}

SQLConst* SQLFloatConst::truncate(SQLConst* digits) {
  if (isNullConst(digits)) return dropAndReturn(shared(SQLNumConst::nullValue()), this, digits);
  SQLConst* num = SQLNumConst::fromDouble(asDouble(), 0);
  SQLTerm::release(this);
  return num != nullptr ? num->truncate(digits) : drop(digits);
}

}  // namespace lomasql
