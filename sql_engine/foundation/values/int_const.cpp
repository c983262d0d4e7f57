// INTEGER values (see int_const.h).
#include "sql_engine/foundation/values/int_const.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/value_fault.h"

namespace lomasql {

namespace {

// Made on the first call of nullValue and kept until the process ends its use of the heap pointers
// here. The cell holds the creation reference, so a caller that passes the NULL on must add one of
// its own, as intNull does.
SQLConst* g_null = nullptr;           // the INTEGER NULL
// The index is the value: g_small[3] holds the constant whose text is "3". A cell is filled on the
// first fromInt of its value and keeps one reference, and its constant has many holders, so its
// text must not be changed in place.
SQLIntConst* g_small[5] = {};         // 0..4

// Adds the reference that nullValue leaves out, because the callers hand the result on as one its
// receiver will release.
SQLConst* intNull() { return SQLConst::shared(SQLIntConst::nullValue()); }

// A whole result: an INTEGER while it fits in 32 bits; beyond, an exact
// NUMERIC (as an INTEGER SUM goes on), or no value and the overflow fault
// when NUMERIC cannot hold it either. Never a wrapped INTEGER: 65536 * 65536
// is 4294967296, not 0.
SQLConst* wholeResult(int64_t v) {
  // Both ends are included: 2147483647 stays an INTEGER, while 2147483647 + 1 arrives here as
  // 2147483648 and goes on to NUMERIC with scale 0.
  if (v >= INT32_MIN && v <= INT32_MAX) return SQLIntConst::fromInt(static_cast<int32_t>(v));
  return SQLNumConst::fromFixedPoint(FixedPoint::fromInt(v, 0), 0);
}

// b^e for e >= 0 in 64 bits; false when it leaves that range.
bool wholePower(int32_t b, int32_t e, int64_t* out) {
  // Starting at 1 makes the power for e = 0 come out as 1 for every base, 0 among them, since the
  // loop then does not run.
  int64_t r = 1;
  const int64_t base = b;
  // The sign is kept apart so that the range test can work on unsigned magnitudes. Subtracting
  // from zero in unsigned arithmetic gives the magnitude of a negative number without a signed
  // overflow.
  const uint64_t magnitude = base < 0 ? 0u - static_cast<uint64_t>(base) : static_cast<uint64_t>(base);
  // For a magnitude of 2 or more the loop ends early however large e is: 2 reaches 2^62 after 62
  // rounds and the next round is refused. The bases 0, 1 and -1 would never be refused, so the
  // branch below ends them in one round instead of up to 2147483647.
  for (int32_t i = 0; i < e; ++i) {
    if (magnitude <= 1 || r == 0) {
      // 0, 1 and -1 stay in range: only the sign can still change.
      if (magnitude == 0) {
        r = 0;
      } else if (base < 0 && (e - i) % 2 != 0) {
        // The count of factors still to come decides the sign: for base -1 and e = 3 the first
        // round sees 3 - 0, which is odd, and turns 1 into -1; for e = 4 it stays 1.
        r = -r;
      }
      break;
    }
    const uint64_t rm = r < 0 ? 0u - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    // Tested before the multiplication, because a signed overflow is undefined and could not be
    // detected afterwards. For base 10 and r = 10^18 the limit is 922337203685477580, which r
    // exceeds, so 10^19 is refused; at r = 10^17 the product still fits.
    if (rm > static_cast<uint64_t>(INT64_MAX) / magnitude) return false;
    r *= base;
  }
  *out = r;
  return true;
}

}  // namespace

bool SQLIntConst::isIntLiteral(const char* text) {
  if (text == nullptr) return true;
  // At most one sign is skipped, so "+-5" fails on its second sign. White space fails as well,
  // although readAnyInt would step over it when it leads. The range is not looked at here: a text
  // of thirty digits passes and saturates when it is read.
  if (*text == '+' || *text == '-') ++text;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Stops at the first character that is no digit and keeps what it has, so "12.7" reads as 12 and a
// text without leading digits as 0. readInt comes here for what its short loop does not settle,
// such as a leading '+', a space or nine digits and more.
int32_t SQLIntConst::readAnyInt(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Clamping in every round also keeps v itself from overflowing however long the text is: the
    // largest intermediate value is 2147483648 * 10 + 9, far inside 64 bits. The clamp is one
    // above INT32_MAX so that -2147483648 can still be told from -2147483647.
    if (v > 2147483648LL) v = 2147483648LL;  // saturated; enough to decide the sign
  }
  // The limit gets a case of its own because +2147483648 has no 32-bit form. "-2147483648" and
  // "-99999999999" both end here as INT32_MIN, while the same digits without the sign give
  // INT32_MAX below.
  if (negative) return v >= 2147483648LL ? INT32_MIN : static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// Does not go through the shared constants even for "3", because the text is kept as written and
// "+3" or "003" must not turn into the shared "3". The digits are not checked here; isIntLiteral
// does that for a caller that needs it.
SQLIntConst* SQLIntConst::fromText(const char* text) {
  size_t n = text != nullptr ? std::strlen(text) : 0;
  // Only a message: the constant is made all the same, from no characters.
  if (n == 0) std::fputs("Bad int constant!!!\n", stderr);
  return makeText<SQLIntConst>(text, n);
}

namespace {

// The longest "%d" text of a 32-bit integer: "-2147483648".
constexpr uint64_t kIntTextRoom = 11;

// The "%d" text of value, written backwards to end at end; its start.
char* intText(int32_t value, char* end) {
  // No terminating zero is written, so a caller takes the length as end minus the returned start.
  // At least kIntTextRoom bytes must lie before end.
  char* p = end;
  // Taken in unsigned arithmetic because -INT32_MIN does not fit in an int32_t, while its
  // magnitude 2147483648 fits in a uint32_t.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // The body runs once before the test, so that 0 gives "0" and not an empty text. For -305 it
  // stores 5, 0 and 3 from right to left, and the sign goes in front last.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

}  // namespace

SQLIntConst* SQLIntConst::fromInt(int32_t value) {
  if (value >= 0 && value <= 4) {
    SQLIntConst*& cell = g_small[value];
    if (cell == nullptr) {
      char digit = static_cast<char>('0' + value);
      cell = makeText<SQLIntConst>(&digit, 1);
    }
    // One reference for the caller on top of the one the cell keeps. Without it the caller's
    // release would free a constant that g_small still points to.
    if (cell != nullptr) cell->addRef();
    return cell;
  }
  // Written backwards from the end: this runs for every INTEGER field a
  // query reads.
  char buf[16];
  const char* p = intText(value, buf + sizeof buf);
  return makeText<SQLIntConst>(p, static_cast<uint64_t>(buf + sizeof buf - p));
}

SQLConst* SQLIntConst::fromWhole(int64_t value) {
  // Same split as wholeResult, but the wide value reaches NUMERIC as digits: 4294967296 is handed
  // over as the ten characters "4294967296".
  if (value >= INT32_MIN && value <= INT32_MAX) return fromInt(static_cast<int32_t>(value));
  // The longest 64-bit text, "-9223372036854775808", has 20 characters, so to_chars cannot run out
  // of room and its error code needs no test. It writes no terminating zero, which is why the
  // length is passed along.
  char buf[24];
  const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return SQLNumConst::fromText(buf, static_cast<uint32_t>(end - buf));
}

SQLIntConst* SQLIntConst::fromIntText(int32_t value, const char* digits, uint32_t n) {
  // The small values stay shared on this way too; the digits are then not used, since the shared
  // constant already has the same text.
  if (value >= 0 && value <= 4) return fromInt(value);
  return makeText<SQLIntConst>(digits, n);
}

SQLIntConst* SQLIntConst::fromIntRewritable(int32_t value) {
  // Made directly and not by fromInt, which would return a shared constant for 0 to 4; rewriting
  // that one would change the value for all its holders. The room is fixed at the longest text
  // plus one, so a constant first made for 7 can later take "-2147483648".
  SQLIntConst* c = make<SQLIntConst>(kIntTextRoom + 1);
  if (c != nullptr) c->rewrite(value);
  return c;
}

void SQLIntConst::rewrite(int32_t value) {
  char buf[16];
  const char* p = intText(value, buf + sizeof buf);
  // The text has at most kIntTextRoom characters, which is what fromIntRewritable made room for. A
  // constant from fromInt or fromText has only been given room for its own text.
  setText(p, static_cast<uint64_t>(buf + sizeof buf - p));
}

int SQLIntConst::toSQL(String& out) {
  if (isStoredText() == 0 || std::strcmp(text(), "-2147483648") != 0) return appendText(out);
  out.append("CAST('-2147483648' AS INTEGER)");
  return 1;
}

SQLConst* SQLIntConst::nullValue() {
  // If the NULL cannot be made, g_null stays null and the next call tries again, so callers must
  // be ready for a null result.
  if (g_null == nullptr) g_null = SQLNullConst::makeShared(SQLType::integer10());
  return g_null;
}

int SQLIntConst::createShared() {
  if (nullValue() == nullptr) return 0;
  // fromInt fills the cell and adds a reference for its caller; releasing that one leaves just the
  // cell's own.
  for (int32_t i = 0; i <= 4; ++i) SQLTerm::release(fromInt(i));
  return 1;
}

// Takes the addresses of the static pointers, not their values. A further static pointer to a
// shared constant in this namespace has to be added here too.
void SQLIntConst::relocateShared() {
  Heap::hpRelocate(&g_null);
  for (SQLIntConst*& cell : g_small) Heap::hpRelocate(&cell);
}

SQLType* SQLIntConst::type() { return SQLType::integer10(); }

// Uses up the caller's reference to this: it comes back as the result, or is released once the new
// constant has been made from its value or text. The type is only read and stays the caller's. A
// type without a case gives no value.
SQLConst* SQLIntConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  switch (type->code()) {
    case SQLType::kInteger: return this;
    case SQLType::kNumeric: return dropAndReturn(SQLNumConst::fromInt(asInt(), 0), this);
    case SQLType::kFloat: return dropAndReturn(SQLFloatConst::fromDouble(asInt()), this);
    // Copies the text and not the value, so a literal '+007' becomes the CHAR '+007'.
    case SQLType::kChar: return dropAndReturn(SQLCharConst::create(text(), std::strlen(text())), this);
    default: return drop(this);
  }
}

// Releases neither side, unlike the arithmetic below. Something that is no constant orders after
// this INTEGER, a NULL before it.
int SQLIntConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (c->asNullConst() != nullptr) return 1;
  // The NUMERIC compares itself with this INTEGER, so the sign is turned round: for 2 against 2.5
  // it answers 1 (2.5 is greater), and the result is -1.
  if (c->asNumConst() != nullptr) return -c->compare(this);
  if (c->asFloatConst() != nullptr) {
    // Compared as FLOAT, the wider type; every 32-bit integer is exact there.
    double x = asInt(), y = c->asDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  int32_t a = asInt(), b = c->asInt();
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Both operands are used up on every path, as in the other two-operand methods here. A NULL on the
// right gives the INTEGER NULL whatever type that NULL has.
SQLConst* SQLIntConst::plus(SQLConst* other) {
  if (isNullConst(other)) return dropAndReturn(intNull(), this, other);
  if (other->asIntConst() != nullptr) {
    // Read before the release, which may free the constant and its text.
    int32_t b = other->asInt();
    SQLTerm::release(other);
    return dropAndReturn(wholeResult(int64_t{asInt()} + b), this);
  }
  // Addition may swap its operands, so the other type computes and settles the type of the result:
  // INTEGER 1 plus FLOAT 1.5 is a FLOAT addition.
  return other->plus(this);
}

SQLConst* SQLIntConst::times(SQLConst* other) {
  if (isNullConst(other)) return dropAndReturn(intNull(), this, other);
  if (other->asIntConst() != nullptr) {
    int32_t b = other->asInt();
    SQLTerm::release(other);
    // Widened before multiplying. The largest product, INT32_MIN squared, is 4611686018427387904
    // and fits in 64 bits, so wholeResult sees the true value.
    return dropAndReturn(wholeResult(int64_t{asInt()} * b), this);
  }
  return other->times(this);
}

SQLConst* SQLIntConst::minus(SQLConst* other) {
  if (isNullConst(other)) return dropAndReturn(intNull(), this, other);
  if (other->asIntConst() != nullptr) {
    int32_t b = other->asInt();
    SQLTerm::release(other);
    return dropAndReturn(wholeResult(int64_t{asInt()} - b), this);
  }
  // A subtraction cannot just swap its operands, so NUMERIC has a method that takes the left side
  // as a plain integer. The value is copied out first because this is released before the call.
  if (SQLNumConst* n = other->asNumConst()) {
    const int32_t a = asInt();
    SQLTerm::release(this);
    return n->subtractedFrom(a);
  }
  // Other types subtract the wrong way round and the sign is then turned: 5 - 1.5 is computed as
  // 1.5 - 5 = -3.5 and negated to 3.5. If the subtraction gave no value, there is nothing to
  // negate.
  SQLConst* reversed = other->minus(this);
  return reversed != nullptr ? reversed->negate() : nullptr;
}

SQLConst* SQLIntConst::divide(SQLConst* divisor) {
  if (isNullConst(divisor)) return dropAndReturn(intNull(), this, divisor);
  // With a NUMERIC or FLOAT divisor this INTEGER is first widened to the divisor's type, so that
  // the fraction survives: 7 / 2 is 3 between INTEGERs, but 7 divided by FLOAT 2.0 is divided as
  // FLOAT. If the wide constant cannot be made, the divisor still has to be released here.
  if (divisor->asNumConst() != nullptr) {
    SQLConst* wide = SQLNumConst::fromInt(asInt(), 0);
    SQLTerm::release(this);
    return wide != nullptr ? wide->divide(divisor) : drop(divisor);
  }
  if (divisor->asFloatConst() != nullptr) {
    SQLConst* wide = SQLFloatConst::fromDouble(asInt());
    SQLTerm::release(this);
    return wide != nullptr ? wide->divide(divisor) : drop(divisor);
  }
  int32_t b = divisor->asInt();
  SQLTerm::release(divisor);
  // Must come before the division below, since dividing an integer by zero is undefined in C++.
  if (b == 0) return divisionByZero();
  // INT32_MIN / -1 is 2147483648, beyond the INTEGER range.
  return dropAndReturn(wholeResult(int64_t{asInt()} / b), this);
}

SQLConst* SQLIntConst::power(SQLConst* exponent) {
  if (isNullConst(exponent)) return dropAndReturn(intNull(), this, exponent);
  int32_t e = powerExponent(exponent);
  SQLTerm::release(exponent);
  // A negative exponent gives a fraction, cut toward zero as INTEGER
  // division cuts.
  if (e < 0) return toIntConst(0);
  int64_t r = 0;
  // There are two limits. 2 to the 40th, 1099511627776, leaves 32 bits but not 64 and becomes a
  // NUMERIC through wholeResult; 2 to the 63rd makes wholePower fail, and the result is no value
  // with the overflow fault set.
  if (!wholePower(asInt(), e, &r)) {
    SQLTerm::release(this);
    faultNumericOverflow();
    return nullptr;
  }
  return dropAndReturn(wholeResult(r), this);
}

SQLConst* SQLIntConst::abs() {
  // Widened first, because the magnitude of INT32_MIN does not fit in 32 bits: ABS(-2147483648)
  // becomes the NUMERIC 2147483648. negate widens for the same reason.
  const int64_t n = asInt();
  return dropAndReturn(wholeResult(n < 0 ? -n : n), this);
}

SQLConst* SQLIntConst::negate() { return dropAndReturn(wholeResult(-int64_t{asInt()}), this); }

SQLConst* SQLIntConst::sign() {
  int32_t n = asInt();
  return toIntConst(n < 0 ? -1 : (n > 0 ? 1 : 0));
}

SQLConst* SQLIntConst::round(SQLConst* digits) {
  if (isNullConst(digits)) return dropAndReturn(intNull(), this, digits);
  SQLTerm::release(digits);
  return toIntConst(asInt());
}

SQLConst* SQLIntConst::truncate(SQLConst* digits) { return round(digits); }

}  // namespace lomasql
