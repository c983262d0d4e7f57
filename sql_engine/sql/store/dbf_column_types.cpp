// Field descriptors to SQL types and back.
#include "sql_engine/sql/store/dbf_column_types.h"

#include <algorithm>

#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {
namespace {
// Maps field descriptors to SQL types and column types back to fields with two switches that share
// no state. Both count a number's digits before the point apart from its decimals, so a width
// converted one way is rebuilt the other way. The date, time, timestamp and bit types are shared
// objects, so they get an added reference, and the caller owns one reference whichever case ran.
SQLType* shared(SQLType* t) { return static_cast<SQLType*>(t->addRef()); }

// The field width counts the point and the decimals, so width 8 with 2 decimals leaves 5. A width
// too small for its decimals still gives 1.
int32_t precisionOf(uint32_t length, uint32_t decimals) {
  if (decimals == 0) return static_cast<int32_t>(length);
  return std::max<int32_t>(1, static_cast<int32_t>(length) - static_cast<int32_t>(decimals) - 1);
}
}  // namespace

SQLType* sqlTypeOfField(uint8_t typeLetter, uint32_t length, uint32_t decimals) {
  switch (typeLetter) {
    case 'N':
      // Ten characters is also the widest field an INTEGER column gets below; a width of 11 reads
      // as NUMERIC.
      if (decimals == 0 && length <= 10) return new SQLType(SQLType::kInteger, static_cast<int32_t>(length), 0);
      return new SQLType(SQLType::kNumeric, precisionOf(length, decimals), static_cast<int32_t>(decimals));
    case 'F':
      return new SQLType(SQLType::kFloat, precisionOf(length, decimals), static_cast<int32_t>(decimals));
    case 'D': return shared(SQLType::date());
    case 'T': return shared(SQLType::time());
    case 'S': return shared(SQLType::timestamp());
    case 'L': return shared(SQLType::bit());
    // The field is one byte longer than the column: 21 reads as BINARY(20), and the way back adds
    // the byte again.
    case 'B': return new SQLType(SQLType::kBinary, length > 0 ? static_cast<int32_t>(length) - 1 : 0, 0);
    case 'M': return new SQLType(SQLType::kChar, 65535, 0);
    case 'O': return new SQLType(SQLType::kBinary, 65535, 0);
    default: return new SQLType(SQLType::kChar, static_cast<int32_t>(length), 0);
  }
}

FieldShape fieldOfColumnType(const SQLType* type, bool indexed) {
  FieldShape f;
  f.tagged = indexed;
  if (type == nullptr) return f;
  const int32_t full = type->length() < 0 ? 0 : type->length();
  const uint32_t low = static_cast<uint32_t>(full) & 0xFFu;
  const uint32_t decimals = static_cast<uint32_t>(std::clamp(type->scale(), 0, 17));
  auto memo = [&](char letter) {
    f.type = letter;
    f.length = 10;
    f.decimals = 0;
    f.tagged = false;
  };
  // A length of 0 or above the widest takes the widest: INTEGER with length 0 gets 10, with length
  // 4 it gets 4.
  auto exact = [&](uint32_t widest) {
    f.type = 'N';
    f.length = static_cast<uint8_t>(low == 0 || low > widest ? widest : low);
    f.decimals = 0;
  };
  switch (type->code()) {
    case SQLType::kTinyInt: exact(3); break;
    case SQLType::kSmallInt: exact(5); break;
    case SQLType::kInteger: exact(10); break;
    case SQLType::kNumeric: {
      // Precision 5 with scale 2 needs 5 + 2 + 1 = 8 characters; the sum is capped at 20.
      uint32_t length = decimals > 0 ? low + decimals + 1 : low;
      f.type = 'N';
      f.length = static_cast<uint8_t>(std::min<uint32_t>(length, 20));
      f.decimals = static_cast<uint8_t>(decimals);
      break;
    }
    case SQLType::kFloat: {
      uint32_t length = low == 0 ? 20 : (decimals > 0 ? low + decimals + 1 : low);
      f.type = 'F';
      f.length = static_cast<uint8_t>(std::min<uint32_t>(length, 20));
      f.decimals = static_cast<uint8_t>(decimals);
      break;
    }
    case SQLType::kChar:
    case SQLType::kVarChar:
      // Shorter lengths fit the descriptor's one-byte length.
      if (full >= 255) memo('M');
      else {
        f.type = 'C';
        f.length = static_cast<uint8_t>(full);
      }
      break;
    case SQLType::kText: memo('M'); break;
    case SQLType::kDate: f.type = 'D'; f.length = 8; f.decimals = 0; break;
    case SQLType::kTime: f.type = 'T'; f.length = 6; f.decimals = 0; break;
    case SQLType::kTimeStamp: f.type = 'S'; f.length = 14; f.decimals = 0; break;
    case SQLType::kBit:
      f.type = 'L';
      f.length = 1;
      f.decimals = 0;
      f.tagged = false;
      break;
    case SQLType::kBinary:
    case SQLType::kVarBinary:
      // One lower than for text because of the added byte, so 253 is stored as 254.
      if (full >= 254) memo('O');
      else {
        f.type = 'B';
        f.length = static_cast<uint8_t>(full + 1);
        f.decimals = 0;
      }
      break;
    case SQLType::kImage: memo('O'); break;
    default:
      f.length = static_cast<uint8_t>(low);
      f.decimals = static_cast<uint8_t>(decimals);
      break;
  }
  return f;
}

}  // namespace lomasql
