// The single-instance guard: the wire format, and launches handed between real processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/windows/win32.single_instance.hpp"
#include "platform/windows/win32.text.hpp"
#include "support.hpp"

namespace win32 = quillmoor::platform::win32;
using quillmoor::wine_tests::collect;
using quillmoor::wine_tests::Finished;
using quillmoor::wine_tests::start_helper;

namespace {

std::string working_folder() {
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  return win32::narrow(folder);
}

std::vector<std::string> launch_args(const Finished& running) {
  std::vector<std::string> args;
  for (const auto& line : running.out)
    if (line.rfind("launch arg=", 0) == 0) args.push_back(line.substr(11));
  return args;
}

}  // namespace

TEST(LaunchMessage, IsTheFolderAndTheArgumentsJoinedByBarsEndingInNul) {
  const std::string text = win32::encode_launch({"C:\\work", {"C:\\app.exe", "quillmoor://x"}});
  EXPECT_EQ(text, std::string("C:\\work|C:\\app.exe|quillmoor://x") + '\0');
}

TEST(LaunchMessage, IsReadUpToTheNulAndSplitAtEveryBar) {
  struct Case {
    std::string data;
    std::string cwd;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {std::string("C:\\w|C:\\a.exe|quillmoor://open") + '\0',
       "C:\\w",
       {"C:\\a.exe", "quillmoor://open"}},
      {std::string("C:\\w|C:\\a.exe") + '\0' + "ignored|x", "C:\\w", {"C:\\a.exe"}},
      {"C:\\w|C:\\a.exe|a|b", "C:\\w", {"C:\\a.exe", "a", "b"}},  // one argument "a|b" sent
      {"C:\\w|", "C:\\w", {""}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    auto launch = win32::decode_launch(c.data.data(), c.data.size());
    EXPECT_EQ(launch.cwd, c.cwd) << c.data;
    EXPECT_EQ(launch.args, c.args) << c.data;
  }
}

// The first process runs; the second hands "cwd|arg|arg" over and ends with code 0. An argument
// holding a bar arrives as two: the format's limit.
TEST(SecondLaunch, HandsItsFolderAndArgumentsToTheRunningInstance) {
  struct Case {
    std::vector<std::string> sent;
    std::vector<std::string> received;
  };
  const std::vector<Case> cases = {
      {{"quillmoor://auth/callback?code=1"}, {"quillmoor://auth/callback?code=1"}},
      {{"quillmoor://open?a|b"}, {"quillmoor://open?a", "b"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const std::string id = quillmoor::wine_tests::unique_name("quillmoor-test-instance");
    auto first = start_helper("instance_helper.exe", {}, {{"QUILLMOOR_TEST_INSTANCE_ID", id}});
    auto ready = first.events->receive();
    ASSERT_TRUE(ready);
    ASSERT_EQ(ready->bytes.substr(0, 7), "running");

    auto second = start_helper("instance_helper.exe", c.sent, {{"QUILLMOOR_TEST_INSTANCE_ID", id}});
    auto handed = collect(*second.events);
    EXPECT_EQ(handed.out, std::vector<std::string>{"handed-over"});
    EXPECT_EQ(handed.code, 0);

    auto running = collect(*first.events);
    EXPECT_EQ(running.code, 0);
    ASSERT_FALSE(running.out.empty());
    EXPECT_EQ(running.out.front(), "launch cwd=" + working_folder());
    EXPECT_EQ(launch_args(running), c.received);
    EXPECT_EQ(running.out.back(), "launch end args=" + std::to_string(c.received.size() + 1));
  }
}

// Two launches at the same moment, five times: one runs and receives the other's launch.
TEST(SecondLaunch, TwoAtOnceLeaveOneInstance) {
  for (int round = 0; round < 5; ++round) {
    const std::string id = quillmoor::wine_tests::unique_name("quillmoor-test-race");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"QUILLMOOR_TEST_INSTANCE_ID", id}};
    auto left = start_helper("instance_helper.exe", {"left"}, env);
    auto right = start_helper("instance_helper.exe", {"right"}, env);
    Finished results[2];
    std::thread reader([&] { results[1] = collect(*right.events); });
    results[0] = collect(*left.events);
    reader.join();

    int running = 0, handed = 0;
    for (int side = 0; side < 2; ++side) {
      const auto& out = results[side].out;
      EXPECT_EQ(results[side].code, 0) << "round " << round;
      if (!out.empty() && out.front() == "running") {
        ++running;
        EXPECT_EQ(launch_args(results[side]),
                  std::vector<std::string>{side == 0 ? "right" : "left"});
      }
      if (out == std::vector<std::string>{"handed-over"}) ++handed;
    }
    EXPECT_EQ(running, 1) << "round " << round;
    EXPECT_EQ(handed, 1) << "round " << round;
  }
}

// A first instance that holds the guard but never reads its messages: a later launch gives up
// after the time limit and runs alone instead of waiting with it.
TEST(SecondLaunch, AHungRunningInstanceIsGivenUpOn) {
  const std::string id = quillmoor::wine_tests::unique_name("quillmoor-test-hung");
  auto first = start_helper("instance_helper.exe", {},
                            {{"QUILLMOOR_TEST_INSTANCE_ID", id}, {"QUILLMOOR_TEST_HUNG", "1"}});
  auto ready = first.events->receive();
  ASSERT_TRUE(ready);
  ASSERT_EQ(ready->bytes.substr(0, 7), "running");

  auto second = start_helper("instance_helper.exe", {"quillmoor://open"},
                             {{"QUILLMOOR_TEST_INSTANCE_ID", id}});
  auto alone = collect(*second.events);
  EXPECT_EQ(alone.out, std::vector<std::string>{"independent"});
  EXPECT_EQ(alone.code, 0);
  ASSERT_TRUE(first.handle->kill());
  collect(*first.events);
}

// A mutex that cannot be made (here: a name in a namespace that does not exist) does not make the
// process the running instance.
TEST(SecondLaunch, WithoutTheMutexTheProcessRunsAlone) {
  const std::string id =
      "NoSuchNamespace\\" + quillmoor::wine_tests::unique_name("quillmoor-test-nomutex");
  auto launch = start_helper("instance_helper.exe", {}, {{"QUILLMOOR_TEST_INSTANCE_ID", id}});
  auto finished = collect(*launch.events);
  EXPECT_EQ(finished.out, std::vector<std::string>{"independent"});
  EXPECT_EQ(finished.code, 0);
}
