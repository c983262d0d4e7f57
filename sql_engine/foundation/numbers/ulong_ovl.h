// Word primitives on one unsigned 32-bit word, each reporting what left the
// word (carry, borrow, the high half of a product, the bits shifted out).
// Contract: every primitive works in place on w and is defined for all inputs
// except divide/divide64 with d == 0 and divide64 with h >= d (preconditions).
#pragma once

#include <cstdint>

namespace lomasql {

namespace UlongOvl {

uint32_t add(uint32_t& w, uint32_t a);        // returns the carry, 0 or 1
uint32_t increment(uint32_t& w);              // carry: 1 when w was 2^32 - 1
uint32_t subtract(uint32_t& w, uint32_t a);   // returns the borrow, 0 or 1
uint32_t decrement(uint32_t& w);              // borrow: 1 when w was 0
uint32_t multiply(uint32_t& w, uint32_t a);   // w <- low half; returns the high half
uint32_t shiftLeft(uint32_t& w, unsigned n);  // n in 0..31; returns w >> (32 - n)
uint32_t shiftRight(uint32_t& w, unsigned n); // n in 0..31; returns w << (32 - n)
uint32_t shiftLeft1(uint32_t w);              // the top bit of w
uint32_t divide(uint32_t& w, uint32_t d);     // w <- w / d; returns w mod d
// w <- (h * 2^32 + w) / d, returns the remainder; requires h < d.
uint32_t divide64(uint32_t h, uint32_t& w, uint32_t d);

// Reads up to maxLength decimal digits, value <- value * 10 + digit modulo
// 2^32 (callers ask for at most nine digits). *end (when given) is set after
// the last digit read, or to text when nothing was read. A base other than
// 10 is read as decimal all the same; a base outside 2..16 reads nothing.
uint32_t strToUlong(const char* text, const char** end, int base, uint32_t maxLength);

}  // namespace UlongOvl

}  // namespace lomasql
