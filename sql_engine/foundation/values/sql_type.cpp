// SQL type codes, their names, Java types, display sizes, assignability and
// the shared instances (see sql_type.h).
#include "sql_engine/foundation/values/sql_type.h"

#include "sql_engine/foundation/terms/sql_term.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {

namespace {

// Describes SQL types through one table keyed by type code, and keeps one shared instance of the
// commonly used types. Name, Java type, display size and SQL text come from the row that infoOf
// finds, combined with the instance's own length and scale; assignability is decided by a switch
// on the code instead. The shared instances sit in g_shared, are built from kSharedSpecs when
// first asked for, and have their cells re-pointed by relocateShared once the heap has moved
// objects.
enum class Text { kName, kNameLength, kNameLengthScale };

struct CodeInfo {
  uint32_t code;
  const char* name;
  // A java.sql.Types number; 0 means there is none, which is what hasJavaType tests.
  int32_t javaType;
  int32_t displaySize;  // -1: length; -2: length + scale + 1
  Text text;
};

// The integer codes share the name NUMERIC with kNumeric, so a name cannot be turned back into its
// code. A new code needs a row here, or it is treated as unknown by name, javaType, displaySize
// and toSQL.
constexpr CodeInfo kCodes[] = {
    {SQLType::kInteger, "NUMERIC", 4, 10, Text::kNameLengthScale},
    {SQLType::kSmallInt, "NUMERIC", 5, 10, Text::kNameLengthScale},
    {SQLType::kTinyInt, "NUMERIC", -6, 10, Text::kNameLengthScale},
    {SQLType::kNumeric, "NUMERIC", 2, -2, Text::kNameLengthScale},
    {SQLType::kFloat, "FLOAT", 8, 20, Text::kName},
    {SQLType::kChar, "CHAR", 1, -1, Text::kNameLength},
    {SQLType::kVarChar, "VARCHAR", 12, -1, Text::kNameLength},
    {SQLType::kText, "TEXT", 12, 10, Text::kName},
    {SQLType::kDate, "DATE", 91, 8, Text::kName},
    {SQLType::kTime, "TIME", 92, 8, Text::kName},
    {SQLType::kTimeStamp, "TIMESTAMP", 93, 17, Text::kName},
    {SQLType::kBit, "BIT", -7, 1, Text::kName},
    {SQLType::kBinary, "BINARY", -2, -1, Text::kNameLength},
    {SQLType::kVarBinary, "VARBINARY", -3, -1, Text::kNameLength},
    {SQLType::kImage, "IMAGE", -3, -1, Text::kName},
    {SQLType::kInterval, "INTERVAL", 0, 17, Text::kName},
};

// Matches the whole code, not just the family bits. Callers must handle the null given for a code
// without a row.
const CodeInfo* infoOf(uint32_t code) {
  for (const CodeInfo& info : kCodes) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// Used as an index into both kSharedSpecs and g_shared, so the order must match the rows below;
// kSharedCount stays last because it sizes both arrays.
enum Shared {
  kInteger10, kInteger5, kInteger3, kNumeric15_4, kFloatType, kChar255, kChar28,
  kTextType, kDateType, kTimeType, kTimeStampType, kBitType, kBinary255, kIntervalType,
  kSharedCount
};

struct SharedSpec {
  uint32_t code;
  int32_t length;
  int32_t scale;
};

// Rows are matched by position only: kNumeric15_4 has the value 3 and so picks the fourth row,
// NUMERIC with length 15 and scale 4.
constexpr SharedSpec kSharedSpecs[kSharedCount] = {
    {SQLType::kInteger, 10, 0}, {SQLType::kInteger, 5, 0}, {SQLType::kInteger, 3, 0},
    {SQLType::kNumeric, 15, 4}, {SQLType::kFloat, 0, 0},   {SQLType::kChar, 255, 0},
    {SQLType::kChar, 28, 0},    {SQLType::kText, 0, 0},    {SQLType::kDate, 0, 0},
    {SQLType::kTime, 0, 0},     {SQLType::kTimeStamp, 0, 0}, {SQLType::kBit, 0, 0},
    {SQLType::kBinary, 255, 0}, {SQLType::kInterval, 0, 0},
};

// Process-wide cells; each instance keeps the reference it was made with.
SQLType* g_shared[kSharedCount] = {};

SQLType* shared(Shared which) {
  // A reference to the cell, so the assignment below fills g_shared itself and later calls return
  // the same instance.
  SQLType*& cell = g_shared[which];
  if (cell == nullptr) {
    const SharedSpec& s = kSharedSpecs[which];
    cell = new SQLType(s.code, s.length, s.scale);
  }
  return cell;
}

}  // namespace

SQLType::SQLType(uint32_t code, int32_t length, int32_t scale)
    : scale_(scale), length_(length), code_(code) {}

int SQLType::hasClass(const SQLType* other) const {
  // Codes of one family share their top bits, and no bit is common to two families: kInteger and
  // kFloat meet in 0x10000000, while kInteger and kChar give 0. INTERVAL shares a bit only with
  // itself.
  return other != nullptr && (other->code_ & code_) != 0 ? 1 : 0;
}

const char* SQLType::name() const {
  const CodeInfo* info = infoOf(code_);
  return info != nullptr ? info->name : nullptr;
}

int32_t SQLType::javaType(int32_t* precision, int32_t* scale) const {
  // The outputs are stored before the lookup, so they are set even when the code is unknown and 0
  // is returned.
  if (precision != nullptr) *precision = length_;
  if (scale != nullptr) *scale = scale_;
  const CodeInfo* info = infoOf(code_);
  return info != nullptr ? info->javaType : 0;
}

int32_t SQLType::displaySize() const {
  const CodeInfo* info = infoOf(code_);
  if (info == nullptr) return 0;
  if (info->displaySize == -1) return length_;
  // Room for the digits, the decimals and one more character: NUMERIC(15,4) gives 15 + 4 + 1 = 20.
  if (info->displaySize == -2) return length_ + scale_ + 1;
  return info->displaySize;
}

int SQLType::isAssignableFrom(const SQLType* other) const {
  if (other == nullptr) return 0;
  const uint32_t c = other->code_;
  const bool character = other->isCharacterClass();
  switch (code_) {
    case kInteger:
    case kSmallInt:
    case kTinyInt:
    case kNumeric:
    case kFloat:
      return other->isNumericOrCharacter() ? 1 : 0;
    case kChar:
    case kVarChar:
    case kText:
      // Character targets take a value of whatever type, even one whose code is unknown; only a
      // null type was refused above.
      return 1;
    case kDate:
      // A timestamp can become a DATE or a TIME, but those two do not convert into each other.
      return character || c == kDate || c == kTimeStamp ? 1 : 0;
    case kTime:
      return character || c == kTime || c == kTimeStamp ? 1 : 0;
    case kTimeStamp:
      return character || other->isDateTimeClass() ? 1 : 0;
    case kBit:
      return character || c == kBit ? 1 : 0;
    case kBinary:
    case kVarBinary:
    case kImage:
      // BIT belongs to the binary family, so it is accepted here, although a BIT target takes no
      // other binary type.
      return character || other->isBinaryClass() ? 1 : 0;
    default:
      return 0;
  }
}

int SQLType::equals(SQLTerm* other) {
  SQLType* t = other != nullptr ? other->asType() : nullptr;
  // Compares by value, so separate instances can be equal, while INTEGER with length 10 and
  // INTEGER with length 5 are not.
  return t != nullptr && t->code_ == code_ && t->length_ == length_ && t->scale_ == scale_ ? 1 : 0;
}

int SQLType::toSQL(String& out) {
  const CodeInfo* info = infoOf(code_);
  if (info == nullptr) return 0;
  // A text read back (a view's file) names the type its reader builds
  // again: NUMERIC(10) would read back as a NUMERIC, not as the INTEGER,
  // and IMAGE is read only with its length.
  if (isStoredText() != 0) {
    if (code_ == kInteger || code_ == kSmallInt || code_ == kTinyInt) {
      // The length picks the word, not the code: the shared integer5 has the code kInteger but is
      // written as SMALLINT.
      out.append(length_ == 5 ? "SMALLINT" : length_ == 3 ? "TINYINT" : "INTEGER");
      return 1;
    }
    if (code_ == kImage) {
      out.append(info->name).appendChar('(').appendInt(length_).appendChar(')');
      return 1;
    }
  }
  out.append(info->name);
  if (info->text == Text::kName) return 1;
  out.appendChar('(').appendInt(length_);
  // A scale of 0 is left out, so the text is NUMERIC(10) but NUMERIC(15,4).
  if (info->text == Text::kNameLengthScale && scale_ != 0) out.appendChar(',').appendInt(scale_);
  out.appendChar(')');
  return 1;
}

SQLType* SQLType::integer10() { return shared(kInteger10); }
SQLType* SQLType::integer5() { return shared(kInteger5); }
SQLType* SQLType::integer3() { return shared(kInteger3); }
SQLType* SQLType::numeric15_4() { return shared(kNumeric15_4); }
SQLType* SQLType::floatType() { return shared(kFloatType); }
SQLType* SQLType::char255() { return shared(kChar255); }
SQLType* SQLType::char28() { return shared(kChar28); }
SQLType* SQLType::text() { return shared(kTextType); }
SQLType* SQLType::date() { return shared(kDateType); }
SQLType* SQLType::time() { return shared(kTimeType); }
SQLType* SQLType::timestamp() { return shared(kTimeStampType); }
SQLType* SQLType::bit() { return shared(kBitType); }
SQLType* SQLType::binary255() { return shared(kBinary255); }
SQLType* SQLType::interval() { return shared(kIntervalType); }

int SQLType::createShared() {
  for (int i = 0; i < kSharedCount; ++i) shared(static_cast<Shared>(i));
  return 1;
}

void SQLType::relocateShared() {
  // The loop variable must be a reference: hpRelocate needs the address of the global cell, and a
  // copy would leave the cell pointing at the old place.
  for (SQLType*& cell : g_shared) Heap::hpRelocate(&cell);
}

}  // namespace lomasql
