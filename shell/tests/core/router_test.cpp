// The framework's IPC road as the window backend uses it: page messages, access control, routing.
#include <gtest/gtest.h>

#include "framework/bridge.hpp"
#include "harness.hpp"

namespace shell_test {
namespace {

namespace bridge = quillmoor::framework::bridge;
using nlohmann::json;

TEST(Bridge, ARequestWithoutTheLaunchNonceCountsAsRemoteContent) {
  fw::InvokeOrigin origin;
  origin.local = true;
  std::uint64_t id = 0;
  // The caller says local, and that holds only because the nonce in the text equals "n1".
  auto request = bridge::parse_request(
      R"({"nonce":"n1","id":7,"cmd":"secret_get","args":{"name":"a"}})", "n1", origin, &id);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(request->command, "secret_get");
  EXPECT_TRUE(request->origin.local);
  EXPECT_EQ(std::get<json>(request->body), (json{{"name", "a"}}));

  // A wrong or absent nonce is no parse error. The request goes through as remote content, and
  // refusing it is left to access control.
  for (std::string text : {R"({"nonce":"other","id":1,"cmd":"x"})", R"({"id":1,"cmd":"x"})"}) {
    auto forged = bridge::parse_request(text, "n1", origin, nullptr);
    ASSERT_TRUE(forged.ok()) << text;
    EXPECT_FALSE(forged->origin.local) << text;
  }
  // These fail outright: text that is no JSON, JSON that is no object, and an id that is absent or
  // negative.
  for (std::string text : {"not json", "[]", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})"}) {
    EXPECT_FALSE(bridge::parse_request(text, "n1", origin, nullptr).ok()) << text;
  }
  EXPECT_EQ(bridge::reply_text({false, json("no")}), R"({"ok":false,"value":"no"})");
  // The event name is escaped as a string, while the payload is inserted as it stands and so has
  // to be valid JSON already.
  EXPECT_EQ(bridge::event_script("a\"b", "{}"),
            R"(window.__QUILLMOOR__ && window.__QUILLMOOR__.__dispatch("a\"b", {});)");
}

// Admits everything from the app's own page, as a capability set granting every command would.
class AdmitLocal final : public fw::AccessControl {
 public:
  fw::Result<fw::Authorization> authorize(std::string_view command,
                                          const fw::InvokeOrigin& origin) const override {
    // Only the origin counts here, so a refusal in the test below can come from nothing but local
    // being false.
    if (!origin.local) return fw::make_error(fw::not_allowed_text(command));
    return fw::Authorization{};
  }
};

TEST(Router, TriesFacilityCommandsThenTheAppHandler) {
  Shell shell("exec sleep 600");
  ASSERT_TRUE(shell.start());
  // A router of the test's own; the running shell only supplies the application handle that route
  // needs.
  fw::IpcRouter router;
  router.set_access_control(std::make_shared<AdmitLocal>());
  router.add_facility_command("plugin:dialog|message",
                              [](fw::Invoke& invoke) { invoke.resolve("shown"); });
  router.set_command_handler([](fw::Invoke& invoke) {
    // Returning false without resolving tells the router that the command is not handled here, and
    // the router then answers itself.
    if (invoke.command() != "mine") return false;
    invoke.resolve(1);
    return true;
  });
  auto route = [&](std::string command, bool local = true) {
    fw::IpcRequest request;
    request.command = std::move(command);
    request.origin.local = local;
    fw::IpcResponse answer;
    // The answer is captured by reference and read once route returns. That works because each
    // handler here resolves before it returns.
    router.route(shell.app(), request,
                 [&](fw::IpcResponse response) { answer = std::move(response); });
    return answer;
  };
  EXPECT_EQ(route("plugin:dialog|message").value, "shown");
  EXPECT_EQ(route("mine").value, 1);
  // Neither this nor the next command is taken by anyone. The plugin: form is answered as
  // unavailable, a plain name as not found.
  EXPECT_EQ(route("plugin:dialog|save").value, "plugin:dialog|save is not available in this build");
  EXPECT_EQ(route("theirs").value, "Command theirs not found");
  // The same command succeeded above, so access control must come before the handler.
  EXPECT_EQ(route("mine", false).value, "Command mine not allowed by ACL");
}

}  // namespace
}  // namespace shell_test
