/*
 * Checks a restart with real processes: a forked child becomes the probe program, started with a
 * link as its argument, and the probe restarts itself. The restarted one has no arguments and
 * therefore writes a report, to a file whose path it inherits through the environment.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A restart starts the executable again without the link it was started with, so the link is
// not handled a second time.
TEST(Relaunch, StartsTheSameExecutableWithoutTheStartUpLink) {
  const fs::path dir = fs::temp_directory_path() / ("relaunch-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "report";
  ::setenv("QUILLMOOR_RELAUNCH_PROBE_OUT", out.c_str(), 1);

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(RELAUNCH_PROBE, RELAUNCH_PROBE, "quillmoor://skills/abc", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string report;
  // The waited-for child may end before the restarted process has written anything, so the report
  // is polled, up to 200 times 25 ms or five seconds.
  for (int i = 0; i < 200 && report.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    report = text.str();
  }
  EXPECT_EQ(report.substr(0, report.find('\n')), "arguments 0");
  EXPECT_NE(report.find(fs::canonical(RELAUNCH_PROBE).string()), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
