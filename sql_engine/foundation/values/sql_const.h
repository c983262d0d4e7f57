// SQLConst: the immutable, reference-counted value of one SQL type, with one
// subclass per type. The SQL functions and operators are its virtual
// operations; each value class overrides those that make sense for it.
// Contracts:
// - Consuming operations (all that return SQLConst*, except nullOfMyType)
//   take over the caller's reference to the receiver and to every constant
//   argument and return a new reference, or null when the operation does not
//   apply or its result cannot be had (then value_fault.h tells why, if it
//   is an error). The caller holds none of the operands afterwards.
// - Queries (asInt, asWhole, asDouble, compare, compareValue, hash, keyBytes,
//   appendText, isEmpty, displaySize, type) consume nothing. The type of
//   convertTo is borrowed.
// - NULL sorts below every value and equals NULL; a division by zero gives
//   the NULL of the dividend's type, never an error.
// - A constant is one heap block: the object, then its value bytes (a
//   NUL-terminated text for every class but BINARY). Value classes add no
//   fields, so the value always starts at the same offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/value_fault.h"

namespace lomasql {

class String;

class SQLConst : public SQLExpr {
 public:
  SQLConst();
  SQLConst(const SQLConst&) = delete;
  SQLConst& operator=(const SQLConst&) = delete;
  ~SQLConst() override;
  // A constant made with new (a result) rather than make: a heap object.
  static void* operator new(size_t n) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  // Gives the block back and counts the constant gone under one lock.
  static void operator delete(void* p) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // The value bytes, directly behind the object in its block.
  char* valuePtr() { return reinterpret_cast<char*>(this) + sizeof(SQLConst); }
  const char* valuePtr() const { return reinterpret_cast<const char*>(this) + sizeof(SQLConst); }
  const char* text() const { return valuePtr(); }

  // Releases this and returns the INTEGER constant of n.
  SQLConst* toIntConst(int32_t n);
  // Releases this and returns its whole number (asWhole) as an INTEGER, or
  // beyond 32 bits as SQLIntConst::fromWhole gives it; beyond 64 bits no
  // value and the fault "Numeric Overflow".
  SQLConst* toWholeConst();

  // Constants alive in the process (shared instances included).
  static int32_t liveCount();

  // Releases each argument (null allowed) and returns null.
  static SQLConst* drop(SQLConst* a, SQLConst* b = nullptr, SQLConst* c = nullptr,
                        SQLConst* d = nullptr);
  // Releases the operands and returns result.
  static SQLConst* dropAndReturn(SQLConst* result, SQLConst* a, SQLConst* b = nullptr,
                                 SQLConst* c = nullptr, SQLConst* d = nullptr);
  // Adds a reference to a shared constant (null stays null).
  static SQLConst* shared(SQLConst* c);

  // ---- expression protocol ----
  int toSQL(String& out) override;  // the value text
  SQLConst* asConst() override { return this; }
  int compare(SQLExpr* other) override;
  SQLConst* evaluate() override;
  int32_t displaySize() override;

  // ---- constant protocol ----
  virtual SQLConst* convertTo(SQLType* type);
  virtual SQLConst* abs();
  virtual SQLConst* acos();
  virtual SQLConst* addDay(SQLConst* count);
  virtual SQLConst* addHour(SQLConst* count);
  virtual SQLConst* addMinute(SQLConst* count);
  virtual SQLConst* addMonth(SQLConst* count);
  virtual SQLConst* addQuarter(SQLConst* count);
  virtual SQLConst* addSecond(SQLConst* count);
  virtual SQLConst* addWeek(SQLConst* count);
  virtual SQLConst* addYear(SQLConst* count);
  virtual SQLConst* ascii();
  virtual double asDouble() { return 0.0; }
  virtual SQLConst* asin();
  virtual int32_t asInt() { return 0; }
  // The value as the whole number asInt reads, without the cut to 32 bits:
  // false (out saturated) when it lies beyond the 64-bit range.
  virtual bool asWhole(int64_t& out) {
    out = asInt();
    return true;
  }
  virtual SQLConst* atan();
  virtual SQLConst* atan2(SQLConst* x);
  virtual SQLConst* bitAnd(SQLConst* other);
  virtual SQLConst* ceiling();
  virtual SQLConst* charFromCode();
  virtual int compareValue(SQLConst* other);
  virtual SQLConst* concat(SQLConst* other);
  virtual SQLConst* cos();
  virtual SQLConst* cot();
  virtual SQLConst* nullOfMyType();
  virtual SQLConst* dayname();
  virtual SQLConst* dayofmonth();
  virtual SQLConst* dayofweek();
  virtual SQLConst* dayofyear();
  virtual SQLConst* degrees();
  virtual SQLConst* diffDay(SQLConst* other);
  virtual SQLConst* diffHour(SQLConst* other);
  virtual SQLConst* diffMinute(SQLConst* other);
  virtual SQLConst* diffMonth(SQLConst* other);
  virtual SQLConst* diffQuarter(SQLConst* other);
  virtual SQLConst* diffSecond(SQLConst* other);
  virtual SQLConst* diffWeek(SQLConst* other);
  virtual SQLConst* diffYear(SQLConst* other);
  virtual SQLConst* divide(SQLConst* divisor);
  virtual SQLConst* divisionByZero();
  virtual SQLConst* exp();
  virtual SQLConst* floor();
  virtual uint32_t hash();
  virtual SQLConst* hour();
  virtual SQLConst* insert(SQLConst* start, SQLConst* length, SQLConst* text);
  virtual SQLConst* instr(SQLConst* text, SQLConst* start, SQLConst* occurrence);
  virtual int isEmpty() { return 0; }
  virtual SQLConst* left(SQLConst* count);
  virtual SQLConst* length();
  virtual SQLConst* locate(SQLConst* text);
  virtual SQLConst* log();
  virtual SQLConst* log10();
  virtual SQLConst* lower();
  virtual SQLConst* ltrim();
  virtual SQLConst* minus(SQLConst* other);
  virtual SQLConst* minute();
  virtual SQLConst* mod(SQLConst* divisor);
  virtual SQLConst* month();
  virtual SQLConst* monthname();
  virtual SQLConst* negate() { return this; }
  // Copies at most room bytes of the index key form into buffer (no NUL)
  // and sets room to the count written.
  virtual int keyBytes(char* buffer, uint32_t& room);
  virtual int appendText(String& out);
  virtual SQLConst* plus(SQLConst* other);
  virtual SQLConst* power(SQLConst* exponent);
  virtual SQLConst* quarter();
  virtual SQLConst* radians();
  virtual SQLConst* repeat(SQLConst* count);
  virtual SQLConst* replace(SQLConst* search, SQLConst* replacement);
  virtual SQLConst* right(SQLConst* count);
  virtual SQLConst* round(SQLConst* digits);
  virtual SQLConst* rtrim();
  virtual SQLConst* second();
  virtual SQLConst* sign();
  virtual SQLConst* sin();
  virtual SQLConst* space();
  virtual SQLConst* sqrt();
  virtual SQLConst* substring(SQLConst* start, SQLConst* length);
  virtual SQLConst* tan();
  virtual SQLConst* times(SQLConst* other);
  virtual SQLConst* truncate(SQLConst* digits);
  virtual SQLConst* upper();
  virtual SQLConst* week();
  virtual SQLConst* year();

 protected:
  // A new constant of class T with room for valueBytes value bytes (at least
  // four), zero-filled; null when the size exceeds kMaxValueBytes (with the
  // fault "Result too large") or the block cannot be had.
  template <class T>
  static T* make(uint64_t valueBytes) {
    static_assert(sizeof(T) == sizeof(SQLConst), "value classes add no fields");
    void* block = allocateBlock(valueBytes);
    if (block == nullptr) return nullptr;
    return Heap::hpMarkObject(new (block) T());
  }
  // A new constant of class T holding n bytes of text and a NUL, and room
  // zero-filled bytes behind them (for a class that keeps more of its value
  // there).
  template <class T>
  static T* makeText(const char* text, uint64_t n, uint64_t room = 0) {
    static_assert(sizeof(T) == sizeof(SQLConst), "value classes add no fields");
    // The text and its NUL are written at once: only the bytes behind them
    // are zero-filled.
    void* block = allocateBlock(n + 1 + room, n + 1);
    if (block == nullptr) return nullptr;
    T* c = Heap::hpMarkObject(new (block) T());
    c->setText(text, n);
    return c;
  }
  void setText(const char* text, uint64_t n);

  // The whole numbers (asWhole) of this and other in a and b, other
  // released: false, this released too and the fault "Numeric Overflow"
  // left, when one of them lies beyond 64 bits.
  bool wholeOperands(SQLConst* other, int64_t& a, int64_t& b);
  // The exponent of a POWER as a 32-bit count (consumes nothing): one beyond
  // 32 bits is held to the largest count of its parity, which gives every
  // base the answer the whole count gives (an overflow, 0, or 1 and -1).
  static int32_t powerExponent(SQLConst* exponent);

  // The slot via FLOAT: a FLOAT of asDouble, then the same slot on it.
  SQLConst* viaFloat(SQLConst* (SQLConst::*slot)());

 private:
  // A block for a constant of valueBytes value bytes (at least four), the
  // value bytes from written on zero-filled (the caller writes those
  // before); null with the fault as make describes.
  static void* allocateBlock(uint64_t valueBytes, uint64_t written = 0);
};

inline bool isNullConst(SQLConst* c) { return c != nullptr && c->asNullConst() != nullptr; }

}  // namespace lomasql
