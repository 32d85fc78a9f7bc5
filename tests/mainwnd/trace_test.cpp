// The trace's "ms" counts from the start of the process, not from the moment our code
// first runs: the shared libraries load before that, and a start-up measured by the
// trace must include them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "mainwnd/trace.h"
#include "temp_dir.h"

namespace {

constexpr const char* CHILD_FLAG = "--write-one-trace-event";

// The process is made 300 ms before its program starts (a fork that waits before it
// execs, as a slow load of libraries would): "ms" of its first event is at least 300.
TEST(Trace, MillisecondsCountFromTheStartOfTheProcess) {
  TempDir dir;
  const std::string file = dir.Path() + "/trace.log";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::setenv("TALVENOR_TRACE", file.c_str(), 1);
    ::execl("/proc/self/exe", "trace_test", CHILD_FLAG, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(file);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const nlohmann::json event = nlohmann::json::parse(line);
  EXPECT_EQ(event["event"], "title");
  EXPECT_GE(event["ms"].get<long long>(), 290);  // the kernel keeps the start in 10 ms ticks
  EXPECT_LT(event["ms"].get<long long>(), 10000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], CHILD_FLAG) == 0) {
    tv::TheTrace().Title(1, 2, 3.0);
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
