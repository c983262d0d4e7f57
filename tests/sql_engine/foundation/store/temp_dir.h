// A fresh directory under the system temp directory for one test, removed
// with its contents afterwards.
#pragma once

#include <filesystem>
#include <string>
#if defined(_WIN32)
#include <atomic>
#include <random>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace lomasql::testing {

class TempDir {
 public:
  TempDir() {
#if defined(_WIN32)
    // No mkdtemp: a name of the process, a count and a random part, made
    // only when nobody has it.
    static std::atomic<uint32_t> count{0};
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("store" + std::to_string(GetCurrentProcessId()) + "_" +
                                                    std::to_string(count++) + "_" + std::to_string(std::random_device{}() % 100000));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "storeXXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace lomasql::testing
