// String: the engine's growable NUL-terminated byte text (code page 850).
// A HeapObject whose character block is a raw heap block it owns and
// re-points after compaction; it may be embedded in other objects (their
// relocate() must call this one's) or live in a native call's stack frame.
//
// Invariants: with a block, text()[length()] is NUL and length() <
// capacity(); without one, both are 0. Sizes are unsigned 32-bit; an
// operation whose result could not be allocated leaves the text unchanged.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String : public HeapObject {
 public:
  String();                               // capacity 8, empty
  explicit String(const char* text);      // null: no block
  String(const char* text, uint32_t n);   // at most n characters, capacity n + 1
  String(const String& other);
  String& operator=(const String& other) { return assignString(&other); }
  ~String() override;
  void relocate() override;

  // Appending; each returns the String so that calls chain.
  String& appendN(const char* text, uint32_t n);  // n = 0: the whole text
  String& append(const char* text) { return appendN(text, 0); }
  String& appendChar(char c);                     // NUL appends nothing
  String& appendInt(int32_t value);

  // Content = first n characters of text (n = 0: all). Null or empty text
  // empties it (reallocate != 0 frees the block).
  String& assign(const char* text, uint32_t n, int reallocate);
  String& assignText(const char* text) { return assign(text, 0, 0); }
  String& assignString(const String* other);

  // Removes count characters at pos and inserts n characters of text there
  // (n = 0: all; null text only removes). Returns the new length.
  uint32_t replace(uint32_t pos, uint32_t count, const char* text, uint32_t n);
  uint32_t erase(uint32_t pos, uint32_t count) { return replace(pos, count, nullptr, 0); }
  uint32_t truncate(uint32_t pos);
  uint32_t replaceChar(char from, char to);
  char* toUpper();
  char* toLower();
  // After writing into text() directly: length = position of the first NUL.
  uint32_t syncLength();
  // Zeroes the whole block, leaving the text empty: for a text that may
  // hold a passphrase, before it goes (see WipedOnExit).
  void wipe();

  char lastChar() const;
  bool equals(const char* text) const;
  bool startsWith(const char* prefix) const;
  int32_t find(const char* sub) const;
  int32_t indexOf(char c, uint32_t from = 0) const;
  int32_t lastIndexOf(char c) const;

  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  char* text() { return text_; }              // null without a block
  const char* text() const { return text_; }
  const char* data() const { return text_ != nullptr ? text_ : ""; }  // never null

 private:
  // New block of newCapacity holding the current text; false when it cannot
  // be had (nothing changed then).
  bool regrow(uint64_t newCapacity);

  uint32_t capacity_;  // bytes of text_
  uint32_t length_;    // characters before the NUL
  char* text_;         // owned raw heap block, or null
};

// Wipes a String when the scope ends: for the SQL text read from Java,
// which may hold a passphrase.
class WipedOnExit {
 public:
  explicit WipedOnExit(String& text) : text_(text) {}
  ~WipedOnExit() { text_.wipe(); }
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  String& text_;
};

}  // namespace lomasql
