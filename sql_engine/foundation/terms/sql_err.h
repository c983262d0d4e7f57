// SQLErr: the engine's error object: code, message text, optional detail,
// line and column of a parse error, and the next error of a chain, which it
// owns (destroying the first error destroys the chain). Each code maps to a
// five-character SQLSTATE (HY000, a general error, for codes outside the table).
//
// Text form: text, " " detail (when not empty), " [code]" (code != 0),
// " at line L col C" (both != 0).
#pragma once

#include <cstdint>

#include "sql_engine/foundation/heap/heap_object.h"

namespace lomasql {

class String;

// Codes the foundation and the JDBC layer raise without a table entry.
namespace sqlerr {
constexpr int32_t kNotImplemented = -134;
constexpr int32_t kInvalidArgument = 805;
constexpr int32_t kInvalidObject = 888;
// Text from Java holds a character code page 850 cannot store (22021).
constexpr int32_t kNotInCodePage = 816;
// A date from Java lies outside the days a DATE holds (22008).
constexpr int32_t kDateOutOfRange = 817;
// A statement would take the engine heap past its limit (53200).
constexpr int32_t kHeapLimit = 824;
}  // namespace sqlerr

class SQLErr : public HeapObject {
 public:
  // Copies both texts (null stays null); no next error.
  SQLErr(int32_t code, const char* text, const char* detail = nullptr, int32_t line = 0, int32_t column = 0);
  // Copies code, texts, line and column, not the chain.
  SQLErr(const SQLErr& other);
  SQLErr& operator=(const SQLErr&) = delete;
  ~SQLErr() override;  // destroys the rest of the chain
  void relocate() override;

  int32_t code() const { return code_; }
  const char* text() const { return text_; }
  const char* detail() const { return detail_; }
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  SQLErr* next() const { return next_; }
  // Links err behind this error (taking ownership); the old next, if any,
  // is destroyed. Use append() to keep it.
  void setNext(SQLErr* err);
  // Links err at the end of the chain (taking ownership).
  void append(SQLErr* err);
  // Number of errors in the chain from this one.
  uint32_t chainLength() const;

  int toString(String& out) const;  // 1
  const char* sqlState() const { return sqlState(code_); }
  static const char* sqlState(int32_t code);

 private:
  int32_t column_;
  int32_t code_;
  int32_t line_;
  SQLErr* next_;   // owned
  char* text_;     // owned heap text or null
  char* detail_;   // owned heap text or null
};

}  // namespace lomasql
