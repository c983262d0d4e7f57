// RecordFilter (record_filter.h): the compiled condition and its test on a
// record's bytes. Every answer other than kAsk repeats what
// SQLComparison::test gives for the same field text and constant: the same
// readers of the text (SQLDBFFile::integerFieldValue, scaledNumericText) at
// the same decimals, the same order of the two numbers; for a DATE field
// the order of the day numbers (SQLDBFFile::recordFieldDayNumber), as a
// DATE's comparison gives it.
#include "sql_engine/sql/exec/record_filter.h"

#include <cstring>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/interval.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/scaled_number.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/number_field_word.h"
#include "sql_engine/sql/store/sql_dbf_file.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

namespace {
int orderOf(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

bool isDigit(uint8_t c) { return static_cast<uint8_t>(c - '0') < 10; }

// The common form of a number field's bytes f[0, end): blanks, an
// optional "-", then digits up to the end (at least one, at most
// maxDigits). False for any other form (a blank field, trailing blanks, a
// NUL, a "+", an odd byte): the caller then reads the trimmed text the
// general way, which decides such fields itself. Whatever it accepts, the
// general readers read to the same digits.
bool signedDigits(const uint8_t* f, uint32_t end, uint32_t maxDigits, int64_t* value, bool* negative) {
  uint32_t i = 0;
  // Numbers stand right-aligned behind a run of blanks: eight at a time.
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  for (uint64_t word = 0; i + 8 <= end; i += 8) {
    std::memcpy(&word, f + i, 8);
    if (word != kEightBlanks) break;
  }
  while (i < end && f[i] == ' ') ++i;
  *negative = i < end && f[i] == '-';
  if (*negative) ++i;
  if (i == end || end - i > maxDigits) return false;
  int64_t acc = 0;
  for (; i < end; ++i) {
    const uint32_t digit = static_cast<uint32_t>(f[i]) - uint32_t{'0'};
    if (digit > 9) return false;
    acc = acc * 10 + digit;
  }
  *value = acc;
  return true;
}

// scaledNumericText of the field's trimmed text, for the common form
// [blanks][-]digits.digits with exactly the field's decimals (at most
// decimals of them): false when the field is not of that form.
bool scaledField(const uint8_t* f, uint32_t length, uint32_t fieldDecimals, int decimals, int64_t* out) {
  if (fieldDecimals == 0 || fieldDecimals > static_cast<uint32_t>(decimals) || length < fieldDecimals + 2) return false;
  const uint32_t point = length - fieldDecimals - 1;
  if (f[point] != '.') return false;
  int64_t fraction = 0;
  for (uint32_t i = point + 1; i < length; ++i) {
    if (!isDigit(f[i])) return false;
    fraction = fraction * 10 + (f[i] - '0');
  }
  int64_t whole = 0;
  bool negative = false;
  // scaledNumericText takes at most 18 - decimals whole digits.
  if (!signedDigits(f, point, static_cast<uint32_t>(18 - decimals), &whole, &negative)) return false;
  const int64_t magnitude = whole * kPow10[decimals] + fraction * kPow10[decimals - static_cast<int>(fieldDecimals)];
  *out = negative ? -magnitude : magnitude;
  return true;
}

// SQLDBFFile::integerFieldValue of the field's trimmed text, for the
// common form [blanks][-]digits: false when the field is not of that form
// or holds more than ten digits.
bool wholeField(const uint8_t* f, uint32_t length, int64_t* out) {
  int64_t value = 0;
  bool negative = false;
  if (!signedDigits(f, length, 10, &value, &negative) || value > INT32_MAX) return false;
  *out = negative ? -value : value;
  return true;
}
}  // namespace

bool RecordFilter::compile(SQLCondition* condition, SQLTable* table, SQLDBFFile* file) {
  nodes_.clear();
  decimals_ = FixedPoint::defaultDecimals();
  if (condition == nullptr) return true;
  if (add(condition, table, file) >= 0) return true;
  nodes_.clear();
  return false;
}

int32_t RecordFilter::add(SQLCondition* condition, SQLTable* table, SQLDBFFile* file) {
  if (condition == nullptr || (condition->negated() != 0 && condition->asComparison() == nullptr)) return -1;
  const auto at = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(Node{});
  if (SQLConnective* connective = condition->asConjunction() != nullptr
                                      ? static_cast<SQLConnective*>(condition->asConjunction())
                                      : static_cast<SQLConnective*>(condition->asDisjunction())) {
    nodes_[at].kind = condition->asConjunction() != nullptr ? Kind::kAnd : Kind::kOr;
    const int32_t left = add(connective->left(), table, file);
    if (left < 0) return -1;
    const int32_t right = add(connective->right(), table, file);
    if (right < 0) return -1;
    nodes_[at].left = static_cast<uint32_t>(left);
    nodes_[at].right = static_cast<uint32_t>(right);
    return static_cast<int32_t>(at);
  }
  if (SQLInterval* interval = condition->asInterval()) {
    Node& node = nodes_[at];
    if (!placeField(interval->expr(), table, file, &node)) return -1;
    node.kind = node.place.decimals != 0 ? Kind::kScaledRange : Kind::kWholeRange;
    planWord(&node);
    node.negated = interval->negated() != 0;
    node.hasLow = interval->low() != nullptr;
    node.hasHigh = interval->high() != nullptr;
    node.lowInclusive = interval->lowInclusive();
    node.highInclusive = interval->highInclusive();
    if (node.hasLow && !constantValue(interval->low(), node, &node.value)) return -1;
    if (node.hasHigh && !constantValue(interval->high(), node, &node.high)) return -1;
    return static_cast<int32_t>(at);
  }
  SQLComparison* comparison = condition->asComparison();
  if (comparison == nullptr || comparison->asLike() != nullptr || comparison->asQuantified() != nullptr) return -1;
  const int32_t op = comparison->op();
  if (op < cmpop::kEq || op > cmpop::kNe) return -1;
  Node& node = nodes_[at];
  if (!placeField(comparison->left(), table, file, &node)) return -1;
  node.kind = node.place.decimals != 0 ? Kind::kScaled : Kind::kWhole;
  planWord(&node);
  node.op = op;
  node.negated = comparison->negated() != 0;
  if (!constantValue(comparison->right(), node, &node.value)) return -1;
  return static_cast<int32_t>(at);
}

bool RecordFilter::placeField(SQLExpr* expr, SQLTable* table, SQLDBFFile* file, Node* node) const {
  SQLColumn* column = expr != nullptr ? expr->asColumn() : nullptr;
  if (column == nullptr || column->asAlias() != nullptr || column->isRecordNumber() || column->isDummy() ||
      column->tableObject() != table) {
    return false;
  }
  return file->fieldPlace(column->index(), &node->place) && (node->place.type == 'N' || node->place.type == 'D');
}

bool RecordFilter::constantValue(SQLExpr* constant, const Node& node, int64_t* value) const {
  SQLConst* known = valueInPlace(constant);
  if (known == nullptr) return false;
  if (node.place.type == 'D') {
    // A DATE meets a DATE with a date; a timestamp and the NULL date are
    // left to the general way.
    SQLDateConst* date = known->asNullConst() == nullptr && known->asTimeStampConst() == nullptr ? known->asDateConst() : nullptr;
    if (date == nullptr) return false;
    *value = date->dayNumber();
    return *value != 0;
  }
  if (node.place.decimals == 0) {
    // A whole field that reads as an INTEGER meets an INTEGER constant.
    if (known->asIntConst() == nullptr) return false;
    *value = known->asInt();
    return true;
  }
  // A decimal field is compared at the NUMERIC decimals; a constant that
  // does not scale exactly is compared the general way.
  ScaledConstant scaled;
  const bool ok = scaled.valueOf(known, decimals_, value);
  scaled.clear();
  return ok;
}

// A number the engine wrote in a field of 8 to 16 bytes, its point and
// decimals (at most six) within the last eight, is read from those eight as
// one word (number_field_word.h): for a decimal field the word with the
// point taken out. What the word does not hold goes to wholeField and
// scaledField, which read the same forms to the same numbers.
void RecordFilter::planWord(Node* node) const {
  node->wordForm = WordForm::kNone;
  if (node->place.type != 'N') return;
  const uint32_t length = node->place.length;
  const uint32_t fieldDecimals = node->place.decimals;
  if (!number_word::kWordReadable || length < 8 || length > 16) return;
  const uint32_t front = length - 8;
  node->frontMask = number_word::frontMask(front);
  if (fieldDecimals == 0) {
    node->wordForm = WordForm::kWholeWord;
    return;
  }
  // As scaledField takes a decimal field; kPow10 holds the scale.
  if (fieldDecimals > static_cast<uint32_t>(decimals_) || fieldDecimals > 6 ||
      decimals_ - static_cast<int>(fieldDecimals) > 9) {
    return;
  }
  node->wordForm = WordForm::kScaledWord;
  node->point = 7 - fieldDecimals;
  node->mostDigits = static_cast<uint32_t>(18 - decimals_) + fieldDecimals;
  node->scale = kPow10[decimals_ - static_cast<int>(fieldDecimals)];
}

bool RecordFilter::wordValue(const Node& node, const uint8_t* record, int64_t* value) {
  const uint8_t* f = record + node.place.offset;
  if (!number_word::blanksUnder(f, node.frontMask)) return false;
  uint64_t word = number_word::loadWord(f + node.place.length - 8);
  if (node.wordForm == WordForm::kScaledWord) {
    // The point taken out, the whole digits moved up to it; a whole digit
    // stands right before the point, as signedDigits asks.
    const uint32_t at = 8 * node.point;
    if (((word >> at) & 0xFF) != '.' || !isDigit(static_cast<uint8_t>(word >> (at - 8)))) return false;
    word = ((word & ((uint64_t{1} << at) - 1)) << 8) | (word & (~uint64_t{0} << (at + 8))) | ' ';
  }
  number_word::WordNumber n;
  if (!number_word::readWord(word, &n)) return false;
  int64_t magnitude = n.magnitude;
  if (node.wordForm == WordForm::kScaledWord) {
    if (8 - n.firstDigit > node.mostDigits) return false;
    magnitude *= node.scale;
  }
  *value = n.negative ? -magnitude : magnitude;
  return true;
}

bool RecordFilter::fieldValue(const Node& node, const uint8_t* record, int64_t* value) const {
  if (node.place.type == 'D') return SQLDBFFile::recordFieldDayNumber(record, node.place, value);
  if (node.wordForm != WordForm::kNone && wordValue(node, record, value)) return true;
  if (node.place.decimals == 0) {
    if (wholeField(record + node.place.offset, node.place.length, value)) return true;
    int32_t whole = 0;
    if (!SQLDBFFile::integerFieldValue(SQLDBFFile::trimmedField(record, node.place), 'N', 0, &whole)) return false;
    *value = whole;
    return true;
  }
  if (scaledField(record + node.place.offset, node.place.length, node.place.decimals, decimals_, value)) return true;
  const std::string_view text = SQLDBFFile::trimmedField(record, node.place);
  return !text.empty() && text.size() < FixedPoint::kTextBytes && scaledNumericText(text, decimals_, value);
}

int RecordFilter::testNode(uint32_t i, const uint8_t* record) const {
  const Node& node = nodes_[i];
  switch (node.kind) {
    case Kind::kAnd: {
      const int left = testNode(node.left, record);
      if (left == 0) return 0;
      const int right = testNode(node.right, record);
      if (right == 0) return 0;
      return left == kAsk || right == kAsk ? kAsk : 1;
    }
    case Kind::kOr: {
      const int left = testNode(node.left, record);
      if (left == 1) return 1;
      const int right = testNode(node.right, record);
      if (right == 1) return 1;
      return left == kAsk || right == kAsk ? kAsk : 0;
    }
    case Kind::kWhole:
    case Kind::kScaled: {
      int64_t mine = 0;
      if (!fieldValue(node, record, &mine)) return kAsk;
      return (SQLComparison::holds(node.op, orderOf(mine, node.value)) ? 1 : 0) ^ (node.negated ? 1 : 0);
    }
    case Kind::kWholeRange:
    case Kind::kScaledRange: {
      int64_t mine = 0;
      if (!fieldValue(node, record, &mine)) return kAsk;
      const bool aboveLow = !node.hasLow || (node.lowInclusive ? mine >= node.value : mine > node.value);
      const bool belowHigh = !node.hasHigh || (node.highInclusive ? mine <= node.high : mine < node.high);
      return (aboveLow && belowHigh ? 1 : 0) ^ (node.negated ? 1 : 0);
    }
  }
  return kAsk;
}

}  // namespace lomasql
