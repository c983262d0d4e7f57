// Row images of a change buffer.
//
// The packed form: one raw block of count_ slots in order, each a tag byte
// (Tag), and for a tag with bytes their count (seven bits a byte, the low
// ones first, the high bit set on every byte but the last) and the bytes: a
// text with its NUL behind (the NUL not counted), a BINARY's bytes as they
// are. A value reads back as a constant of its class with the very text it
// had (an INTEGER "+007" stays "+007"); a NULL reads back as the shared
// NULL, since the buffer's readers, its apply and its log treat every NULL
// alike (the field's blanks).
#include "sql_engine/sql/txn/sql_record.h"

#include <cstring>
#include <vector>

#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {
namespace {

enum Tag : uint8_t {
  kEmpty = 0,
  kNull,
  kInteger,
  kNumeric,
  kChar,
  kFloat,
  kDate,
  kTime,
  kTimeStamp,
  kBit,
  kBinary,
  kNoTag  // a value the packed form does not keep
};

Tag tagOf(SQLConst* c) {
  if (c == nullptr) return kEmpty;
  if (c->asNullConst() != nullptr) return kNull;
  if (c->asIntConst() != nullptr) return kInteger;
  if (c->asNumConst() != nullptr) return kNumeric;
  if (c->asCharConst() != nullptr) return kChar;
  if (c->asFloatConst() != nullptr) return kFloat;
  if (c->asTimeStampConst() != nullptr) return kTimeStamp;  // before DATE, its base
  if (c->asDateConst() != nullptr) return kDate;
  if (c->asTimeConst() != nullptr) return kTime;
  if (c->asBitConst() != nullptr) return kBit;
  if (c->asBinaryConst() != nullptr) return kBinary;
  return kNoTag;
}

bool hasBytes(uint8_t tag) { return tag != kEmpty && tag != kNull; }

// The bytes a tagged value keeps: a BINARY's own, else its text.
void bytesOf(SQLConst* c, uint8_t tag, const uint8_t** bytes, uint64_t* length) {
  if (tag == kBinary) {
    SQLBinaryConst* b = c->asBinaryConst();
    *bytes = b->data();
    *length = b->size();
    return;
  }
  *bytes = reinterpret_cast<const uint8_t*>(c->text());
  *length = std::strlen(c->text());
}

uint32_t countBytes(uint64_t n) {
  uint32_t k = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++k;
  }
  return k;
}

uint8_t* putCount(uint8_t* p, uint64_t n) {
  while (n >= 0x80) {
    *p++ = static_cast<uint8_t>(n | 0x80);
    n >>= 7;
  }
  *p++ = static_cast<uint8_t>(n);
  return p;
}

const uint8_t* getCount(const uint8_t* p, uint64_t* n) {
  uint64_t v = 0;
  for (uint32_t shift = 0;; shift += 7) {
    const uint8_t b = *p++;
    v |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) break;
  }
  *n = v;
  return p;
}

// The slot after the one at p (its tag).
const uint8_t* skipSlot(const uint8_t* p) {
  const uint8_t tag = *p++;
  if (!hasBytes(tag)) return p;
  uint64_t n;
  p = getCount(p, &n);
  return p + n + (tag == kBinary ? 0 : 1);
}

// The constant of a packed slot: a new reference (null when memory ran out).
SQLConst* unpackSlot(const uint8_t* p) {
  const uint8_t tag = *p++;
  if (tag == kEmpty) return nullptr;
  if (tag == kNull) return SQLConst::shared(SQLNullConst::defaultNull());
  uint64_t n;
  p = getCount(p, &n);
  const char* text = reinterpret_cast<const char*>(p);
  switch (tag) {
    case kInteger: return SQLIntConst::fromText(text);
    case kNumeric: return SQLNumConst::fromText(text, static_cast<uint32_t>(n));
    case kChar: return n == 0 ? SQLConst::shared(SQLCharConst::empty()) : SQLCharConst::create(text, n);
    case kFloat: return SQLFloatConst::fromText(text);
    case kDate:
      return n == 0 ? SQLConst::shared(SQLDateConst::nullValue()) : SQLDateConst::fromDate(Date(text, "dmy"));
    case kTime: return SQLTimeConst::fromText(text);
    case kTimeStamp: return SQLTimeStampConst::fromText(text);
    case kBit: return SQLBitConst::fromInt(n == 1 && text[0] == '1' ? 1 : 0);
    case kBinary: return n == 0 ? SQLConst::shared(SQLBinaryConst::empty()) : SQLBinaryConst::create(p, n);
    default: return nullptr;
  }
}

SQLConst** newSlots(uint32_t n) {
  if (n == 0) return nullptr;
  auto** slots = static_cast<SQLConst**>(Heap::hpNew(sizeof(SQLConst*) * n));
  std::memset(slots, 0, sizeof(SQLConst*) * n);
  return slots;
}

}  // namespace

HeldValue::~HeldValue() { SQLTerm::release(value_); }

SQLRecord::SQLRecord(uint32_t recNo, uint32_t count)
    : count_(static_cast<uint16_t>(count)), flags_(0), recNo_(recNo), values_(newSlots(count)) {}

SQLRecord::~SQLRecord() {
  if (isPacked()) {
    Heap::hpDelete(packed_);
    return;
  }
  for (uint32_t i = 0; values_ != nullptr && i < count_; ++i) SQLTerm::release(values_[i]);
  Heap::hpDelete(values_);
}

void SQLRecord::relocate() {
  if (isPacked()) {
    Heap::hpRelocate(&packed_);
    return;
  }
  // Slots first, read where the array is now; then the array itself.
  for (uint32_t i = 0; values_ != nullptr && i < count_; ++i) Heap::hpRelocate(&values_[i]);
  Heap::hpRelocate(&values_);
}

bool SQLRecord::hasValue(uint32_t i) const {
  if (i >= count_) return false;
  if (!isPacked()) return values_ != nullptr && values_[i] != nullptr;
  const uint8_t* p = packed_;
  for (uint32_t k = 0; k < i; ++k) p = skipSlot(p);
  return *p != kEmpty;
}

SQLConst* SQLRecord::valueAt(uint32_t i) const {
  if (i >= count_) return nullptr;
  if (!isPacked()) return values_ != nullptr && values_[i] != nullptr ? SQLConst::shared(values_[i]) : nullptr;
  const uint8_t* p = packed_;
  for (uint32_t k = 0; k < i; ++k) p = skipSlot(p);
  return unpackSlot(p);
}

bool SQLRecord::packedSlots(SlotText* out) const {
  if (!isPacked()) return false;
  const uint8_t* p = packed_;
  for (uint32_t i = 0; i < count_; ++i, p = skipSlot(p)) {
    SlotText& slot = out[i];
    const uint8_t tag = *p;
    slot = {tag == kEmpty ? SlotText::kEmpty : SlotText::kOther, p, 0};
    if (tag == kNull) {
      slot.kind = SlotText::kText;  // no bytes
    } else if (tag == kInteger || tag == kNumeric || tag == kChar) {
      uint64_t n;
      const uint8_t* bytes = getCount(p + 1, &n);
      // An exact number of no text is made (and warned of) as a constant.
      if (n != 0 || tag == kChar) slot = {SlotText::kText, bytes, static_cast<uint32_t>(n)};
    }
  }
  return true;
}

void SQLRecord::valuesAt(SQLConst** out) const {
  if (!isPacked()) {
    for (uint32_t i = 0; i < count_; ++i) out[i] = valueAt(i);
    return;
  }
  const uint8_t* p = packed_;
  for (uint32_t i = 0; i < count_; ++i, p = skipSlot(p)) out[i] = unpackSlot(p);
}

SQLConst* SQLRecord::value(uint32_t i) {
  if (i >= count_ || !unpack() || values_ == nullptr) return nullptr;
  return values_[i];
}

int SQLRecord::setValue(uint32_t i, SQLConst* value) {
  const bool packed = isPacked();
  if (i >= count_ || !unpack() || values_ == nullptr) {
    SQLTerm::release(value);
    return 0;
  }
  SQLTerm::release(values_[i]);
  values_[i] = value;
  if (packed) pack();
  return 1;
}

void SQLRecord::pack() {
  if (isPacked() || values_ == nullptr) return;
  // Each slot's tag and bytes, found once for the size and the writing.
  struct Part {
    uint8_t tag;
    const uint8_t* bytes;
    uint64_t n;
  };
  constexpr uint32_t kFew = 32;
  Part few[kFew];
  std::vector<Part> many;
  if (count_ > kFew) many.resize(count_);
  Part* parts = count_ > kFew ? many.data() : few;
  uint64_t size = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    Part& part = parts[i];
    part.tag = tagOf(values_[i]);
    if (part.tag == kNoTag) return;
    size += 1;
    if (!hasBytes(part.tag)) continue;
    bytesOf(values_[i], part.tag, &part.bytes, &part.n);
    size += countBytes(part.n) + part.n + (part.tag == kBinary ? 0 : 1);
  }
  auto* block = static_cast<uint8_t*>(Heap::hpTryNew(size));
  if (block == nullptr) return;  // stays open
  uint8_t* p = block;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint8_t tag = parts[i].tag;
    *p++ = tag;
    if (!hasBytes(tag)) continue;
    const uint8_t* bytes = parts[i].bytes;
    const uint64_t n = parts[i].n;
    p = putCount(p, n);
    if (n != 0) std::memcpy(p, bytes, n);
    p += n;
    if (tag != kBinary) *p++ = 0;
  }
  for (uint32_t i = 0; i < count_; ++i) SQLTerm::release(values_[i]);
  Heap::hpDelete(values_);
  packed_ = block;
  flags_ = static_cast<uint16_t>(flags_ | kPacked);
}

bool SQLRecord::unpack() {
  if (!isPacked()) return true;
  SQLConst** slots = newSlots(count_);
  const uint8_t* p = packed_;
  for (uint32_t i = 0; i < count_; ++i) {
    if (*p != kEmpty) {
      slots[i] = unpackSlot(p);
      if (slots[i] == nullptr) {
        for (uint32_t k = 0; k < i; ++k) SQLTerm::release(slots[k]);
        Heap::hpDelete(slots);
        return false;
      }
    }
    p = skipSlot(p);
  }
  Heap::hpDelete(packed_);
  values_ = slots;
  flags_ = static_cast<uint16_t>(flags_ & ~kPacked);
  return true;
}

int SQLRecord::compareNumbers(void*, void* a, void* b) {
  return static_cast<int32_t>(static_cast<SQLRecord*>(a)->recNo_ - static_cast<SQLRecord*>(b)->recNo_);
}

int SQLRecord::remap(const int32_t* map, uint32_t newCount) {
  const bool packed = isPacked();
  bool inPlace = newCount >= count_;
  for (uint32_t i = 0; inPlace && map != nullptr && i < count_; ++i) inPlace = map[i] == static_cast<int32_t>(i);
  if (packed && inPlace) {
    // The slots keep their places: the packed block takes empty slots at
    // its end (a row of a statement naming the buffer's first columns, as
    // an INSERT of a load without its last column does), never opened.
    const uint8_t* end = packed_;
    for (uint32_t i = 0; i < count_; ++i) end = skipSlot(end);
    const auto used = static_cast<size_t>(end - packed_);
    auto* block = static_cast<uint8_t*>(Heap::hpTryNew(used + (newCount - count_)));
    if (block == nullptr) return 0;
    std::memcpy(block, packed_, used);
    std::memset(block + used, kEmpty, newCount - count_);
    Heap::hpDelete(packed_);
    packed_ = block;
    count_ = static_cast<uint16_t>(newCount);
    return 1;
  }
  if (!unpack()) return 0;
  SQLConst** fresh = newSlots(newCount);
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t to = map != nullptr ? static_cast<uint32_t>(map[i]) : i;
    if (to < newCount) {
      fresh[to] = values_[i];
    } else {
      SQLTerm::release(values_[i]);
    }
  }
  Heap::hpDelete(values_);
  values_ = fresh;
  count_ = static_cast<uint16_t>(newCount);
  if (packed) pack();
  return 1;
}

int SQLRecord::mergeFrom(SQLRecord* other) {
  if (other == nullptr) return 1;
  const bool packed = isPacked() || other->isPacked();
  if (!unpack() || !other->unpack()) {
    delete other;
    return 0;
  }
  for (uint32_t i = 0; i < count_ && i < other->count_; ++i) {
    if (other->values_[i] != nullptr) {
      SQLTerm::release(values_[i]);
      values_[i] = other->values_[i];
      other->values_[i] = nullptr;
    }
  }
  delete other;
  if (packed) pack();
  return 1;
}

}  // namespace lomasql
