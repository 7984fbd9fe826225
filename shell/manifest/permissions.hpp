#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The permission catalogue: for every command area of the framework and of the facilities the
// shell registers, the permissions that can be granted and the area's default set.
namespace quillmoor::manifest {

struct Permission {
  std::optional<unsigned> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of this manifest, or "<area key>:<identifier>" of another one.
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Keyed by area ("core", "core:window", "dialog", ...), ordered by key.
using PermissionCatalogue = std::map<std::string, PermissionManifest>;

PermissionCatalogue permission_catalogue();

// "core:window" names the area "window"; a facility's key is its name.
std::string area_name(const std::string& area_key);

// The run-time key of a command: "plugin:<area name>|<command>".
std::string command_key(const std::string& area_key, const std::string& command);

}  // namespace quillmoor::manifest
