// The kernels' 16-byte typed value and its small library.
// Layout (fixed, shared with callers of the typed entry point):
//   byte 0 type (0 number, 1 integer, 2 text), byte 1 unused,
//   bytes 2-3 unsigned 16-bit text capacity, bytes 4-7 unused,
//   bytes 8-15 the payload: a double, a 32-bit integer, or a pointer to a
//   NUL-terminated Windows-1252 text that the field owns.
// A text of n characters gets 4n + 1 bytes; a number or integer field has
// capacity 0; a text field without text has capacity 0 and a null pointer.
#pragma once

#include <cstddef>
#include <cstdint>

enum field_type : uint8_t { FIELD_NUMBER = 0, FIELD_INTEGER = 1, FIELD_TEXT = 2 };

struct field {
  uint8_t type;
  uint8_t reserved1;
  uint16_t capacity;
  uint8_t reserved2[4];
  union {
    double number;
    int32_t integer;
    char* text;      // owned by the field when type == FIELD_TEXT
    uint8_t payload[8];
  };
};
static_assert(sizeof(field) == 16, "field must stay 16 bytes");
static_assert(offsetof(field, number) == 8, "payload must start at byte 8");

// Largest text a field can own: its capacity 4n + 1 must fit 16 bits.
inline constexpr int kFieldMaxTextChars = 16383;

// Largest capacity of a text read from a typed input file.
inline constexpr int kFieldTextCapacityLimit = 999;

// Three-way comparisons: 1, -1 or 0. cmp_double is inline because every
// exact table lookup compares its keys with it (a NaN compares equal).
inline int cmp_double(double a, double b) { return a > b ? 1 : a < b ? -1 : 0; }
int cmp_int(int32_t a, int32_t b);
int cmp_byte(int32_t a, int32_t b);   // low bytes as unsigned 0..255

int field_strlen(const field* f);                                // -1 if no text
int field_find(const field* haystack, const field* needle, int offset);
double field_to_number(const field* f);
int field_strcmp(const field* a, const field* b);
int field_less(const field* a, const field* b);
int field_equal(const field* a, const field* b);
int field_less_equal(const field* a, const field* b);

void field_init(field* f, uint8_t type);
void field_set_number(double x, field* f);
field field_make_string(field* f, int n);
field field_from_text(field* f, const char* s);
void field_dup_text(field* f);
field* field_free_text(field* f);
void field_release(field* f);
void field_assign(const field* source, field* target);
void field_substr(const field* source, field* target, int first, int last);
void field_concat(const field* a, const field* b, field* target);
void field_append(const field* source, field* target);
void field_from_number(double x, int decimals, field* target);
void field_noop1();
void field_noop2();

// The double in bytes 8 to 15, whatever the type byte says (the typed
// model form reads its inputs this way).
double field_payload_double(const field* f);
// Writes an output: type byte 0 and the double in bytes 8 to 15; the other
// bytes stay as they were.
void field_store_output(field* f, double x);
