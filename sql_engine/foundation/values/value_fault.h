// The error a value operation leaves when it returns no constant because the
// result cannot be had (a NUMERIC beyond 64 bits, a text too large for the
// engine), as opposed to an operation that merely does not apply. Value
// objects carry no error chain, so the fault waits in a per-thread cell until
// the evaluating statement takes it and raises it as an SQLErr.
// Contract: a value operation sets at most one fault before returning null;
// the SQL layer clears the cell before it evaluates an expression and takes
// the fault when an evaluation gives no value.
#pragma once

#include <cstdint>

namespace lomasql {

struct ValueFault {
  int32_t code;      // 0: none
  const char* text;  // static text, null when none
};

namespace valuefault {
constexpr int32_t kNumericOverflow = 813;   // SQLSTATE 22003
constexpr int32_t kResultTooLarge = 814;    // SQLSTATE 54000
constexpr int32_t kInternalError = 815;     // SQLSTATE XX000: the engine broke its own contract
}  // namespace valuefault

// The largest value a computed constant may hold (bytes of its text or data).
inline constexpr uint64_t kMaxValueBytes = 0x10000000;  // 256 MiB

// The longest text a function may make out of a count or by growing its
// operand (SPACE, REPEAT, a REPLACE with a longer replacement), unless the
// text it works on is longer already. A typing slip such as SPACE(100000000)
// in a query over many rows would otherwise build a hundred megabytes for
// every row. Joining and cutting values (concatenation, INSERT, SUBSTRING)
// are bound only by kMaxValueBytes, so whatever a memo holds can still be
// read, joined, cut and written back.
inline constexpr uint64_t kMaxGrownTextBytes = 0x1000000;  // 16 MiB

// Whether a text of resultBytes may be made from an operand of operandBytes
// (see kMaxGrownTextBytes); false after setting the fault "Result too large".
bool grownTextFits(uint64_t resultBytes, uint64_t operandBytes);

void setValueFault(int32_t code, const char* text);
// The calling thread's pending fault, cleared; code 0 when there is none.
ValueFault takeValueFault();
// The pending fault without clearing it.
ValueFault peekValueFault();
void clearValueFault();

// The two faults of the value classes.
void faultNumericOverflow();  // "Numeric Overflow"
void faultResultTooLarge();   // "Result too large"
// An engine fault the caller must see as an error (text: static, names the operation).
void faultInternal(const char* text);

}  // namespace lomasql
