// A kernel library loaded by path and a sample contract read from a file, for
// the whole-call benchmarks. Each library is opened privately (RTLD_LOCAL),
// so the three kernels' identically named exports never meet.
// Contract: a loaded library stays open for the life of the process.
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

using kernel_msg_fn = int32_t (*)(const double* in, int32_t in_count, double* out,
                                  int32_t out_count, char* message, int32_t message_length);

// tarvo_msg of the library at `path`, or null (with the reason on stderr).
inline kernel_msg_fn load_kernel_msg(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return nullptr;
  }
  return reinterpret_cast<kernel_msg_fn>(dlsym(library, "tarvo_msg"));
}

// The 121 numbers of a sample file (one a line); false when it holds fewer.
inline bool read_sample(const std::string& path, std::array<double, 121>& in) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  bool complete = true;
  for (double& x : in) {
    if (std::fscanf(f, "%lf", &x) != 1) {
      complete = false;
      break;
    }
  }
  std::fclose(f);
  return complete;
}
