// The view file NAME.vw: the CREATE VIEW text of a view and a line feed, in
// the engine's single-byte code page. Written once, never rewritten: the text
// goes to a temporary file beside it, is flushed, and only then takes the
// view's name, which must not exist yet, so a reader never sees a partial
// view. Reading is bounded in size, and reading views inside views is
// bounded in depth and refuses a cycle.
// Contracts: results are checked at every step; nothing is left behind by
// a failed write; the guard is per thread (a statement is parsed on one).
#pragma once

#include <cstdint>
#include <string>

namespace lomasql {

class String;

// Largest view file read back (a view text is one statement).
constexpr uint32_t kMaxViewFileBytes = 1u << 20;
// Views read inside views, the outermost included.
constexpr uint32_t kMaxViewDepth = 16;

// Writes text and a line feed as the view file at path; false (with a
// reason) when the file exists or any step fails.
bool writeViewFile(const char* path, const char* text, std::string* error);
// The file's text without its final line feed; false when it cannot be
// read or exceeds kMaxViewFileBytes.
bool readViewFile(const char* path, String& text, std::string* error);

// Marks a view as being read for the lifetime of the guard. ok() is false
// when the view is already being read on this thread (a cycle) or the
// nesting is deeper than kMaxViewDepth (tooDeep()); the guard then marks
// nothing. The view a CREATE VIEW defines holds a level too, under the
// empty name, so that a view is made only where it can be read.
class ViewReadGuard {
 public:
  explicit ViewReadGuard(const char* name);
  ~ViewReadGuard();
  ViewReadGuard(const ViewReadGuard&) = delete;
  ViewReadGuard& operator=(const ViewReadGuard&) = delete;

  bool ok() const { return entered_; }
  bool isCycle() const { return cycle_; }
  bool tooDeep() const { return !entered_ && !cycle_; }

 private:
  bool entered_ = false;
  bool cycle_ = false;
};

}  // namespace lomasql
