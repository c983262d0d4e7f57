// CHAR values and the string functions (see char_const.h).
#include "sql_engine/foundation/values/char_const.h"

#include <cstring>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

// Implements CHAR values as NUL-terminated text, with their conversions, comparison and the SQL
// string functions. The string functions take over the references on this and on their arguments,
// and hand back either a new constant or one of those passed in. Results are built through alloc,
// create or cut, and since constants may be shared, a text is changed only in a fresh copy. The
// empty text is one shared constant, which must never be written to.
SQLCharConst* g_empty = nullptr;  // the shared empty CHAR

SQLConst* emptyChar() { return SQLConst::shared(SQLCharConst::empty()); }

// Position of the first occurrence of pattern (m bytes) in text (n bytes)
// from byte from on; -1 when none.
int64_t findBytes(const char* text, uint32_t n, uint32_t from, const char* pattern, uint32_t m) {
  // Without this test a pattern longer than the text would still be compared if the loop bound
  // were written as n - m. An empty pattern matches at from at once, so the callers treat m = 0
  // themselves.
  if (m > n) return -1;
  for (uint64_t i = from; i + m <= n; ++i) {
    if (std::memcmp(text + i, pattern, m) == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

// For n = 0 the result is the shared empty constant, so callers may write into it only when n > 0.
// The extra byte is for the NUL; concat, repeat, insert and replace copy no NUL of their own and
// count on make to supply it.
SQLCharConst* SQLCharConst::alloc(uint64_t n) {
  if (n == 0) {
    SQLCharConst* e = empty();
    if (e != nullptr) e->addRef();
    return e;
  }
  return make<SQLCharConst>(n + 1);
}

SQLCharConst* SQLCharConst::create(const char* text, uint64_t n) {
  return n == 0 ? alloc(0) : makeText<SQLCharConst>(text, n);
}

SQLCharConst* SQLCharConst::empty() {
  if (g_empty == nullptr) g_empty = make<SQLCharConst>(1);
  return g_empty;
}

int SQLCharConst::createShared() { return empty() != nullptr ? 1 : 0; }

void SQLCharConst::relocateShared() { Heap::hpRelocate(&g_empty); }

uint32_t SQLCharConst::textLength() const { return static_cast<uint32_t>(std::strlen(text())); }

SQLType* SQLCharConst::type() { return SQLType::char255(); }

namespace {

// The value of an optional sign and ASCII digits; beyond set when it passes
// the 64-bit range.
int64_t wholeOfDigits(const char* s, bool* beyond) {
  const bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  // The negative side reaches one further, to 2^63.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t m = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const uint64_t digit = static_cast<uint64_t>(*s - '0');
    // Tests m * 10 + digit > limit without computing a product that could wrap. With m =
    // 922337203685477580 and the positive limit, digit 7 still passes and digit 8 does not.
    if (m > (limit - digit) / 10) {
      *beyond = true;
      return 0;
    }
    m = m * 10 + digit;
  }
  // Negating while unsigned also works for 2^63, which has no positive signed counterpart.
  return negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

}  // namespace

int32_t SQLCharConst::asInt() { return SQLIntConst::readInt(text()); }

// Uses up the reference on this unless this is returned. An empty text becomes the NULL of the
// target type, whereas a text that cannot be read as a number leaves result null.
SQLConst* SQLCharConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  const uint32_t code = type->code();
  if (code == SQLType::kChar || code == SQLType::kVarChar) return this;
  if (isEmpty()) return dropAndReturn(SQLNullConst::nullOf(type), this);
  const char* s = text();
  SQLConst* result = nullptr;
  switch (code) {
    case SQLType::kInteger:
    case SQLType::kSmallInt:
      if (SQLIntConst::isIntLiteral(s)) {
        // An INTEGER keeps the text as written; a number beyond 32 bits goes
        // on as the NUMERIC of its digits, one beyond 64 bits is an overflow.
        bool beyond = false;
        const int64_t v = wholeOfDigits(s, &beyond);
        if (beyond) {
          faultNumericOverflow();
        } else {
          result = v >= INT32_MIN && v <= INT32_MAX ? SQLIntConst::fromText(s) : SQLIntConst::fromWhole(v);
        }
      }
      break;
    case SQLType::kNumeric:
      if (SQLNumConst::isNumLiteral(s)) {
        // Checked after the literal test, so that only a well-formed number can raise the overflow
        // fault.
        if (!SQLNumConst::fitsNumeric(s)) {
          faultNumericOverflow();
          break;
        }
        result = SQLNumConst::fromString(s, 0);
      }
      break;
    case SQLType::kFloat:
      if (SQLFloatConst::isFloatLiteral(s)) result = SQLFloatConst::fromText(s);
      break;
    case SQLType::kDate: result = SQLDateConst::fromText(s); break;
    case SQLType::kTimeStamp: result = SQLTimeStampConst::fromText(s); break;
    case SQLType::kBit: result = SQLBitConst::fromInt(asInt() != 0 ? 1 : 0); break;
    case SQLType::kBinary:
    case SQLType::kVarBinary:
      result = SQLBinaryConst::fromHex(s, 0);
      // Text that is no hex gives a typed NULL here, not the null pointer of the numeric cases.
      if (result == nullptr) result = SQLNullConst::nullOf(type);
      break;
    default: break;
  }
  return dropAndReturn(result, this);
}

// A NULL sorts below any text, even the empty one; a constant that is neither NULL nor CHAR sorts
// above it.
int SQLCharConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  if (c->asNullConst() != nullptr) return 1;
  if (c->asCharConst() == nullptr) return -1;
  return compareGerman(text(), c->text());
}

int SQLCharConst::toSQL(String& out) {
  out.appendChar('\'');
  appendStringLiteralBody(out, text(), textLength(), '\'');
  out.appendChar('\'');
  return 1;
}

// from + n must not pass the end of the text. The copy has to come before the release, which may
// free the bytes being read.
SQLConst* SQLCharConst::cut(uint32_t from, uint32_t n) {
  SQLConst* r = create(text() + from, n);
  SQLTerm::release(this);
  return r;
}

SQLConst* SQLCharConst::length() { return toIntConst(static_cast<int32_t>(textLength())); }

// The byte's code, 0 to 255: the inverse of CHAR, which takes every code of
// the code page.
SQLConst* SQLCharConst::ascii() { return toIntConst(static_cast<uint8_t>(text()[0])); }

SQLConst* SQLCharConst::lower() {
  SQLCharConst* r = create(text(), textLength());
  // An empty copy is the shared constant and must not be changed in place.
  if (r != nullptr && !r->isEmpty()) toLowerInPlace(r->valuePtr());
  return dropAndReturn(r, this);
}

SQLConst* SQLCharConst::upper() {
  SQLCharConst* r = create(text(), textLength());
  if (r != nullptr && !r->isEmpty()) toUpperInPlace(r->valuePtr());
  return dropAndReturn(r, this);
}

// Removes blanks only, not tabs, and returns this uncopied when there is nothing to remove. The
// NUL stops the loop on a text of blanks alone, which leaves the empty CHAR.
SQLConst* SQLCharConst::ltrim() {
  const char* s = text();
  if (s[0] != ' ') return this;
  uint32_t i = 0;
  while (s[i] == ' ') ++i;
  return cut(i, textLength() - i);
}

SQLConst* SQLCharConst::rtrim() {
  uint32_t n = textLength();
  if (n == 0 || text()[n - 1] != ' ') return this;
  while (n > 0 && text()[n - 1] == ' ') --n;
  return cut(0, n);
}

// Anything but a CHAR on the right, NULL included, gives the empty CHAR. An empty right side
// returns this without a copy.
SQLConst* SQLCharConst::concat(SQLConst* other) {
  if (isNullConst(other) || other->asCharConst() == nullptr) {
    return dropAndReturn(emptyChar(), this, other);
  }
  SQLCharConst* o = other->asCharConst();
  if (o->isEmpty()) return dropAndReturn(this, other);
  uint64_t a = textLength(), b = o->textLength();
  SQLCharConst* r = alloc(a + b);
  if (r != nullptr) {
    std::memcpy(r->valuePtr(), text(), a);
    std::memcpy(r->valuePtr() + a, o->text(), b);
  }
  return dropAndReturn(r, this, other);
}

SQLConst* SQLCharConst::left(SQLConst* count) {
  // The NULL passed as count becomes the result itself, so its reference moves to the caller and
  // only this is released.
  if (isNullConst(count)) return dropAndReturn(count, this);
  int32_t n = count->asInt();
  SQLTerm::release(count);
  if (n <= 0) return dropAndReturn(emptyChar(), this);
  uint32_t k = minOf(n, static_cast<int32_t>(textLength()));
  return cut(0, k);
}

SQLConst* SQLCharConst::right(SQLConst* count) {
  if (isNullConst(count)) return dropAndReturn(emptyChar(), this, count);
  int32_t n = count->asInt();
  SQLTerm::release(count);
  if (n <= 0) return dropAndReturn(emptyChar(), this);
  uint32_t len = textLength();
  uint32_t k = minOf(n, static_cast<int32_t>(len));
  // For 'hello' and 3, len - k is 2 and the result is 'llo'.
  return cut(len - k, k);
}

SQLConst* SQLCharConst::repeat(SQLConst* count) {
  if (isNullConst(count)) return dropAndReturn(count, this);
  int32_t n = count->asInt();
  SQLTerm::release(count);
  uint64_t len = textLength();
  if (n <= 0 || len == 0) return dropAndReturn(emptyChar(), this);
  if (n == 1) return cut(0, static_cast<uint32_t>(len));
  const uint64_t size = len * static_cast<uint64_t>(n);  // no wrap: both below 2^32
  // The size is tested before alloc, so a huge count is turned down without asking for the memory.
  if (!grownTextFits(size, len)) return dropAndReturn(nullptr, this);
  SQLCharConst* r = alloc(size);
  if (r != nullptr) {
    for (int32_t i = 0; i < n; ++i) std::memcpy(r->valuePtr() + len * i, text(), len);
  }
  return dropAndReturn(r, this);
}

// Positions start at 1, and one outside the text gives the empty CHAR. A negative count, or one
// past the end, takes the rest: 'abcdef' from 3 has rest = 4, so count 2 gives 'cd' and count -1
// gives 'cdef'.
SQLConst* SQLCharConst::substring(SQLConst* start, SQLConst* count) {
  if (isNullConst(start) || isNullConst(count)) return dropAndReturn(emptyChar(), this, start, count);
  int32_t p = start->asInt(), c = count->asInt();
  SQLTerm::release(start);
  SQLTerm::release(count);
  int64_t len = textLength();
  if (p == 0 || c == 0 || p < 1 || p > len) return dropAndReturn(emptyChar(), this);
  int64_t rest = len - p + 1;
  int64_t n = c > 0 && c < rest ? c : rest;
  return cut(static_cast<uint32_t>(p - 1), static_cast<uint32_t>(n));
}

// Here this is the text looked for and the argument is the one searched. A NULL argument gives 0,
// while another type gives the INTEGER NULL.
SQLConst* SQLCharConst::locate(SQLConst* text) {
  if (isNullConst(text)) return dropAndReturn(SQLIntConst::fromInt(0), this, text);
  SQLCharConst* t = text->asCharConst();
  if (t == nullptr) return dropAndReturn(shared(SQLIntConst::nullValue()), this, text);
  uint32_t m = textLength();
  int64_t at = m == 0 ? -1 : findBytes(t->text(), t->textLength(), 0, this->text(), m);
  SQLTerm::release(text);
  // Adding 1 makes the position count from 1 and turns the -1 of a failed search into 0.
  return toIntConst(static_cast<int32_t>(at + 1));
}

SQLConst* SQLCharConst::instr(SQLConst* search, SQLConst* start, SQLConst* occurrence) {
  if (isNullConst(search) || isNullConst(start) || isNullConst(occurrence) ||
      search->asCharConst() == nullptr) {
    return dropAndReturn(emptyChar(), this, search, start, occurrence);
  }
  SQLCharConst* t = search->asCharConst();
  int32_t p = start->asInt(), n = occurrence->asInt();
  uint32_t len = textLength();
  if (p < 1 || static_cast<int64_t>(p) > len || n < 1) {
    return dropAndReturn(emptyChar(), this, search, start, occurrence);
  }
  uint32_t m = t->textLength();
  int32_t result = 0;
  if (m == 0) {
    result = p;  // an empty text is found at once
  } else {
    uint32_t from = static_cast<uint32_t>(p - 1);
    for (;;) {
      int64_t at = findBytes(text(), len, from, t->text(), m);
      if (at < 0) break;
      if (--n == 0) {
        result = static_cast<int32_t>(at + 1);
        break;
      }
      // The search goes on behind the whole match, so occurrences never overlap: in 'aaaa' the
      // second 'aa' is found at position 3, not 2.
      from = static_cast<uint32_t>(at) + m;
    }
  }
  // this is left out here because toIntConst is still called on it.
  drop(search, start, occurrence);
  return toIntConst(result);
}

SQLConst* SQLCharConst::insert(SQLConst* position, SQLConst* count, SQLConst* replacement) {
  if (isNullConst(position) || isNullConst(count) || isNullConst(replacement) ||
      replacement->asCharConst() == nullptr) {
    return dropAndReturn(emptyChar(), this, position, count, replacement);
  }
  int32_t p = position->asInt(), c = count->asInt();
  if (p <= 0) return dropAndReturn(emptyChar(), this, position, count, replacement);
  SQLCharConst* r = replacement->asCharConst();
  uint64_t len = textLength(), rl = r->textLength();
  // q is the number of bytes kept in front. A position past the end falls on the last character,
  // and the test for len == 0 keeps len - 1 from wrapping.
  uint64_t q = len == 0 ? 0 : (static_cast<uint64_t>(p) > len ? len - 1 : static_cast<uint64_t>(p - 1));
  // k is the number of bytes removed, at most those left after q. For 'abcdef', position 3, count
  // 2 and 'XYZ', q and k are both 2, and the result is 'abXYZef' with 2 + 3 + 2 bytes.
  uint64_t k = c <= 0 ? 0 : (static_cast<uint64_t>(c) < len - q ? static_cast<uint64_t>(c) : len - q);
  SQLCharConst* out = alloc(q + rl + (len - q - k));
  if (out != nullptr) {
    char* v = out->valuePtr();
    std::memcpy(v, text(), q);
    std::memcpy(v + q, r->text(), rl);
    std::memcpy(v + q + rl, text() + q + k, len - q - k);
  }
  return dropAndReturn(out, this, position, count, replacement);
}

// Works in two passes, first counting the matches to size the result and then filling it. Both
// must step through the text in the same way, or the copies would not fit the allocation.
SQLConst* SQLCharConst::replace(SQLConst* search, SQLConst* replacement) {
  if (isNullConst(search) || isNullConst(replacement) || search->asCharConst() == nullptr ||
      replacement->asCharConst() == nullptr) {
    return dropAndReturn(emptyChar(), this, search, replacement);
  }
  SQLCharConst* t = search->asCharConst();
  SQLCharConst* r = replacement->asCharConst();
  uint32_t len = textLength(), m = t->textLength(), rl = r->textLength();
  if (len == 0) return dropAndReturn(emptyChar(), this, search, replacement);
  uint64_t occurrences = 0;
  // An empty search text would match without moving forward, and the loop would not end.
  if (m > 0) {
    for (int64_t at = findBytes(text(), len, 0, t->text(), m); at >= 0;
         at = findBytes(text(), len, static_cast<uint32_t>(at) + m, t->text(), m)) {
      ++occurrences;
    }
  }
  if (occurrences == 0) return dropAndReturn(this, search, replacement);
  // Matches do not overlap, so the subtraction cannot go below 0. Replacing 'X' by 'yz' in 'aXbX'
  // gives 4 - 2 + 4 = 6 bytes.
  const uint64_t size = len - occurrences * m + occurrences * rl;
  if (!grownTextFits(size, len)) return dropAndReturn(nullptr, this, search, replacement);
  SQLCharConst* out = alloc(size);
  if (out != nullptr) {
    char* v = out->valuePtr();
    uint32_t from = 0;
    for (int64_t at = findBytes(text(), len, 0, t->text(), m); at >= 0;
         at = findBytes(text(), len, from, t->text(), m)) {
      uint32_t a = static_cast<uint32_t>(at);
      std::memcpy(v, text() + from, a - from);
      v += a - from;
      std::memcpy(v, r->text(), rl);
      v += rl;
      from = a + m;
    }
    // Copies what follows the last match. When the size is 0 this and the copies above have length
    // 0, so the shared empty constant stays untouched.
    std::memcpy(v, text() + from, len - from);
  }
  return dropAndReturn(out, this, search, replacement);
}

}  // namespace lomasql
