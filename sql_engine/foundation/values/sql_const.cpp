// Base bodies of the constant protocol (see sql_const.h).
#include "sql_engine/foundation/values/sql_const.h"

#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/heap/thread_records.h"
#include "sql_engine/foundation/platform/hot_tls.h"
#include "sql_engine/foundation/platform/thread_end.h"
#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"

namespace lomasql {

namespace {
// The live count, in shares of the threads: a thread changes only its own
// (a plain load and store, on a line no other thread writes), so that
// values made and dropped on many threads at once take no lock and share no
// counter; the count is the sum of the shares, modulo 2^32 (a share alone
// runs off where one thread makes what another drops). A share is never
// freed: a thread that ends hands it, with its part of the count, to the
// next new thread, and the list of shares (reachable from g_shares) only
// grows to the most threads that ever made values at once.
struct alignas(64) LiveShare {  // a cache line each
  // Unsigned, so that a share may run below zero and the sum still comes out right: if one thread
  // makes 5 constants and another drops 3 of them, the shares hold 5 and 2^32 - 3, which add up to
  // 2.
  std::atomic<uint32_t> count{0};
  std::atomic<bool> taken{true};
  LiveShare* next = nullptr;  // set before the share is published, then fixed
};
std::atomic<LiveShare*> g_shares{nullptr};

// Null until the thread first makes or drops a constant, then its share for every later change.
LOMASQL_HOT_TLS thread_local LiveShare* t_share = nullptr;

// Gives the thread's share back when it ends.
void giveShareBack(void* value) {
  // Cleared before the share is offered to others: a constant dropped later in this thread's end
  // then takes a share anew through countLive, instead of writing to one that may already have a
  // new owner.
  t_share = nullptr;
  // Release order publishes the last count stored here, so that a next owner who reads the flag
  // with acquire order goes on from that count and loses no change.
  static_cast<LiveShare*>(value)->taken.store(false, std::memory_order_release);
}

LiveShare* takeShare() {
  // One registration serves the whole process; keep() below names the calling thread's own share
  // as the value giveShareBack receives.
  static ThreadEnd shareEnd(&giveShareBack);
  LiveShare* share = takeThreadRecord(g_shares);
  t_share = share;
  shareEnd.keep(share);
  return share;
}

void countLive(uint32_t change) {
  LiveShare* share = t_share != nullptr ? t_share : takeShare();
  // A separate load and store loses nothing because only the owning thread writes this share. The
  // atomic type is there for liveCount, which reads it from other threads.
  share->count.store(share->count.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}
}  // namespace

SQLConst::SQLConst() { countLive(1); }

// The count drops where the block goes (operator delete): every constant
// dies through delete.
SQLConst::~SQLConst() = default;

// Being noexcept, it lets a new expression test the block for null: the constructor is then
// skipped, so a constant that got no memory is not counted either.
void* SQLConst::operator new(size_t n) noexcept { return HeapObject::operator new(n); }

void SQLConst::operator delete(void* p) noexcept {
  // Adds 2^32 - 1, which modulo 2^32 takes one away. The thread that drops a constant changes its
  // own share, whichever thread made it.
  countLive(0u - 1u);
  HeapObject::operator delete(p);
}

int32_t SQLConst::liveCount() {
  // The shares are read one after another while their owners may go on, so the sum is exact only
  // when no thread is making or dropping constants.
  uint32_t live = 0;
  for (LiveShare* s = g_shares.load(std::memory_order_acquire); s != nullptr; s = s->next) {
    live += s->count.load(std::memory_order_relaxed);
  }
  return static_cast<int32_t>(live);
}

void* SQLConst::allocateBlock(uint64_t valueBytes, uint64_t written) {
  // Tested before the object's size is added. A size of exactly kMaxValueBytes still passes.
  if (valueBytes > kMaxValueBytes) {
    faultResultTooLarge();
    return nullptr;
  }
  // Raised before the total and the fill are worked out, so that both cover the padding: an empty
  // text from makeText asks for 1 byte with 1 written, gets 4, and bytes 1 to 3 are zeroed below.
  if (valueBytes < 4) valueBytes = 4;
  uint64_t total = sizeof(SQLConst) + valueBytes;
  void* block = Heap::hpTryNew(static_cast<size_t>(total));
  if (block == nullptr) {
    faultResultTooLarge();
    return nullptr;
  }
  if (written < valueBytes) {
    std::memset(static_cast<char*>(block) + sizeof(SQLConst) + written, 0, static_cast<size_t>(valueBytes - written));
  }
  return block;
}

// The block must have room for n + 1 bytes. With n 0 the text pointer is not read and only the NUL
// is written.
void SQLConst::setText(const char* text, uint64_t n) {
  char* v = valuePtr();
  if (n > 0) std::memcpy(v, text, static_cast<size_t>(n));
  v[n] = '\0';
}

SQLConst* SQLConst::drop(SQLConst* a, SQLConst* b, SQLConst* c, SQLConst* d) {
  SQLTerm::release(a);
  SQLTerm::release(b);
  SQLTerm::release(c);
  SQLTerm::release(d);
  return nullptr;
}

// The result is built as an argument, so it is complete before any operand is released; callers
// rely on this to read this while making it. A null result passes through with the operands
// released all the same.
SQLConst* SQLConst::dropAndReturn(SQLConst* result, SQLConst* a, SQLConst* b, SQLConst* c,
                                  SQLConst* d) {
  drop(a, b, c, d);
  return result;
}

SQLConst* SQLConst::shared(SQLConst* c) {
  if (c != nullptr) c->addRef();
  return c;
}

SQLConst* SQLConst::toIntConst(int32_t n) { return dropAndReturn(SQLIntConst::fromInt(n), this); }

SQLConst* SQLConst::toWholeConst() {
  int64_t v = 0;
  // On success the INTEGER is made first and this released after; on failure this is released
  // here, so the caller's reference is used up either way.
  if (asWhole(v)) return dropAndReturn(SQLIntConst::fromWhole(v), this);
  SQLTerm::release(this);
  faultNumericOverflow();
  return nullptr;
}

// On success this is still held and the caller must release it, while other is gone in both cases.
// When other fails, a is never read, so neither number may be used after false.
bool SQLConst::wholeOperands(SQLConst* other, int64_t& a, int64_t& b) {
  const bool whole = other->asWhole(b) && asWhole(a);
  SQLTerm::release(other);
  if (whole) return true;
  SQLTerm::release(this);
  faultNumericOverflow();
  return false;
}

int32_t SQLConst::powerExponent(SQLConst* exponent) {
  int64_t k = 0;
  exponent->asWhole(k);  // saturated beyond 64 bits: far beyond all the same
  // Keeps the parity: 4294967297 is odd and becomes 2147483647, 4294967296 is even and becomes
  // 2147483646. At the lower end INT32_MIN is the even limit and INT32_MIN + 1 the odd one.
  if (k > INT32_MAX) return (k & 1) != 0 ? INT32_MAX : INT32_MAX - 1;
  if (k < INT32_MIN) return (k & 1) != 0 ? INT32_MIN + 1 : INT32_MIN;
  return static_cast<int32_t>(k);
}

// The call through the member pointer is virtual and reaches the FLOAT class's own body. A slot
// passed here must therefore be overridden there, or the base body would call viaFloat again
// without end.
SQLConst* SQLConst::viaFloat(SQLConst* (SQLConst::*slot)()) {
  SQLConst* f = SQLFloatConst::fromDouble(asDouble());
  SQLTerm::release(this);
  return f != nullptr ? (f->*slot)() : nullptr;
}

int SQLConst::toSQL(String& out) { return appendText(out); }

// The base tells no two values apart: it knows only "not a constant" (-1), "above NULL" (1) and
// otherwise 0, so a class whose values have an order needs its own compare.
int SQLConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  // A parameter marker is no constant to fold or merge with: it sorts apart.
  if (c == nullptr || c->asPlaceHolder() != nullptr) return -1;
  return c->asNullConst() != nullptr ? 1 : 0;
}

SQLConst* SQLConst::evaluate() {
  // A constant is its own value; the added reference is the caller's to release, apart from the
  // one the expression tree holds.
  addRef();
  return this;
}

int32_t SQLConst::displaySize() { return static_cast<int32_t>(std::strlen(text())); }

SQLConst* SQLConst::convertTo(SQLType*) { return drop(this); }

SQLConst* SQLConst::abs() {
  int32_t n = asInt();
  return toIntConst(n < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n);
}

SQLConst* SQLConst::acos() { return viaFloat(&SQLConst::acos); }
SQLConst* SQLConst::asin() { return viaFloat(&SQLConst::asin); }
SQLConst* SQLConst::atan() { return viaFloat(&SQLConst::atan); }
SQLConst* SQLConst::cos() { return viaFloat(&SQLConst::cos); }
SQLConst* SQLConst::cot() { return viaFloat(&SQLConst::cot); }
SQLConst* SQLConst::exp() { return viaFloat(&SQLConst::exp); }
SQLConst* SQLConst::log() { return viaFloat(&SQLConst::log); }
SQLConst* SQLConst::log10() { return viaFloat(&SQLConst::log10); }
SQLConst* SQLConst::sin() { return viaFloat(&SQLConst::sin); }
SQLConst* SQLConst::sqrt() { return viaFloat(&SQLConst::sqrt); }
SQLConst* SQLConst::tan() { return viaFloat(&SQLConst::tan); }

SQLConst* SQLConst::atan2(SQLConst* x) {
  SQLConst* f = SQLFloatConst::fromDouble(asDouble());
  SQLTerm::release(this);
  // The float slot would have consumed x; as it is never reached without f, x has to be released
  // here.
  if (f == nullptr) return drop(x);
  return f->atan2(x);
}

// The date operations of the base stand for "does not apply": both operands are released and null
// is returned with no fault left. An override must consume its operands in the same way.
SQLConst* SQLConst::addDay(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addHour(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addMinute(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addMonth(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addQuarter(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addSecond(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addWeek(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::addYear(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::diffDay(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffHour(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffMinute(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffMonth(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffQuarter(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffSecond(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffWeek(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::diffYear(SQLConst* other) { return drop(this, other); }

SQLConst* SQLConst::ascii() { return drop(this); }
SQLConst* SQLConst::ceiling() { return drop(this); }
SQLConst* SQLConst::dayname() { return drop(this); }
SQLConst* SQLConst::dayofmonth() { return drop(this); }
SQLConst* SQLConst::dayofweek() { return drop(this); }
SQLConst* SQLConst::dayofyear() { return drop(this); }
SQLConst* SQLConst::hour() { return drop(this); }
SQLConst* SQLConst::length() { return drop(this); }
SQLConst* SQLConst::lower() { return drop(this); }
SQLConst* SQLConst::ltrim() { return drop(this); }
SQLConst* SQLConst::minute() { return drop(this); }
SQLConst* SQLConst::month() { return drop(this); }
SQLConst* SQLConst::monthname() { return drop(this); }
SQLConst* SQLConst::quarter() { return drop(this); }
SQLConst* SQLConst::rtrim() { return drop(this); }
SQLConst* SQLConst::second() { return drop(this); }
SQLConst* SQLConst::upper() { return drop(this); }
SQLConst* SQLConst::week() { return drop(this); }
SQLConst* SQLConst::year() { return drop(this); }

SQLConst* SQLConst::concat(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::divide(SQLConst* divisor) { return drop(this, divisor); }
SQLConst* SQLConst::left(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::locate(SQLConst* text) { return drop(this, text); }
SQLConst* SQLConst::minus(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::plus(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::power(SQLConst* exponent) { return drop(this, exponent); }
SQLConst* SQLConst::repeat(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::right(SQLConst* count) { return drop(this, count); }
SQLConst* SQLConst::round(SQLConst* digits) { return drop(this, digits); }
SQLConst* SQLConst::times(SQLConst* other) { return drop(this, other); }
SQLConst* SQLConst::truncate(SQLConst* digits) { return drop(this, digits); }
SQLConst* SQLConst::replace(SQLConst* search, SQLConst* replacement) {
  return drop(this, search, replacement);
}
SQLConst* SQLConst::substring(SQLConst* start, SQLConst* length) {
  return drop(this, start, length);
}
SQLConst* SQLConst::insert(SQLConst* start, SQLConst* length, SQLConst* text) {
  return drop(this, start, length, text);
}
SQLConst* SQLConst::instr(SQLConst* text, SQLConst* start, SQLConst* occurrence) {
  return drop(this, text, start, occurrence);
}

SQLConst* SQLConst::bitAnd(SQLConst* other) {
  int64_t a = 0, b = 0;
  if (!wholeOperands(other, a, b)) return nullptr;
  // Only two non-negative numbers are combined, as 12 and 10 give 8; with a negative one on either
  // side the answer is the NULL of this constant's type.
  if (a >= 0 && b >= 0) return dropAndReturn(SQLIntConst::fromWhole(a & b), this);
  return dropAndReturn(nullOfMyType(), this);
}

SQLConst* SQLConst::charFromCode() {
  int64_t code = 0;
  asWhole(code);
  // Only the low eight bits count: code 321 is 256 + 65 and gives the character 65, "A".
  char c = static_cast<char>(code & 0xFF);
  SQLTerm::release(this);
  return SQLCharConst::create(&c, 1);
}

int SQLConst::compareValue(SQLConst* other) {
  // A BINARY value is no text: it orders after every text.
  if (other->asBinaryConst() != nullptr) return -1;
  return compareText(text(), other->text());
}

SQLConst* SQLConst::nullOfMyType() { return SQLNullConst::nullOf(type()); }

// The NULL is made from type() before this is released. The divisor is not handled here: the
// caller must have released it already.
SQLConst* SQLConst::divisionByZero() { return dropAndReturn(nullOfMyType(), this); }

SQLConst* SQLConst::degrees() {
  // Read before the release, which may free this. The constant from pi() is only read, so no
  // reference to it is dropped.
  double x = asDouble();
  SQLTerm::release(this);
  return SQLFloatConst::fromResult((x * 180.0) / SQLFloatConst::pi()->asDouble());
}

SQLConst* SQLConst::radians() {
  double x = asDouble();
  SQLTerm::release(this);
  return SQLFloatConst::fromResult((SQLFloatConst::pi()->asDouble() * x) / 180.0);
}

SQLConst* SQLConst::floor() { return toIntConst(asInt()); }

SQLConst* SQLConst::sign() {
  int32_t n = asInt();
  return toIntConst(n < 0 ? -1 : (n > 0 ? 1 : 0));
}

SQLConst* SQLConst::mod(SQLConst* divisor) {
  // Both operands as whole numbers in 64 bits: a value beyond 32 bits (a
  // FLOAT, a NUMERIC, an INTEGER sum gone on as NUMERIC) has its exact
  // remainder, never that of a value cut to 32 bits.
  int64_t a = 0, b = 0;
  if (!wholeOperands(divisor, a, b)) return nullptr;
  // wholeOperands has already released the divisor, so only this is left for divisionByZero to
  // consume. For other divisors the remainder takes the dividend's sign: -7 by 3 gives -1.
  if (b == 0) return divisionByZero();
  // INT64_MIN % -1 has no 64-bit quotient.
  return dropAndReturn(SQLIntConst::fromWhole(b == -1 ? 0 : a % b), this);
}

SQLConst* SQLConst::space() {
  int32_t n = asInt();
  SQLTerm::release(this);
  // The empty text is one shared constant, so it needs a reference of its own for the caller to
  // release.
  if (n <= 0) return shared(SQLCharConst::empty());
  if (!grownTextFits(static_cast<uint64_t>(n), 0)) return nullptr;
  SQLCharConst* c = SQLCharConst::alloc(static_cast<uint64_t>(n));
  // Fills the n bytes only; the NUL behind them is left to alloc.
  if (c != nullptr) std::memset(c->valuePtr(), ' ', static_cast<size_t>(n));
  return c;
}

// Depends on the text alone, so constants of different types with the same text hash alike here.
uint32_t SQLConst::hash() { return crc32String(text(), 30); }

int SQLConst::keyBytes(char* buffer, uint32_t& room) {
  size_t n = std::strlen(text());
  // A longer text is cut without notice and 1 is still returned: "abcdef" with room 4 writes
  // "abcd" and leaves room at 4, while "ab" sets room to 2.
  if (n > room) n = room;
  std::memcpy(buffer, text(), n);
  room = static_cast<uint32_t>(n);
  return 1;
}

int SQLConst::appendText(String& out) {
  out.append(text());
  return 1;
}

}  // namespace lomasql
