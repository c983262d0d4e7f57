// The constant intern table (see const_table.h).
#include "sql_engine/foundation/values/const_table.h"

#include <cstring>

#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An INTEGER or a NUMERIC: a number whose text may carry zeros its value
// does not (a column keeps 1.50, an INTEGER column 6.0 as given).
bool isNumber(SQLConst* c) { return c->asNumConst() != nullptr || c->asIntConst() != nullptr; }

// A text compared by value follows the collation of comparisons, DISTINCT
// and GROUP BY: 'abc' and 'ABC', 'Müller' and 'MUELLER' are one value.
bool isText(SQLConst* c) { return c->asCharConst() != nullptr; }

// A FLOAT by its double, however its text is written (1.5E3 and 1500.0).
bool isFloat(SQLConst* c) { return c->asFloatConst() != nullptr; }

uint32_t floatHash(double x) {
  if (x == 0.0) x = 0.0;  // -0.0 hashes as 0.0, which it equals
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  uint32_t h = 2166136261u;
  for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// The hash of a number by its value: over its text without blanks, a plus
// sign, leading zeros of the whole part and trailing zeros of the fraction
// (1.5, 01.50 and +1.500 hash alike, -0.0 as 0), at most 30 characters of
// it, read in place.
uint32_t numberHash(const char* t) {
  while (*t == ' ') ++t;
  bool negative = false;
  if (*t == '+' || *t == '-') negative = *t++ == '-';
  while (*t == '0') ++t;
  const char* whole = t;
  while (isDigit(*t)) ++t;
  const char* wholeEnd = t;
  const char* fraction = t;
  const char* fractionEnd = t;
  if (*t == '.') {
    fraction = ++t;
    while (isDigit(*t)) ++t;
    fractionEnd = t;
    while (fractionEnd > fraction && fractionEnd[-1] == '0') --fractionEnd;
  }
  uint32_t h = 2166136261u;
  uint32_t n = 0;
  const auto put = [&](char c) {
    if (n++ < 30) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  if (whole == wholeEnd && fraction == fractionEnd) {
    put('0');
  } else {
    if (negative) put('-');
    for (const char* p = whole; p < wholeEnd; ++p) put(*p);
    if (fraction < fractionEnd) put('.');
    for (const char* p = fraction; p < fractionEnd; ++p) put(*p);
  }
  return h;
}

}  // namespace

SQLConstTable::SQLConstTable(uint32_t requestedSize, bool byValue) : HashTab(requestedSize, 0), byValue_(byValue) {
  textKeys_ = false;
  relocMode_ = 2;  // only the values are heap pointers
}

uint32_t SQLConstTable::hashOf(SQLConst* c) const {
  if (!byValue_) return c->hash();
  if (isNumber(c)) return numberHash(c->text());
  if (isFloat(c)) return floatHash(c->asDouble());
  return isText(c) ? hashGerman(c->text()) : c->hash();
}

SQLConstTable::~SQLConstTable() { dropEntries(false); }

HashTab::Entry* SQLConstTable::findEqual(SQLConst* c, uint32_t hash) const {
  Entry* e = buckets_[hash % bucketCount_];
  while (e != nullptr && e->crc != hash) e = e->next;
  if (e == nullptr) return nullptr;
  SQLType* const type = c->type();
  const bool byCompare = byValue_ && (isNumber(c) || isText(c) || isFloat(c));
  for (; e != nullptr; e = e->next) {
    if (e->crc != hash) continue;
    SQLConst* v = static_cast<SQLConst*>(e->value);
    if (v == c) return e;
    if (v->type() != type) continue;
    if (byCompare ? c->compare(v) == 0 : c->compareValue(v) == 0) return e;
  }
  return nullptr;
}

SQLConst* SQLConstTable::intern(SQLConst* c) {
  if (c == nullptr) return nullptr;
  // A parameter marker changes its value between executions: never shared.
  if (c->asPlaceHolder() != nullptr) return c;
  uint32_t h = hashOf(c);
  if (Entry* e = findEqual(c, h)) {
    SQLConst* earlier = static_cast<SQLConst*>(e->value);
    earlier->addRef();
    SQLTerm::release(c);
    ++hits_;
    return earlier;
  }
  Entry* e = static_cast<Entry*>(Heap::hpTryNew(sizeof(Entry)));
  if (e == nullptr) return c;  // unshared, the table unchanged
  // A set of a million distinct values keeps chains of one or two entries.
  growWithEntries();
  e->key = h;
  e->crc = h;
  e->value = c;
  Entry*& head = buckets_[h % bucketCount_];
  e->next = head;
  head = e;
  ++count_;
  return c;
}

int SQLConstTable::contains(SQLConst* c) const {
  return c != nullptr && findEqual(c, hashOf(c)) != nullptr ? 1 : 0;
}

}  // namespace lomasql
