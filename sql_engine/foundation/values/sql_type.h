// SQLType: the type of a value, column, parameter or expression: a 32-bit
// code whose top nibble is the family (0x1 numeric, 0x2 character, 0x4 date
// and time, 0x8 bit and binary), a length (precision or maximal length) and
// a scale (decimals of NUMERIC). Immutable and shared by reference.
// Contracts:
// - The fourteen shared instances are made at load (valuesInitialize) and
//   live for the process; their accessors add no reference, so a holder that
//   keeps one adds its own.
// - Unknown codes are accepted: no name, no Java type, display size 0,
//   assignable from nothing.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/terms/sql_term.h"

namespace lomasql {

class SQLType : public SQLTerm {
 public:
  static constexpr uint32_t kInteger = 0x10000001;
  static constexpr uint32_t kSmallInt = 0x10000002;
  static constexpr uint32_t kTinyInt = 0x10000004;
  static constexpr uint32_t kNumeric = 0x10000008;
  static constexpr uint32_t kFloat = 0x10000010;
  static constexpr uint32_t kChar = 0x20000040;
  static constexpr uint32_t kVarChar = 0x20000080;
  static constexpr uint32_t kText = 0x20000100;
  static constexpr uint32_t kDate = 0x40000200;
  static constexpr uint32_t kTime = 0x40000400;
  static constexpr uint32_t kTimeStamp = 0x40000800;
  static constexpr uint32_t kBit = 0x80001000;
  static constexpr uint32_t kBinary = 0x80002000;
  static constexpr uint32_t kVarBinary = 0x80004000;
  static constexpr uint32_t kImage = 0x80008000;
  static constexpr uint32_t kInterval = 0x08010000;

  static constexpr uint32_t kNumericClass = 0x10000000;
  static constexpr uint32_t kCharacterClass = 0x20000000;
  static constexpr uint32_t kDateTimeClass = 0x40000000;
  static constexpr uint32_t kBinaryClass = 0x80000000;

  SQLType(uint32_t code, int32_t length, int32_t scale);

  uint32_t code() const { return code_; }
  int32_t length() const { return length_; }
  int32_t scale() const { return scale_; }

  bool isNumericClass() const { return (code_ & kNumericClass) != 0; }
  bool isCharacterClass() const { return (code_ & kCharacterClass) != 0; }
  bool isDateTimeClass() const { return (code_ & kDateTimeClass) != 0; }
  bool isBinaryClass() const { return (code_ & kBinaryClass) != 0; }
  bool isBit() const { return code_ == kBit; }
  bool isNumericOrCharacter() const { return isNumericClass() || isCharacterClass(); }
  bool isFixedPrecision() const { return isNumericClass() && code_ != kFloat; }
  // 1 when the two codes share a set bit (same family); 0 for null.
  int hasClass(const SQLType* other) const;

  // The type's name ("NUMERIC" for all exact numeric codes); null when unknown.
  const char* name() const;
  // Stores length and scale (always) and returns the java.sql.Types code;
  // 0 for INTERVAL and unknown codes.
  int32_t javaType(int32_t* precision, int32_t* scale) const;
  int hasJavaType() const { return javaType(nullptr, nullptr) != 0; }
  int32_t displaySize() const;
  // Whether values of other may be converted into this type (CAST asks it of
  // the operand's type with the target as argument); 0 for null.
  int isAssignableFrom(const SQLType* other) const;

  int equals(SQLTerm* other) override;
  SQLType* asType() override { return this; }
  // Appends e.g. "NUMERIC(15,4)", "CHAR(255)", "DATE"; 0 for unknown codes.
  int toSQL(String& out) override;

  static SQLType* integer10();
  static SQLType* integer5();
  static SQLType* integer3();
  static SQLType* numeric15_4();
  static SQLType* floatType();
  static SQLType* char255();
  static SQLType* char28();
  static SQLType* text();
  static SQLType* date();
  static SQLType* time();
  static SQLType* timestamp();
  static SQLType* bit();
  static SQLType* binary255();
  static SQLType* interval();

  // Makes the shared instances (idempotent) and re-points their cells after
  // a compaction; both run from the values layer's load-time work.
  static int createShared();
  static void relocateShared();

 private:
  int32_t scale_;   // decimals of NUMERIC, else 0
  int32_t length_;  // precision or maximal length, 0 where meaningless
  uint32_t code_;
};

}  // namespace lomasql
