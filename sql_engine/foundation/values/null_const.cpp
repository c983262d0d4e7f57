// SQL NULL: its conversions, its order and what each function gives for it
// (see null_const.h).
#include "sql_engine/foundation/values/null_const.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

namespace {

SQLNullConst* g_defaultNull = nullptr;  // shared, keeps its creation reference

// These four add a reference to a shared constant that its owner hands out without one. The
// functions below return them as results, and each result is released by whoever receives it.
SQLConst* intNull() { return SQLConst::shared(SQLIntConst::nullValue()); }
SQLConst* floatNull() { return SQLConst::shared(SQLFloatConst::nullValue()); }
SQLConst* dateNull() { return SQLConst::shared(SQLDateConst::nullValue()); }
SQLConst* emptyChar() { return SQLConst::shared(SQLCharConst::empty()); }

}  // namespace

// Takes over the caller's reference to type, also when no constant can be made; the caller must
// not release it in either case. For a type the caller does not own a reference to, makeShared is
// the one to call.
SQLNullConst* SQLNullConst::create(SQLType* type) {
  SQLNullConst* n = make<SQLNullConst>(1);
  if (n == nullptr) {
    SQLTerm::release(type);
    return nullptr;
  }
  n->type_ = type;
  return n;
}

SQLNullConst* SQLNullConst::makeShared(SQLType* type) {
  // The extra reference is the one create takes over. The shared types, such as
  // SQLType::numeric15_4() below, thus keep their own.
  if (type != nullptr) type->addRef();
  return create(type);
}

// No reference is added for the caller; nullOf shows the use, taking one with shared first. If
// making it fails, the pointer stays null and the next call tries again.
SQLNullConst* SQLNullConst::defaultNull() {
  if (g_defaultNull == nullptr) g_defaultNull = makeShared(SQLType::numeric15_4());
  return g_defaultNull;
}

// Goes through convertTo so that the choice of NULL for each type stands in one place. The
// reference taken here is the one convertTo releases. A type that convertTo has no case for gives
// no value.
SQLConst* SQLNullConst::nullOf(SQLType* type) {
  SQLConst* d = shared(defaultNull());
  return d != nullptr ? d->convertTo(type) : nullptr;
}

int SQLNullConst::createShared() { return defaultNull() != nullptr ? 1 : 0; }

void SQLNullConst::relocateShared() { Heap::hpRelocate(&g_defaultNull); }

int SQLNullConst::toSQL(String& out) {
  // A text read back (a view's file) keeps the NULL's type: an untyped NULL
  // compares and combines otherwise (a NULL of a text column is its empty
  // text), and NULL = NULL is refused as having no type.
  SQLType* t = type();
  // A NULL without a type, and one of an interval type, is written as plain NULL even in a stored
  // text.
  if (isStoredText() != 0 && t != nullptr && t->code() != SQLType::kInterval) {
    // NULL casts to CHAR, VARCHAR and BINARY, which hold it as the empty
    // value as TEXT and the other binary types do.
    out.append("CAST(NULL AS ");
    if (t->code() == SQLType::kText) {
      out.append("VARCHAR(255)");
    } else if (t->isBinaryClass() && t->code() != SQLType::kBinary && t->code() != SQLType::kBit) {
      // A length of zero or less is written as 1, so the text never holds BINARY(0). A VARBINARY
      // NULL of length 20 becomes CAST(NULL AS BINARY(20)). BINARY and BIT are left to the branch
      // below, which writes the type's own name.
      out.append("BINARY(").appendInt(t->length() > 0 ? t->length() : 1).appendChar(')');
    } else if (t->toSQL(out) == 0) {
      // By now "CAST(NULL AS " is already in out, so a caller that gets 0 must not use the text.
      return 0;
    }
    out.appendChar(')');
    return 1;
  }
  out.append("NULL");
  return 1;
}

// Two NULLs are equal here whatever their types, so that NULLs can be ordered and grouped
// together. Against other constants a NULL comes first, the counterpart of SQLIntConst::compare,
// which answers 1 for a NULL on its right; this method never answers 1.
int SQLNullConst::compare(SQLExpr* other) {
  if (other == nullptr) return -1;
  if (other->asNullConst() != nullptr) return 0;
  SQLConst* c = other->asConst();
  return c != nullptr && equalsEmpty(c) ? 0 : -1;
}

bool SQLNullConst::equalsEmpty(SQLConst* c) {
  // A text's NULL is the empty text however it came about (a NULL of a text
  // type evaluates to it), and texts order the empty one as a text.
  if (c->asCharConst() != nullptr || c->isEmpty() == 0) return false;
  // A NULL without a type equals an empty value of any type except a text, which was ruled out
  // above. One with a type equals only an empty value of the same class.
  SQLType* mine = type();
  return mine == nullptr || mine->hasClass(c->type()) != 0;
}

// Does not use up this, unlike convertTo: the result carries a reference of its own, and the
// caller keeps the one it had.
SQLConst* SQLNullConst::evaluate() {
  SQLType* t = type();
  if (t != nullptr) {
    // From here on a NULL of a text type is the shared empty CHAR and no longer a SQLNullConst, so
    // the functions further down are not reached for it after evaluation. The binary types are
    // treated alike.
    if (t->isCharacterClass()) return emptyChar();
    if (t->code() == SQLType::kBinary || t->code() == SQLType::kVarBinary ||
        t->code() == SQLType::kImage) {
      return shared(SQLBinaryConst::empty());
    }
    if (t->code() == SQLType::kDate) return dateNull();
  }
  addRef();
  return this;
}

SQLConst* SQLNullConst::convertTo(SQLType* type) {
  // Stays null for a missing type or one without a case below; this is released all the same, so
  // the caller is left with no value and nothing to free.
  SQLConst* result = nullptr;
  if (type != nullptr) {
    switch (type->code()) {
      case SQLType::kInteger:
      case SQLType::kSmallInt:
      // The three whole-number types share the one INTEGER NULL.
      case SQLType::kTinyInt: result = intNull(); break;
      case SQLType::kNumeric: result = shared(SQLNumConst::nullValue()); break;
      case SQLType::kFloat: result = floatNull(); break;
      case SQLType::kTime: result = shared(SQLTimeConst::nullValue()); break;
      case SQLType::kTimeStamp: result = shared(SQLTimeStampConst::nullValue()); break;
      case SQLType::kBit: result = shared(SQLBitConst::nullValue()); break;
      case SQLType::kChar:
      case SQLType::kVarChar: result = emptyChar(); break;
      case SQLType::kDate: result = dateNull(); break;
      case SQLType::kBinary:
      case SQLType::kVarBinary:
      case SQLType::kImage: result = shared(SQLBinaryConst::empty()); break;
      default: break;
    }
  }
  // The result got its reference before this one is dropped. If both are the same shared constant,
  // as when an INTEGER NULL is converted to INTEGER, the two cancel out and it stays alive.
  return dropAndReturn(result, this);
}

// The text of a NULL is empty, and 1 reports that as a success. The word NULL comes from toSQL
// alone.
int SQLNullConst::appendText(String&) { return 1; }

// The INTEGER NULL.
SQLConst* SQLNullConst::abs() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::ascii() { return dropAndReturn(intNull(), this); }
// The type of this NULL is not consulted: CEILING of a FLOAT NULL gives the INTEGER NULL too.
// round and truncate at the end of the file differ, as they return the NULL they were called on.
SQLConst* SQLNullConst::ceiling() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::dayofmonth() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::dayofweek() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::dayofyear() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::floor() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::hour() { return dropAndReturn(intNull(), this); }
// NULL and not 0, although the text of a NULL has no characters.
SQLConst* SQLNullConst::length() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::minute() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::month() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::quarter() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::second() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::sign() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::week() { return dropAndReturn(intNull(), this); }
SQLConst* SQLNullConst::year() { return dropAndReturn(intNull(), this); }
// The other operand is released without being read, so its value cannot matter: any operand, valid
// or not for the function, leads to the same NULL.
SQLConst* SQLNullConst::bitAnd(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffDay(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffHour(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffMinute(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffMonth(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffQuarter(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffSecond(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffWeek(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::diffYear(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::locate(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
SQLConst* SQLNullConst::mod(SQLConst* o) { return dropAndReturn(intNull(), this, o); }
// All four references are used up, one for each operand; a reference left out of the list would
// leak its constant.
SQLConst* SQLNullConst::instr(SQLConst* a, SQLConst* b, SQLConst* c) {
  return dropAndReturn(intNull(), this, a, b, c);
}

// The FLOAT NULL.
SQLConst* SQLNullConst::acos() { return dropAndReturn(floatNull(), this); }
// No range or pole test is needed in this group, because the argument has no value. The result is
// typed FLOAT so that it matches what the function gives for a number.
SQLConst* SQLNullConst::asin() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::atan() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::cos() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::cot() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::degrees() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::exp() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::log() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::log10() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::radians() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::sin() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::sqrt() { return dropAndReturn(floatNull(), this); }
SQLConst* SQLNullConst::tan() { return dropAndReturn(floatNull(), this); }
// Here the NULL is the operand the method is called on; x is released unread.
SQLConst* SQLNullConst::atan2(SQLConst* x) { return dropAndReturn(floatNull(), this, x); }

// The NULL of a TIME or a TIMESTAMP moved by an interval stays the NULL of
// its type, as a moved TIME or TIMESTAMP stays one: as the null DATE it
// would no longer equal the NULLs of its column. Every other NULL moves to
// the null DATE.
SQLConst* SQLNullConst::moved(SQLConst* count) {
  const SQLType* t = type();
  if (t != nullptr && (t->code() == SQLType::kTime || t->code() == SQLType::kTimeStamp)) {
    // Only count is released. The reference to this passes on to the caller as the result, so the
    // constant must not be listed among the dropped ones.
    return dropAndReturn(this, count);
  }
  // The shared null DATE replaces this, so here both references are given up.
  return dropAndReturn(dateNull(), this, count);
}
// The unit makes no difference to a NULL, so the eight methods share moved and differ only in
// name.
SQLConst* SQLNullConst::addDay(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addHour(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addMinute(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addMonth(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addQuarter(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addSecond(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addWeek(SQLConst* n) { return moved(n); }
SQLConst* SQLNullConst::addYear(SQLConst* n) { return moved(n); }

// The empty CHAR.
SQLConst* SQLNullConst::charFromCode() { return dropAndReturn(emptyChar(), this); }
// These functions give texts, and a NULL text is held as the empty CHAR, as evaluate does it. An
// expression around them therefore goes on with a CHAR constant: UPPER(LTRIM(NULL)) calls upper on
// the empty CHAR, not on this class.
SQLConst* SQLNullConst::dayname() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::lower() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::ltrim() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::monthname() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::rtrim() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::space() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::upper() { return dropAndReturn(emptyChar(), this); }
SQLConst* SQLNullConst::left(SQLConst* n) { return dropAndReturn(emptyChar(), this, n); }
SQLConst* SQLNullConst::repeat(SQLConst* n) { return dropAndReturn(emptyChar(), this, n); }
SQLConst* SQLNullConst::right(SQLConst* n) { return dropAndReturn(emptyChar(), this, n); }
// The search and replacement texts are released unread, and the result is empty even when the
// replacement is not.
SQLConst* SQLNullConst::replace(SQLConst* a, SQLConst* b) {
  return dropAndReturn(emptyChar(), this, a, b);
}
SQLConst* SQLNullConst::substring(SQLConst* a, SQLConst* b) {
  return dropAndReturn(emptyChar(), this, a, b);
}
SQLConst* SQLNullConst::insert(SQLConst* a, SQLConst* b, SQLConst* c) {
  return dropAndReturn(emptyChar(), this, a, b, c);
}

// The NULL itself.
SQLConst* SQLNullConst::concat(SQLConst* o) { return dropAndReturn(this, o); }
// Returning this keeps the type of the left NULL: a FLOAT NULL plus INTEGER 1 stays the FLOAT
// NULL, while INTEGER 1 plus a FLOAT NULL gives the INTEGER NULL in SQLIntConst::plus. The divisor
// is not read, so a NULL divided by 0 is a NULL and not a division by zero.
SQLConst* SQLNullConst::divide(SQLConst* o) { return dropAndReturn(this, o); }
SQLConst* SQLNullConst::minus(SQLConst* o) { return dropAndReturn(this, o); }
SQLConst* SQLNullConst::plus(SQLConst* o) { return dropAndReturn(this, o); }
SQLConst* SQLNullConst::power(SQLConst* o) { return dropAndReturn(this, o); }
// The digits are dropped unread and the NULL keeps its type, so a NUMERIC NULL is still a NUMERIC
// one after rounding.
SQLConst* SQLNullConst::round(SQLConst* o) { return dropAndReturn(this, o); }
SQLConst* SQLNullConst::times(SQLConst* o) { return dropAndReturn(this, o); }
SQLConst* SQLNullConst::truncate(SQLConst* o) { return dropAndReturn(this, o); }

}  // namespace lomasql
