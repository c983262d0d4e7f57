// The change buffer: statements' rows, their numbering and merging, commit
// preparation and the reads the table file makes.
#include "sql_engine/sql/txn/virtual_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/vector.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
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
#include "sql_engine/sql/txn/sql_record.h"

namespace lomasql {
namespace {

// A statement's rows start in a short list that doubles as they come: a
// prepared INSERT run in a loop buffers one row a run.
constexpr uint32_t kPendingCapacity = 16;
// A statement's rows are put into the buffer's list one by one while they
// are fewer than its images by this factor; else the two lists are merged.
constexpr uint32_t kFewRows = 64;

uint32_t numberAt(const Vector* v, uint32_t i) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->at(i)));
}

void* asItem(uint32_t n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

Vector* newNumbers(uint32_t capacity) {
  auto* v = new Vector(keepObjects, capacity);
  v->setRelocateItems(0);
  return v;
}

SQLRecord* recordAt(const Vector* v, uint32_t i) { return static_cast<SQLRecord*>(v->at(i)); }

// First position from on whose number is not below recNo.
uint32_t lowerBound(const Vector* v, uint32_t recNo, bool records, uint32_t from = 0) {
  uint32_t lo = from;
  uint32_t hi = v->count();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t n = records ? recordAt(v, mid)->recNo() : numberAt(v, mid);
    if (n < recNo) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void deleteRecords(Vector* v) {
  if (v == nullptr) return;
  for (uint32_t i = 0; i < v->count(); ++i) delete recordAt(v, i);
  v->clear();
}

SQLColumn* columnAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list != nullptr ? list->at(i) : nullptr;
  return t != nullptr ? t->asColumn() : nullptr;
}

// The number of decimals a column's field holds when it holds an exact
// number (INTEGER, SMALLINT, TINYINT: none; NUMERIC: its scale), or -1 for
// any other column.
int32_t exactScale(SQLColumn* column) {
  if (column == nullptr || column->type() == nullptr) return -1;
  const SQLType* type = column->type();
  switch (type->code()) {
    case SQLType::kInteger:
    case SQLType::kSmallInt:
    case SQLType::kTinyInt: return 0;
    case SQLType::kNumeric: return type->scale() > 0 ? type->scale() : 0;
    default: return -1;
  }
}

// The number of characters an exact-number column's field holds for text:
// its declared length, and one more for the point of a column with decimals
// (as the length check counts them); -1 for a column of no fixed length.
int32_t exactFieldLimit(SQLColumn* column, const char* text, size_t length) {
  SQLType* type = column->type();
  const int32_t declared = type->length();
  if (declared > 4000) return -1;
  int32_t limit = declared < 0 ? 0 : declared;
  if (type->isNumericClass() && type->scale() > 0 && std::memchr(text, '.', length) != nullptr) ++limit;
  return limit;
}

// A FLOAT value given to an exact-number column (a parameter bound as a
// double, a FLOAT literal or result) reads back from the table file as the
// NUMERIC of its text. The buffered row holds that NUMERIC as well, so that
// the transaction reads what its commit stores: getLong of 0.5 is 1 before
// the commit as after it, where the FLOAT would give 0. A plain decimal text
// is taken as it is; one in exponent form ("2.5E0", "1e+15") is written out
// in decimals first, since the field could not read it back (the value
// became NULL). A FLOAT stands for a binary fraction whose shortest text
// often has more decimals than the field holds (Math.PI, 0.1 + 0.2 in a
// NUMERIC(10,2)): its decimals are then rounded to those the field holds,
// as a double bound to such a column is meant; only whole digits that do
// not fit are refused. Gives a new NUMERIC constant, or null when the value
// stays as it is; *infinite is set for a value without a number (infinite
// or not a number), which no such column can hold.
SQLConst* asColumnNumeric(SQLColumn* column, SQLConst* value, bool* infinite) {
  *infinite = false;
  if (exactScale(column) < 0 || value->asFloatConst() == nullptr) return nullptr;
  const char* text = value->text();
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digits = false, point = false, plain = true;
  for (; text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      plain = false;
      break;
    }
  }
  if (plain && !digits) return nullptr;
  const double x = value->asDouble();
  if (!plain && !std::isfinite(x)) {
    *infinite = true;
    return nullptr;
  }
  // The double in the decimals that read back as it (1.0E-10 is
  // 0.0000000001, not the 0.0 of six decimals), as the literal written in
  // decimals would be stored; a finite double has at most 309 whole digits,
  // and the column's length check refuses what does not fit even rounded. A
  // column without decimals takes a whole number without its ".0".
  char out[SQLFloatConst::kTextBytes];
  int n = 0;
  // A column with decimals takes a whole number written as "n.0".
  const auto withPoint = [&](char* t, int length) {
    if (exactScale(column) != 0 && std::memchr(t, '.', static_cast<size_t>(length)) == nullptr &&
        static_cast<size_t>(length) + 2 < sizeof out) {
      t[length++] = '.';
      t[length++] = '0';
    }
    return length;
  };
  if (plain) {
    if (i >= sizeof out) return SQLNumConst::fromText(text, static_cast<uint32_t>(i));
    std::memcpy(out, text, i);
    n = static_cast<int>(i);
  } else {
    auto [end, failed] = std::to_chars(out, out + sizeof out, x, std::chars_format::fixed);
    if (failed != std::errc{}) {
      *infinite = true;
      return nullptr;
    }
    n = withPoint(out, static_cast<int>(end - out));
  }
  const int32_t limit = exactFieldLimit(column, out, static_cast<size_t>(n));
  const char* dot = static_cast<const char*>(std::memchr(out, '.', static_cast<size_t>(n)));
  if (limit >= 0 && n > limit && dot != nullptr && std::isfinite(x)) {
    // Fewer decimals, each try rounded from the double itself, until the
    // text fits; none fitting leaves the exact text to the length check.
    for (int decimals = n - static_cast<int>(dot - out) - 2; decimals >= 0; --decimals) {
      char shorter[SQLFloatConst::kTextBytes];
      auto [end, failed] = std::to_chars(shorter, shorter + sizeof shorter, x, std::chars_format::fixed, decimals);
      if (failed != std::errc{}) break;
      const int m = withPoint(shorter, static_cast<int>(end - shorter));
      if (m > exactFieldLimit(column, shorter, static_cast<size_t>(m))) continue;
      std::memcpy(out, shorter, static_cast<size_t>(m));
      n = m;
      break;
    }
  }
  return SQLNumConst::fromText(out, static_cast<uint32_t>(n));
}

// Computed NUMERIC values carry the engine's working decimals ("1.500" for
// 1.5); a column declares fewer. The zeros beyond the column's scale carry
// no value, so they are dropped before the value is checked and stored: the
// field then holds and reads back the column's decimals, and a value that
// fits the column is not refused for its surplus zeros. So too in a column
// without decimals (INTEGER, SMALLINT, TINYINT, NUMERIC(n)): 0 - 3.5 is
// stored -3.5 as the literal and a bound BigDecimal are, not -3.500000,
// which a SMALLINT refused. The zeros within the declared decimals go as
// well where the number does not fit with them (1.23450 or 0 + 1.2345 in a
// NUMERIC(5,5), whose five places take 1.2345): the same number written
// without them fits. Digits other than zero are kept as they are. Gives a
// new NUMERIC constant, or null when the value stays as it is.
SQLConst* withoutSurplusZeros(SQLColumn* column, SQLConst* value) {
  if (value->asNumConst() == nullptr) return nullptr;
  const int32_t scale = exactScale(column);
  if (scale < 0) return nullptr;
  const char* text = value->text();
  const char* point = std::strchr(text, '.');
  if (point == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  const size_t afterPoint = static_cast<size_t>(point - text) + 1;
  const size_t keep = afterPoint + static_cast<size_t>(scale);
  size_t end = length;
  while (end > keep && text[end - 1] == '0') --end;
  const int32_t limit = exactFieldLimit(column, text, end);
  if (limit >= 0 && end > static_cast<size_t>(limit)) {
    while (end > afterPoint && text[end - 1] == '0') --end;
    if (end == afterPoint) --end;  // a whole number, without its point
  }
  if (end == length) return nullptr;
  return SQLNumConst::fromText(text, static_cast<uint32_t>(end));
}

// A NUMERIC whole number given to a column without decimals (INTEGER,
// SMALLINT, TINYINT, NUMERIC(n)), as a BigDecimal parameter, a literal
// "2.0" or a NUMERIC result such as C + 0.0 gives it, is buffered as the
// number the field reads back: an INTEGER where it fits 32 bits, else the NUMERIC
// without its point. Otherwise the buffered row would read as a NUMERIC
// inside the transaction and an INTEGER after it, arithmetic on it would
// go on in NUMERIC, and the field would be written "8.0" beside the "8" of
// an equal value. A value with a fraction that is not zero stays as it is.
// Gives a new constant, or null when the value stays as it is.
SQLConst* asColumnWholeNumber(SQLColumn* column, SQLConst* value) {
  if (exactScale(column) != 0 || value->asNumConst() == nullptr || isNullConst(value)) return nullptr;
  const char* text = value->text();
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const size_t firstDigit = i;
  // Past 2^31 the magnitude is no longer followed: it fits no INTEGER.
  constexpr uint64_t kPastInteger = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude <= kPastInteger) magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  const size_t endDigits = i;
  if (endDigits == firstDigit) return nullptr;
  if (text[i] == '.') {
    for (++i; text[i] == '0'; ++i) {
    }
  }
  if (text[i] != '\0') return nullptr;  // a fraction, an exponent
  const bool negative = text[0] == '-';
  if (magnitude <= (negative ? kPastInteger : kPastInteger - 1)) {
    const int64_t number = static_cast<int64_t>(magnitude);
    return SQLIntConst::fromInt(static_cast<int32_t>(negative ? -number : number));
  }
  if (endDigits == std::strlen(text)) return nullptr;  // already without a point
  return SQLNumConst::fromText(text, static_cast<uint32_t>(endDigits));
}

// An INTEGER given to a NUMERIC column with decimals, or an INTEGER or a
// NUMERIC given to a FLOAT column, reads back from its field, whose text
// it keeps, as a value of the column's type. The buffered row holds that
// value as well, so that arithmetic on it inside the transaction is the
// arithmetic after the commit: N / 2 of an INTEGER 3 in a NUMERIC(6,1)
// column gave 1 there and 1.500 after it. Gives a new constant, or null
// when the value stays as it is.
SQLConst* asColumnType(SQLColumn* column, SQLConst* value) {
  if (column == nullptr || column->type() == nullptr || isNullConst(value)) return nullptr;
  const SQLType* type = column->type();
  const char* text = value->text();
  if (type->code() == SQLType::kNumeric && type->scale() > 0 && value->asIntConst() != nullptr) {
    return SQLNumConst::fromText(text, static_cast<uint32_t>(std::strlen(text)));
  }
  if (type->code() == SQLType::kFloat && (value->asIntConst() != nullptr || value->asNumConst() != nullptr)) {
    return SQLFloatConst::fromText(text);
  }
  return nullptr;
}

// A FLOAT column's field holds a text of its width: a FLOAT whose text is
// longer (a result such as 3.0E300 written out in its 301 digits, a NUMERIC
// given to the column, 12345678901234.567891) was refused as too large
// though the column holds its value. It is written in the fewest digits
// that read back as it, or rounded to those that fit. Gives a new FLOAT
// constant, or null when the value stays as it is.
SQLConst* asColumnFloat(SQLColumn* column, SQLConst* value) {
  if (column == nullptr || column->type() == nullptr || column->type()->code() != SQLType::kFloat) return nullptr;
  if (isNullConst(value) || value->asFloatConst() == nullptr) return nullptr;
  const int32_t width = column->type()->length();
  if (width <= 0 || std::strlen(value->text()) <= static_cast<size_t>(width)) return nullptr;
  char out[SQLFloatConst::kTextBytes];
  if (SQLFloatConst::formatWithin(value->asDouble(), width, out) == 0) return nullptr;
  return SQLFloatConst::fromText(out);
}

// A text given to a CHAR or VARCHAR column that lies in the record (one
// shorter than 255) is stored without its leading blanks and read without
// its trailing ones. The buffered row holds it so too: inside the
// transaction ' Mab' and 'Mab  ' were not equal to 'Mab', LIKE 'M%' missed
// the first and LENGTH counted the blanks, where after the commit both are
// 'Mab'. A memo column keeps its text as given. Gives a new constant, or
// null when the value stays as it is.
SQLConst* asColumnText(SQLColumn* column, SQLConst* value) {
  if (column == nullptr || column->type() == nullptr || isNullConst(value) || value->asCharConst() == nullptr) {
    return nullptr;
  }
  const SQLType* type = column->type();
  if ((type->code() != SQLType::kChar && type->code() != SQLType::kVarChar) || type->length() >= 255) return nullptr;
  const char* text = value->text();
  size_t end = std::strlen(text);
  size_t lead = 0;
  while (lead < end && text[lead] == ' ') ++lead;
  while (end > lead && text[end - 1] == ' ') --end;
  if (lead == 0 && text[end] == '\0') return nullptr;
  return SQLCharConst::create(text + lead, end - lead);
}

// A value given to a DATE, TIMESTAMP or TIME column reads back from its
// field as the column's kind: a TIMESTAMP in a DATE column as its date, a
// DATE in a TIMESTAMP column as its midnight, and a value the field cannot
// hold (a TIME in a DATE column, a DATE in a TIME column, a date outside
// the years 1000 to 9999 in a DATE column) as no value. The buffered row holds that
// too: inside the transaction a DATE column given a TIMESTAMP was not
// equal to its date, and a TIME column given a TIMESTAMP was not NULL.
// Gives a new constant, or null when the value stays as it is.
SQLConst* asColumnDateTime(SQLColumn* column, SQLConst* value) {
  if (column == nullptr || column->type() == nullptr || isNullConst(value)) return nullptr;
  const uint32_t code = column->type()->code();
  if (code != SQLType::kDate && code != SQLType::kTimeStamp && code != SQLType::kTime) return nullptr;
  if (code == SQLType::kTime) {
    return value->asTimeConst() != nullptr ? nullptr : SQLConst::shared(SQLTimeConst::nullValue());
  }
  SQLDateConst* date = value->asDateConst();
  const bool stamp = value->asTimeStampConst() != nullptr;
  Date day;
  if (date != nullptr) date->toDate(day);
  unsigned month = 0, dayOfMonth = 0, year = 0;
  if (date != nullptr && !day.isNull()) day.split(month, dayOfMonth, year);
  if (code == SQLType::kDate) {
    const bool held = year >= Date::kFirstYear && year <= Date::kLastYear;
    if (date != nullptr && !stamp && held) return nullptr;
    if (date == nullptr || day.isNull() || !held) return SQLConst::shared(SQLDateConst::nullValue());
    return SQLDateConst::fromDate(day);
  }
  if (stamp) return nullptr;
  if (date == nullptr || day.isNull()) return SQLConst::shared(SQLTimeStampConst::nullValue());
  return SQLTimeStampConst::fromDateAndSeconds(date->dayNumber(), 0);
}

// A value given to a BIT column reads back from its logical field as the
// commit stores it there: true for a value whose text is "1" (TRUE, the
// INTEGER 1, the text '1', a binary value of that one byte), false for any
// other. The buffered row holds that BIT, so that the transaction reads
// what its commit stores and the log holds the field's own text (a binary
// value's bytes would not stand as a text in it). Gives a new constant, or
// null when the value stays as it is.
SQLConst* asColumnBit(SQLColumn* column, SQLConst* value) {
  if (column == nullptr || column->type() == nullptr || !column->type()->isBit() || isNullConst(value)) return nullptr;
  if (value->asBitConst() != nullptr) return nullptr;
  bool one;
  if (SQLBinaryConst* b = value->asBinaryConst()) {
    one = b->size() == 1 && b->data()[0] == '1';
  } else {
    one = std::strcmp(value->text(), "1") == 0;
  }
  return SQLBitConst::fromInt(one ? 1 : 0);
}

}  // namespace

SQLConst* columnStoredForm(SQLColumn* column, SQLConst* value, bool* infinite) {
  *infinite = false;
  if (value == nullptr) return nullptr;
  SQLConst* form = asColumnNumeric(column, value, infinite);
  for (const auto convert :
       {withoutSurplusZeros, asColumnWholeNumber, asColumnType, asColumnFloat, asColumnText, asColumnDateTime,
        asColumnBit}) {
    if (SQLConst* converted = convert(column, form != nullptr ? form : value)) {
      SQLTerm::release(form);
      form = converted;
    }
  }
  return form;
}

int columnValueFits(SQLColumn* column, SQLConst* value) {
  if (value == nullptr || column == nullptr || column->type() == nullptr) return 0;
  if (isNullConst(value)) return 1;
  SQLType* type = column->type();
  int32_t declared = type->length();
  if (type->isNumericOrCharacter()) {
    if (declared > 4000) return 1;
    uint64_t length = std::strlen(value->text());
    uint64_t limit = static_cast<uint64_t>(declared < 0 ? 0 : declared);
    if (type->isNumericClass() && type->scale() > 0 && std::strchr(value->text(), '.') != nullptr) ++limit;
    return length <= limit ? 1 : 0;
  }
  if (type->isBinaryClass() && !type->isBit()) {
    // A binary field takes binary values alone: the commit would store no
    // value for any other (a BIT) and leave the field empty.
    if (value->asBinaryConst() == nullptr) return 0;
    if (declared > 4000) return 1;
    uint32_t bytes;
    std::memcpy(&bytes, value->valuePtr(), sizeof bytes);
    return bytes <= static_cast<uint32_t>(declared < 0 ? 0 : declared) ? 1 : 0;
  }
  return 1;
}

SQLVirtualFile::SQLVirtualFile(const char* tableName, uint32_t columnCount, uint32_t baseRecordCount,
                               uint32_t baseFreeCount)
    : columnMap_(nullptr),
      mapSize_(0),
      updatedSlots_(nullptr),
      updatedSize_(0),
      pendingDeletes_(nullptr),
      mode_(kIdle),
      statementColumns_(nullptr),
      pending_(nullptr),
      pendingSorted_(1),
      commitReuse_(0),
      freeHead_(0),
      freeHeadSet_(0),
      columnCount_(columnCount),
      baseFreeCount_(baseFreeCount),
      baseRecordCount_(baseRecordCount),
      reusedFreeCount_(0),
      tableName_(Heap::hpStrDup(tableName != nullptr ? tableName : "")),
      deleted_(newNumbers(16)),
      columns_(nullptr),
      appendedCount_(0),
      memoBlocks_(0),
      newInPlace_(0),
      changed_(new Vector(keepObjects, 16)),
      encoder_(nullptr) {}

SQLVirtualFile::~SQLVirtualFile() {
  dropPending();
  delete pendingDeletes_;
  SQLTerm::release(statementColumns_);
  deleteRecords(changed_);
  delete changed_;
  delete deleted_;
  SQLTerm::release(columns_);
  SQLTerm::release(encoder_);
  Heap::hpDelete(tableName_);
  Heap::hpDelete(columnMap_);
  Heap::hpDelete(updatedSlots_);
}

void SQLVirtualFile::relocate() {
  Heap::hpRelocate(&columnMap_);
  Heap::hpRelocate(&updatedSlots_);
  Heap::hpRelocate(&pendingDeletes_);
  Heap::hpRelocate(&statementColumns_);
  Heap::hpRelocate(&pending_);
  Heap::hpRelocate(&tableName_);
  Heap::hpRelocate(&deleted_);
  Heap::hpRelocate(&columns_);
  Heap::hpRelocate(&changed_);
  Heap::hpRelocate(&encoder_);
}

void SQLVirtualFile::dropPending() {
  if (pending_ == nullptr) return;
  deleteRecords(pending_);
  delete pending_;
  pending_ = nullptr;
}

void SQLVirtualFile::setEncoder(SQLEncoder* encoder) {
  SQLTerm::release(encoder_);
  encoder_ = encoder;
}

// ---------------------------------------------------------------- INSERT, UPDATE

int SQLVirtualFile::beginInsert(SQLTerms* columns) {
  SQLTerm::release(statementColumns_);
  statementColumns_ = columns;
  pendingSorted_ = 1;
  dropPending();
  mode_ = kInsert;
  return columns != nullptr && columns->count() != 0 ? 1 : 0;
}

int SQLVirtualFile::beginUpdate(SQLTerms* columns) {
  int ok = beginInsert(columns);
  mode_ = kUpdate;
  return ok;
}

SQLErr* SQLVirtualFile::addRecord(SQLRecord* record) {
  if (record == nullptr) return new SQLErr(900, "internal error");
  if (mode_ != kInsert && mode_ != kUpdate) {
    delete record;
    return new SQLErr(900, "internal error");
  }
  for (uint32_t i = 0; i < record->count(); ++i) {
    HeldValue given(record->valueAt(i));
    SQLConst* value = given;
    if (value == nullptr) continue;
    SQLColumn* column = columnAt(statementColumns_, i);
    bool infinite = false;
    // The row holds each value as the column's field reads it back, so the
    // transaction reads its rows as they read after the commit.
    if (SQLConst* stored = columnStoredForm(column, value, &infinite)) {
      record->setValue(i, stored);
      value = stored;
    }
    if (!infinite && columnValueFits(column, value) != 0) continue;
    String text("constant '");
    value->toSQL(text);
    text.append("' too large for column ").append(column != nullptr ? column->name() : "");
    delete record;
    return new SQLErr(811, text.data());
  }
  // Held packed until the commit: a few bytes a value, not a constant each.
  record->pack();
  if (pending_ == nullptr) pending_ = new Vector(keepObjects, kPendingCapacity);
  if (mode_ == kInsert) {
    record->setRecNo(baseRecordCount_ + appendedCount_ + pending_->count() + 1);
    record->setMark(1);
  } else if (pendingSorted_ != 0 && pending_->count() != 0 &&
             static_cast<SQLRecord*>(pending_->last())->recNo() > record->recNo()) {
    pendingSorted_ = 0;
  }
  if (pending_->append(record) == nullptr) {
    delete record;
    return new SQLErr(900, "internal error");
  }
  return nullptr;
}

void SQLVirtualFile::endStatement() {
  dropPending();
  SQLTerm::release(statementColumns_);
  statementColumns_ = nullptr;
  mode_ = kIdle;
}

int SQLVirtualFile::endInsert() {
  int ok = 1;
  if (pending_ != nullptr && pending_->count() != 0) {
    if (mergeColumns() == 0) {
      ok = 0;
    } else {
      uint32_t d = deleted_->count();
      uint32_t n = pending_->count();
      if (d != 0) {
        // New rows fill the places of rows this transaction deleted, the
        // highest numbers first when there are more places than rows.
        uint32_t taken = d >= n ? n : d;
        uint32_t from = d - taken;
        for (uint32_t k = 0; k < taken; ++k) {
          SQLRecord* r = recordAt(pending_, k);
          r->setRecNo(numberAt(deleted_, from + k));
          r->setMark(1);
        }
        for (uint32_t k = taken; k < n; ++k) {
          SQLRecord* r = recordAt(pending_, k);
          r->setRecNo(r->recNo() - taken);
        }
        appendedCount_ += n - taken;
        newInPlace_ += taken;
        deleted_->truncate(from);
        mergePendingRecords();
      } else {
        appendedCount_ += n;
        for (uint32_t k = 0; k < n; ++k) changed_->append(pending_->at(k));
        pending_->clear();
      }
    }
  }
  endStatement();
  return ok;
}

int SQLVirtualFile::endUpdate() {
  if (pending_ != nullptr && pending_->count() != 0 && mergeColumns() != 0) {
    if (pendingSorted_ == 0) pending_->sort(nullptr, SQLRecord::compareNumbers);
    mergePendingRecords();
  }
  endStatement();
  return 1;
}

int SQLVirtualFile::mergeColumns() {
  if (statementColumns_ == nullptr || statementColumns_->count() == 0) return 0;
  uint32_t statementCount = statementColumns_->count();
  if (columns_ == nullptr || columns_->count() == 0) {
    // A list of the buffer's own, so that later statements' columns never
    // grow the statement's list.
    SQLTerm::release(columns_);
    columns_ = new SQLTerms(deleteObjects, statementCount);
    for (uint32_t i = 0; i < statementCount; ++i) {
      columns_->append(statementColumns_->at(i)->addRef());
      if (mode_ == kUpdate) markUpdated(i);
    }
    buildColumnMap();
    return 1;
  }
  uint32_t before = columns_->count();
  auto* map = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * statementCount));
  const auto alike = [](SQLTerm* known, SQLTerm* term, SQLColumn* column) {
    SQLColumn* knownColumn = known->asColumn();
    return column != nullptr && knownColumn != nullptr ? std::strcmp(column->name(), knownColumn->name()) == 0
                                                       : known == term;
  };
  for (uint32_t i = 0; i < statementCount; ++i) {
    SQLTerm* term = statementColumns_->at(i);
    SQLColumn* column = term->asColumn();
    // No two of the buffer's columns are alike: the one in the statement's
    // place, the usual match (a prepared statement run again), is the only.
    int32_t found = i < columns_->count() && alike(columns_->at(i), term, column) ? static_cast<int32_t>(i) : -1;
    for (uint32_t j = 0; j < columns_->count() && found < 0; ++j) {
      if (alike(columns_->at(j), term, column)) found = static_cast<int32_t>(j);
    }
    if (found < 0) {
      columns_->append(term->addRef());
      found = static_cast<int32_t>(columns_->count() - 1);
    }
    map[i] = found;
    if (mode_ == kUpdate) markUpdated(static_cast<uint32_t>(found));
  }
  uint32_t width = columns_->count();
  // The statement's columns in the buffer's order leave its rows as they are
  // (every prepared INSERT of a load after the first).
  bool same = statementCount == width;
  for (uint32_t i = 0; same && i < statementCount; ++i) same = map[i] == static_cast<int32_t>(i);
  for (uint32_t k = 0; !same && k < pending_->count(); ++k) recordAt(pending_, k)->remap(map, width);
  Heap::hpDelete(map);
  if (width != before) {
    for (uint32_t k = 0; k < changed_->count(); ++k) recordAt(changed_, k)->remap(nullptr, width);
    buildColumnMap();
  }
  return 1;
}

void SQLVirtualFile::buildColumnMap() {
  uint32_t size = columnCount_ * 2;
  for (uint32_t i = 0; columns_ != nullptr && i < columns_->count(); ++i) {
    SQLColumn* c = columnAt(columns_, i);
    if (c != nullptr && c->index() >= 0 && static_cast<uint32_t>(c->index()) >= size) size = c->index() + 1;
  }
  Heap::hpDelete(columnMap_);
  columnMap_ = nullptr;
  mapSize_ = size;
  if (size == 0) return;
  columnMap_ = static_cast<int32_t*>(Heap::hpNew(sizeof(int32_t) * size));
  for (uint32_t i = 0; i < size; ++i) columnMap_[i] = -1;
  for (uint32_t i = 0; columns_ != nullptr && i < columns_->count(); ++i) {
    SQLColumn* c = columnAt(columns_, i);
    if (c != nullptr && c->index() >= 0 && columnMap_[c->index()] < 0) columnMap_[c->index()] = static_cast<int32_t>(i);
  }
}

void SQLVirtualFile::markUpdated(uint32_t slot) {
  if (slot >= updatedSize_) {
    const uint32_t size = slot + 1 > updatedSize_ * 2 ? slot + 1 : updatedSize_ * 2;
    auto* grown = static_cast<uint8_t*>(Heap::hpNew(size));
    std::memset(grown, 0, size);
    if (updatedSize_ != 0) std::memcpy(grown, updatedSlots_, updatedSize_);
    Heap::hpDelete(updatedSlots_);
    updatedSlots_ = grown;
    updatedSize_ = size;
  }
  updatedSlots_[slot] = 1;
}

bool SQLVirtualFile::columnUpdated(int32_t fieldNumber) const {
  const int32_t slot = slotOf(fieldNumber);
  return slot >= 0 && static_cast<uint32_t>(slot) < updatedSize_ && updatedSlots_[slot] != 0;
}

int32_t SQLVirtualFile::slotOf(int32_t fieldNumber) const {
  if (columnMap_ == nullptr || fieldNumber < 0 || static_cast<uint32_t>(fieldNumber) >= mapSize_) return -1;
  return columnMap_[fieldNumber];
}

void SQLVirtualFile::mergePendingRecords() {
  if (pending_ == nullptr || pending_->count() == 0) return;
  // A few rows (a statement that changes one row by its key, as a prepared
  // UPDATE run in a loop does) go into their places: a new list of every
  // image for each such statement would cost a transaction of many of them
  // the square of its rows. Rows in ascending order (a loop over the table)
  // go at the end.
  if (pending_->count() * kFewRows <= changed_->count()) {
    for (uint32_t k = 0; k < pending_->count(); ++k) {
      SQLRecord* r = recordAt(pending_, k);
      const uint32_t at = lowerBound(changed_, r->recNo(), true);
      if (at < changed_->count() && recordAt(changed_, at)->recNo() == r->recNo()) {
        recordAt(changed_, at)->mergeFrom(r);  // the existing image takes the newer values, keeps its mark
      } else {
        const bool placed =
            at == changed_->count() ? changed_->append(r) != nullptr : changed_->insertAt(r, at) != 0;
        if (!placed) delete r;
      }
    }
    pending_->clear();
    return;
  }
  uint32_t total = changed_->count() + pending_->count();
  auto* merged = new Vector(keepObjects, total != 0 ? total : 1);
  uint32_t i = 0;
  uint32_t j = 0;
  auto put = [&](SQLRecord* r) {
    auto* last = static_cast<SQLRecord*>(merged->last());
    if (last != nullptr && last->recNo() == r->recNo()) {
      last->mergeFrom(r);  // an existing image takes the newer values, keeps its mark
    } else {
      merged->append(r);
    }
  };
  while (i < changed_->count() || j < pending_->count()) {
    SQLRecord* a = i < changed_->count() ? recordAt(changed_, i) : nullptr;
    SQLRecord* b = j < pending_->count() ? recordAt(pending_, j) : nullptr;
    if (b == nullptr || (a != nullptr && a->recNo() <= b->recNo())) {
      put(a);
      ++i;
    } else {
      put(b);
      ++j;
    }
  }
  changed_->clear();
  pending_->clear();
  delete changed_;
  changed_ = merged;
}

// ---------------------------------------------------------------- DELETE

int SQLVirtualFile::beginDelete() {
  mode_ = kDelete;
  pendingSorted_ = 1;
  delete pendingDeletes_;
  pendingDeletes_ = nullptr;
  return 1;
}

int SQLVirtualFile::deleteRecord(uint32_t recNo) {
  if (mode_ != kDelete || recNo == 0) return 0;
  if (pendingDeletes_ == nullptr) pendingDeletes_ = newNumbers(kPendingCapacity);
  uint32_t count = pendingDeletes_->count();
  if (count != 0 && numberAt(pendingDeletes_, count - 1) >= recNo) pendingSorted_ = 0;
  return pendingDeletes_->append(asItem(recNo)) != nullptr ? 1 : 0;
}

int SQLVirtualFile::endDelete() {
  if (pendingDeletes_ != nullptr && pendingSorted_ == 0) {
    // Rows normally arrive ascending; keep the lists sound when they do not.
    pendingDeletes_->sort(nullptr, [](void*, void* a, void* b) {
      auto x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
      auto y = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
      return x < y ? -1 : (x > y ? 1 : 0);
    });
  }
  dropDeletedRecords();
  mergeDeletedNumbers();
  delete pendingDeletes_;
  pendingDeletes_ = nullptr;
  mode_ = kIdle;
  return 1;
}

void SQLVirtualFile::dropDeletedRecords() {
  if (pendingDeletes_ == nullptr || pendingDeletes_->count() == 0 || changed_->count() == 0) return;
  auto* keptDeletes = newNumbers(pendingDeletes_->count());
  // A few numbers are looked up, as many are walked along the images.
  const bool few = pendingDeletes_->count() * kFewRows <= changed_->count();
  uint32_t i = 0;
  uint32_t j = 0;
  bool appendedRemoved = false;
  while (j < pendingDeletes_->count()) {
    uint32_t n = numberAt(pendingDeletes_, j);
    if (few) i = lowerBound(changed_, n, true, i);  // the images before i may be gone already
    while (i < changed_->count() && recordAt(changed_, i)->recNo() < n) ++i;
    SQLRecord* r = i < changed_->count() ? recordAt(changed_, i) : nullptr;
    if (r != nullptr && r->recNo() == n) {
      delete r;
      changed_->replaceAt(nullptr, i);
      ++i;
      if (n > baseRecordCount_) {
        // A row appended in this transaction: it never reaches the file.
        --appendedCount_;
        appendedRemoved = true;
        ++j;
        continue;
      }
    }
    keptDeletes->append(asItem(n));
    ++j;
  }
  changed_->compact();
  delete pendingDeletes_;
  pendingDeletes_ = keptDeletes;
  if (appendedRemoved) {
    uint32_t next = baseRecordCount_ + 1;
    for (uint32_t k = 0; k < changed_->count(); ++k) {
      SQLRecord* r = recordAt(changed_, k);
      if (r->recNo() > baseRecordCount_) r->setRecNo(next++);
    }
  }
}

void SQLVirtualFile::mergeDeletedNumbers() {
  if (pendingDeletes_ == nullptr || pendingDeletes_->count() == 0) return;
  // A few numbers (a DELETE of one row by its key) go into their places,
  // as a few changed rows do.
  if (pendingDeletes_->count() * kFewRows <= deleted_->count()) {
    for (uint32_t k = 0; k < pendingDeletes_->count(); ++k) addDeleted(numberAt(pendingDeletes_, k));
    return;
  }
  auto* merged = newNumbers(deleted_->count() + pendingDeletes_->count());
  uint32_t i = 0;
  uint32_t j = 0;
  while (i < deleted_->count() || j < pendingDeletes_->count()) {
    uint32_t a = i < deleted_->count() ? numberAt(deleted_, i) : UINT32_MAX;
    uint32_t b = j < pendingDeletes_->count() ? numberAt(pendingDeletes_, j) : UINT32_MAX;
    uint32_t n = a <= b ? a : b;
    if (a == n) ++i;
    if (b == n) ++j;
    if (merged->count() == 0 || numberAt(merged, merged->count() - 1) != n) merged->append(asItem(n));
  }
  delete deleted_;
  deleted_ = merged;
}

// ---------------------------------------------------------------- commit

int SQLVirtualFile::beginCommit() {
  mode_ = kCommit;
  commitReuse_ = 0;
  freeHeadSet_ = 0;
  return 1;
}

uint32_t SQLVirtualFile::dropBeyond(uint32_t last) {
  uint32_t d = deleted_->count();
  while (d != 0 && numberAt(deleted_, d - 1) > last) --d;
  uint32_t dropped = deleted_->count() - d;
  deleted_->truncate(d);
  uint32_t c = changed_->count();
  while (c != 0 && recordAt(changed_, c - 1)->recNo() > last) {
    --c;
    SQLRecord* r = recordAt(changed_, c);
    if (r->recNo() > baseRecordCount_ && appendedCount_ != 0) --appendedCount_;
    delete r;
    changed_->truncate(c);
    ++dropped;
  }
  return dropped;
}

int SQLVirtualFile::reuseDeletedNumbers() {
  while (deleted_->count() != 0 && appendedCount_ != 0) {
    SQLRecord* r = recordAt(changed_, changed_->count() - appendedCount_);
    uint32_t last = deleted_->count() - 1;
    r->setRecNo(numberAt(deleted_, last));
    r->setMark(1);
    deleted_->truncate(last);
    ++commitReuse_;
    --appendedCount_;
  }
  return 1;
}

int SQLVirtualFile::appendedValue(uint32_t recNo) {
  if (appendedCount_ == 0) return 0;
  SQLRecord* r = recordAt(changed_, changed_->count() - appendedCount_);
  r->setRecNo(recNo);
  r->setMark(1);
  ++commitReuse_;
  ++reusedFreeCount_;
  --appendedCount_;
  return 1;
}

int SQLVirtualFile::finishCommit() {
  if (commitReuse_ != 0) {
    for (uint32_t k = changed_->count() - appendedCount_; k < changed_->count(); ++k) {
      SQLRecord* r = recordAt(changed_, k);
      r->setRecNo(r->recNo() - commitReuse_);
    }
    changed_->sort(nullptr, SQLRecord::compareNumbers);
    commitReuse_ = 0;
  }
  mode_ = kIdle;
  return 1;
}

// ---------------------------------------------------------------- reads

uint32_t SQLVirtualFile::deletedCount() const { return deleted_->count(); }
uint32_t SQLVirtualFile::deletedAt(uint32_t i) const { return numberAt(deleted_, i); }
uint32_t SQLVirtualFile::changedCount() const { return changed_->count(); }
SQLRecord* SQLVirtualFile::changedAt(uint32_t i) const { return recordAt(changed_, i); }

int SQLVirtualFile::isDeleted(uint32_t recNo) const {
  uint32_t at = lowerBound(deleted_, recNo, false);
  return at < deleted_->count() && numberAt(deleted_, at) == recNo ? 1 : 0;
}

SQLRecord* SQLVirtualFile::findRecord(uint32_t recNo) const {
  uint32_t at = lowerBound(changed_, recNo, true);
  SQLRecord* r = recordAt(changed_, at);
  return r != nullptr && r->recNo() == recNo ? r : nullptr;
}

SQLRecord* SQLVirtualFile::changedRecord(uint32_t recNo) const {
  return isDeleted(recNo) != 0 ? nullptr : findRecord(recNo);
}

// ---------------------------------------------------------------- replay filling

int SQLVirtualFile::addDeleted(uint32_t recNo) {
  uint32_t at = lowerBound(deleted_, recNo, false);
  if (at < deleted_->count() && numberAt(deleted_, at) == recNo) return 1;
  if (at == deleted_->count()) return deleted_->append(asItem(recNo)) != nullptr ? 1 : 0;
  return deleted_->insertAt(asItem(recNo), at);
}

int SQLVirtualFile::addChanged(SQLRecord* record) {
  if (record == nullptr) return 0;
  uint32_t at = lowerBound(changed_, record->recNo(), true);
  if (at < changed_->count() && recordAt(changed_, at)->recNo() == record->recNo()) {
    delete record;
    return 0;
  }
  int ok = at == changed_->count() ? (changed_->append(record) != nullptr ? 1 : 0) : changed_->insertAt(record, at);
  if (ok == 0) {
    delete record;
    return 0;
  }
  if (record->recNo() > baseRecordCount_) ++appendedCount_;
  else if (record->isFlagged() != 0) ++newInPlace_;
  return 1;
}

void SQLVirtualFile::setBufferColumns(SQLTerms* columns) {
  SQLTerm::release(columns_);
  columns_ = columns;
  // A replayed block does not say which statements made its values.
  for (uint32_t i = 0; columns_ != nullptr && i < columns_->count(); ++i) markUpdated(i);
  buildColumnMap();
}

}  // namespace lomasql
