// The value an ALTER TABLE stores in the column it changes: converted as the
// change buffer converts a value for its column, and for a copied value
// compared with what it was.
#include "sql_engine/sql/store/altered_value.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/binary_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/txn/virtual_file.h"

namespace lomasql {
namespace {

// A number's text ("-0012.50", "1.5E+3", ".5") as its sign, its significant
// digits and the power of ten of the last of them: "-0012.50" is (true,
// "125", -1), every zero is (false, "", 0). False for a text that is no
// number.
struct DecimalParts {
  bool negative = false;
  std::string digits;
  int64_t exponent = 0;
};

bool decimalParts(const char* text, DecimalParts* out) {
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  std::string digits;
  int64_t exponent = 0;
  bool seen = false, point = false;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      seen = true;
      if (!digits.empty() || *p != '0') digits += *p;
      if (point) --exponent;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!seen) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool down = false;
    if (*p == '-' || *p == '+') down = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t power = 0;
    // Past any exponent a text of the engine can carry, the value is kept
    // apart from every other by its size alone.
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (power < 100000000) power = power * 10 + (*p - '0');
    }
    exponent += down ? -power : power;
  }
  while (*p == ' ') ++p;
  if (*p != '\0') return false;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  out->negative = negative && !digits.empty();
  out->exponent = digits.empty() ? 0 : exponent;
  out->digits = std::move(digits);
  return true;
}

bool sameNumber(const char* a, const char* b) {
  DecimalParts x, y;
  return decimalParts(a, &x) && decimalParts(b, &y) && x.negative == y.negative && x.exponent == y.exponent &&
         x.digits == y.digits;
}

std::string_view withoutOuterBlanks(const char* text) {
  std::string_view v(text);
  const size_t first = v.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

// Whether stored, the form of old for the column, is the same value.
bool sameValue(SQLColumn* column, SQLConst* old, SQLConst* stored) {
  const bool oldAbsent = old->isEmpty() != 0, storedAbsent = stored->isEmpty() != 0;
  SQLType* type = column->type();
  if (type == nullptr) return false;
  if (type->isCharacterClass()) {
    // A CHAR column in the record holds a text without blanks at either end
    // (an INSERT stores it so): those blanks are no part of the value there.
    if (old->asCharConst() == nullptr || stored->asCharConst() == nullptr) return oldAbsent && storedAbsent;
    const bool inRecord = (type->code() == SQLType::kChar || type->code() == SQLType::kVarChar) && type->length() < 255;
    if (inRecord) return withoutOuterBlanks(old->text()) == withoutOuterBlanks(stored->text());
    return std::strcmp(old->text(), stored->text()) == 0;
  }
  if (oldAbsent || storedAbsent) return oldAbsent && storedAbsent;
  if (type->isNumericClass()) {
    const auto isNumber = [](SQLConst* c) {
      return c->asIntConst() != nullptr || c->asNumConst() != nullptr || c->asFloatConst() != nullptr;
    };
    return isNumber(old) && isNumber(stored) && sameNumber(old->text(), stored->text());
  }
  if (type->isDateTimeClass()) {
    SQLTimeConst* oldTime = old->asTimeConst();
    SQLTimeConst* storedTime = stored->asTimeConst();
    if (oldTime != nullptr || storedTime != nullptr) {
      return oldTime != nullptr && storedTime != nullptr && oldTime->secondsOfDay() == storedTime->secondsOfDay();
    }
    SQLDateConst* oldDate = old->asDateConst();
    SQLDateConst* storedDate = stored->asDateConst();
    return oldDate != nullptr && storedDate != nullptr && oldDate->dayNumber() == storedDate->dayNumber() &&
           oldDate->secondsOfDay() == storedDate->secondsOfDay();
  }
  if (type->isBit()) {
    return old->asBitConst() != nullptr && stored->asBitConst() != nullptr && old->asInt() == stored->asInt();
  }
  if (type->isBinaryClass()) {
    SQLBinaryConst* a = old->asBinaryConst();
    SQLBinaryConst* b = stored->asBinaryConst();
    return a != nullptr && b != nullptr && a->size() == b->size() &&
           std::memcmp(a->data(), b->data(), static_cast<size_t>(a->size())) == 0;
  }
  return std::strcmp(old->text(), stored->text()) == 0;
}

}  // namespace

bool alteredValueForm(SQLColumn* column, SQLConst* value, bool exact, SQLConst** form) {
  *form = nullptr;
  if (column == nullptr || value == nullptr) return false;
  bool infinite = false;
  SQLConst* converted = columnStoredForm(column, value, &infinite);
  SQLConst* stored = converted != nullptr ? converted : value;
  if (infinite || columnValueFits(column, stored) == 0 || (exact && !sameValue(column, value, stored))) {
    SQLTerm::release(converted);
    return false;
  }
  *form = converted;
  return true;
}

std::string shownValue(SQLConst* value) {
  String text;
  if (value == nullptr || value->toSQL(text) == 0) return "?";
  constexpr uint32_t kShown = 60;
  std::string shown(text.data(), text.length());
  if (shown.size() > kShown) shown = shown.substr(0, kShown) + "...";
  return shown;
}

}  // namespace lomasql
