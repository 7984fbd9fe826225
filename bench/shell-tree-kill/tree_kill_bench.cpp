// Time from the exit's tree kill to the whole agent tree gone: the agent and 20 descendants (one
// in a new session, one orphan), killed through the child-process facility and waited for.
// Compared with a plain SIGKILL to the agent's process group, which is faster but leaves the
// new-session process and its like running.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "platform/linux/posix.process.hpp"

namespace {

namespace fw = quillmoor::framework;
using Clock = std::chrono::steady_clock;

struct Round {
  double milliseconds;
  int left;  // processes of the tree still running afterwards
};

Round run_round(fw::ChildProcessFacility& processes, const std::filesystem::path& folder,
                bool group_only) {
  std::filesystem::remove(folder / "pids");
  std::filesystem::remove(folder / "ready");
  std::filesystem::remove(folder / "agent.pid");
  std::string script = std::string("cd \"$1\" || exit 1\n") + shell_test::kAgentTreeScript;
  fw::Command command{"/bin/sh", {"-c", script, "tree", folder.string()}, {}};
  auto spawned = processes.spawn(command);
  if (!spawned) {
    std::fprintf(stderr, "spawn failed: %s\n", spawned.error().c_str());
    std::exit(1);
  }
  while (!std::filesystem::exists(folder / "ready"))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto tree = shell_test::read_pids(folder / "pids");
  auto agent = static_cast<pid_t>(spawned->handle->pid());
  tree.push_back(agent);

  auto start = Clock::now();
  if (group_only) {
    ::kill(-agent, SIGKILL);
    while (!shell_test::process_gone(agent))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  } else {
    (void)processes.kill_tree(*spawned->handle);
    (void)spawned->handle->kill();
  }
  double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Signals still in flight are given time before the survivors are counted.
  if (group_only) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int left = static_cast<int>(std::count_if(
      tree.begin(), tree.end(), [](pid_t pid) { return !shell_test::process_gone(pid); }));
  // Clean up whatever the plain group kill left behind.
  (void)processes.kill_tree(*spawned->handle);
  return {elapsed, left};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRounds = 15;
  auto processes = quillmoor::platform::posix::make_child_process();
  auto folder =
      std::filesystem::temp_directory_path() / ("tree-kill-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  std::vector<double> tree_kill, group_kill;
  int tree_left = 0, group_left = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto tree = run_round(*processes, folder, false);
    tree_kill.push_back(tree.milliseconds);
    tree_left += tree.left;
    auto group = run_round(*processes, folder, true);
    group_kill.push_back(group.milliseconds);
    group_left += group.left;
  }
  std::filesystem::remove_all(folder);

  double tree_median = median(tree_kill), group_median = median(group_kill);
  std::printf("tree kill, 21 processes: median %.2f ms, max %.2f ms, left running %d of %d\n",
              tree_median, *std::max_element(tree_kill.begin(), tree_kill.end()), tree_left,
              21 * kRounds);
  std::printf("process-group SIGKILL only: median %.2f ms, left running %d of %d\n", group_median,
              group_left, 21 * kRounds);
  std::printf("ratio tree kill / group kill: %.1fx\n", tree_median / group_median);
  return tree_left == 0 ? 0 : 1;
}
