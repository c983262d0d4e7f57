// The two-way mapping between dBASE field descriptors and SQL column types:
// what type a stored field reads as, and what field a column definition is
// stored in.
// Contract: both functions are pure; the type returned carries one reference
// for the caller.
#pragma once

#include <cstdint>

namespace lomasql {

class SQLType;

// The SQL type of a field of type letter, length and decimals.
SQLType* sqlTypeOfField(uint8_t typeLetter, uint32_t length, uint32_t decimals);

struct FieldShape {
  char type = 'C';
  uint8_t length = 15;
  uint8_t decimals = 0;
  bool tagged = false;  // an index tag is kept for it
};

// The field that stores a column of this type (none: CHAR(15)); indexed asks
// for a tag, which memo, long binary and bit fields never get.
FieldShape fieldOfColumnType(const SQLType* type, bool indexed);

}  // namespace lomasql
