#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/ipc.hpp"
#include "permissions.hpp"

// The capability set: which commands the page may call, from which window and which content,
// within which limits. Resolved once from a capability record against the permission catalogue.
namespace quillmoor::manifest {

struct ExecutionContext {
  bool local = true;
  std::string remote_url_pattern;  // for a remote grant
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope;
};

using framework::ScopeRules;

struct CapabilitySet {
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, ScopeRules> command_scopes;
  std::map<std::string, ScopeRules> global_scopes;
  bool app_commands_checked = false;
};

// One permission named by a capability: "<area key>:<identifier>", with an optional scope of its
// own.
struct CapabilityPermission {
  std::string identifier;
  std::optional<ScopeRules> scope;
};

struct Capability {
  std::string identifier;
  ExecutionContext context;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<CapabilityPermission> permissions;
};

// What the page of window `main` holds.
Capability main_capability();

// Resolves capabilities against the catalogue. An identifier the catalogue lacks is an error.
struct ResolveError {
  std::string message;
};
std::variant<CapabilitySet, ResolveError> resolve_capabilities(
    const PermissionCatalogue& catalogue, const std::vector<Capability>& capabilities);

// The framework's channel command, over which long-running commands stream to the page.
inline constexpr const char* kChannelCommand = "plugin:__channel__|fetch";

class AccessControl;
// The catalogue with the resolved set of `main_capability()`: what the framework consults.
std::shared_ptr<AccessControl> main_access_control();

// The permission catalogue and the resolved set, deciding every command call from the page.
class AccessControl final : public framework::AccessControl {
 public:
  AccessControl(PermissionCatalogue catalogue, CapabilitySet capabilities);

  framework::Result<framework::Authorization> authorize(
      std::string_view command, const framework::InvokeOrigin& origin) const override;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const CapabilitySet& capabilities() const { return capabilities_; }

 private:
  bool matches(const CommandGrant& grant, const framework::InvokeOrigin& origin) const;

  PermissionCatalogue catalogue_;
  CapabilitySet capabilities_;
};

}  // namespace quillmoor::manifest
