/*
 * Resolves the main window's capability against the permission catalogue and checks the result at
 * two stages. The first tests look at the resolved set: which commands are granted, to which
 * window, and with which scopes. The later ones feed that set to the access control and ask for
 * decisions on single calls, then try the spawn and link scopes and the glob matcher directly.
 * Each test resolves the set afresh through the helpers at the top, so no state passes between
 * them.
 */
#include "capabilities.hpp"

#include <gtest/gtest.h>

#include <map>

#include "framework/scope.hpp"

namespace quillmoor::manifest {
namespace {

// ADD_FAILURE records the resolver's message without returning, which a fatal assertion can't do
// in a function that returns a value. On an error std::get then throws, so a test never goes on
// with a half-built set.
CapabilitySet resolved() {
  auto result = resolve_capabilities(permission_catalogue(), {main_capability()});
  if (auto* error = std::get_if<ResolveError>(&result)) ADD_FAILURE() << error->message;
  return std::get<CapabilitySet>(std::move(result));
}

AccessControl access_control() { return AccessControl(permission_catalogue(), resolved()); }

// The application's own page, with both labels set to the given window and both flags true. The
// two origins below differ in the flags: the remote page clears the last one, the sub-frame clears
// both.
framework::InvokeOrigin app_page(std::string window = "main") {
  return framework::InvokeOrigin{window, window, "quillmoor-app://localhost/", true, true};
}
framework::InvokeOrigin remote_page() {
  return framework::InvokeOrigin{"main", "main", "https://evil.example/", true, false};
}
framework::InvokeOrigin sub_frame() {
  return framework::InvokeOrigin{"main", "main", "http://127.0.0.1:5173/", false, false};
}

TEST(Capabilities, GrantsByArea) {
  const auto set = resolved();
  std::map<std::string, int> per_area;
  for (const auto& [key, grants] : set.allowed_commands) {
    // The fatal check protects the parsing in the next step, which skips seven characters for the
    // prefix.
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // Cuts out the area between the prefix and the bar. In plugin:shell|spawn the bar is at index
    // 12, so 12 - 7 = 5 characters from index 7 give shell.
    ++per_area[key.substr(7, key.find('|') - 7)];
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].context.local);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_EQ(grants[0].scope.has_value(), key == "plugin:shell|spawn") << key;
  }
  // The counts per area below add up to this total. Comparing the whole map also catches an area
  // that is granted but not listed.
  EXPECT_EQ(set.allowed_commands.size(), 105u);
  const std::map<std::string, int> expected = {
      {"app", 8},   {"deep-link", 1}, {"dialog", 2},  {"event", 4},   {"image", 5},
      {"menu", 22}, {"opener", 2},    {"path", 8},    {"process", 1}, {"resources", 1},
      {"shell", 2}, {"tray", 12},     {"updater", 4}, {"webview", 4}, {"window", 29}};
  EXPECT_EQ(per_area, expected);
  EXPECT_TRUE(set.denied_commands.empty());
  // The application's own commands are not held against the grant list, which is why secret_get
  // passes in DecidesEachCall although no grant names it.
  EXPECT_FALSE(set.app_commands_checked);
}

TEST(Capabilities, ScopesOfSpawnAndOpener) {
  const auto set = resolved();
  ASSERT_EQ(set.command_scopes.size(), 1u);
  const auto& spawn = set.command_scopes.at(1);
  // The scope is compared as compact JSON text, so the order of the arguments counts: the flag
  // first, then the digits.
  EXPECT_EQ(spawn.allow.dump(), R"([{"args":[{"validator":"--port"},{"validator":"\\d+"}],)"
                                R"("name":"binaries/quillmoor-agent","sidecar":true}])");
  EXPECT_TRUE(spawn.deny.empty());
  // A grant stores only the number of its scope, and that number is the key in command_scopes.
  // Both sides must agree on 1.
  EXPECT_EQ(*set.allowed_commands.at("plugin:shell|spawn")[0].scope, 1u);

  // Global scopes are filed under the plugin's name, not under a number, because they apply to the
  // plugin's commands together.
  ASSERT_EQ(set.global_scopes.size(), 1u);
  EXPECT_EQ(set.global_scopes.at("opener").allow.dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
}

struct AclCase {
  const char* command;
  framework::InvokeOrigin origin;
  bool admitted;
};

TEST(Capabilities, DecidesEachCall) {
  const auto acl = access_control();
  // Grants are tied to the window label main, which has no wildcard, so main2 and settings are
  // refused. The application's own commands ignore the label, so sidecar_info passes from another
  // window, but remote content and sub-frames are still turned away.
  const AclCase cases[] = {
      {"plugin:dialog|open", app_page(), true},
      {"plugin:dialog|message", app_page(), true},
      {"plugin:process|restart", app_page(), true},
      {"plugin:opener|open_url", app_page(), true},
      {"plugin:opener|reveal_item_in_dir", app_page(), true},
      {"plugin:window|set_focus", app_page(), true},
      {"plugin:app|version", app_page(), true},
      {"plugin:app|name", app_page(), true},
      {"plugin:event|listen", app_page(), true},
      {"plugin:deep-link|get_current", app_page(), true},
      {"plugin:updater|download_and_install", app_page(), true},
      {"plugin:webview|internal_toggle_devtools", app_page(), true},
      // Not granted.
      {"plugin:dialog|save", app_page(), false},
      {"plugin:process|exit", app_page(), false},
      {"plugin:log|log", app_page(), false},
      {"plugin:opener|open_path", app_page(), false},
      {"plugin:deep-link|register", app_page(), false},
      {"plugin:window|set_title", app_page(), false},
      {"plugin:window|close", app_page(), false},
      {"plugin:shell|execute", app_page(), false},
      {"plugin:app|exit", app_page(), false},
      {"plugin:nothing|here", app_page(), false},
      // Another window, remote content, a sub-frame.
      {"plugin:dialog|open", app_page("settings"), false},
      {"plugin:dialog|open", app_page("main2"), false},
      {"plugin:dialog|open", remote_page(), false},
      {"plugin:event|listen", sub_frame(), false},
      // The application's own commands: unchecked for the app's page only.
      {"secret_get", app_page(), true},
      {"set_unsaved_changes", app_page(), true},
      {"sidecar_info", app_page("other"), true},
      {"secret_get", remote_page(), false},
      {"sidecar_info", sub_frame(), false},
  };
  for (const auto& c : cases) {
    auto result = acl.authorize(c.command, c.origin);
    EXPECT_EQ(result.ok(), c.admitted)
        << c.command << " from " << c.origin.window_label << " " << c.origin.url;
    if (!result.ok()) {
      // The page receives this text as the reason, so it is compared in full and not just for
      // being present.
      EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

TEST(Capabilities, AdmittedCallsCarryTheirScopes) {
  const auto acl = access_control();
  auto spawn = acl.authorize("plugin:shell|spawn", app_page());
  ASSERT_TRUE(spawn.ok());
  ASSERT_TRUE(spawn->command_scope.has_value());
  // The set's one global scope belongs to opener, so a shell call carries none. For open_url it is
  // the other way round.
  EXPECT_FALSE(spawn->global_scope.has_value());
  auto open = acl.authorize("plugin:opener|open_url", app_page());
  ASSERT_TRUE(open.ok());
  EXPECT_FALSE(open->command_scope.has_value());
  ASSERT_TRUE(open->global_scope.has_value());
  EXPECT_EQ(open->global_scope->allow.size(), 4u);
  auto reveal = acl.authorize("plugin:opener|reveal_item_in_dir", app_page());
  ASSERT_TRUE(reveal.ok());
  // Revealing a file takes no link, yet the call carries the link scope as well, because the scope
  // hangs on the plugin and not on the command.
  EXPECT_TRUE(reveal->global_scope.has_value());
  EXPECT_TRUE(acl.authorize(kChannelCommand, app_page()).ok());
}

TEST(Capabilities, SpawnScopeAdmitsOnlyTheAgentWithAPort) {
  // Copies the scope out of the temporary set; a reference would dangle once this statement ends.
  const auto scope = resolved().command_scopes.at(1);
  struct Case {
    framework::SpawnRequest request;
    bool allowed;
  };
  // Program name, sidecar flag and number of arguments must all match, and each validator must
  // cover its whole argument. That is why --portx, x--port and "1 2" fail although a part of them
  // would match, and why an empty port fails \d+.
  const Case cases[] = {
      {{"binaries/quillmoor-agent", true, {"--port", "0"}}, true},
      {{"binaries/quillmoor-agent", true, {"--port", "41234"}}, true},
      // Only the listed arguments: nothing more reaches the agent.
      {{"binaries/quillmoor-agent", true, {"--port", "12", "extra"}}, false},
      {{"binaries/quillmoor-agent", true, {"--port", "abc"}}, false},
      {{"binaries/quillmoor-agent", true, {"--port", ""}}, false},
      {{"binaries/quillmoor-agent", true, {"--port", "1 2"}}, false},
      {{"binaries/quillmoor-agent", true, {"--port"}}, false},
      {{"binaries/quillmoor-agent", true, {"--portx", "1"}}, false},
      {{"binaries/quillmoor-agent", true, {"x--port", "1"}}, false},
      {{"binaries/quillmoor-agent", false, {"--port", "0"}}, false},
      {{"/bin/sh", true, {"--port", "0"}}, false},
      {{"sh", false, {"-c", "id"}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(framework::spawn_in_scope(scope, c.request), c.allowed)
        << c.request.program << " " << c.request.args.size();
}

TEST(Capabilities, LinkScopeAdmitsWebMailAndPhoneLinks) {
  const auto scope = resolved().global_scopes.at("opener");
  // The with field names a program to open the link in. A request that sets it is refused even
  // when the address itself matches, as the last case shows.
  struct Case {
    const char* url;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"https://quillmoor.example/docs", std::nullopt, true},
      {"http://127.0.0.1:3000/", std::nullopt, true},
      {"mailto:hello@quillmoor.example", std::nullopt, true},
      {"tel:+4912345", std::nullopt, true},
      {"https://", std::nullopt, true},
      {"file:///etc/passwd", std::nullopt, false},
      {"HTTPS://quillmoor.example", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"quillmoor://skills/x", std::nullopt, false},
      {"https://quillmoor.example", std::string("firefox"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(framework::url_in_scope(scope, c.url, c.with), c.allowed) << c.url;
}

TEST(Capabilities, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star stands for a run of characters that may be empty, a question mark for one character.
  // The pattern must cover the whole text: a*b*c rejects aXbY because no c is left for its end.
  const Case cases[] = {
      {"main", "main", true},   {"main", "Main", false},  {"main", "main2", false},
      {"main", "", false},      {"*", "", true},          {"m*", "main", true},
      {"*n", "main", true},     {"m?in", "main", true},   {"https://*", "https://a/b", true},
      {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"tel:*", "tel:", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(framework::glob_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

TEST(Capabilities, UnknownPermissionDoesNotResolve) {
  Capability capability = main_capability();
  // The area exists but the permission doesn't. The rest of the capability is unchanged, so the
  // added entry alone must make the whole resolution fail instead of being skipped.
  capability.permissions.push_back({"dialog:allow-everything", {}});
  auto result = resolve_capabilities(permission_catalogue(), {capability});
  ASSERT_TRUE(std::holds_alternative<ResolveError>(result));
}

}  // namespace
}  // namespace quillmoor::manifest
