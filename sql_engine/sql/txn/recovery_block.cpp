// One change buffer as a block of the recovery file: the writer and the
// reader of the block format (names, counts, deleted numbers, records with
// their null bitmaps and values, padding to 16 bytes).
#include <cstring>
#include <string>
#include <vector>

#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/txn/recovery_file.h"
#include "sql_engine/sql/txn/recovery_stream.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {

constexpr uint32_t kAlignment = 16;
// The smallest record: mark, number, "(" and ")" (no bitmap without columns).
constexpr uint32_t kMinRecordBytes = 7;

bool isLengthForm(const SQLType* type) {
  if (type == nullptr) return false;
  uint32_t code = type->code();
  return code == SQLType::kBinary || code == SQLType::kVarBinary || code == SQLType::kImage;
}

SQLType* columnType(SQLTerms* columns, uint32_t i) {
  SQLTerm* t = columns != nullptr ? columns->at(i) : nullptr;
  SQLColumn* c = t != nullptr ? t->asColumn() : nullptr;
  return c != nullptr ? c->type() : nullptr;
}

// The bytes a value is kept as: a binary value's bytes, else its text.
void valueBytes(SQLConst* value, String& text, const uint8_t** bytes, uint32_t* length) {
  if (SQLBinaryConst* b = value->asBinaryConst()) {
    *bytes = b->data();
    *length = static_cast<uint32_t>(b->size());
    return;
  }
  if (!isNullConst(value)) value->appendText(text);
  *bytes = reinterpret_cast<const uint8_t*>(text.data());
  *length = text.length();
}

uint32_t roundUp(uint32_t n, uint32_t block) { return block <= 1 ? n : (n + block - 1) / block * block; }

int writeValueBytes(SQLReaderWriter& out, const uint8_t* bytes, uint32_t length, SQLType* type, SQLEncoder* encoder) {
  if (encoder != nullptr) {
    // An enciphered table's values never reach the log in clear: the plain
    // length, then the bytes padded to whole cipher blocks and enciphered.
    uint32_t padded = roundUp(length, encoder->blockSize());
    auto* block = static_cast<uint8_t*>(Heap::hpNew(padded != 0 ? padded : 1));
    std::memset(block, 0, padded != 0 ? padded : 1);
    if (length != 0) std::memcpy(block, bytes, length);
    encoder->encrypt(block, padded);
    int ok = out.writeLong(length) & out.writeBytes(block, padded);
    std::memset(block, 0, padded != 0 ? padded : 1);
    Heap::hpDelete(block);
    return ok;
  }
  if (isLengthForm(type)) return out.writeLong(length) & out.writeBytes(bytes, length);
  return out.writeBytes(bytes, length) & out.writeEnd();
}

int writeValue(SQLReaderWriter& out, SQLConst* value, SQLType* type, SQLEncoder* encoder) {
  String text;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (value != nullptr) valueBytes(value, text, &bytes, &length);
  return writeValueBytes(out, bytes, length, type, encoder);
}

// Whether text is the "%d" text of a 32-bit number (no sign but '-', no
// leading zero, no "-0"), and that number.
bool integerText(const char* text, uint32_t length, int32_t* value) {
  const bool negative = length != 0 && text[0] == '-';
  const uint32_t first = negative ? 1 : 0;
  if (length == first || length - first > 10 || (text[first] == '0' && length - first > 1)) return false;
  int64_t magnitude = 0;
  for (uint32_t i = first; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (negative && magnitude == 0) return false;
  if (magnitude > (negative ? int64_t{2147483648} : int64_t{2147483647})) return false;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// The value of a number column from its stored text. The commit writes a
// value's text into the field as it stands ("2.5" and "9999999999" in an
// INTEGER column, "007" as given), so the replay must give the field that
// very text: an INTEGER where the text is one, else a NUMERIC keeping it.
// A NUMERIC column's text of ten or more characters is a NUMERIC in any case.
SQLConst* exactNumberFromText(const char* text, uint32_t length, bool integerAllowed) {
  int32_t value;
  if (integerAllowed && integerText(text, length, &value)) return SQLIntConst::fromInt(value);
  return SQLNumConst::fromText(text, length);
}

// The value of a column of the given type from its stored text; null for a
// text the type cannot read. Each is the value whose field the commit's own
// apply would have written.
SQLConst* valueFromText(SQLType* type, const char* text, uint32_t length) {
  uint32_t code = type->code();
  bool empty = length == 0;
  switch (code) {
    case SQLType::kBinary:
    case SQLType::kVarBinary:
    case SQLType::kImage:
      return SQLBinaryConst::create(text, length);
    case SQLType::kInteger:
    case SQLType::kSmallInt:
    case SQLType::kTinyInt:
      return empty ? SQLConst::shared(SQLIntConst::nullValue()) : exactNumberFromText(text, length, true);
    case SQLType::kNumeric:
      if (empty) return SQLConst::shared(SQLNumConst::nullValue());
      return exactNumberFromText(text, length, type->scale() == 0 && length < 10);
    case SQLType::kFloat:
      return empty ? SQLConst::shared(SQLFloatConst::nullValue()) : SQLFloatConst::fromText(text);
    case SQLType::kDate:
      return empty ? SQLConst::shared(SQLDateConst::nullValue()) : SQLDateConst::fromDate(Date(text, "dmy"));
    case SQLType::kTime:
      return empty ? SQLConst::shared(SQLTimeConst::nullValue()) : SQLTimeConst::fromText(text);
    case SQLType::kTimeStamp:
      return empty ? SQLConst::shared(SQLTimeStampConst::nullValue()) : SQLTimeStampConst::fromText(text);
    case SQLType::kBit:
      // A logical field is true for the text "1" alone.
      return empty ? SQLConst::shared(SQLBitConst::nullValue())
                   : SQLBitConst::fromInt(length == 1 && text[0] == '1' ? 1 : 0);
    default:
      return empty ? SQLConst::shared(SQLCharConst::empty()) : SQLCharConst::create(text, length);
  }
}

// Reads one value of a column; null on a format fault.
SQLConst* readValue(SQLReaderWriter& in, SQLType* type, SQLEncoder* encoder, uint32_t remaining) {
  if (encoder != nullptr) {
    uint32_t length;
    if (in.readLong(&length) == 0) return nullptr;
    uint32_t padded = roundUp(length, encoder->blockSize());
    if (padded < length || padded > remaining) return nullptr;
    const uint8_t* bytes;
    if (in.readBytes(&bytes, padded) == 0) return nullptr;
    auto* plain = static_cast<char*>(Heap::hpNew(uint64_t{padded} + 1));
    if (padded != 0) std::memcpy(plain, bytes, padded);
    encoder->decrypt(reinterpret_cast<uint8_t*>(plain), padded);
    plain[length] = '\0';
    SQLConst* value = valueFromText(type, plain, length);
    std::memset(plain, 0, uint64_t{padded} + 1);
    Heap::hpDelete(plain);
    return value;
  }
  if (isLengthForm(type)) {
    uint32_t length;
    const uint8_t* bytes;
    if (in.readLong(&length) == 0 || length > remaining || in.readBytes(&bytes, length) == 0) return nullptr;
    return SQLBinaryConst::create(bytes, length);
  }
  const char* text;
  if (in.readString(&text) == 0) return nullptr;
  return valueFromText(type, text, static_cast<uint32_t>(std::strlen(text)));
}

int expectClose(SQLReaderWriter& in) { return in.expectByte(']') != 0 && in.skipZeros(1) != 0 ? 1 : 0; }

}  // namespace

uint32_t SQLVirtualFile::save(ByteSink* sink, uint32_t* length, int32_t* ok) {
  SQLReaderWriter out(sink, SQLReaderWriter::kCapacity);
  uint32_t n = columns_ != nullptr ? columns_->count() : 0;
  uint32_t c = changed_->count() - appendedCount_;
  int good = out.writeString(tableName()) & out.writeLong(baseRecordCount_) & out.writeLong(baseFreeCount_) &
             out.writeLong(columnCount_) & out.writeLong(n) & out.writeLong(deleted_->count()) & out.writeLong(c) &
             out.writeLong(appendedCount_) & out.writeEnd();
  good &= out.writeByte('[');
  for (uint32_t i = 0; i < n; ++i) {
    SQLTerm* t = columns_->at(i);
    SQLColumn* column = t != nullptr ? t->asColumn() : nullptr;
    good &= out.writeString(column != nullptr ? column->name() : "");
  }
  good &= out.writeByte(']') & out.writeEnd() & out.writeByte('[');
  for (uint32_t i = 0; i < deleted_->count(); ++i) good &= out.writeLong(deletedAt(i));
  good &= out.writeByte(']') & out.writeEnd() & out.writeByte('[');
  uint32_t bitmapBytes = (n + 7) / 8;
  // A packed image's slots read in one walk; the common values' text is
  // written from the image as it stands: the bytes their constants give.
  using Slot = SQLRecord::SlotText;
  std::vector<Slot> slots;
  for (uint32_t k = 0; good != 0 && k < changed_->count(); ++k) {
    SQLRecord* r = changedAt(k);
    slots.resize(r->count());
    const bool packed = r->packedSlots(slots.data());
    const auto kindAt = [&](uint32_t i) {
      if (i >= r->count()) return Slot::kEmpty;
      if (packed) return slots[i].kind;
      return r->hasValue(i) ? Slot::kOther : Slot::kEmpty;
    };
    good &= out.writeByte(r->isFlagged() != 0 ? '*' : ' ') & out.writeLong(r->recNo());
    // One bit per column, set for an empty slot; in each group of eight the
    // first column takes the highest bit the group uses.
    for (uint32_t g = 0; g < bitmapBytes; ++g) {
      uint32_t first = g * 8;
      uint32_t width = n - first < 8 ? n - first : 8;
      uint8_t bits = 0;
      for (uint32_t b = 0; b < width; ++b) {
        if (kindAt(first + b) == Slot::kEmpty) bits = static_cast<uint8_t>(bits | (1u << (width - 1 - b)));
      }
      good &= out.writeByte(bits);
    }
    good &= out.writeByte('(');
    for (uint32_t i = 0; i < n; ++i) {
      const Slot::Kind kind = kindAt(i);
      if (kind == Slot::kEmpty) continue;
      if (kind == Slot::kText) {
        good &= writeValueBytes(out, slots[i].bytes, slots[i].length, columnType(columns_, i), encoder_);
      } else if (SQLConst* value = r->valueAt(i)) {
        good &= writeValue(out, value, columnType(columns_, i), encoder_);
        SQLTerm::release(value);
      }
    }
    good &= out.writeByte(')');
  }
  good &= out.writeByte(']') & out.writeEnd();
  if (out.byteCount() % kAlignment != 0) good &= out.writeZeros(kAlignment - out.byteCount() % kAlignment);
  good &= out.flush();
  if (good == 0) *ok = 0;
  *length = out.byteCount();
  return out.byteSum();
}

SQLErr* SQLVirtualFile::load(SQLReaderWriter* stream, ReplayTables* tables, const char* source) {
  SQLReaderWriter& in = *stream;
  String detail;
  // What a block that reads as well-formed must also be before replay may
  // write it into a table: it names only records the table holds, in the
  // order the writer keeps, and its new rows follow the table's end. A sum
  // put right over nonsense must not renumber or overwrite good rows.
  const char* damage = nullptr;
  SQLTerms* tableColumns = nullptr;
  SQLEncoder* encoder = nullptr;
  bool opened = false;
  bool good = false;
  // Each count is checked against the bytes the log still holds before it
  // sizes anything.
  uint32_t start = in.byteCount();
  do {
    const char* name;
    if (in.readString(&name) == 0) break;
    Heap::hpDelete(tableName_);
    tableName_ = Heap::hpStrDup(name);
    if (tables == nullptr || !tables->openTable(tableName_, &tableColumns, &encoder) || tableColumns == nullptr) {
      detail.append("cannot open table ").append(tableName_);
      break;
    }
    opened = true;
    uint32_t columnCount;
    uint32_t n;
    uint32_t d;
    uint32_t c;
    uint32_t a;
    if (in.readLong(&baseRecordCount_) == 0 || in.readLong(&baseFreeCount_) == 0 || in.readLong(&columnCount) == 0)
      break;
    columnCount_ = columnCount;
    freeHead_ = 0;
    if (tableColumns->count() != columnCount) {
      detail.append("column mismatch for table ").append(tableName_);
      break;
    }
    if (baseRecordCount_ > tables->recordCount()) {
      damage = "more records than the table holds";
      break;
    }
    if (in.readLong(&n) == 0 || in.readLong(&d) == 0 || in.readLong(&c) == 0 || in.readLong(&a) == 0 ||
        in.skipZeros(1) == 0)
      break;
    // Bounds: no more buffer columns than the table has, and no list longer
    // than the bytes left in the log could hold.
    uint32_t left = in.limitLeft();
    if (n > columnCount || n > UINT16_MAX || uint64_t{d} * 4 > left || uint64_t{c} + a > left / kMinRecordBytes) {
      damage = "counts beyond the log";
      break;
    }
    auto* columns = new SQLTerms(deleteObjects, n != 0 ? n : 1);
    setBufferColumns(columns);
    if (in.expectByte('[') == 0) break;
    bool namesGood = true;
    for (uint32_t i = 0; i < n && namesGood; ++i) {
      const char* columnName;
      if (in.readString(&columnName) == 0) {
        namesGood = false;
        break;
      }
      SQLColumn* match = nullptr;
      for (uint32_t j = 0; j < tableColumns->count() && match == nullptr; ++j) {
        SQLTerm* t = tableColumns->at(j);
        SQLColumn* col = t != nullptr ? t->asColumn() : nullptr;
        if (col != nullptr && compareNoCase(col->name(), columnName) == 0) match = col;
      }
      if (match == nullptr) {
        detail.append("invalid column ").append(columnName).append(" for table ").append(tableName_);
        namesGood = false;
      } else if (match->type() == nullptr) {
        namesGood = false;
      } else {
        columns->append(match->addRef());
      }
    }
    if (!namesGood || expectClose(in) == 0) break;
    buildColumnMap();
    delete deleted_;
    deleted_ = new Vector(keepObjects, d != 0 ? d : 1);
    deleted_->setRelocateItems(0);
    if (in.expectByte('[') == 0) break;
    bool numbersGood = true;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < d && numbersGood; ++i) {
      uint32_t number;
      numbersGood = in.readLong(&number) != 0;
      if (numbersGood && (number <= previous || number > baseRecordCount_)) {
        damage = "deleted record numbers out of order or beyond the table";
        numbersGood = false;
      }
      numbersGood = numbersGood && deleted_->append(reinterpret_cast<void*>(uintptr_t{number})) != nullptr;
      previous = number;
    }
    if (!numbersGood || expectClose(in) == 0) break;
    for (uint32_t k = 0; k < changed_->count(); ++k) delete changedAt(k);
    delete changed_;
    changed_ = new Vector(keepObjects, c + a != 0 ? c + a : 1);
    if (in.expectByte('[') == 0) break;
    appendedCount_ = 0;
    reusedFreeCount_ = 0;
    uint32_t bitmapBytes = (n + 7) / 8;
    bool recordsGood = true;
    previous = 0;
    for (uint32_t k = 0; k < c + a && recordsGood; ++k) {
      uint8_t mark;
      uint32_t number;
      const uint8_t* bitmap;
      recordsGood = in.readByte(&mark) != 0 && (mark == '*' || mark == ' ') && in.readLong(&number) != 0 &&
                    in.readBytes(&bitmap, bitmapBytes) != 0;
      if (!recordsGood) break;
      // Changed rows of the table first, ascending; then the new rows,
      // marked and numbered on from the base count without a gap.
      const bool placed = k < c ? number > previous && number <= baseRecordCount_
                                : mark == '*' && uint64_t{number} == uint64_t{baseRecordCount_} + (k - c) + 1;
      previous = number;
      if (!placed) {
        damage = "record numbers out of order or beyond the table";
        recordsGood = false;
        break;
      }
      auto* record = new SQLRecord(number, n);
      if (mark == '*') {
        record->setMark(1);
        if (number > baseRecordCount_) {
          ++appendedCount_;
        } else {
          ++reusedFreeCount_;
        }
      }
      changed_->append(record);
      // Copy the bitmap: reading the values moves the buffer.
      uint8_t bits[8192];
      uint8_t* emptyBits = bitmapBytes <= sizeof bits ? bits : static_cast<uint8_t*>(Heap::hpNew(bitmapBytes));
      if (bitmapBytes != 0) std::memcpy(emptyBits, bitmap, bitmapBytes);
      if (n % 8 != 0 && bitmapBytes != 0)
        emptyBits[bitmapBytes - 1] = static_cast<uint8_t>(emptyBits[bitmapBytes - 1] << (8 - n % 8));
      recordsGood = in.expectByte('(') != 0;
      for (uint32_t i = 0; i < n && recordsGood; ++i) {
        if ((emptyBits[i / 8] & (0x80u >> (i % 8))) != 0) continue;
        SQLConst* value = readValue(in, columnType(columns_, i), encoder, in.limitLeft());
        recordsGood = value != nullptr && record->setValue(i, value) != 0;
      }
      if (emptyBits != bits) Heap::hpDelete(emptyBits);
      record->pack();
      recordsGood = recordsGood && in.expectByte(')') != 0;
    }
    if (!recordsGood || expectClose(in) == 0) break;
    uint32_t used = in.byteCount() - start;
    if (used % kAlignment != 0 && in.skipZeros(kAlignment - used % kAlignment) == 0) break;
    good = true;
  } while (false);
  if (opened) tables->closeTable();
  if (good) return nullptr;
  if (detail.length() == 0) {
    // Say which log and which block, and what is wrong when it is known.
    detail.append("(").append(source != nullptr ? source : "recovery file").append(", block");
    if (tableName_ != nullptr && tableName_[0] != '\0') detail.append(" of table ").append(tableName_);
    detail.append(" at byte ").append(std::to_string(start + SQLRecoveryFile::kHeaderSize).c_str());
    detail.append(": ").append(damage != nullptr ? damage : "damaged").append(")");
  }
  return new SQLErr(809, "Error reading recovery file", detail.data());
}

}  // namespace lomasql
