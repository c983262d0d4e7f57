// Calls one kernel's tarvo_msg on one sample contract a given number of
// times and prints the last result: the workload for instruction counts
// (tools/count_call_instructions.sh takes the difference of two counts, so
// loading and start-up cancel out).
// usage: kernel_call_loop <kernel library> <sample file> <calls>
#include <cstdio>
#include <cstdlib>

#include "kernel_library.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kernel_call_loop <kernel library> <sample file> <calls>\n");
    return 2;
  }
  const kernel_msg_fn call = load_kernel_msg(argv[1]);
  std::array<double, 121> in{};
  if (call == nullptr || !read_sample(argv[2], in)) {
    std::fprintf(stderr, "kernel_call_loop: no kernel or no complete sample\n");
    return 2;
  }
  const long calls = std::strtol(argv[3], nullptr, 10);
  double out[3] = {};
  char message[401] = {};
  int32_t code = -1;
  for (long i = 0; i < calls; ++i) code = call(in.data(), 121, out, 3, message, sizeof message);
  // Outputs also in hexadecimal, so two builds can be compared bit for bit.
  std::printf("code %d  %.17g %.17g %.17g  (%a %a %a)  %s\n", code, out[0], out[1], out[2],
              out[0], out[1], out[2], message);
  return 0;
}
