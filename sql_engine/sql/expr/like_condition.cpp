// LIKE conditions: the row test through the matcher, the normal form, the
// prefix range of the index search and the evaluation order of two LIKEs.
#include "sql_engine/sql/expr/like_condition.h"

#include <cstring>
#include <string>
#include <string_view>

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/sql/expr/like_matcher.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

namespace {
// No CHAR field holds more bytes (a longer text is a memo).
constexpr size_t kLongestStoredText = 255;

// The pattern text of a character-constant operand, or null.
const char* constantPattern(SQLExpr* e) {
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  return c != nullptr && c->asCharConst() != nullptr ? c->text() : nullptr;
}

// A "?" operand: its pattern is known only when the statement runs.
bool isParameter(SQLExpr* e) {
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  return c != nullptr && c->asPlaceHolder() != nullptr;
}

// The text of a stored CHAR field the column's current record holds,
// terminated in buffer, when evaluating the column would give a CHAR of that
// text; false when it must be asked (see SQLColumn::storedField).
bool storedCharText(SQLExpr* e, char (&buffer)[256]) {
  SQLColumn* column = e != nullptr ? e->asColumn() : nullptr;
  std::string_view text;
  uint8_t type = 0;
  uint32_t decimals = 0;
  if (column == nullptr || !column->storedField(&text, &type, &decimals)) return false;
  if (type != 'C' || text.size() >= sizeof buffer) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}
}  // namespace

int SQLLike::toSQL(String& out) {
  if (left() != nullptr && left()->toSQL(out) == 0) return 0;
  out.appendChar(' ');
  if (negated() != 0) out.append("NOT ");
  out.append("LIKE ");
  return right() == nullptr || right()->toSQL(out) != 0 ? 1 : 0;
}

SQLExpr* SQLLike::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  auto* c = new SQLLike(left() != nullptr ? left()->bind(variables, tables, flag) : nullptr,
                        right() != nullptr ? right()->bind(variables, tables, flag) : nullptr, outerJoin());
  c->setNegated(negated());
  c->prepare();
  return c;
}

int SQLLike::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  // A CHAR column of the current record is matched in place, without a
  // constant made and dropped for every row.
  char stored[256];
  if (storedCharText(left(), stored)) {
    SQLConst* pattern = right() != nullptr ? right()->evaluate() : nullptr;
    int result = negated();
    if (pattern != nullptr && pattern->asCharConst() != nullptr) {
      result = (likeMatches(stored, pattern->text()) ? 1 : 0) ^ negated();
    }
    SQLTerm::release(pattern);
    return result;
  }
  SQLConst* text = left() != nullptr ? left()->evaluate() : nullptr;
  SQLConst* pattern = text != nullptr && text->asCharConst() != nullptr && right() != nullptr ? right()->evaluate() : nullptr;
  int result = negated();
  if (text != nullptr && text->asCharConst() != nullptr && pattern != nullptr && pattern->asCharConst() != nullptr) {
    result = (likeMatches(text->text(), pattern->text()) ? 1 : 0) ^ negated();
  }
  SQLConst::drop(text, pattern);
  return result;
}

int SQLLike::selectivity(SQLCondition* other) {
  SQLLike* o = other != nullptr ? other->asLike() : nullptr;
  const char* mine = constantPattern(right());
  const char* theirs = o != nullptr ? constantPattern(o->right()) : nullptr;
  if (mine != nullptr && theirs != nullptr) return likePrefixLength(mine) - likePrefixLength(theirs);
  return SQLCondition::selectivity(other);
}

SQLColumn* SQLLike::indexColumn() {
  if (negated() != 0 || left() == nullptr) return nullptr;
  // A parameter may still bring a pattern without a literal prefix: the
  // search then reads every record (see addRanges).
  if (isParameter(right())) return indexedBaseColumn(left());
  const char* pattern = constantPattern(right());
  if (pattern == nullptr || pattern[0] == '%' || pattern[0] == '_') return nullptr;
  return indexedBaseColumn(left());
}

SQLCondition* SQLLike::normalize(int negate) {
  const int e = negated() ^ negate;
  // A pattern without wildcards stays a LIKE: an equality would compare by
  // the collation ('Müller' = 'MUELLER'), so the literal would find other
  // rows than the same pattern bound to a "?" or given one "%".
  if (foldableConst(left()) != nullptr && foldableConst(right()) != nullptr) {
    return new SQLFalse(test(ojmode::kAll) ^ negate, outerJoin());
  }
  if (negate == 0) {
    addRef();
    return this;
  }
  auto* copy = new SQLLike(ref(left()), ref(right()), outerJoin());
  copy->setNegated(e);
  return copy;
}

int SQLLike::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (skippedByMode(ojMode) || left() == nullptr) return 0;
  SQLExpr* base = left()->baseColumn();
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr) return 0;
  if (isParameter(right())) {
    // The pattern bound for this run decides the range; without a literal
    // prefix (or without a text) the table is read in record order, which
    // beats walking the whole index.
    SQLConst* bound = right()->evaluate();
    const bool prefixed = bound != nullptr && bound->asCharConst() != nullptr && bound->text()[0] != '%' &&
                          bound->text()[0] != '_' && bound->text()[0] != '\0';
    const int added =
        prefixed ? addPatternRange(target, column, bound->text(), rangeMode) : target->addEveryRecord(rangeMode);
    SQLTerm::release(bound);
    return added;
  }
  const char* pattern = constantPattern(right());
  if (pattern == nullptr) return 0;
  return addPatternRange(target, column, pattern, rangeMode);
}

int SQLLike::addPatternRange(SQLRangeTarget* target, SQLColumn* column, const char* pattern, int32_t rangeMode) {
  // Literal characters go into both bounds; "_" spans 0x01..0xFF; the first
  // "%" ends the scan, and the high bound goes on with the highest byte for
  // longer than any stored text: a text that goes on with 0xFF bytes itself
  // ('e\xFFe' under 'e%') still lies below it.
  std::string lo, hi;
  for (const char* c = pattern; *c != '\0'; ++c) {
    if (*c == '%') {
      hi.append(kLongestStoredText + 1, static_cast<char>(0xFF));
      break;
    }
    lo.push_back(*c == '_' ? '\x01' : *c);
    hi.push_back(*c == '_' ? static_cast<char>(0xFF) : *c);
  }
  SQLConst* lowValue = SQLCharConst::create(lo.data(), lo.size());
  SQLConst* highValue = SQLCharConst::create(hi.data(), hi.size());
  return target->addRange(column, lowValue, highValue, rangeMode);
}

}  // namespace lomasql
