// Leaf productions of the expression grammar: literals of every type, typed
// literals, system values, the ? placeholder, and the small productions
// other grammars call (integer and string constants, comparison operators,
// quantifiers), with the unification of operand types.
#include <cstring>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/time_const.h"
#include "sql_engine/foundation/values/timestamp_const.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/system_value.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/parser/token_table.h"

namespace lomasql {

// Handles constants, ? and NULL here and passes every other token to parseTypedLiteral(), which
// consumes its own tokens. The advance() at the end is therefore reached only by the cases handled
// in this switch.
SQLParser& SQLParser::parseLiteral(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  status_ = 0;
  out = nullptr;
  const char* text = tokenText();
  const bool constant = token_ == tok::kIntegerConstant || token_ == tok::kNumericConstant ||
                        token_ == tok::kFloatConstant || token_ == tok::kStringConstant;
  // Drops a fault left by earlier work, so that the one taken below belongs to this constant.
  if (constant) clearValueFault();
  switch (token_) {
    case tok::kIntegerConstant:
      out = SQLIntConst::fromText(text);
      break;
    case tok::kNumericConstant:
      out = SQLNumConst::literal(text, static_cast<uint32_t>(std::strlen(text)));
      break;
    case tok::kFloatConstant:
      out = SQLFloatConst::fromText(text);
      break;
    case tok::kStringConstant: {
      const size_t length = std::strlen(text);
      // The token text still has its quotes: 'abc' has length 5, and the 3 characters from text +
      // 1 are taken.
      out = SQLCharConst::create(text + 1, length >= 2 ? length - 2 : 0);
      break;
    }
    case tok::kQuestion:
      if (placeholders_ != nullptr) {
        // The count before appending is the placeholder's number, so the first ? is 0 and the
        // second 1. The node is held both by the list and by the expression, hence the added
        // reference.
        auto* placeholder = new SQLPlaceHolder(static_cast<int32_t>(placeholders_->count()));
        placeholder->addRef();
        placeholders_->append(placeholder);
        out = placeholder;
      } else {
        // A null list means placeholders are refused in this context. The token is still consumed
        // below, and out stays null.
        reportError(-131, "placeholder not allowed", nullptr, position());
        clearStatus(kSoftBits);
      }
      break;
    case tok::kNull:
      out = SQLNullConst::create(nullptr);
      break;
    default:
      return parseTypedLiteral(out, optional);
  }
  if (constant && out == nullptr) {
    // A number beyond what its type holds, or a text beyond the engine's
    // limit: an error of its own, and the reading goes on.
    const ValueFault fault = takeValueFault();
    reportError(fault.code != 0 ? fault.code : -131, fault.text != nullptr ? fault.text : "invalid constant",
                tokenName(token_), position());
    clearStatus(kSoftBits);
  }
  advance();
  return *this;
}

// Reads a prefix token and the string after it, as in D '2024-01-31'. optional matters only while
// no prefix has been seen; once the prefix is consumed, anything but a valid string is reported.
SQLParser& SQLParser::parseTypedLiteral(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  clearStatus(kSoftBits);
  out = nullptr;
  const char* what;
  switch (token_) {
    case tok::kB: what = "bit string"; break;
    case tok::kD: what = "date string"; break;
    case tok::kT: what = "time string"; break;
    case tok::kTs: what = "time stamp string"; break;
    default:
      if (optional) {
        status_ = kAbsent;
      } else {
        reportExpected("constant expression");
      }
      return *this;
  }
  // advance() replaces token_, and the prefix is still needed to choose the parser for the string.
  const uint32_t prefix = token_;
  advance();
  SQLConst* value = nullptr;
  if (token_ == tok::kStringConstant) {
    const char* text = tokenText();
    switch (prefix) {
      case tok::kB: value = SQLBitConst::parseLiteral(text); break;
      case tok::kD: value = SQLDateConst::fromLiteral(text, true); break;
      case tok::kT: value = SQLTimeConst::parse(text, true); break;
      // Only kTs can arrive here, because the first switch let just four prefixes through.
      default: value = SQLTimeStampConst::parse(text, true); break;
    }
  }
  // Covers both a missing string and one its parser refused. The token in question is not
  // consumed.
  if (value == nullptr) {
    reportExpected(what);
    return *this;
  }
  out = value;
  advance();
  return *this;
}

// CURRENT takes two tokens and the interval units one. The CURRENT branch stops on its second
// token, so the advance() at the end serves both. After CURRENT, a wrong token is an error even if
// optional is set, since a token has already been read.
SQLParser& SQLParser::parseSystemConstant(SQLExpr*& out, bool optional) {
  if (hardError()) return *this;
  int32_t kind;
  switch (token_) {
    case tok::kCurrent:
      advance();
      if (token_ == tok::kDate) {
        kind = SQLSysConst::kCurDate;
      } else if (token_ == tok::kTime) {
        kind = SQLSysConst::kCurTime;
      } else if (token_ == tok::kTimestamp) {
        kind = SQLSysConst::kNow;
      } else {
        reportExpected("DATE or TIME or TIMESTAMP");
        return *this;
      }
      break;
    case tok::kTsiSecond: kind = SQLSysConst::kSecond; break;
    case tok::kTsiMinute: kind = SQLSysConst::kMinute; break;
    case tok::kTsiHour: kind = SQLSysConst::kHour; break;
    case tok::kTsiDay: kind = SQLSysConst::kDay; break;
    case tok::kTsiWeek: kind = SQLSysConst::kWeek; break;
    case tok::kTsiMonth: kind = SQLSysConst::kMonth; break;
    case tok::kTsiQuarter: kind = SQLSysConst::kQuarter; break;
    case tok::kTsiYear: kind = SQLSysConst::kYear; break;
    default:
      if (optional) {
        status_ = kAbsent;
      } else {
        reportExpected("system constant");
      }
      return *this;
  }
  SQLSysConst* node = SQLSysConst::of(kind);
  // The node comes from of() rather than being made for this expression, so the caller's pointer
  // gets a reference of its own.
  node->addRef();
  out = node;
  advance();
  return *this;
}

// Gives an untyped operand the type of the other one, or checks that two known types agree.
// Returns 1 on success and 0 after a report. A null operand counts as success, so an operand that
// failed to parse causes no second error.
int SQLParser::unifyTypes(SQLExpr* first, SQLExpr* second, SourcePosition at) {
  if (first == nullptr || second == nullptr) return 1;
  SQLTuple* firstRow = first->asTuple();
  SQLTuple* secondRow = second->asTuple();
  // Two rows are matched position by position, and nested rows by recursion: for (x, ?) against
  // (1, y), x is paired with 1 and ? with y. The first failing pair ends the walk, while types
  // lent to earlier pairs remain.
  if (firstRow != nullptr && secondRow != nullptr) {
    if (firstRow->argCount() != secondRow->argCount()) {
      reportError(-131, "tuple mismatch", "", at);
      clearStatus(kSoftBits);
      return 0;
    }
    for (int32_t i = 0; i < firstRow->argCount(); ++i) {
      if (unifyTypes(firstRow->arg(i), secondRow->arg(i), at) == 0) return 0;
    }
    return 1;
  }
  SQLType* a = first->type();
  SQLType* b = second->type();
  // Neither side can lend a type, as when two untyped placeholders are compared.
  if (a == nullptr && b == nullptr) {
    reportError(804, "type unknown", "", at);
    clearStatus(kSoftBits);
    return 0;
  }
  if (a == nullptr) {
    // Both operands now hold the same type object, so it needs one more reference.
    b->addRef();
    first->setType(b);
    return 1;
  }
  if (b == nullptr) {
    a->addRef();
    second->setType(a);
    return 1;
  }
  if (a->hasClass(b) != 0) return 1;
  reportTypeMismatch(a, b, at);
  return 0;
}

// When the constant is absent, out keeps its earlier value, so a caller may preset a default.
SQLParser& SQLParser::parseIntegerConstant(int32_t& out, bool optional) {
  if (hardError()) return *this;
  clearStatus(kSoftBits);
  if (token_ == tok::kIntegerConstant) {
    int64_t value = 0;
    // Builds the value digit by digit: "42" gives 4, then 4 * 10 + 2 = 42. A sign is not part of
    // the digits and would end the loop.
    for (const char* p = tokenText(); *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    out = static_cast<int32_t>(value);  // the tokenizer keeps integer constants in 32 bits
    advance();
  } else if (optional) {
    status_ = kAbsent;
  } else {
    reportExpected("integral number constant");
  }
  return *this;
}

// Copies the text without its enclosing quotes, single or double; text without them is copied
// whole. If the token is no string constant, out is emptied before the error is reported.
SQLParser& SQLParser::parseStringConstant(String& out) {
  if (hardError()) return *this;
  if (token_ != tok::kStringConstant) {
    out.truncate(0);
    reportExpected("string constant");
    return *this;
  }
  const char* text = tokenText();
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  if (length >= 2 && (text[0] == '\'' || text[0] == '"')) {
    out.assign(text + 1, length - 2, 0);
    // For '' the length is 2 and nothing lies between the quotes. Truncating makes out empty
    // without depending on what assign() does with a length of 0.
    if (length == 2) out.truncate(0);
  } else {
    out.assignText(text);
  }
  advance();
  return *this;
}

// The codes run =, <, <=, >, >=, <> from 0 to 5, which is not the order of the cases, and code
// that reads them must use the same numbering. Any other token sets kAbsent, with no error and
// nothing consumed, so the caller can try another production.
SQLParser& SQLParser::parseComparisonOperator(int32_t& out) {
  if (hardError()) return *this;
  switch (token_) {
    case tok::kEqual: out = 0; break;
    case tok::kNotEqual: out = 5; break;
    case tok::kLess: out = 1; break;
    case tok::kGreater: out = 3; break;
    case tok::kLessEqual: out = 2; break;
    case tok::kGreaterEqual: out = 4; break;
    default:
      status_ = kAbsent;
      return *this;
  }
  advance();
  return *this;
}

// ALL gives 1, while ANY and SOME are synonyms and both give 0. Since 0 is a real answer, a caller
// must check the status for kAbsent and not out to learn whether a quantifier was there.
SQLParser& SQLParser::parseQuantifier(int32_t& out) {
  if (hardError()) return *this;
  if (token_ == tok::kAll) {
    out = 1;
  } else if (token_ == tok::kAny || token_ == tok::kSome) {
    out = 0;
  } else {
    status_ = kAbsent;
    return *this;
  }
  advance();
  return *this;
}

}  // namespace lomasql
