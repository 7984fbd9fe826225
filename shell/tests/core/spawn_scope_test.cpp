// The page's spawn and kill under the application's capability set: only the agent program
// beside the executable, as a sidecar, with "--port" and a run of digits, anchored; anything else
// is refused and starts nothing. Kill reaches only what the page started.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "harness.hpp"
#include "lib/sidecar.hpp"

namespace shell_test {
namespace {

using nlohmann::json;

// The shell's own agent has the token in its environment; a page-started one does not.
constexpr const char* kAgentScript = R"SH(
if [ -z "$QUILLMOOR_SIDECAR_TOKEN" ]; then
  line="$$"; for arg in "$@"; do line="$line [$arg]"; done
  echo "$line" >> page-spawns
  echo "started with $*"
fi
exec sleep 600
)SH";

// The arguments are raw JSON, so a case can also send a bare text or a number among them. A braced
// list such as {"--port", "0"} becomes an array, since nlohmann::json builds an object only when
// each element is itself a pair starting with a string.
json agent(json args, json options = {{"sidecar", true}}) {
  return {{"program", "binaries/quillmoor-agent"}, {"args", std::move(args)}, {"options", options}};
}

// The refusal quotes the program as the call wrote it and doesn't say which argument failed, so a
// bad port and a missing sidecar flag give the same text.
std::string scope_refusal(const std::string& program) {
  return "program not allowed on the configured shell scope: " + program;
}

// Page calls go in through spawn and kill, and their effect is read back from the page-spawns file
// the agent script appends to. That way a test sees processes that really ran, not just the
// answers.
class PageSpawn : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a started
  // shell.
  void SetUp() override {
    shell.grant_capabilities();
    ASSERT_TRUE(shell.start());
  }
  // With local false the call counts as coming from a page that isn't the app's own.
  fw::IpcResponse spawn(json call, bool local = true) {
    return shell.invoke("plugin:shell|spawn", std::move(call), local);
  }
  // The pid is JSON rather than pid_t so that a test can also send one of the wrong type.
  fw::IpcResponse kill(json pid, bool local = true) {
    return shell.invoke("plugin:shell|kill", json{{"cmd", "killChild"}, {"pid", pid}}, local);
  }
  // One line per page-started run, such as "4711 [--port] [0]". The brackets keep argument borders
  // visible: a single argument "--port 0" would read "[--port 0]".
  std::vector<std::string> page_spawns() {
    std::vector<std::string> lines;
    std::istringstream text(read_file(shell.dir() / "page-spawns"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // Spawns an admitted agent and waits until it runs; its pid.
  pid_t start_page_agent() {
    // ASSERT macros need a void function, so a failed spawn is recorded here and reported as pid
    // 0, which the caller has to check.
    auto answer = spawn(agent({"--port", "0"}));
    EXPECT_TRUE(answer.ok) << answer.value;
    if (!answer.ok || !answer.value.is_number_integer()) return 0;
    auto pid = answer.value.get<pid_t>();
    // The spawn answer may come before the script has written its line, hence the wait. The space
    // after the pid keeps 471 from matching a line of 4711.
    EXPECT_TRUE(wait_until([&] {
      for (const auto& line : page_spawns())
        if (line.starts_with(std::to_string(pid) + " ")) return true;
      return false;
    }));
    return pid;
  }
  // Pid of the agent the shell started for itself, which the page must not be able to kill.
  pid_t shell_agent() {
    auto handle = shell.app().state<app_lib::Sidecar>().lock();
    return static_cast<pid_t>((*handle)->pid());
  }

  Shell shell{kAgentScript};
};

// The refused calls run first and the admitted ones after them; the final comparison covers the
// whole page-spawns file, so a line left by a refused call makes the test fail.
TEST_F(PageSpawn, OnlyTheAgentWithAPortStartsAndEverythingElseStartsNothing) {
  struct Refused {
    const char* why;
    json call;
    std::string rejection;
  };
  const std::string agent_program = "binaries/quillmoor-agent";
  // Most cases fail the scope, but a missing program and a non-string argument fail earlier, while
  // the call is decoded, and have their own texts. The line feed case matters because "$" in some
  // regex dialects also matches before a final line feed.
  const Refused refused[] = {
      {"letters for the port", agent({"--port", "abc"}), scope_refusal(agent_program)},
      {"an empty port", agent({"--port", ""}), scope_refusal(agent_program)},
      {"digits then a letter", agent({"--port", "12a"}), scope_refusal(agent_program)},
      {"a letter then digits", agent({"--port", "a12"}), scope_refusal(agent_program)},
      {"a blank before the digits", agent({"--port", " 12"}), scope_refusal(agent_program)},
      {"a line feed after the digits", agent({"--port", "12\n"}), scope_refusal(agent_program)},
      {"a sign", agent({"--port", "-1"}), scope_refusal(agent_program)},
      {"a plus", agent({"--port", "+1"}), scope_refusal(agent_program)},
      {"digits of another script", agent({"--port", "\xD9\xA1\xD9\xA2"}),
       scope_refusal(agent_program)},
      {"the port alone", agent({"--port"}), scope_refusal(agent_program)},
      {"no arguments", agent(json::array()), scope_refusal(agent_program)},
      {"no args member",
       {{"program", agent_program}, {"options", {{"sidecar", true}}}},
       scope_refusal(agent_program)},
      {"one more argument", agent({"--port", "0", "--verbose"}), scope_refusal(agent_program)},
      {"both in one argument", agent({"--port 0"}), scope_refusal(agent_program)},
      {"both in one text", agent("--port 0"), scope_refusal(agent_program)},
      {"a flag with an equals sign", agent({"--port=0"}), scope_refusal(agent_program)},
      {"another first argument", agent({"--portx", "0"}), scope_refusal(agent_program)},
      {"a prefix before the flag", agent({"x--port", "0"}), scope_refusal(agent_program)},
      {"the flag in capitals", agent({"--PORT", "0"}), scope_refusal(agent_program)},
      {"without the sidecar flag", agent({"--port", "0"}, json::object()),
       scope_refusal(agent_program)},
      {"the sidecar flag false", agent({"--port", "0"}, {{"sidecar", false}}),
       scope_refusal(agent_program)},
      {"the sidecar flag as text", agent({"--port", "0"}, {{"sidecar", "true"}}),
       scope_refusal(agent_program)},
      {"the bare program name",
       {{"program", "quillmoor-agent"},
        {"args", {"--port", "0"}},
        {"options", {{"sidecar", true}}}},
       scope_refusal("quillmoor-agent")},
      {"a path around the name",
       {{"program", "binaries/../binaries/quillmoor-agent"},
        {"args", {"--port", "0"}},
        {"options", {{"sidecar", true}}}},
       scope_refusal("binaries/../binaries/quillmoor-agent")},
      {"another program",
       {{"program", "/bin/sh"}, {"args", {"-c", "touch page-spawns"}}, {"options", json::object()}},
       scope_refusal("/bin/sh")},
      {"no program",
       {{"args", {"--port", "0"}}},
       "command plugin:shell|spawn missing required key program"},
      {"arguments that are not texts", agent({"--port", 0}),
       "invalid args `args` for command `spawn`: expected a list of strings"},
  };
  for (const auto& c : refused) {
    auto answer = spawn(c.call);
    EXPECT_FALSE(answer.ok) << c.why;
    EXPECT_EQ(answer.value, c.rejection) << c.why;
  }
  // From a page that is not the app's own, even the admitted call is refused.
  EXPECT_EQ(spawn(agent({"--port", "0"}), /*local=*/false).value,
            "Command plugin:shell|spawn not allowed by ACL");

  // The ports are passed on as text: "007" must arrive as "[007]", with its zeros. Each expected
  // line starts with the pid from the answer, which ties the answer to the process that ran.
  std::vector<std::string> expected;
  for (const char* port : {"0", "41234", "007"}) {
    auto answer = spawn(agent({"--port", port}));
    ASSERT_TRUE(answer.ok) << port << ": " << answer.value;
    ASSERT_TRUE(answer.value.is_number_integer()) << answer.value;
    expected.push_back(std::to_string(answer.value.get<pid_t>()) + " [--port] [" + port + "]");
  }
  // Only the admitted calls started anything.
  ASSERT_TRUE(wait_until([&] { return page_spawns().size() >= expected.size(); }));
  // The wait above accepts more lines than expected, so a surplus one shows up in the comparison
  // below instead of as a timeout.
  auto started = page_spawns();
  // The agents run side by side and may append in any order, so both lists are sorted.
  std::sort(started.begin(), started.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(started, expected);
}

// The shell's own agent is a live process with a valid pid, so its refusal shows that kill goes by
// who started the process, not by whether it exists.
TEST_F(PageSpawn, KillReachesOnlyWhatThePageStarted) {
  const pid_t own_agent = shell_agent();
  auto refused = kill(own_agent);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            "no process with pid " + std::to_string(own_agent) + " was started by the page");
  EXPECT_FALSE(process_gone(own_agent));

  const pid_t child = start_page_agent();
  // Pid 0 means the spawn failed, and the steps below need a real child.
  ASSERT_NE(child, 0);
  EXPECT_EQ(kill(child, /*local=*/false).value, "Command plugin:shell|kill not allowed by ACL");
  EXPECT_FALSE(process_gone(child));
  // A pid sent as text is refused for its type, even though its digits name a running child.
  EXPECT_EQ(kill(std::to_string(child)).value,
            "invalid args `pid` for command `plugin:shell|kill`: invalid type: string \"" +
                std::to_string(child) + "\", expected i64");

  auto killed = kill(child);
  EXPECT_TRUE(killed.ok) << killed.value;
  EXPECT_TRUE(killed.value.is_null());
  // The process may still be ending when kill answers, so its end is waited for.
  EXPECT_TRUE(wait_until([&] { return process_gone(child); }));
  EXPECT_FALSE(kill(child).ok);  // gone from the page's children
  EXPECT_FALSE(process_gone(own_agent));
}

TEST_F(PageSpawn, OutputAndTheEndReachThePageChannel) {
  json call = agent({"--port", "0"});
  // The number after the colon is the channel id, which comes back as the first argument of
  // __channel in the scripts below.
  call["onEvent"] = "__CHANNEL__:7";
  auto answer = spawn(call);
  ASSERT_TRUE(answer.ok) << answer.value;
  // Looks for a script equal to the whole expected text, so the key order and spacing of the
  // message count too.
  auto channel_has = [&](const std::string& message) {
    const std::string script =
        "window.__QUILLMOOR__ && window.__QUILLMOOR__.__channel(7, " + message + ");";
    return wait_until([&] {
      for (const auto& each : shell.main_window()->scripts())
        if (each == script) return true;
      return false;
    });
  };
  // Waiting for the output before the kill makes sure the script got as far as its echo. In the
  // raw string, \n is the two-character JSON escape, not a line feed.
  EXPECT_TRUE(channel_has(R"({"event":"Stdout","payload":"started with --port 0\n"})"));
  ASSERT_TRUE(kill(answer.value).ok);
  // A process ended by a signal has no exit code, hence the null beside signal 9.
  EXPECT_TRUE(channel_has(R"({"event":"Terminated","payload":{"code":null,"signal":9}})"));
}

}  // namespace
}  // namespace shell_test
