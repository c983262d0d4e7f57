// The reader of typed input fields for stand-alone kernel runs: n items of
// "kin2.txt" (current directory) into n fields. One reader serves every
// kernel; the kernels differ only in whether white space may stand before
// an item.
//
// An item is `<field type="T"` and then, for a text (T = 2), ` size="S"`,
// ">", one word, white space and "</field>"; for a number or an integer
// (T = 0 or 1), ">", a decimal number and "</field>".
//
// Contracts:
// - A text item gets a new buffer of 4 x S + 1 bytes (at most 999), the
//   word and NUL bytes up to its end; the field owns it (field_release).
// - A number item gives type T, capacity 0 and the number as a double in
//   bytes 8 to 15 (an integer too); a number that cannot be read is 0.0.
// - Bytes 1 and 4 to 7 of a field stay as they were.
// - Failures write their report into "kout.txt" (write_outputs) and end the
//   process: "kin2.txt" missing, code and status 10; too few items, a type
//   other than 0, 1 and 2, a text without a positive size or whose word does
//   not fit its buffer with the NUL or is not followed by white space and
//   the closing tag, code and status 11; no memory for a text, 38.
//   Returns 0 once all n items are read (n <= 0 reads none).
#pragma once

#include <cstdint>

#include "field.h"

enum class field_item_spacing : uint8_t {
  white_space_allowed,   // white space (line ends included) may precede an item
  adjacent,              // each item starts right where the previous one ended
};

// Largest buffer of a text item.
inline constexpr int kFieldTextCapacityLimit = 999;

// Buffer bytes of a text item of `size` (> 0) characters: 4 x size + 1,
// at most kFieldTextCapacityLimit.
int field_text_capacity(int32_t size);

int32_t read_field_items(int32_t n, field* fields, field_item_spacing spacing);
