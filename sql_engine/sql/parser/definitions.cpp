// Productions of table definitions: type specifications, lengths, the name
// of a table or view being created, column definitions with their key
// clause, and the ENCODED clause. The passphrase of an ENCODED clause goes
// into the encoder only: no message and no copy of the parser holds it.
#include <cstring>

#include "sql_engine/foundation/store/sql_encoder.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"

namespace lomasql {

namespace {

// The tests use a strict "greater than", so a name of 30 characters passes and one of 31 is
// refused. Table names and column names share this limit.
constexpr uint32_t kMaxNameLength = 30;
constexpr int32_t kMaxPrecision = 20;
constexpr int32_t kMaxScale = 17;
constexpr uint32_t kMinPassphrase = 4;
constexpr uint32_t kMaxAlgorithm = 3;

// The type objects behind this helper are shared, so the caller takes a reference of its own. That
// lets parseTypeSpec release or hand on its result in the same way, whether it was shared or newly
// made.
SQLType* shared(SQLType* type) {
  type->addRef();
  return type;
}

// Overwrites a text that held a secret before its block goes back.
void wipe(String& text) {
  // The whole capacity is cleared, not just the current length, so bytes left behind by an
  // earlier, longer text go too. It has to happen before truncate, while the block is still held.
  if (text.text() != nullptr) std::memset(text.text(), 0, text.capacity());
  text.truncate(0);
}

}  // namespace

// When the length is optional and no "(" follows, nothing is consumed and out keeps the value the
// caller gave it. A hard error already standing is not overwritten by kAbsent.
SQLParser& SQLParser::parseLength(int32_t& out, bool optional) {
  if (optional && !isAt(tok::kOpenParen)) {
    if (!hardError()) status_ = kAbsent;
    return *this;
  }
  expect(tok::kOpenParen);
  parseIntegerConstant(out, false);
  return expect(tok::kCloseParen);
}

// On success the caller owns one reference to the type in out. After a hard error, or when no type
// starts here, out is null. With optional set, a missing type gives kAbsent without consuming the
// token.
SQLParser& SQLParser::parseTypeSpec(SQLType*& out, bool optional) {
  out = nullptr;
  if (hardError()) return *this;
  // The token code is kept because the CHAR to IMAGE group chooses its type only after advance()
  // has moved on to the length.
  const uint32_t code = token_;
  SQLType* type = nullptr;
  int32_t length = 0;
  switch (code) {
    case tok::kInt: type = shared(SQLType::integer10()); advance(); break;
    case tok::kSmallInt: type = shared(SQLType::integer5()); advance(); break;
    case tok::kTinyInt: type = shared(SQLType::integer3()); advance(); break;
    case tok::kText: type = shared(SQLType::text()); advance(); break;
    case tok::kBit: type = shared(SQLType::bit()); advance(); break;
    case tok::kDate: type = shared(SQLType::date()); advance(); break;
    case tok::kTime: type = shared(SQLType::time()); advance(); break;
    case tok::kTimestamp: type = shared(SQLType::timestamp()); advance(); break;
    case tok::kClob: type = new SQLType(SQLType::kVarChar, 65535, 0); advance(); break;
    case tok::kBlob: type = new SQLType(SQLType::kVarBinary, 65535, 0); advance(); break;
    case tok::kNumeric: {
      advance();
      expect(tok::kOpenParen);
      // Positions are taken before each number is read, so a range error points at the number
      // itself and not at the token behind it.
      const SourcePosition precisionAt = position();
      int32_t precision = 0;
      int32_t scale = 0;
      parseIntegerConstant(precision, false);
      SourcePosition scaleAt = precisionAt;
      if (accept(tok::kComma).ok()) {
        scaleAt = position();
        parseIntegerConstant(scale, false);
      }
      // The scale may be left out, as in NUMERIC(10), and then stays 0. The status from the comma
      // that was not found must be cleared before the closing parenthesis is read.
      clearStatus(kAbsent);
      expect(tok::kCloseParen);
      if (hardError()) break;
      // The unsigned comparison refuses negative values with the same test: -1 becomes 4294967295,
      // which is above 20. NUMERIC(20,17) passes both checks, while NUMERIC(21,2) fails the first.
      if (static_cast<uint32_t>(precision) > static_cast<uint32_t>(kMaxPrecision)) {
        reportError(-131, "maximum number length (= 20) exceeded", "", precisionAt);
        clearStatus(kSoftBits);
      }
      if (static_cast<uint32_t>(scale) > static_cast<uint32_t>(kMaxScale)) {
        reportError(-131, "maximum number of decimals (= 17) exceeded", "", scaleAt);
        clearStatus(kSoftBits);
      }
      type = new SQLType(SQLType::kNumeric, precision, scale);
      break;
    }
    case tok::kFloat:
      advance();
      parseLength(length, true);
      // FLOAT without a length keeps length 0. If kAbsent stayed set, the caller would take the
      // whole type as missing although its keyword has been consumed.
      clearStatus(kAbsent);
      type = new SQLType(SQLType::kFloat, length, 0);
      break;
    case tok::kChar:
    case tok::kVarChar:
    case tok::kBinary:
    case tok::kVarBinary:
    case tok::kImage: {
      advance();
      parseLength(length, false);
      const uint32_t typeCode = code == tok::kChar        ? SQLType::kChar
                                : code == tok::kVarChar   ? SQLType::kVarChar
                                : code == tok::kBinary    ? SQLType::kBinary
                                : code == tok::kVarBinary ? SQLType::kVarBinary
                                                          : SQLType::kImage;
      type = new SQLType(typeCode, length, 0);
      break;
    }
    default:
      if (optional) {
        status_ = kAbsent;
      } else {
        reportExpected("type specification");
      }
      return *this;
  }
  // Common exit for the cases that consumed a type keyword. A type may have been built although
  // its length failed to parse, so it is released here and never reaches the caller.
  if (hardError()) {
    SQLTerm::release(type);
    type = nullptr;
  }
  out = type;
  return *this;
}

SQLParser& SQLParser::parseTableName(String& out, bool optional) {
  out.truncate(0);
  if (hardError()) return *this;
  if (token_ != tok::kIdentifier) {
    if (optional) {
      status_ = kAbsent;
    } else {
      reportExpected("table name");
    }
    return *this;
  }
  // The text is copied before advance() makes another token current. A name that is too long is
  // reported but still stored and consumed, so parsing can go on behind it.
  out.assignText(tokenText());
  if (out.length() > kMaxNameLength) {
    reportError(-250, "invalid table name", out.data(), position());
    clearStatus(kSoftBits);
  }
  advance();
  return *this;
}

// A null type has nothing to check, because parseTypeSpec has already reported why it is missing.
// Otherwise the type's own SQL text goes into the message, so the user sees the type as the engine
// writes it.
void SQLParser::refuseUnsupportedType(SQLType* type, SourcePosition at) {
  if (type == nullptr || type->hasJavaType() != 0) return;
  String detail;
  type->toSQL(detail);
  detail.append(" not supported");
  reportError(-134, "type", detail.data(), at);
  clearStatus(kSoftBits);
}

SQLParser& SQLParser::parseColumnDefinition(SQLIdInfo*& info, SQLType*& type, int32_t& flags, bool optional) {
  info = nullptr;
  type = nullptr;
  flags = 0;
  const SourcePosition nameAt = position();
  resolveName(info, 0x10002, optional);
  // This also covers a name that is absent while optional is set: the status goes back to the
  // caller, with type null and flags 0.
  if (!ok()) return *this;
  if (info != nullptr && info->name() != nullptr && std::strlen(info->name()) > kMaxNameLength) {
    reportError(-250, "invalid column name", info->name(), nameAt);
    clearStatus(kSoftBits);
  }
  // Every table has the dummy column, and a reference by its name reads as
  // that column in every statement: a table column of that name could never
  // be written or read. Worded as ALTER TABLE ADD words an existing column.
  if (info != nullptr && SQLColumn::isDummyName(info->name())) {
    reportError(-110, info->name(), "already exists (the dummy column of every table)", nameAt);
    clearStatus(kSoftBits);
  }
  const SourcePosition typeAt = position();
  parseTypeSpec(type, false);
  refuseUnsupportedType(type, typeAt);
  if (hardError()) return *this;
  const SourcePosition keyAt = position();
  // At most one key clause is read, and flags tells which: 0 for none, 1 for INDEX, 2 for UNIQUE,
  // 4 for PRIMARY KEY. AUTOINCREMENT is reported and consumed but sets no flag. Any other token is
  // left for the caller.
  switch (token_) {
    case tok::kAutoIncrement:
      reportError(-134, "AUTOINCREMENT", "not supported", keyAt);
      clearStatus(kSoftBits);
      advance();
      break;
    case tok::kIndex:
      flags = 1;
      advance();
      break;
    case tok::kUnique:
      flags = 2;
      advance();
      break;
    case tok::kPrimary:
      advance();
      expect(tok::kKey);
      flags = 4;
      break;
    default:
      break;
  }
  clearStatus(kAbsent);
  return *this;
}

// Without the ENCODED keyword this sets kAbsent and leaves out as it was, so the caller must
// initialise out beforehand.
SQLParser& SQLParser::parseEncoding(SQLEncoder*& out) {
  if (hardError()) return *this;
  if (token_ != tok::kEncoded) {
    status_ = kAbsent;
    return *this;
  }
  advance();
  expect(tok::kOpenParen);
  const SourcePosition passphraseAt = position();
  String passphrase;
  parseStringConstant(passphrase);
  // The length is tested only when the constant was read without a hard error; otherwise the empty
  // text would raise a second, misleading message. "abc" is refused and "abcd" passes.
  if (!hardError() && passphrase.length() < kMinPassphrase) {
    reportError(-103, "password must be at least 4 characters", "", passphraseAt);
    clearStatus(kSoftBits);
  }
  // Until an algorithm is read, errors about it point at the passphrase, the nearest text the user
  // wrote.
  SourcePosition algorithmAt = passphraseAt;
  String algorithm;
  if (accept(tok::kComma).ok()) {
    algorithmAt = position();
    parseStringConstant(algorithm);
    if (!hardError() && algorithm.length() > kMaxAlgorithm) {
      reportError(-250, "algorithm can be at most 3 characters", "", algorithmAt);
      clearStatus(kSoftBits);
    }
  }
  clearStatus(kAbsent);
  if (!hardError()) {
    // Without a name the cipher is AES: XOR writes its key in clear over
    // every run of zero bytes it enciphers, so it is had only when named.
    out = createEncoder(algorithm.length() != 0 ? algorithm.data() : "AES", passphrase.data());
    if (out == nullptr) {
      reportError(802, "invalid encoding algorithm", algorithm.data(), algorithmAt);
      clearStatus(kSoftBits);
    }
  }
  // No path returns between the declaration of the passphrase and this call, so failures pass
  // through here as well. An early return added above would have to wipe the text first.
  wipe(passphrase);
  return expect(tok::kCloseParen);
}

}  // namespace lomasql
