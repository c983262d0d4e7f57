// The seeds of a fuzz target written as a libFuzzer corpus (the replay
// programs' --write-seeds DIR): DIR/seed0, DIR/seed1, ... Where DIR is
// missing it is made, with its parents.
//
// Contract: answers 0 when every seed file was made and written whole;
// otherwise 1, after a line on standard error naming the folder or file and
// the system's reason. A program that answers 0 has written its corpus.
// readInput is the other direction, for the inputs named on the command
// line: a file that cannot be read is an error, never an empty input.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <system_error>
#include <vector>

namespace lomasql::testing {

template <typename Seeds>
int writeSeeds(const std::string& dir, const Seeds& seeds) {
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  std::error_code kind;
  if (made || !std::filesystem::is_directory(dir, kind)) {
    std::fprintf(stderr, "--write-seeds: cannot make the folder %s: %s\n", dir.c_str(),
                 made ? made.message().c_str() : "it is no folder");
    return 1;
  }
  int n = 0;
  for (const auto& seed : seeds) {
    const std::string path = dir + "/seed" + std::to_string(n++);
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "--write-seeds: cannot write %s: %s\n", path.c_str(),
                   errno != 0 ? std::strerror(errno) : "write failed");
      return 1;
    }
  }
  return 0;
}

// Reads the input file at path whole into bytes; false, after a line on
// standard error naming the file, where it cannot be opened or read.
template <typename Bytes>
bool readInput(const std::string& path, Bytes& bytes) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read the input %s: %s\n", path.c_str(),
                 errno != 0 ? std::strerror(errno) : "read failed");
    return false;
  }
  return true;
}

}  // namespace lomasql::testing
