// The SQL scanner: white space, nested comments, words, numbers, string
// literals with backslash escapes, and punctuation.
#include "sql_engine/sql/parser/tokenizer.h"

#include <cstring>

#include "sql_engine/sql/parser/token_table.h"

namespace lomasql {

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Between tokens every control character and DEL separates as a blank does;
// in a string literal they are kept as they are.
bool isBlank(int c) { return (c > 0 && c <= ' ') || c == 0x7F; }
// The -1 also answers the negative end-of-text value, which is what stops the digit loop in
// scanString at the end of the input.
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

SQLTokenizer::SQLTokenizer(CharSource source, void* userData, int32_t line, int32_t column)
    : column_(column),
      userData_(userData),
      source_(source),
      current_(-1),
      lastLength_(0),
      line_(line),
      commentDepth_(0),
      commentLine_(0),
      commentColumn_(0) {
  // One character is always held in current_, so the source is called here already and userData
  // must be usable before the constructor runs.
  read();
}

void SQLTokenizer::relocate() {
  Heap::hpRelocate(&userData_);
  text_.relocate();
}

int SQLTokenizer::reset(CharSource source, void* userData, int32_t line, int32_t column) {
  if (source == nullptr) return 0;
  source_ = source;
  userData_ = userData;
  line_ = line;
  column_ = column;
  // next() adds lastLength_ to the column first, so a length left from the old text would shift
  // the first token of the new one.
  lastLength_ = 0;
  commentDepth_ = 0;
  read();
  text_.truncate(0);
  return 1;
}

void SQLTokenizer::wipeText() {
  // Clears the whole capacity, not just the current length, since a longer earlier token may have
  // left bytes behind the present end.
  if (text_.text() != nullptr) std::memset(text_.text(), 0, text_.capacity());
  text_.truncate(0);
}

bool SQLTokenizer::skipBlanks() {
  for (;;) {
    if (current_ < 0) return commentDepth_ == 0;
    const int c = current_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (c == '\t') {
      // Moves to the next tab stop: from column 1 or 3 to 5, from column 5 to 9.
      column_ = column_ - ((column_ - 1) % 4) + 4;
    } else if (commentDepth_ > 0 && (c == '/' || c == '*')) {
      read();
      if (current_ == (c == '/' ? '*' : '/')) {
        column_ += 2;
        commentDepth_ += c == '/' ? 1 : -1;
        read();
      } else {
        ++column_;  // the following character is examined anew
      }
      continue;
    } else if (commentDepth_ > 0 || isBlank(c)) {
      ++column_;
    } else {
      return true;
    }
    read();
  }
}

uint32_t SQLTokenizer::next() {
  // column_ still points at the start of the previous token. Adding its written length, not its
  // text length, keeps positions right: 'a\x41' takes 7 source characters but leaves a text of 4.
  column_ += lastLength_;
  lastLength_ = 0;
  text_.truncate(0);
  uint32_t kind = 0;
  for (;;) {
    if (!skipBlanks()) {
      // The text ended inside a comment: report it where it opened.
      line_ = commentLine_;
      column_ = commentColumn_;
      // With the depth back at 0 and current_ still negative, the following call returns end of
      // input instead of reporting the comment again.
      commentDepth_ = 0;
      text_.assignText("/*");
      lastLength_ = 2;
      return tok::kOpenComment;
    }
    if (current_ == '/') {
      // Telling a slash from a comment takes one more read. Only this outermost opening is
      // recorded; skipBlanks merely counts the nested ones.
      const int32_t line = line_;
      const int32_t column = column_;
      read();
      if (current_ == '*') {
        commentLine_ = line;
        commentColumn_ = column;
        commentDepth_ = 1;
        column_ += 2;
        read();
        continue;
      }
      text_.appendChar('/');
      lastLength_ = 1;
      return tok::kSlash;
    }
    break;
  }
  const int c = current_;
  // Nothing is read here, so current_ stays negative and later calls end the same way.
  if (c < 0) return tok::kEndOfInput;
  if (isLetter(c)) {
    kind = scanWord();
  } else if (isDigit(c)) {
    kind = scanNumber();
  } else if (c == '\'' || c == '"') {
    return scanString();  // a string or an open string, whatever the text
  } else {
    text_.appendChar(static_cast<char>(c));
    read();
    int32_t length = 1;
    // Consumes the next character only when it matches, so in "<5" the 5 is left for the next
    // token.
    const auto take = [&](char expected) {
      if (current_ != expected) return false;
      text_.appendChar(expected);
      read();
      ++length;
      return true;
    };
    switch (c) {
      case '(':
        if (take('+')) take(')');
        break;
      case '*':
        take('/');
        break;
      case '<':
        if (!take('=')) take('>');
        break;
      case '>':
        take('=');
        break;
      case '!':
        take('=');
        break;
      case '|':
        take('|');
        break;
      default:
        break;
    }
    lastLength_ = length;
    return classifyToken(text_.data(), 0);
  }
  // Words and numbers keep one text character for each source character, so the text length serves
  // as the written length.
  if (lastLength_ == 0) lastLength_ = static_cast<int32_t>(text_.length());
  return classifyToken(text_.data(), kind);
}

uint32_t SQLTokenizer::scanWord() {
  while (isLetter(current_) || isDigit(current_) || current_ == '_') {
    const int c = current_;
    text_.appendChar(static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
    read();
  }
  return 0;
}

uint32_t SQLTokenizer::scanNumber() {
  uint64_t value = 0;
  bool big = false;
  while (isDigit(current_)) {
    if (!big) {
      value = value * 10 + static_cast<uint64_t>(current_ - '0');
      // Above the largest signed 32-bit value the literal becomes numeric: 2147483648 does,
      // 2147483647 stays an integer. Accumulating stops at that point, so value cannot overflow
      // however many digits follow.
      big = value > 2147483647u;
    }
    text_.appendChar(static_cast<char>(current_));
    read();
  }
  uint32_t kind = big ? tok::kNumericConstant : tok::kIntegerConstant;
  // An exponent is looked for only after a fraction, so 1E5 scans as the integer 1 followed by the
  // word E5.
  if (current_ != '.') return kind;
  text_.appendChar('.');
  read();
  if (!isDigit(current_)) return tok::kIllegal;
  kind = tok::kNumericConstant;
  while (isDigit(current_)) {
    text_.appendChar(static_cast<char>(current_));
    read();
  }
  if (current_ != 'E' && current_ != 'e') return kind;
  text_.appendChar(static_cast<char>(current_));
  read();
  if (current_ == '+' || current_ == '-') {
    text_.appendChar(static_cast<char>(current_));
    read();
  }
  if (!isDigit(current_)) return tok::kIllegal;
  while (isDigit(current_)) {
    text_.appendChar(static_cast<char>(current_));
    read();
  }
  return tok::kFloatConstant;
}

uint32_t SQLTokenizer::scanString() {
  const int quote = current_;
  int32_t written = 1;
  text_.appendChar(static_cast<char>(quote));
  read();
  for (;;) {
    int c = current_;
    // The newline is left unread so that skipBlanks counts the line; written covers just the
    // characters before it.
    if (c < 0 || c == '\n') {
      lastLength_ = written;
      return tok::kOpenString;
    }
    read();
    ++written;
    // Only the opening kind of quote closes the literal. An escaped quote never reaches this test,
    // because the backslash branch has already consumed it.
    if (c == quote) {
      text_.appendChar(static_cast<char>(quote));
      lastLength_ = written;
      return tok::kStringConstant;
    }
    if (c == '\\') {
      // The backslash is dropped, and the top of the loop then returns the open string.
      if (current_ < 0 || current_ == '\n') continue;  // no string spans a line
      const int escaped = current_;
      read();
      ++written;
      if (escaped == 'x' || escaped == 'X') {
        uint32_t code = 0;
        // Takes every hex digit that follows, not just two, and keeps the low 8 bits: \x141 gives
        // 0x41, and \x41B gives 0x1B. With no digit at all the code stays 0 and nothing is
        // appended.
        for (int digit = hexValue(current_); digit >= 0; digit = hexValue(current_)) {
          code = (code * 16 + static_cast<uint32_t>(digit)) & 0xFF;
          read();
          ++written;
        }
        c = static_cast<int>(code);
      } else {
        // Any other escaped character stands for itself, so \n gives the letter n.
        c = escaped;
      }
    }
    if (c != 0) text_.appendChar(static_cast<char>(c));
  }
}

}  // namespace lomasql
