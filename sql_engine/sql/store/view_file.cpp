// Writing and reading view files, and the nesting guard of view reading.
#include "sql_engine/sql/store/view_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "sql_engine/foundation/platform/os_file.h"
#include "sql_engine/foundation/platform/thread_end.h"
#include "sql_engine/foundation/store/file.h"
#include "sql_engine/foundation/store/path_names.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"

namespace lomasql {
namespace {
// The views being read on this thread, outermost first (upper-cased names).
struct ViewsBeingRead {
  std::vector<std::string> names;
};
// Each thread gets its own list, so two threads reading the same view are not mistaken for a
// cycle.
std::vector<std::string>& viewsBeingRead() { return PerThread<ViewsBeingRead>::get().names; }

// Gives guards one key per view whatever the case, so "v1" and "V1" match; null becomes the empty
// name.
std::string upperName(const char* name) {
  std::string s = name != nullptr ? name : "";
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}
}  // namespace

bool writeViewFile(const char* path, const char* text, std::string* error) {
  if (path == nullptr || text == nullptr) return false;
  // An early answer with a clear reason; the link below still decides if the view appears in the
  // meantime.
  if (fileExists(path)) {
    *error = std::string(path) + " exists";
    return false;
  }
  std::string temp;
  const uint32_t seed = siblingSeed();
  File out;
  // Tries up to 100 sibling names, seed to seed + 99. kCreateNew refuses an existing file, so a
  // non-empty temp names a file made by this call, which it may remove.
  for (uint32_t attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::string candidate = siblingName(path, "new", seed + attempt, "vwt");
    out.setName(candidate.c_str());
    out.setAccess(File::kReadWrite);
    if (out.open(File::kCreateNew) != 0) temp = candidate;
  }
  if (temp.empty()) {
    *error = std::string("no temporary file beside ") + path;
    return false;
  }
  const std::string body = std::string(text) + "\n";
  bool ok = out.write(body.data(), static_cast<int32_t>(body.size())) == static_cast<int32_t>(body.size()) &&
            out.flush() != 0;
  if (!ok) *error = out.lastErrorText().empty() ? "cannot write " + temp : out.lastErrorText();
  // close() comes first in the condition so that it also runs after a failed write, whose error
  // text is then kept.
  if (out.close() == 0 && ok) {
    ok = false;
    *error = "cannot close " + temp;
  }
  if (ok) {
    // A second name for the complete file: it fails when the view exists,
    // so a view is never replaced.
    if (!os::link(temp, path)) {
      ok = false;
      *error = std::string("cannot create ") + path + ": " + std::strerror(errno);
    } else {
      syncDirectory(directoryOf(path));
    }
  }
  // Reached on success too: the linked file lives on under path, and only its temporary name goes.
  os::remove(temp);
  return ok;
}

bool readViewFile(const char* path, String& text, std::string* error) {
  text.truncate(0);
  File in(path, File::kReadOnly);
  if (in.open(File::kOpenExisting) == 0) {
    *error = in.hasError() ? in.lastErrorText() : std::string("cannot open ") + (path != nullptr ? path : "");
    return false;
  }
  const uint32_t size = in.size();
  // Checked before the buffer is sized: 1048576 bytes still pass, one more is refused.
  if (size > kMaxViewFileBytes) {
    *error = std::string(path) + " is too large for a view";
    return false;
  }
  std::vector<char> bytes(size + 1, 0);
  if (size > 0 && in.readAt(0, bytes.data(), static_cast<int32_t>(size)) == 0) {
    *error = in.lastErrorText();
    return false;
  }
  uint32_t length = size;
  // Strips one line feed only, the one the writer added; a text that itself ended in a line feed
  // keeps its own.
  if (length > 0 && bytes[length - 1] == '\n') --length;
  if (length > 0) text.assign(bytes.data(), length, 0);
  return true;
}

ViewReadGuard::ViewReadGuard(const char* name) {
  const std::string key = upperName(name);
  std::vector<std::string>& reading = viewsBeingRead();
  for (const std::string& open : reading) {
    if (open == key) {
      cycle_ = true;
      return;
    }
  }
  // With 16 names listed, a 17th view leaves both flags false, which tooDeep() reports. The cycle
  // search runs first, so a repeated name at full depth still counts as a cycle.
  if (reading.size() >= kMaxViewDepth) return;
  reading.push_back(key);
  entered_ = true;
}

ViewReadGuard::~ViewReadGuard() {
  // Removes the last name without comparing it, so guards must end in reverse order of creation,
  // as nested locals do.
  if (entered_) viewsBeingRead().pop_back();
}

}  // namespace lomasql
