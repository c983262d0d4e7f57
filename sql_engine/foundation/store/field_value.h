// The value handed to a field setter: its kind, its text (raw bytes for a
// BINARY value) and, for date and time kinds, its calendar parts. The SQL
// value classes convert themselves into this form.
#pragma once

#include <cstdint>
#include <string>

namespace lomasql {

struct FieldValue {
  enum class Kind { Null, Text, Binary, Bit, Date, Time, Timestamp };
  Kind kind = Kind::Null;
  std::string bytes;  // the value's text; for Binary its bytes
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

  static FieldValue null() { return FieldValue{}; }
  static FieldValue text(std::string t) { FieldValue v; v.kind = Kind::Text; v.bytes = std::move(t); return v; }
  static FieldValue binary(std::string b) { FieldValue v; v.kind = Kind::Binary; v.bytes = std::move(b); return v; }
  static FieldValue bit(bool on) { FieldValue v; v.kind = Kind::Bit; v.bytes = on ? "1" : "0"; return v; }
  static FieldValue date(uint32_t y, uint32_t m, uint32_t d) {
    FieldValue v; v.kind = Kind::Date; v.year = y; v.month = m; v.day = d; return v;
  }
  static FieldValue time(uint32_t h, uint32_t mi, uint32_t s) {
    FieldValue v; v.kind = Kind::Time; v.hour = h; v.minute = mi; v.second = s; return v;
  }
  static FieldValue timestamp(uint32_t y, uint32_t m, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
    FieldValue v = date(y, m, d); v.kind = Kind::Timestamp; v.hour = h; v.minute = mi; v.second = s; return v;
  }
};

}  // namespace lomasql
