// The five commands over the IPC router: answers, the framework's rejection texts, and that a
// rejected call changes nothing.
#include <gtest/gtest.h>

#include "exit_guard/exit_guard.hpp"
#include "harness.hpp"

namespace shell_test {
namespace {

using nlohmann::json;
using Flags = app_lib::exit_guard::ExitGuard::Flags;

// Gives each test its own running shell, with an in-memory credential store and guard flags that
// no other test has touched. The agent only sleeps and reports no port, which these commands do
// not need.
class Commands : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test invokes a command
  // on a shell that did not start.
  void SetUp() override { ASSERT_TRUE(shell.start()); }
  Flags guard_flags() { return shell.app().state<app_lib::exit_guard::ExitGuard>().flags(); }

  Shell shell{"exec sleep 600"};
};

// A name that is not stored answers null rather than an error text, both before the first set and
// after the delete.
TEST_F(Commands, SecretsRoundTripThroughTheVault) {
  EXPECT_TRUE(shell.invoke("secret_get", json{{"name", "github.token"}}).value.is_null());
  auto set = shell.invoke("secret_set", json{{"name", "github.token"}, {"value", "ghp_1"}});
  EXPECT_TRUE(set.ok);
  EXPECT_TRUE(set.value.is_null());
  EXPECT_EQ(shell.invoke("secret_get", json{{"name", "github.token"}}).value, "ghp_1");
  EXPECT_TRUE(shell.invoke("secret_set", json{{"name", ""}, {"value", "empty name"}}).ok);
  EXPECT_EQ(shell.invoke("secret_get", json{{"name", ""}}).value, "empty name");
  EXPECT_TRUE(shell.invoke("secret_delete", json{{"name", "github.token"}}).ok);
  EXPECT_TRUE(shell.invoke("secret_get", json{{"name", "github.token"}}).value.is_null());
}

// The failure is switched on before the test's first secret command. A failed load wraps the
// store's message in the vault's longer sentence, so the test searches for the message instead of
// comparing the whole string. The get has no way to report an error and answers null.
TEST_F(Commands, AStoreFailureBecomesTheRejectionUnchanged) {
  shell.credentials().fail_all("the keyring is locked");
  auto set = shell.invoke("secret_set", json{{"name", "a"}, {"value", "1"}});
  EXPECT_FALSE(set.ok);
  ASSERT_TRUE(set.value.is_string());
  EXPECT_NE(set.value.get<std::string>().find("the keyring is locked"), std::string::npos);
  EXPECT_TRUE(shell.invoke("secret_get", json{{"name", "a"}}).value.is_null());
}

// Raising the flag must not open the quit prompt or show a dialog; it only records what a later
// quit would look at.
TEST_F(Commands, SetUnsavedChangesStoresTheFlagOnly) {
  EXPECT_TRUE(shell.invoke("set_unsaved_changes", json{{"dirty", true}}).ok);
  EXPECT_TRUE(guard_flags().dirty);
  EXPECT_FALSE(guard_flags().prompt_open);
  EXPECT_TRUE(shell.platform().dialogs()->shown().empty());
  EXPECT_TRUE(shell.invoke("set_unsaved_changes", json{{"dirty", false}}).ok);
  EXPECT_FALSE(guard_flags().dirty);
}

// The starting state is chosen so that a call which slips through shows: an accepted set would
// replace "old", and "false" or 0 taken as a boolean would clear the dirty flag.
TEST_F(Commands, MalformedCallsAreRejectedWithTheFrameworkTextsAndChangeNothing) {
  ASSERT_TRUE(shell.invoke("secret_set", json{{"name", "kept"}, {"value", "old"}}).ok);
  ASSERT_TRUE(shell.invoke("set_unsaved_changes", json{{"dirty", true}}).ok);
  // Counts every recorded store call, reads and listings included, not just writes.
  auto writes_before = shell.credentials().calls().size();

  struct Case {
    std::string command;
    fw::InvokeBody body;
    std::string rejection;
  };
  // Command names and keys are case-sensitive: Sidecar_Info is unknown, and Name does not stand in
  // for name. A null name is a wrong type, not a missing key, and a byte payload has a text of its
  // own. The plugin command is turned down by the ACL instead of being reported as not found.
  const std::vector<Case> cases = {
      {"nope", json::object(), "Command nope not found"},
      {"Sidecar_Info", json::object(), "Command Sidecar_Info not found"},
      {"secret_get", json::object(), "command secret_get missing required key name"},
      {"secret_get", json{{"Name", "x"}}, "command secret_get missing required key name"},
      {"secret_get", json{{"name", 5}},
       "invalid args `name` for command `secret_get`: invalid type: integer `5`, expected a "
       "string"},
      {"secret_get", json{{"name", nullptr}},
       "invalid args `name` for command `secret_get`: invalid type: null, expected a string"},
      {"secret_set", json{{"name", "kept"}}, "command secret_set missing required key value"},
      {"secret_set", json{{"value", "new"}}, "command secret_set missing required key name"},
      {"secret_set", json{{"name", "kept"}, {"value", json::array()}},
       "invalid args `value` for command `secret_set`: invalid type: sequence, expected a string"},
      {"secret_delete", json{{"name", true}},
       "invalid args `name` for command `secret_delete`: invalid type: boolean `true`, expected a "
       "string"},
      {"secret_delete", std::vector<std::uint8_t>{1, 2},
       "command secret_delete expected a value for key name but the IPC call used a bytes payload"},
      {"set_unsaved_changes", json{{"dirty", "false"}},
       "invalid args `dirty` for command `set_unsaved_changes`: invalid type: string \"false\", "
       "expected a boolean"},
      {"set_unsaved_changes", json{{"dirty", 0}},
       "invalid args `dirty` for command `set_unsaved_changes`: invalid type: integer `0`, "
       "expected a boolean"},
      {"set_unsaved_changes", json::object(),
       "command set_unsaved_changes missing required key dirty"},
      {"plugin:shell|execute", json::object(), "Command plugin:shell|execute not allowed by ACL"},
  };
  for (const auto& [command, body, rejection] : cases) {
    auto answer = shell.invoke(command, body);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, json(rejection)) << command;
  }
  EXPECT_EQ(shell.credentials().calls().size(), writes_before);
  EXPECT_EQ(shell.invoke("secret_get", json{{"name", "kept"}}).value, "old");
  EXPECT_TRUE(guard_flags().dirty);
}

// The body carries valid arguments for the commands that take any, so the origin is the only
// reason left to refuse them. Had set_unsaved_changes run, dirty would be true at the end.
TEST_F(Commands, AreRefusedForContentNotServedFromTheApp) {
  for (std::string command : {"sidecar_info", "secret_get", "set_unsaved_changes"}) {
    auto answer = shell.invoke(command, json{{"name", "kept"}, {"dirty", true}}, /*local=*/false);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, json("Command " + command + " not allowed by ACL"));
  }
  EXPECT_FALSE(guard_flags().dirty);
}

}  // namespace
}  // namespace shell_test
