// Result rows held as encoded bytes (see packed_rows.h).
#include "sql_engine/sql/exec/packed_rows.h"

#include <cstring>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/record_items.h"

namespace lomasql {

namespace {

// The first chunk is small (most results are a few rows); each next one
// doubles, up to the most a place's offset names.
constexpr uint32_t kFirstChunk = 1024;

// Copied with memcpy because slots are packed without padding, so p may stand at an address not
// aligned for a uint32_t.
uint32_t readU32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

PackedRows::~PackedRows() {
  for (uint32_t i = 0; i < objectCount_; ++i) SQLTerm::release(objects_[i]);
  Heap::hpDelete(objects_);
  Heap::hpDelete(uses_);
  for (uint32_t c = 0; c < chunkCount_; ++c) Heap::hpDelete(chunks_[c]);
  Heap::hpDelete(chunks_);
  Heap::hpDelete(places_);
}

// Room starts at 8 and doubles until need fits (need 9 gives 16), ending at UINT32_MAX instead of
// wrapping. The elements are copied as raw bytes and the old block is freed, so a pointer into the
// old array must not be used after this call.
void PackedRows::grow(void** array, uint32_t* room, uint32_t need, uint32_t size) {
  if (need <= *room) return;
  uint32_t next = *room < 8 ? 8 : *room;
  while (next < need) next = next > UINT32_MAX / 2 ? UINT32_MAX : next * 2;
  void* bigger = Heap::hpNew(size_t{next} * size);
  if (*array != nullptr) {
    std::memcpy(bigger, *array, size_t{*room} * size);
    Heap::hpDelete(*array);
  }
  *array = bigger;
  *room = next;
}

void PackedRows::putFixed(const void* bytes, uint32_t n) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  stage_.insert(stage_.end(), b, b + n);
}

// Takes the narrowest form that keeps the value and its sign: 100 takes 2 bytes with its tag, 300
// takes 3, 40000 takes 4, and anything outside 24 bits takes 5.
void PackedRows::addInteger(int32_t v) {
  ++stagedSlots_;
  if (v >= INT8_MIN && v <= INT8_MAX) {
    stage_.push_back(kInt8);
    const auto b = static_cast<int8_t>(v);
    putFixed(&b, 1);
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    stage_.push_back(kInt16);
    const auto h = static_cast<int16_t>(v);
    putFixed(&h, 2);
  } else if (v >= -(int32_t{1} << 23) && v < (int32_t{1} << 23)) {
    stage_.push_back(kInt24);
    const auto u = static_cast<uint32_t>(v);
    // Low byte first; readSlot puts the three bytes together in the same order.
    const uint8_t b[3] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16)};
    putFixed(b, 3);
  } else {
    stage_.push_back(kInt32);
    putFixed(&v, 4);
  }
}

void PackedRows::addText(const char* text, uint32_t n) {
  ++stagedSlots_;
  // A length of 0 must not go into the tag: kTagText + 0 is kTagText itself, which readSlot takes
  // for an empty slot. With kTagText at 9, a text of 5 bytes gets tag 14 and the longest, 246
  // bytes, gets 255.
  if (n != 0 && n <= kTagTextMost) {
    stage_.push_back(static_cast<uint8_t>(kTagText + n));
  } else if (n < 256) {
    stage_.push_back(kShortText);
    stage_.push_back(static_cast<uint8_t>(n));
  } else {
    stage_.push_back(kLongText);
    putFixed(&n, 4);
  }
  putFixed(text, n);
}

// Values are matched by pointer, and only with the column's latest entry. Values A, A, B, B, A in
// one column give entry 0 (two uses, the second as kCommonValue), entry 1 (two uses, both as
// kValue) and entry 2 for the last A, since B was the latest by then.
void PackedRows::addValue(SQLConst* value) {
  if (lastObject_.empty()) {
    lastObject_.assign(width_, UINT32_MAX);
    commonObject_.assign(width_, UINT32_MAX);
  }
  // The slots staged so far give the column number, so an add call that did not count its slot
  // would shift every later column.
  const uint32_t column = stagedSlots_++;
  uint32_t index = column < width_ ? lastObject_[column] : UINT32_MAX;
  // An entry whose use count is at its maximum gets no more rows; a new entry is started so that
  // the count cannot wrap.
  if (index != UINT32_MAX && objects_[index] == value && uses_[index] != UINT32_MAX) {
    SQLTerm::release(value);  // the entry holds one reference for all its rows
    ++uses_[index];
    // Set once and then left alone: kCommonValue slots carry no index, so changing it would make
    // rows already stored show another object.
    if (commonObject_[column] == UINT32_MAX) commonObject_[column] = index;
    if (commonObject_[column] == index) {
      stage_.push_back(kCommonValue);
      return;
    }
  } else {
    grow(reinterpret_cast<void**>(&objects_), &objectRoom_, objectCount_ + 1, sizeof(SQLConst*));
    grow(reinterpret_cast<void**>(&uses_), &useRoom_, objectCount_ + 1, sizeof(uint32_t));
    index = objectCount_++;
    objects_[index] = value;
    uses_[index] = 1;
    if (column < width_) lastObject_[column] = index;
  }
  stage_.push_back(kValue);
  putFixed(&index, 4);
}

// The stage is copied whole into one chunk, so a row never spans two; the unused end of the chunk
// before is left. Chunk sizes go 1024, 2048 and so on up to 1 MiB, unless a long row needs more.
bool PackedRows::endRow() {
  const auto n = static_cast<uint32_t>(stage_.size());
  if (chunkCount_ == 0 || lastSize_ - lastUsed_ < n) {
    // Checked before anything is changed, so a refused row leaves the stored rows and the stage as
    // they were.
    if (chunkCount_ == kChunksMost || count_ == UINT32_MAX) return false;
    uint32_t size = lastSize_ == 0 ? kFirstChunk : (lastSize_ < kChunkMost ? lastSize_ * 2 : kChunkMost);
    // A row longer than a chunk has one of its own (it starts at offset 0).
    if (size < n) size = n;
    grow(reinterpret_cast<void**>(&chunks_), &chunkRoom_, chunkCount_ + 1, sizeof(uint8_t*));
    chunks_[chunkCount_++] = static_cast<uint8_t*>(Heap::hpNew(size));
    lastSize_ = size;
    lastUsed_ = 0;
  }
  grow(reinterpret_cast<void**>(&places_), &placeRoom_, count_ + 1, sizeof(uint32_t));
  // Chunk number in the upper 12 bits, offset in the lower 20: chunk 3, offset 40 gives 3 *
  // 1048576 + 40 = 3145768.
  places_[count_++] = (chunkCount_ - 1) << kOffsetBits | lastUsed_;
  if (n != 0) std::memcpy(chunks_[chunkCount_ - 1] + lastUsed_, stage_.data(), n);
  lastUsed_ += n;
  // A chunk past the offsets' reach (a long row's own) takes no other row.
  if (lastUsed_ >= kChunkMost) lastUsed_ = lastSize_;
  return true;
}

// Slots differ in length and have no index, so a row is read from column 0 on, each call given the
// pointer the last one returned. The column matters only for kCommonValue. A text points into the
// row's bytes and an object comes without a new reference.
const uint8_t* PackedRows::readSlot(const uint8_t* p, uint32_t column, Slot* s) const {
  const uint8_t tag = *p++;
  *s = Slot{};
  switch (tag) {
    case kInt8:
      s->kind = kNumber;
      s->number = static_cast<int8_t>(*p);
      return p + 1;
    case kInt16: {
      int16_t h = 0;
      std::memcpy(&h, p, 2);
      s->kind = kNumber;
      s->number = h;
      return p + 2;
    }
    case kInt24: {
      // Flipping bit 23 and subtracting 0x800000 restores the sign: 0xFFFFFF becomes 0x7FFFFF,
      // then -1.
      const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      s->kind = kNumber;
      // Sign-extended from 24 bits.
      s->number = static_cast<int32_t>(u ^ 0x800000u) - 0x800000;
      return p + 3;
    }
    case kInt32:
      s->kind = kNumber;
      s->number = static_cast<int32_t>(readU32(p));
      return p + 4;
    case kShortText:
      s->kind = kText;
      s->length = *p;
      s->text = reinterpret_cast<const char*>(p + 1);
      return p + 1 + s->length;
    case kLongText:
      s->kind = kText;
      s->length = readU32(p);
      s->text = reinterpret_cast<const char*>(p + 4);
      return p + 4 + s->length;
    case kValue:
      s->kind = kObject;
      s->object = readU32(p);
      s->value = objects_[s->object];
      return p + 4;
    case kCommonValue:
      s->kind = kObject;
      s->object = commonObject_[column];
      s->value = objects_[s->object];
      return p;
    // Tags above kTagText are short texts with their length in the tag; kEmpty ends here too and
    // leaves the slot empty.
    default:
      if (tag > kTagText) {
        s->kind = kText;
        s->length = tag - kTagText;
        s->text = reinterpret_cast<const char*>(p);
        return p + s->length;
      }
      return p;
  }
}

PackedRows::Slot PackedRows::slot(uint32_t i, uint32_t column) const {
  Slot s;
  if (column >= width_) return s;
  const uint8_t* p = rowBytes(i);
  for (uint32_t c = 0; c <= column; ++c) p = readSlot(p, c, &s);
  return s;
}

// A value that cannot be made leaves its slot unfilled and the remaining columns are still
// decoded. Slots of row beyond width_ are not touched.
bool PackedRows::decodeBytes(const uint8_t* p, DBSQLItem* row, bool emptyFirst) const {
  bool made = true;
  const uint32_t width = width_ < row->count() ? width_ : row->count();
  for (uint32_t c = 0; c < width; ++c) {
    if (emptyFirst) row->empty(c);
    Slot s;
    p = readSlot(p, c, &s);
    switch (s.kind) {
      case kEmptySlot: break;
      case kNumber:
        if (DBSQLItem::holdsInPlace(s.number)) {
          row->fillNumber(c, s.number);
        } else if (SQLIntConst* v = SQLIntConst::fromInt(s.number)) {
          row->fill(c, v);
        } else {
          made = false;
        }
        break;
      case kText: {
        // Making the value may allocate: the bytes are in a chunk (a big
        // block, which stays where it is) or in the stage.
        SQLCharConst* v = SQLCharConst::create(s.text, s.length);
        if (v != nullptr) {
          row->fill(c, v);
        } else {
          made = false;
        }
        break;
      }
      case kObject:
        // Null once dropObjects released the entry; otherwise row gets a reference of its own.
        if (s.value != nullptr) row->fill(c, s.value->addRef());
        break;
    }
  }
  return made;
}

bool PackedRows::decode(uint32_t i, DBSQLItem* row) const { return decodeBytes(rowBytes(i), row, true); }

// Call it once for a row: a second call would use up the count of another row sharing the entry,
// and its object could go too early.
void PackedRows::dropObjects(uint32_t i) {
  const uint8_t* p = rowBytes(i);
  for (uint32_t c = 0; c < width_; ++c) {
    Slot s;
    p = readSlot(p, c, &s);
    const uint32_t index = s.object;
    // The kind is tested first because index is UINT32_MAX for any other slot.
    if (s.kind == kObject && uses_[index] != 0 && --uses_[index] == 0) {
      SQLTerm::release(objects_[index]);
      objects_[index] = nullptr;
    }
  }
}

namespace {

// A heap array of count elements of size bytes in room of its own size.
void shrink(void** array, uint32_t* room, uint32_t count, uint32_t size) {
  // A count of 0 frees the array and leaves it null with no room, from which grow can start again.
  if (*array == nullptr || *room == count) return;
  void* fitted = count != 0 ? Heap::hpNew(size_t{count} * size) : nullptr;
  if (fitted != nullptr) std::memcpy(fitted, *array, size_t{count} * size);
  Heap::hpDelete(*array);
  *array = fitted;
  *room = count;
}

}  // namespace

void PackedRows::trim() {
  shrink(reinterpret_cast<void**>(&places_), &placeRoom_, count_, sizeof(uint32_t));
  shrink(reinterpret_cast<void**>(&objects_), &objectRoom_, objectCount_, sizeof(SQLConst*));
  shrink(reinterpret_cast<void**>(&uses_), &useRoom_, objectCount_, sizeof(uint32_t));
}

// Only the places move; the row bytes stay in their chunks. With order {2, 0, 1}, row 2 comes
// first. Each entry must be below count_.
void PackedRows::permute(const std::vector<uint32_t>& order) {
  // A copy, since writing places_ directly would overwrite places still to be read.
  std::vector<uint32_t> before(places_, places_ + count_);
  for (uint32_t k = 0; k < count_ && k < order.size(); ++k) places_[k] = before[order[k]];
}

// Rows name chunks and objects by number, so no byte inside a chunk has to change.
void PackedRows::relocate() {
  // The cells are read where the arrays are now, before they move.
  for (uint32_t i = 0; i < objectCount_; ++i) Heap::hpRelocate(&objects_[i]);
  Heap::hpRelocate(&objects_);
  Heap::hpRelocate(&uses_);
  for (uint32_t c = 0; c < chunkCount_; ++c) Heap::hpRelocate(&chunks_[c]);
  Heap::hpRelocate(&chunks_);
  Heap::hpRelocate(&places_);
}

}  // namespace lomasql
