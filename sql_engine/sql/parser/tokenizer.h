// SQLTokenizer: the scanner that turns SQL text, read one byte at a time
// from a caller's character source, into token codes (token_codes.h), each
// with its text and the line and column of its first character.
//
// Contracts:
//  - The source returns the next byte as 0..255, or a negative value at the
//    end. Its user data is re-pointed after heap compaction, so it must be
//    null or the start of a heap block (the parser passes itself).
//  - Positions count from the line and column given to the constructor or
//    reset(); a tab moves to the next of the columns 1, 5, 9, ...
//  - text() holds the current token until the next call of next(): words
//    upper-cased, string literals with their quotes and their escapes
//    decoded. A "\x" escape that yields the byte 0 is left out of the text,
//    since engine texts end at that byte.
//  - The column advances by the characters a token was written with, so a
//    string literal with escapes keeps the positions behind it exact.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/sql/parser/token_codes.h"

namespace lomasql {

using CharSource = int (*)(void* userData);

class SQLTokenizer : public HeapObject {
 public:
  SQLTokenizer(CharSource source, void* userData, int32_t line, int32_t column);
  SQLTokenizer(const SQLTokenizer&) = delete;
  SQLTokenizer& operator=(const SQLTokenizer&) = delete;
  ~SQLTokenizer() override = default;
  void relocate() override;

  // Restarts on a new text; 0 (nothing changed) without a source.
  int reset(CharSource source, void* userData, int32_t line, int32_t column);
  // Scans the next token and returns its code; after the end of the text
  // every call returns end of input again.
  uint32_t next();

  const char* text() const { return text_.data(); }
  // Overwrites the token text buffer (a token may have been a passphrase).
  void wipeText();
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  // Characters of the current token's text.
  int32_t tokenLength() const { return static_cast<int32_t>(text_.length()); }
  // Characters the current token was written with in the source (differs
  // from tokenLength() for string literals with escapes).
  int32_t sourceLength() const { return lastLength_; }

 private:
  void read() { current_ = source_ != nullptr ? source_(userData_) : -1; }
  // Skips white space and comments; false when the text ended inside one.
  bool skipBlanks();
  uint32_t scanNumber();
  uint32_t scanString();
  uint32_t scanWord();

  int32_t column_;        // column of the current token's first character
  void* userData_;        // heap object of the caller, or null
  CharSource source_;
  int32_t current_;       // the character read ahead; negative at the end
  int32_t lastLength_;    // source characters of the token returned last
  int32_t line_;          // line of the current token
  int32_t commentDepth_;  // nesting depth while inside a comment
  int32_t commentLine_;   // where the outermost open comment started
  int32_t commentColumn_;
  String text_;           // text of the current token
};

}  // namespace lomasql
