// The dBASE table file's rows: fields decoded into SQL values, values stored
// into fields, single-record writes with their index keys, and scans merged
// with the running transaction's change buffer.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/store/dbf_layout.h"
#include "sql_engine/foundation/store/dbf_with_index.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/sql/expr/condition_fault.h"
#include "sql_engine/sql/expr/data_epoch.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/dbf_search_state.h"
#include "sql_engine/sql/store/number_field_word.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/txn/sql_record.h"
#include "sql_engine/sql/txn/sql_synchronizer.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {
SQLConst* sharedNull(SQLConst* c) { return SQLConst::shared(c); }

bool isDigitByte(uint8_t c) { return c >= '0' && c <= '9'; }

// The field's bytes without leading and trailing blanks (a view into the
// record: no copy).
std::string_view trimmed(const uint8_t* bytes, uint32_t length) {
  uint32_t a = 0, b = length;
  // Numbers stand right-aligned behind a run of blanks: eight at a time.
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  for (uint64_t word = 0; a + 8 <= b; a += 8) {
    std::memcpy(&word, bytes + a, 8);
    if (word != kEightBlanks) break;
  }
  while (a < b && bytes[a] == ' ') ++a;
  if constexpr (std::endian::native == std::endian::little) {
    // Texts stand left-aligned before a run of blanks: the last byte that
    // is no blank is found eight bytes at a time.
    while (b >= a + 8) {
      uint64_t word;
      std::memcpy(&word, bytes + b - 8, 8);
      const uint64_t other = word ^ kEightBlanks;
      if (other != 0) {
        b -= static_cast<uint32_t>(std::countl_zero(other)) / 8;
        break;
      }
      b -= 8;
    }
  }
  while (b > a && (bytes[b - 1] == ' ' || bytes[b - 1] == 0)) --b;
  return std::string_view(reinterpret_cast<const char*>(bytes) + a, b - a);
}

// wholeNumberField for a number the engine wrote in a field of 8 to 16
// bytes (an INTEGER field has 11), read as one word (number_field_word.h).
bool shortNumberField(const uint8_t* f, uint32_t length, int32_t* value, SQLDBFFile::IntegerText* text) {
  number_word::WordNumber n;
  if (!number_word::readField(f, length, &n)) return false;
  const int32_t number = static_cast<int32_t>(n.magnitude);
  *value = n.negative ? -number : number;
  if (text != nullptr) {
    const uint32_t firstDigit = length - 8 + n.firstDigit;
    const bool written = f[firstDigit] != '0' || (n.firstDigit == 7 && !n.negative);
    const uint32_t start = n.negative ? firstDigit - 1 : firstDigit;
    *text = written ? SQLDBFFile::IntegerText{start, length - start} : SQLDBFFile::IntegerText{};
  }
  return true;
}

// The whole number of an 'N' field without decimals read straight from its
// bytes f: integerFieldValue's answer for the field's trimmed bytes, in one
// pass (blanks, an optional "-", digits up to 2147483647, then nothing but
// blanks and NULs). A scan asks this of every INTEGER field it reads.
// With text, also where the number's "%d" text stands in f (its length 0
// when f writes the number in another form: leading zeros, "-0").
bool wholeNumberField(const uint8_t* f, uint32_t length, int32_t* value, SQLDBFFile::IntegerText* text = nullptr) {
  if constexpr (number_word::kWordReadable) {
    if (shortNumberField(f, length, value, text)) return true;
  }
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The number stands right-aligned behind blanks: the first byte that is
    // no blank is found eight bytes at a time.
    constexpr uint64_t kEightBlanks = 0x2020202020202020u;
    while (i + 8 <= length) {
      uint64_t word;
      std::memcpy(&word, f + i, 8);
      const uint64_t other = word ^ kEightBlanks;
      if (other != 0) {
        i += static_cast<uint32_t>(std::countr_zero(other)) / 8;
        break;
      }
      i += 8;
    }
  }
  while (i < length && f[i] == ' ') ++i;
  const bool negative = i < length && f[i] == '-';
  if (negative) ++i;
  const uint32_t firstDigit = i;
  // Nine digits cannot leave the range: they need no test each.
  const uint32_t quickEnd = length - i < 9 ? length : i + 9;
  uint32_t quick = 0;
  for (; i < quickEnd; ++i) {
    const uint32_t digit = static_cast<uint32_t>(f[i]) - '0';
    if (digit > 9) break;
    quick = quick * 10 + digit;
  }
  if (i == firstDigit) return false;
  int64_t acc = quick;
  for (; i < length && isDigitByte(f[i]); ++i) {
    acc = acc * 10 + (f[i] - '0');
    if (acc > INT32_MAX) return false;
  }
  const uint32_t endDigits = i;
  for (; i < length; ++i) {
    if (f[i] != ' ' && f[i] != 0) return false;
  }
  *value = static_cast<int32_t>(negative ? -acc : acc);
  if (text != nullptr) {
    const bool written = f[firstDigit] != '0' || (endDigits - firstDigit == 1 && !negative);
    const uint32_t start = negative ? firstDigit - 1 : firstDigit;
    *text = written ? SQLDBFFile::IntegerText{start, endDigits - start} : SQLDBFFile::IntegerText{};
  }
  return true;
}

SQLConst* numberField(uint8_t type, std::string_view view, uint32_t length, uint32_t decimals) {
  const bool numeric = decimals > 0 || length > 10;
  int32_t whole = 0;
  if (SQLDBFFile::integerFieldValue(view, type, decimals, &whole)) return SQLIntConst::fromInt(whole);
  // A field of a damaged file may hold a NUL, which would cut a terminated
  // text short.
  const bool cut = view.find('\0') != std::string_view::npos;
  if (type == 'F') {
    // The FLOAT reader wants a terminated text.
    const std::string text(view);
    if (text.empty() || cut) return sharedNull(SQLFloatConst::nullValue());
    const char* end = nullptr;
    c_number_text::parse(text.c_str(), &end);
    if (*end != 0) return sharedNull(SQLFloatConst::nullValue());
    return SQLFloatConst::fromText(text.c_str());
  }
  SQLConst* null = numeric ? SQLNumConst::nullValue() : SQLIntConst::nullValue();
  if (view.empty()) return sharedNull(null);
  // What does not read as a number is no value rather than a wrong one.
  if (cut || !SQLNumConst::isNumLiteral(view.data(), view.size())) return sharedNull(null);
  // The field's bytes as they stand, without a copy on the way.
  return SQLNumConst::fromText(view.data(), static_cast<uint32_t>(view.size()));
}
}  // namespace

// Decodes a field that is no memo field from its bytes f.
static SQLConst* decodeBytes(uint8_t type, uint32_t length, uint32_t decimals, const uint8_t* f, bool trim) {
  switch (type) {
    case 0: return nullptr;
    case 'B': {
      if (length == 0 || f[0] == ' ') return sharedNull(SQLBinaryConst::empty());
      uint32_t n = dbf::binaryLength(f[0]);
      if (n > length - 1) n = length - 1;
      return SQLBinaryConst::create(f + 1, n);
    }
    case 'D': {
      if (length < 8 || !isDigitByte(f[0])) return sharedNull(SQLDateConst::nullValue());
      char digits[9];
      std::memcpy(digits, f, 8);
      digits[8] = 0;
      Date d;
      d.fromDbf(digits);
      return SQLDateConst::fromDate(d);
    }
    case 'L': {
      const int v = length > 0 ? dbf::logicalValue(f[0]) : -1;
      return v < 0 ? sharedNull(SQLBitConst::nullValue()) : SQLBitConst::fromInt(v);
    }
    case 'F':
    case 'N': {
      int32_t whole = 0;
      SQLDBFFile::IntegerText text;
      if (type == 'N' && decimals == 0 && wholeNumberField(f, length, &whole, &text)) {
        return text.length != 0 ? SQLIntConst::fromIntText(whole, reinterpret_cast<const char*>(f) + text.offset, text.length)
                                : SQLIntConst::fromInt(whole);
      }
      return numberField(type, trimmed(f, length), length, decimals);
    }
    case 'S': {
      if (length < 14 || !isDigitByte(f[0])) return sharedNull(SQLTimeStampConst::nullValue());
      char digits[15];
      std::memcpy(digits, f, 14);
      digits[14] = 0;
      SQLConst* v = SQLTimeStampConst::fromStorage(digits);
      return v != nullptr ? v : sharedNull(SQLTimeStampConst::nullValue());
    }
    case 'T': {
      if (length < 6 || !isDigitByte(f[0])) return sharedNull(SQLTimeConst::nullValue());
      char digits[7];
      std::memcpy(digits, f, 6);
      digits[6] = 0;
      SQLConst* v = SQLTimeConst::fromStorage(digits);
      return v != nullptr ? v : sharedNull(SQLTimeConst::nullValue());
    }
    case 'M':
    case 'O': return nullptr;  // its value lies in the memo file
    default: {
      // SQLDBFFile::recordFieldText names the same types.
      if (!trim) return SQLCharConst::create(reinterpret_cast<const char*>(f), length);
      const std::string_view text = trimmed(f, length);
      return SQLCharConst::create(text.data(), text.size());
    }
  }
}

// Decodes the field of a 1-based slot from the given bytes of a record.
// A memo number that names no readable value sets damagedMemo: the value
// is gone, which is damage to report, not an absent value (a field without
// a value holds number 0 or blanks).
static SQLConst* decodeField(DBFwIndex& t, uint32_t slot, const uint8_t* record, bool trim, bool* damagedMemo) {
  const uint8_t type = t.fieldType(slot);
  const uint32_t length = t.fieldLength(slot);
  const uint8_t* f = record + t.fieldOffset(slot);
  if (type != 'M' && type != 'O') return decodeBytes(type, length, t.fieldDecimals(slot), f, trim);
  const uint32_t number = dbf::parseMemoNumber(f, length);
  std::vector<uint8_t> bytes;
  if (number != 0 && record == t.recordBuffer()) {
    if (t.getMemo(slot, &bytes)) {
      if (type == 'O') return SQLBinaryConst::create(bytes.data(), bytes.size());
      return SQLCharConst::create(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (damagedMemo != nullptr) *damagedMemo = true;
  }
  return type == 'O' ? sharedNull(SQLBinaryConst::empty()) : sharedNull(SQLCharConst::empty());
}

SQLConst* SQLDBFFile::recordFieldValue(const uint8_t* record, const StoredFieldPlace& place) {
  if (place.type == 'M' || place.type == 'O') return nullptr;
  return decodeBytes(place.type, place.length, place.decimals, record + place.offset, true);
}

bool SQLDBFFile::recordFieldInteger(const uint8_t* record, const StoredFieldPlace& place, int32_t* value,
                                    IntegerText* text) {
  // As decodeBytes reads an 'N' field: its whole number, when it has one.
  if (place.type != 'N' || place.decimals != 0 || !wholeNumberField(record + place.offset, place.length, value, text)) {
    return false;
  }
  if (text != nullptr) text->offset += place.offset;
  return true;
}

bool SQLDBFFile::recordFieldText(const uint8_t* record, const StoredFieldPlace& place, std::string_view* text) {
  // The types decodeBytes reads as a CHAR: every one it names otherwise is not.
  switch (place.type) {
    case 0:
    case 'B':
    case 'D':
    case 'L':
    case 'F':
    case 'N':
    case 'S':
    case 'T':
    case 'M':
    case 'O': return false;
    default: *text = trimmed(record + place.offset, place.length); return true;
  }
}

bool SQLDBFFile::recordFieldDayNumber(const uint8_t* record, const StoredFieldPlace& place, int64_t* dayNumber) {
  if (place.type != 'D' || place.length < 8) return false;
  const uint8_t* f = record + place.offset;
  unsigned parts[3] = {0, 0, 0};  // year, month, day
  for (uint32_t i = 0; i < 8; ++i) {
    const unsigned digit = static_cast<unsigned>(f[i]) - unsigned{'0'};
    if (digit > 9) return false;
    unsigned& part = parts[i < 4 ? 0 : (i < 6 ? 1 : 2)];
    part = part * 10 + digit;
  }
  // Date::fromDbf lets a day 0 or 31 February run on into the neighbouring
  // month; only a valid date is sure to read back as the same day.
  if (parts[0] < Date::kFirstYear || Date::isValid(parts[2], parts[1], parts[0]) == 0) return false;
  *dayNumber = Date::toJulian(parts[1], parts[2], parts[0]);
  return true;
}

const uint8_t* SQLDBFFile::currentStoredRecord(uint64_t stamp) const {
  if (currentBuffered_ != nullptr || !table_->isOpen() || table_->layoutStamp() != stamp) return nullptr;
  return table_->recordBuffer();
}

bool SQLDBFFile::integerFieldValue(std::string_view text, uint8_t type, uint32_t decimals, int32_t* value) {
  if (type != 'N' || decimals != 0 || text.empty()) return false;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  if (i == text.size()) return false;
  int64_t acc = 0;
  for (; i < text.size(); ++i) {
    if (!isDigitByte(static_cast<uint8_t>(text[i]))) return false;
    acc = acc * 10 + (text[i] - '0');
    if (acc > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(negative ? -acc : acc);
  return true;
}

SQLConst* SQLDBFFile::readValue(uint32_t slot, bool trim) {
  bool damaged = false;
  SQLConst* value = decodeField(*table_, slot, table_->recordBuffer(), trim, &damaged);
  if (damaged) reportUnreadableMemo(slot);
  return value;
}

// The statement reading the row fails with the damage (the evaluation
// itself answers true or false, or a value): which table, field, record
// and file, in the words a table that cannot be opened uses.
void SQLDBFFile::reportUnreadableMemo(uint32_t slot) {
  DBFMemoFile* memo = table_->memoFile();
  std::string detail = "memo of field " + table_->fieldName(slot) + " in record " +
                       std::to_string(table_->currentRecno()) + " cannot be read; ";
  if (memo != nullptr && memo->hasError()) {
    detail += memo->lastErrorText();
  } else {
    detail += "corrupt file " + (memo != nullptr ? memo->name() : table_->memoPath());
  }
  const std::string text = std::string("corrupt table ") + tableName() + ":";
  const SQLErr error(806, text.c_str(), detail.c_str());  // as VERIFY TABLE reports damage
  setConditionError(&error);
}

// What a field of blanks reads as: the value a NULL or an unset column of a
// new record has once the record is in the file.
SQLConst* SQLDBFFile::blankValue(uint32_t slot) {
  std::vector<uint8_t> blanks(table_->recordLength(), ' ');
  return decodeField(*table_, slot, blanks.data(), true, nullptr);
}

SQLConst* SQLDBFFile::bufferedValue(SQLRecord* record, int32_t index) {
  SQLSynchronizer* sync = synchronizer();
  SQLConst* v = sync != nullptr ? sync->bufferedValue(record, index) : nullptr;
  const uint32_t slot = static_cast<uint32_t>(index) + 1;
  if (v != nullptr) {
    if (!isNullConst(v)) return v;
    // A NULL reads as its field will once committed.
    SQLTerm::release(v);
    return blankValue(slot);
  }
  if (record->isFlagged() != 0) return blankValue(slot);
  return readValue(slot, true);
}

SQLConst* SQLDBFFile::getValue(int32_t index) {
  if (!table_->isOpen() || index < 0 || static_cast<uint32_t>(index) > hiddenIndex()) return nullptr;
  if (static_cast<uint32_t>(index) == hiddenIndex()) {
    const uint32_t n = currentBuffered_ != nullptr ? currentBuffered_->recNo() : table_->currentRecno();
    const std::string text = std::to_string(n);
    return SQLCharConst::create(text.data(), text.size());
  }
  if (table_->isLongNameSlot(static_cast<uint32_t>(index))) return nullptr;  // the name slot of a long name
  if (currentBuffered_ != nullptr) return bufferedValue(currentBuffered_, index);
  return readValue(static_cast<uint32_t>(index) + 1, true);
}

bool SQLDBFFile::currentFieldText(int32_t index, std::string_view* text, uint8_t* type, uint32_t* decimals) {
  StoredFieldPlace place;
  return currentFieldText(index, &place, text, type, decimals);
}

bool SQLDBFFile::currentFieldText(int32_t index, StoredFieldPlace* place, std::string_view* text, uint8_t* type,
                                  uint32_t* decimals) {
  const uint8_t* record = currentFieldRecord(index, place);
  if (record == nullptr) return false;
  *type = place->type;
  *decimals = place->decimals;
  *text = trimmedField(record, *place);
  return true;
}

const uint8_t* SQLDBFFile::currentFieldRecord(int32_t index, StoredFieldPlace* place) {
  if (currentBuffered_ != nullptr || !table_->isOpen()) return nullptr;
  if ((place->stamp != table_->layoutStamp() || place->index != index) && !fieldPlace(index, place)) return nullptr;
  return table_->recordBuffer();
}

bool SQLDBFFile::fieldPlace(int32_t index, StoredFieldPlace* place) {
  if (!table_->isOpen() || index < 0 || static_cast<uint32_t>(index) >= hiddenIndex()) return false;
  if (table_->isLongNameSlot(static_cast<uint32_t>(index))) return false;
  const uint8_t* field = table_->fieldSlot(static_cast<uint32_t>(index) + 1);
  place->offset = field != nullptr ? dbf::fieldOffset(field) : 0;
  place->length = field != nullptr ? dbf::fieldLength(field) : 0;
  place->type = field != nullptr ? dbf::fieldType(field) : 0;
  place->decimals = field != nullptr ? dbf::fieldDecimals(field) : 0;
  place->index = index;
  place->stamp = table_->layoutStamp();
  return true;
}

std::string_view SQLDBFFile::trimmedField(const uint8_t* record, const StoredFieldPlace& place) {
  return trimmed(record + place.offset, place.length);
}

int SQLDBFFile::setField(int32_t index, SQLConst* value, int newMemo) {
  if (!table_->isOpen() || value == nullptr || index < 0 || static_cast<uint32_t>(index) >= hiddenIndex()) return 0;
  return table_->setField(static_cast<uint32_t>(index), value, newMemo != 0) != 0 ? 1 : 0;
}

namespace {
SQLConst* maxBytes(bool binary) {
  static const std::string kMax(100, '\xFF');
  if (binary) return SQLBinaryConst::create(kMax.data(), kMax.size());
  return SQLCharConst::create(kMax.data(), kMax.size());
}
}  // namespace

SQLConst* SQLDBFFile::maxValue(SQLType* type) {
  if (type == nullptr) return nullptr;
  switch (type->code()) {
    case SQLType::kInteger:
    case SQLType::kSmallInt:
    case SQLType::kTinyInt: return SQLIntConst::fromInt(2147483647);
    case SQLType::kNumeric: return SQLNumConst::fromString("9223372034707292159", 0);
    // The text, not the double's digits: a key is built from at most 101 bytes.
    case SQLType::kFloat: return SQLFloatConst::fromText("1.7976931348623157e308");
    case SQLType::kChar:
    case SQLType::kVarChar: return maxBytes(false);
    case SQLType::kDate: return SQLDateConst::create(31, 12, 9999);
    case SQLType::kTime: return SQLTimeConst::fromParts(23, 59, 59);
    case SQLType::kTimeStamp: return SQLTimeStampConst::fromParts(31, 12, 9999, 23, 59, 59);
    case SQLType::kBit: return SQLBitConst::fromInt(1);
    case SQLType::kBinary:
    case SQLType::kVarBinary:
    case SQLType::kImage: return maxBytes(true);
    default: return nullptr;
  }
}

SQLConst* SQLDBFFile::minValue(SQLType* type) {
  SQLConst* v = SQLNullConst::nullOf(type);
  return v != nullptr ? v : SQLNullConst::create(type != nullptr ? static_cast<SQLType*>(type->addRef()) : nullptr);
}

// ---- records ----

int SQLDBFFile::gotoRecord(uint32_t recNo) {
  currentBuffered_ = nullptr;
  const int ok = table_->goTo(recNo) != 0 ? 1 : 0;
  if (ok == 0) checkError();
  return ok;
}

int SQLDBFFile::gotoRecordImage(uint32_t recNo, const uint8_t* image) {
  currentBuffered_ = nullptr;
  return table_->takeRecordImage(recNo, image) != 0 ? 1 : 0;
}

int SQLDBFFile::gotoRecordAhead(uint32_t recNo) {
  currentBuffered_ = nullptr;
  const int ok = table_->goTo(recNo, true) != 0 ? 1 : 0;
  if (ok == 0) checkError();
  return ok;
}

int SQLDBFFile::skip(int32_t count) {
  currentBuffered_ = nullptr;
  const int ok = table_->skip(count) != 0 ? 1 : 0;
  if (ok == 0) checkError();
  return ok;
}

uint32_t SQLDBFFile::recordCount() { return table_->isOpen() ? table_->recordCount() : 0; }
uint32_t SQLDBFFile::freeRecordCount() { return table_->isOpen() ? table_->freeCount() : 0; }

int SQLDBFFile::blankRecord() {
  table_->previousContentBuffer().clear();
  table_->blankRecord();
  table_->clearMemoNums();
  currentBuffered_ = nullptr;
  return table_->isOpen() ? 1 : 0;
}

int SQLDBFFile::saveRecord() { return table_->saveRecord() != 0 ? 1 : 0; }

int SQLDBFFile::appendRecord(int headerNow, int image, uint32_t recNo) {
  data_epoch::advance();
  currentBuffered_ = nullptr;
  int ok;
  if (image != 0) {
    ok = table_->DBFFile::appendRecord(headerNow, 1, recNo);
  } else {
    ok = table_->appendWithKeys(headerNow);
  }
  if (ok != 0 && headerNow != 0) reopenSharedFiles();
  if (ok == 0) checkError();
  return ok != 0 ? 1 : 0;
}

int SQLDBFFile::rewriteRecord(int flush) {
  data_epoch::advance();
  const int ok = table_->rewriteWithKeys() != 0 ? 1 : 0;
  if (ok == 0) checkError();
  if (ok != 0 && flush != 0) flushIndex();
  return ok;
}

int SQLDBFFile::deleteRecord() {
  data_epoch::advance();
  const int ok = table_->deleteRecord(1) != 0 ? 1 : 0;
  if (ok == 0) checkError();
  else reopenSharedFiles();
  return ok;
}

uint64_t SQLDBFFile::rowCount(int progress) {
  uint64_t n = recordCount();
  if (progress != 0) settleSearch();
  if (progress != 0 && (search_->walkingHits || (!search_->stack.empty() && search_->stack.back()))) n = hitCount_;
  SQLSynchronizer* sync = synchronizer();
  return n + (sync != nullptr ? sync->appendedCount() : 0);
}

uint32_t SQLDBFFile::currentRowNumber(int progress) {
  if (progress != 0 && hitCount_ != 0) return static_cast<uint32_t>(hitPosition_) + 1;
  if (currentBuffered_ != nullptr) return currentBuffered_->recNo();
  return table_->currentRecno();
}

uint64_t SQLDBFFile::liveRowCount() {
  if (!table_->isOpen()) return 0;
  uint64_t live = 0;
  const uint32_t count = table_->recordCount();
  // Only the deletion mark is needed: read each record's first byte.
  const uint64_t base = table_->headerLength();
  const uint64_t length = table_->recordLength();
  uint8_t mark = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    if (table_->readAt(static_cast<int64_t>(base + (n - 1) * length), &mark, 1) == 0) {
      checkError();
      break;
    }
    if (mark != '*') ++live;
  }
  if (SQLVirtualFile* buffer = changeBuffer()) {
    // Deleted numbers name live records; new records inside the file
    // replace records the transaction deleted; appended ones add rows.
    live -= std::min<uint64_t>(live, buffer->deletedCount());
    live += buffer->appendedCount();
  }
  return live;
}

// ---- scans merged with the change buffer ----

SQLRecord* SQLDBFFile::pendingBuffered() const {
  SQLVirtualFile* buffer = changeBuffer();
  return buffer != nullptr ? buffer->changedAt(changedPosition_) : nullptr;
}

int SQLDBFFile::advanceDataFile() {
  if (dataAtEnd_ != 0) return 1;
  if (table_->DBFFile::next() == 0) {
    if (!table_->isPhantom()) {
      checkError();
      return 0;
    }
    dataAtEnd_ = 1;
  }
  return 1;
}

int SQLDBFFile::settleScan() {
  SQLVirtualFile* buffer = changeBuffer();
  for (;;) {
    if (dataAtEnd_ == 0) {
      const uint32_t r = table_->currentRecno();
      if (buffer != nullptr) {
        while (deletedPosition_ < buffer->deletedCount() && buffer->deletedAt(deletedPosition_) < r) ++deletedPosition_;
        // Buffered records below r lie in no record of the file: they were
        // placed while it had fewer; they come with the appended ones.
        SQLRecord* pending = pendingBuffered();
        if (pending != nullptr && pending->recNo() == r) {
          currentBuffered_ = pending;
          return 1;
        }
      }
      const bool deletedInBuffer = buffer != nullptr && deletedPosition_ < buffer->deletedCount() &&
                                   buffer->deletedAt(deletedPosition_) == r;
      if (!table_->isDeleted() && !deletedInBuffer) {
        currentBuffered_ = nullptr;
        return 1;
      }
      if (advanceDataFile() == 0) return 0;
      continue;
    }
    SQLRecord* pending = pendingBuffered();
    currentBuffered_ = pending;
    return pending != nullptr ? 1 : 0;
  }
}

int SQLDBFFile::firstRecord() {
  currentBuffered_ = nullptr;
  deletedPosition_ = 0;
  changedPosition_ = 0;
  search_->walkingHits = false;
  if (!table_->isOpen()) return 0;
  dataAtEnd_ = 0;
  if (table_->recordCount() == 0) {
    dataAtEnd_ = 1;
  } else if (table_->DBFFile::goTop() == 0) {
    checkError();
    return 0;
  }
  const int ok = settleScan();
  checkError();
  return ok;
}

bool SQLDBFFile::beginRecordRuns() {
  if (!table_->isOpen()) return false;
  SQLVirtualFile* buffer = changeBuffer();
  if (buffer != nullptr && buffer->isEmpty() == 0) return false;
  search_->walkingHits = false;
  return true;
}

int SQLDBFFile::readRecordRun(uint32_t first, uint32_t count, uint8_t* buffer) {
  if (table_->readRecords(first, count, buffer) != 0) return 1;
  if (checkError() == 0) setErrorObject(new SQLErr(812, ("cannot read the records of " + table_->name()).c_str()));
  return 0;
}

void SQLDBFFile::endRecordRuns() {
  currentBuffered_ = nullptr;
  deletedPosition_ = 0;
  changedPosition_ = 0;
  table_->goTo(0);
  dataAtEnd_ = 1;
}

int SQLDBFFile::nextRecord() {
  if (search_->walkingHits) return nextHit();
  if (!table_->isOpen()) return 0;
  if (currentBuffered_ != nullptr) {
    ++changedPosition_;
    if (dataAtEnd_ == 0 && currentBuffered_->recNo() == table_->currentRecno() && advanceDataFile() == 0) return 0;
  } else if (advanceDataFile() == 0) {
    return 0;
  }
  return settleScan();
}

}  // namespace lomasql
