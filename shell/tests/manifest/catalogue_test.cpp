/*
 * Pins the contents of the permission catalogue, a map from area key to manifest. Counts per area
 * catch lost or added rows, a general rule ties each command to an allow and a deny permission,
 * and a separate test lists the rows that go beyond that rule. The remaining tests fix the order
 * of default sets and the spelling of command keys. A deliberate change to the catalogue usually
 * has to be repeated in several of these tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "permissions.hpp"

namespace quillmoor::manifest {
namespace {

struct AreaCounts {
  const char* key;
  std::size_t commands, permissions, default_members;
};

// Every area with its number of commands, permissions and default-set members.
constexpr AreaCounts kAreas[] = {
    {"core", 0, 0, 9},
    {"core:app", 16, 32, 8},
    {"core:event", 4, 8, 4},
    {"core:image", 5, 10, 5},
    {"core:menu", 22, 44, 22},
    {"core:path", 8, 16, 8},
    {"core:resources", 1, 2, 1},
    {"core:tray", 12, 24, 12},
    {"core:webview", 18, 36, 4},
    {"core:window", 79, 158, 28},
    {"deep-link", 4, 8, 1},
    {"dialog", 3, 10, 3},
    {"log", 1, 2, 1},
    {"opener", 3, 7, 3},
    {"process", 2, 4, 2},
    {"shell", 5, 10, 1},
    {"updater", 4, 8, 4},
};

// Collects the distinct commands named by allow and deny lists. The set merges repeats: the ten
// dialog permissions name only three commands, since ask, confirm and message all stand for
// message.
std::set<std::string> commands_of(const PermissionManifest& manifest) {
  std::set<std::string> out;
  for (const auto& [id, permission] : manifest.permissions) {
    out.insert(permission.commands_allow.begin(), permission.commands_allow.end());
    out.insert(permission.commands_deny.begin(), permission.commands_deny.end());
  }
  return out;
}

TEST(Catalogue, AreasHaveTheirCounts) {
  const auto catalogue = permission_catalogue();
  // The loop below steps through the catalogue and the table in parallel, so an unequal length has
  // to stop the test before the iterator runs past the end.
  ASSERT_EQ(catalogue.size(), 17u);
  std::size_t total = 0;
  auto area = catalogue.begin();
  for (const auto& expected : kAreas) {
    // The catalogue iterates in key order, so the rows of kAreas must stay sorted as well. A row
    // out of place ends the test, because the counts after it would be compared with the wrong
    // area.
    ASSERT_EQ(area->first, expected.key) << "areas are ordered by key";
    const auto& manifest = area->second;
    EXPECT_EQ(commands_of(manifest).size(), expected.commands) << expected.key;
    EXPECT_EQ(manifest.permissions.size(), expected.permissions) << expected.key;
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_EQ(manifest.default_set->members.size(), expected.default_members) << expected.key;
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    total += manifest.permissions.size();
    ++area;
  }
  // Most areas have two permissions per command. Dialog has 10 for 3 commands because of its two
  // aliases, and opener has 7 because of one permission that only carries a scope.
  EXPECT_EQ(total, 379u);
}

TEST(Catalogue, EveryCommandHasItsAllowAndDenyPair) {
  for (const auto& [key, manifest] : permission_catalogue()) {
    for (const auto& command : commands_of(manifest)) {
      std::string name = command;
      // Identifiers use hyphens where commands use underscores: get_current is looked up as
      // allow-get-current and deny-get-current.
      std::replace(name.begin(), name.end(), '_', '-');
      ASSERT_TRUE(manifest.permissions.contains("allow-" + name)) << key << " " << command;
      ASSERT_TRUE(manifest.permissions.contains("deny-" + name)) << key << " " << command;
      // Comparing the whole list makes sure the permission grants this one command and nothing
      // besides.
      EXPECT_EQ(manifest.permissions.at("allow-" + name).commands_allow,
                std::vector<std::string>{command});
      EXPECT_EQ(manifest.permissions.at("deny-" + name).commands_deny,
                std::vector<std::string>{command});
    }
    for (const auto& [id, permission] : manifest.permissions) {
      // The three optional fields are tested together; the identifier in the message shows which
      // permission has one set.
      EXPECT_FALSE(permission.description || permission.version || permission.platforms) << id;
      EXPECT_FALSE(permission.scope_deny.has_value()) << id;
    }
    // Every default-set member names a permission of this area, or an area set ("core").
    for (const auto& member : manifest.default_set->members) {
      // The core area has no permissions of its own, so its members can't be looked up here. They
      // point to the default sets of other areas.
      if (key == "core") {
        EXPECT_TRUE(member.ends_with(":default")) << member;
      } else {
        EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
      }
    }
  }
}

TEST(Catalogue, RowsOutsideTheNamingRule) {
  const auto catalogue = permission_catalogue();
  const auto& dialog = catalogue.at("dialog").permissions;
  // Ask and confirm have no commands of their own and resolve to message. Allowing one of the
  // three therefore allows the same command as the others, and denying works alike.
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"})
    EXPECT_EQ(dialog.at(id).commands_allow, std::vector<std::string>{"message"}) << id;
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"})
    EXPECT_EQ(dialog.at(id).commands_deny, std::vector<std::string>{"message"}) << id;

  // This permission grants no command; it only contributes the link patterns that end up in the
  // opener's global scope. It needs no deny counterpart, which the check further down confirms.
  const auto& urls = catalogue.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allow.empty());
  EXPECT_TRUE(urls.commands_deny.empty());
  ASSERT_TRUE(urls.scope_allow.has_value());
  ASSERT_EQ(urls.scope_allow->size(), 4u);
  const char* patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ((*urls.scope_allow)[i].dump(), std::string(R"({"url":")") + patterns[i] + "\"}");
  EXPECT_FALSE(catalogue.at("opener").permissions.contains("deny-default-urls"));

  // Only the area key tells the same identifier apart.
  for (const char* area : {"core:image", "core:menu", "core:tray"})
    EXPECT_TRUE(catalogue.at(area).permissions.contains("allow-new")) << area;
  EXPECT_TRUE(catalogue.at("dialog").permissions.contains("allow-open"));
  EXPECT_TRUE(catalogue.at("shell").permissions.contains("allow-open"));

  // The members are in stored order, which differs from key order: path comes first and app fifth.
  EXPECT_EQ(catalogue.at("core").default_set->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(Catalogue, DefaultSetsKeepTheirStoredOrder) {
  const auto catalogue = permission_catalogue();
  using Members = std::vector<std::string>;
  // Vectors compare element by element, so a sorted list would fail. In updater, for example,
  // allow-install stands before allow-download-and-install.
  const std::pair<const char*, Members> expected[] = {
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
      {"dialog", {"allow-message", "allow-save", "allow-open"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"process", {"allow-exit", "allow-restart"}},
      {"shell", {"allow-open"}},
      {"deep-link", {"allow-get-current"}},
  };
  for (const auto& [area, members] : expected)
    EXPECT_EQ(catalogue.at(area).default_set->members, members) << area;
}

TEST(Catalogue, CommandKeys) {
  // The core: prefix is dropped from the key, so core:app and version give plugin:app|version. An
  // area without the prefix is used as it is.
  EXPECT_EQ(command_key("core:app", "version"), "plugin:app|version");
  EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
  EXPECT_EQ(area_name("core:window"), "window");
  EXPECT_EQ(area_name("deep-link"), "deep-link");
}

}  // namespace
}  // namespace quillmoor::manifest
