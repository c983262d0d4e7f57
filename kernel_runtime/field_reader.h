// The reader of typed input fields for stand-alone kernel runs: n items of
// "kin2.txt" (current directory) into n fields. One reader serves every
// kernel; the kernels differ in whether white space may stand before an
// item and in where a text goes.
//
// An item is `<field type="T"` and then, for a text (T = 2), ` size="S"`,
// ">", one word, white space and "</field>"; for any other type, ">", a
// decimal number and "</field>".
//
// Contracts:
// - A text item has capacity 4 x S + 1 (at most kFieldTextCapacityLimit)
//   and fills its buffer with the word and NUL bytes up to the capacity.
//   With field_text_store::new_buffer the field gets a buffer of that size
//   of its own (field_release frees it); with callers_buffer the word goes
//   into the buffer the field designates on entry, which must hold the
//   capacity (kFieldTextCapacityLimit bytes serve every item): the reader
//   neither allocates nor frees a text then.
// - Any other item is a number item: the type read as its type byte,
//   capacity 0 and the number as a double in bytes 8 to 15 (an integer
//   too); a number that cannot be read is 0.0.
// - Bytes 1 and 4 to 7 of a field stay as they were.
// - Failures write their report into "kout.txt" (write_outputs) and end the
//   process: "kin2.txt" missing, code and status 10; too few items, a type
//   that would claim a text without being one (a type byte of 2 cut from a
//   larger number), a text without a positive size, whose word does not fit
//   its buffer with the NUL or is not followed by white space and the
//   closing tag, or that has no buffer to go into, code and status 11; no
//   memory for a new text, 38. Returns 0 once all n items are read (n <= 0
//   reads none).
#pragma once

#include <cstdint>

#include "field.h"

enum class field_item_spacing : uint8_t {
  white_space_allowed,   // white space (line ends included) may precede an item
  adjacent,              // each item starts right where the previous one ended
};

enum class field_text_store : uint8_t {
  new_buffer,       // the field gets a buffer of its own
  callers_buffer,   // copied into the buffer the field designates
};

// Buffer bytes of a text item of `size` (> 0) characters: 4 x size + 1,
// at most kFieldTextCapacityLimit.
int field_text_capacity(int32_t size);

int32_t read_field_items(int32_t n, field* fields, field_item_spacing spacing, field_text_store store);

// The runtime's typed reader of the kernels' stand-alone programs: white
// space allowed before an item, each text in a buffer of its own.
int read_field_inputs(int n, field* in);
