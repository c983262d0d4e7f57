// Each kernel library called while its host process ends: from an exit
// handler after main returned, and from a thread still calling while main
// calls exit(). A call keeps nothing the process's end frees, so every such
// call answers as the first did and the process ends normally, its buffered
// output written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

struct exit_case {
  const char* library;
  const char* contract;  // a sample contract that searches the tariff tables
};

void PrintTo(const exit_case& c, std::ostream* os) { *os << c.contract; }

std::string run_host(const exit_case& c, const char* mode, int* status) {
  const std::string command = std::string("'") + EXIT_HOST + "' '" + c.library + "' '" +
                              KERNEL_SAMPLES_DIR + "/" + c.contract + "' " + mode;
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return output;
  }
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) output += chunk.data();
  *status = pclose(pipe);
  return output;
}

class ExitDuringCallsTest : public ::testing::TestWithParam<exit_case> {};

TEST_P(ExitDuringCallsTest, AnExitHandlerCallsAfterMainReturned) {
  int status = 0;
  const std::string output = run_host(GetParam(), "atexit", &status);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("first call: code 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("call at exit: code 0\n"), std::string::npos) << output;
}

TEST_P(ExitDuringCallsTest, AThreadCallsWhileMainExits) {
  // Where the process's end frees what a call reads, some runs lose the race.
  for (int run = 0; run < 20; ++run) {
    int status = 0;
    const std::string output = run_host(GetParam(), "threads", &status);
    ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << WTERMSIG(status)
                                   << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("main exits\n"), std::string::npos) << "run " << run << ":\n" << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ExitDuringCallsTest,
                         ::testing::Values(exit_case{TARVO_LIBRARY, "tarvo_202010_liability.txt"},
                                           exit_case{TARVO8_LIBRARY, "tarvo8_2008.txt"},
                                           exit_case{TARVOKF_LIBRARY, "tarvokf_car_dealer.txt"}),
                         [](const auto& info) {
                           const std::string name = info.param.contract;
                           return name.substr(0, name.find('_'));
                         });

}  // namespace
