// SQL values into field values.
#include "sql_engine/foundation/store/field_value_of.h"

#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/calendar_date.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"

namespace lomasql {

// Sorts an SQL value into one of the field kinds by asking it for each special class in turn; the
// first that answers decides, and whatever is left is stored as its text.
FieldValue fieldValueOf(SQLConst* value) {
  if (value == nullptr || isNullConst(value)) return FieldValue::null();
  if (SQLBinaryConst* b = value->asBinaryConst()) {
    return FieldValue::binary(std::string(reinterpret_cast<const char*>(b->data()), static_cast<size_t>(b->size())));
  }
  if (SQLTimeConst* t = value->asTimeConst()) {
    unsigned h = 0, m = 0, s = 0;
    t->split(h, m, s);
    return FieldValue::time(h, m, s);
  }
  if (SQLDateConst* d = value->asDateConst()) {
    Date date;
    d->toDate(date);
    unsigned month = 0, day = 0, year = 0;
    if (!date.isNull()) date.split(month, day, year);
    // A timestamp answers asDateConst as well, so it is told apart here, or its time of day would
    // be lost. 45296 seconds gives 45296 / 3600 = 12, 754 % 60 = 34 and 45296 % 60 = 56: 12:34:56.
    if (value->asTimeStampConst() != nullptr) {
      const int32_t seconds = d->secondsOfDay();
      return FieldValue::timestamp(year, month, day, static_cast<uint32_t>(seconds / 3600),
                                   static_cast<uint32_t>(seconds / 60 % 60), static_cast<uint32_t>(seconds % 60));
    }
    return FieldValue::date(year, month, day);
  }
  SQLType* type = value->type();
  // BIT is known by its type code, and a nonzero number counts as on.
  if (type != nullptr && type->code() == SQLType::kBit) return FieldValue::bit(value->asInt() != 0);
  return FieldValue::text(value->text());
}

}  // namespace lomasql
