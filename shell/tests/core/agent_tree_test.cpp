// Launching the agent (program, arguments, environment), set-up failures, and the tree kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "harness.hpp"
#include "lib/sidecar.hpp"

extern char** environ;

namespace shell_test {
namespace {

long session_of(pid_t pid) {
  auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string state;
  long parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  return session;
}

pid_t spawn_sleeper() {
  pid_t pid = 0;
  char sleep_path[] = "/bin/sleep", seconds[] = "600";
  char* argv[] = {sleep_path, seconds, nullptr};
  EXPECT_EQ(::posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(AgentTree, ExitKillsTheAgentAndAllItsDescendantsButNothingElse) {
  // 20 descendants: plain children, grandchildren, one in a new session, one whose parent has
  // already ended (an orphan). Then the agent itself waits.
  Shell shell(kAgentTreeScript);
  // Processes of the shell that are not the agent's (the web view's helpers, in the real window).
  pid_t helpers[] = {spawn_sleeper(), spawn_sleeper()};
  ASSERT_TRUE(shell.start());
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(shell.dir() / "ready"); }));

  auto agent = read_pids(shell.dir() / "agent.pid");
  auto descendants = read_pids(shell.dir() / "pids");
  ASSERT_EQ(agent.size(), 1u);
  ASSERT_EQ(descendants.size(), 20u);
  auto new_session = read_pids(shell.dir() / "new-session.pid").at(0);
  auto orphan = read_pids(shell.dir() / "orphan.pid").at(0);
  EXPECT_NE(session_of(new_session), session_of(agent[0]));
  for (pid_t pid : descendants) ASSERT_FALSE(process_gone(pid)) << pid;
  {
    auto handle = shell.app().state<app_lib::Sidecar>().lock();
    EXPECT_EQ((*handle)->pid(), agent[0]);
  }

  shell.app().exit(0);
  ASSERT_EQ(shell.wait_exit(), 0);
  // The kill waits for the whole tree: nothing is left once the application has ended.
  EXPECT_TRUE(process_gone(agent[0]));
  for (pid_t pid : descendants)
    EXPECT_TRUE(process_gone(pid)) << pid << (pid == orphan ? " (orphan)" : "");
  for (pid_t helper : helpers) {
    EXPECT_FALSE(process_gone(helper)) << "helper " << helper << " was killed";
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
  }
}

TEST(AgentLaunch, PassesPortZeroAndTheFiveVariables) {
  Shell shell(R"SH(
printf '%s\n' "$@" > args
env > env
echo PORT=5005
exec sleep 600
)SH");
  ASSERT_TRUE(shell.start());
  ASSERT_TRUE(wait_until([&] { return !shell.invoke("sidecar_info").value.is_null(); }));
  EXPECT_EQ(read_file(shell.dir() / "args"), "--port\n0\n");
  std::map<std::string, std::string> env;
  std::istringstream lines(read_file(shell.dir() / "env"));
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals != std::string::npos) env[line.substr(0, equals)] = line.substr(equals + 1);
  }
  auto info = shell.invoke("sidecar_info").value;
  EXPECT_EQ(env["QUILLMOOR_SIDECAR_TOKEN"], info["token"]);
  EXPECT_EQ(env["QUILLMOOR_PARENT_PID"], std::to_string(::getpid()));
  auto resources = shell.dir() / "resources";
  EXPECT_EQ(env["QUILLMOOR_TEMPLATES_DIR"], (resources / "templates").string());
  EXPECT_EQ(env["QUILLMOOR_SPATIAL_VIDEO_DIR"], (resources / "spatial-video").string());
  EXPECT_EQ(env["QUILLMOOR_USD_RUNTIME_DIR"], (resources / "usd-runtime").string());
  EXPECT_EQ(env.count("PATH"), 1u);  // the shell's own environment is inherited

  // Set-up went on past the missing updater, which is logged once; the deep-link scheme was
  // registered.
  int updater_records = 0;
  for (auto& record : shell.logs().with_target("app_lib"))
    if (record.message == "updater disabled: no updater on this platform") ++updater_records;
  EXPECT_EQ(updater_records, 1);
  EXPECT_EQ(shell.platform().deep_links()->registered(), std::vector<std::string>{"quillmoor"});

  // The log file in the data folder is the user's alone and gets the same records.
  fw::log::flush();
  auto log_file = shell.dir() / "data" / "com.quillmoor.desktop" / "logs" / "Quillmoor.log";
  ASSERT_TRUE(std::filesystem::exists(log_file));
  EXPECT_EQ(std::filesystem::status(log_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_NE(read_file(log_file).find("[sidecar] ready on 127.0.0.1:5005"), std::string::npos);
}

TEST(AgentLaunch, AMissingAgentFailsSetUpAndEndsTheApplication) {
  Shell shell(std::nullopt);
  EXPECT_FALSE(shell.start());
  EXPECT_NE(shell.wait_exit(), 0);
  EXPECT_TRUE(shell.logs().wait_for([](const fw::log::Record& record) {
    return record.level == fw::log::Level::Error &&
           record.message.find("No such file or directory (os error 2)") != std::string::npos;
  }));
}

TEST(AgentLaunch, AMissingResourceFolderStopsSetUp) {
  Shell shell("exec sleep 600");
  ::unsetenv(fw::kResourceDirOverride);
  std::filesystem::remove(shell.dir() / "resources");
  EXPECT_FALSE(shell.start());
  EXPECT_NE(shell.wait_exit(), 0);
  EXPECT_TRUE(shell.logs().wait_for([](const fw::log::Record& record) {
    return record.message.find("resource dir: ") != std::string::npos;
  }));
}

// Every process whose parent is this one, zombies included.
std::vector<pid_t> children_of_this_process() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto text = read_file(entry.path() / "stat");  // empty once the process is gone
    auto close_paren = text.rfind(')');
    if (text.empty() || close_paren == std::string::npos) continue;
    std::istringstream fields(text.substr(close_paren + 2));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    if (parent == ::getpid()) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

TEST(AgentLaunch, AShellThatEndsBeforeTheLaunchLeavesNoProcessBehind) {
  // The agent's supervisor is forked before the window exists and waits for the launch; when
  // set-up stops before the agent starts, it must end with the shell's process.
  TempDir dir;
  auto list = dir.path / "children";
  pid_t shell_process = ::fork();
  if (shell_process == 0) {
    {
      Shell shell("exec sleep 600");
      ::unsetenv(fw::kResourceDirOverride);
      std::filesystem::remove(shell.dir() / "resources");
      if (!shell.start() && shell.wait_exit() != 0) {
        std::ofstream out(list);
        for (pid_t pid : children_of_this_process()) out << pid << "\n";
      }
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(shell_process, &status, 0), shell_process);
  ASSERT_TRUE(std::filesystem::exists(list));
  for (pid_t pid : read_pids(list))
    EXPECT_TRUE(wait_until([&] { return process_gone(pid); })) << pid;
}

TEST(DeepLinks, AreLoggedWithoutTheirQueryAndBringTheWindowForward) {
  Shell shell("exec sleep 600");
  ASSERT_TRUE(shell.start());
  shell.main_window()->minimize();
  shell.on_main([&] {
    (void)shell.app().emit("deep-link://new-url",
                           R"(["quillmoor://auth/callback?code=secret-code"])");
  });
  shell.platform().headless_runtime().settle();
  EXPECT_TRUE(shell.logs().contains("app_lib", "deep link: quillmoor://auth/callback"));
  EXPECT_FALSE(shell.main_window()->minimized());
  EXPECT_EQ(shell.main_window()->focus_count(), 1);
  for (auto& record : shell.logs().records())
    EXPECT_EQ(record.message.find("secret-code"), std::string::npos);
}

}  // namespace
}  // namespace shell_test
