// Path manipulation for table files; only the last component is touched.
#include "sql_engine/foundation/store/path_names.h"

#include <atomic>
#include "sql_engine/foundation/platform/os_file.h"

namespace lomasql {
namespace {
size_t lastComponentStart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

std::string setExtension(const std::string& path, const char* ext) {
  size_t start = lastComponentStart(path);
  size_t dot = path.rfind('.');
  // A dot before the last component belongs to a directory: in "a.b/t" the dot is at 1 and the
  // component starts at 4, so the path stays whole and gains the extension.
  std::string stem = (dot == std::string::npos || dot < start) ? path : path.substr(0, dot);
  return stem + "." + (ext != nullptr ? ext : "");
}

std::string baseName(const std::string& path) {
  std::string last = path.substr(lastComponentStart(path));
  // A name whose only dot comes first, such as ".x", gives an empty base name.
  size_t dot = last.rfind('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string foldFileName(const std::string& path) {
  std::string out = path;
  for (size_t i = lastComponentStart(path); i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

std::string siblingName(const std::string& path, const char* tag, uint32_t number,
                        const char* ext) {
  std::string dir = directoryOf(path);
  // directoryOf gives "" both for "t" and for "/t"; the search for a slash tells them apart, so a
  // sibling of "/t" stays in the root.
  std::string prefix = dir.empty() && path.rfind('/') == std::string::npos ? std::string()
                                                                            : dir + "/";
  return prefix + baseName(path) + tag + std::to_string(number) + "." + ext;
}

uint32_t siblingSeed() {
  static std::atomic<uint32_t> calls{0};
  // The call count fills the last three decimal digits: process 12 gives 12000, then 12001, and
  // starts again at 12000 after 1000 calls.
  return static_cast<uint32_t>(os::processId()) * 1000u + (calls++ % 1000u);
}

}  // namespace lomasql
