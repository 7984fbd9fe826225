/*
 * Turns the capability entries of the main window into lookup tables of allowed and denied
 * commands, then answers from them whether an invoke may run. Resolution expands each entry
 * through the permission catalogue into single permissions and files a grant under the run-time
 * key of each command they name. AccessControl keeps the finished tables, and authorize only reads
 * them. An entry that names an unknown area or permission makes main_access_control throw.
 */
#include "capabilities.hpp"

#include <stdexcept>

#include "framework/scope.hpp"
#include "identity.hpp"

namespace quillmoor::manifest {

namespace {

// The last colon divides area from name, since an area key may hold a colon itself:
// "core:window:allow-set-focus" gives "core:window" and "allow-set-focus". An identifier without a
// colon, such as "dialog", means that area's default.
std::pair<std::string, std::string> split_identifier(const std::string& identifier) {
  auto colon = identifier.rfind(':');
  if (colon == std::string::npos) return {identifier, "default"};
  return {identifier.substr(0, colon), identifier.substr(colon + 1)};
}

// Every permission a capability entry stands for, sets expanded.
void expand(const PermissionCatalogue& catalogue, const std::string& identifier,
            std::vector<std::pair<std::string, const Permission*>>& out, std::string& error) {
  // Results are appended to out and failures reported through error, so the caller must check
  // error before using out. Recursion over the members of a set goes on after a failure, and a
  // later failure replaces the message.
  auto [area, name] = split_identifier(identifier);
  auto manifest = catalogue.find(area);
  if (manifest == catalogue.end()) {
    error = "unknown permission area " + area;
    return;
  }
  const PermissionSet* set = nullptr;
  if (name == "default" && manifest->second.default_set) set = &*manifest->second.default_set;
  // This lookup comes second, so an entry of permission_sets named "default" wins over
  // default_set. Sets also win over a single permission of the same name.
  if (auto found = manifest->second.permission_sets.find(name);
      found != manifest->second.permission_sets.end())
    set = &found->second;
  if (set) {
    // A member without a colon belongs to the area of its set: "allow-open" in a set of "dialog"
    // becomes "dialog:allow-open".
    for (const auto& member : set->members)
      expand(catalogue, member.find(':') == std::string::npos ? area + ":" + member : member, out,
             error);
    return;
  }
  auto permission = manifest->second.permissions.find(name);
  if (permission == manifest->second.permissions.end()) {
    error = "unknown permission " + identifier;
    return;
  }
  // The pointer refers into the catalogue, which must stay alive and unchanged while out is in
  // use.
  out.emplace_back(area, &permission->second);
}

// Appends to the rules already collected, so several permissions of one plug-in add up. A null
// list adds nothing.
void merge(ScopeRules& into, const std::vector<nlohmann::json>* allow,
           const std::vector<nlohmann::json>* deny) {
  if (allow)
    for (const auto& value : *allow) into.allow.push_back(value);
  if (deny)
    for (const auto& value : *deny) into.deny.push_back(value);
}

bool is_app_command(std::string_view command) { return !command.starts_with("plugin:"); }

}  // namespace

Capability main_capability() {
  ScopeRules agent_spawn;
  // The scope names one sidecar and two argument validators, "--port" and "\d+". The same binary
  // path is listed in the external binaries of app_config, so a rename has to touch both.
  agent_spawn.allow.push_back(
      nlohmann::json{{"name", "binaries/quillmoor-agent"},
                     {"sidecar", true},
                     {"args", {{{"validator", "--port"}}, {{"validator", "\\d+"}}}}});
  return Capability{"main-window",
                    ExecutionContext{},
                    {kMainWindowLabel},
                    {},
                    {
                        {"core:default", {}},
                        {"core:window:allow-set-focus", {}},
                        {"deep-link:default", {}},
                        {"dialog:allow-message", {}},
                        {"dialog:allow-open", {}},
                        {"opener:default", {}},
                        {"process:allow-restart", {}},
                        {"shell:allow-spawn", agent_spawn},
                        {"shell:allow-kill", {}},
                        {"updater:default", {}},
                    }};
}

std::variant<CapabilitySet, ResolveError> resolve_capabilities(
    const PermissionCatalogue& catalogue, const std::vector<Capability>& capabilities) {
  CapabilitySet set;
  // Scope numbers start at 1 and tie a grant to its entry in command_scopes. In main_capability
  // only shell:allow-spawn carries rules, so it gets number 1.
  std::uint64_t next_scope = 1;
  for (const auto& capability : capabilities) {
    for (const auto& entry : capability.permissions) {
      std::vector<std::pair<std::string, const Permission*>> permissions;
      std::string error;
      expand(catalogue, entry.identifier, permissions, error);
      if (!error.empty()) return ResolveError{error};

      std::optional<std::uint64_t> scope;
      if (entry.scope) {
        scope = next_scope++;
        set.command_scopes.emplace(*scope, *entry.scope);
      }
      for (const auto& [area, permission] : permissions) {
        // One entry's permissions share its scope number, and each command receives its own copy
        // of the grant. The finished set therefore holds no pointers into the catalogue.
        CommandGrant grant{capability.context, capability.windows, capability.webviews, scope};
        for (const auto& command : permission->commands_allow)
          set.allowed_commands[command_key(area, command)].push_back(grant);
        for (const auto& command : permission->commands_deny)
          set.denied_commands[command_key(area, command)].push_back(grant);
        // A scope without commands holds for every command of its plug-in.
        if (permission->commands_allow.empty() && permission->commands_deny.empty() &&
            (permission->scope_allow || permission->scope_deny))
          merge(set.global_scopes[area_name(area)],
                permission->scope_allow ? &*permission->scope_allow : nullptr,
                permission->scope_deny ? &*permission->scope_deny : nullptr);
      }
    }
  }
  return set;
}

std::shared_ptr<AccessControl> main_access_control() {
  auto catalogue = permission_catalogue();
  auto resolved = resolve_capabilities(catalogue, {main_capability()});
  if (auto* error = std::get_if<ResolveError>(&resolved))
    throw std::logic_error("the capability set does not resolve: " + error->message);
  // The catalogue can be moved only here, after resolution, which reads it through pointers.
  return std::make_shared<AccessControl>(std::move(catalogue),
                                         std::get<CapabilitySet>(std::move(resolved)));
}

AccessControl::AccessControl(PermissionCatalogue catalogue, CapabilitySet capabilities)
    : catalogue_(std::move(catalogue)), capabilities_(std::move(capabilities)) {}

// A grant matches when its context fits the origin and at least one window or webview pattern fits
// the label. A grant with both lists empty matches nothing.
bool AccessControl::matches(const CommandGrant& grant,
                            const framework::InvokeOrigin& origin) const {
  // Local and remote exclude each other: a local grant ignores the URL pattern, and a remote grant
  // never fits a local origin, whatever its URL.
  bool context =
      grant.context.local
          ? origin.local
          : !origin.local && framework::glob_match(grant.context.remote_url_pattern, origin.url);
  if (!context) return false;
  for (const auto& pattern : grant.windows)
    if (framework::glob_match(pattern, origin.window_label)) return true;
  for (const auto& pattern : grant.webviews)
    if (framework::glob_match(pattern, origin.webview_label)) return true;
  return false;
}

framework::Result<framework::Authorization> AccessControl::authorize(
    std::string_view command, const framework::InvokeOrigin& origin) const {
  auto rejected = [&] { return framework::make_error(framework::not_allowed_text(command)); };
  // The channel command is let through before any lookup, for every origin and with empty scopes.
  if (command == kChannelCommand) return framework::Authorization{};
  if (is_app_command(command)) {
    // Application commands have no grants to search: while app_commands_checked is false, local
    // origins may call them all, and remote origins are rejected either way.
    if (origin.local && !capabilities_.app_commands_checked) return framework::Authorization{};
    return rejected();
  }
  const std::string key(command);
  // Denials are searched before the allow list, so one matching denial outweighs any number of
  // matching allowances.
  if (auto denied = capabilities_.denied_commands.find(key);
      denied != capabilities_.denied_commands.end())
    for (const auto& grant : denied->second)
      if (matches(grant, origin)) return rejected();

  auto allowed = capabilities_.allowed_commands.find(key);
  if (allowed == capabilities_.allowed_commands.end()) return rejected();
  // The first matching grant decides, and its scope alone becomes the command scope. The order of
  // capabilities and their entries therefore matters when several allow the same command.
  for (const auto& grant : allowed->second) {
    if (!matches(grant, origin)) continue;
    framework::Authorization authorization;
    if (grant.scope) authorization.command_scope = capabilities_.command_scopes.at(*grant.scope);
    // The 7 skips "plugin:", and the length runs up to the bar: in "plugin:window|set_focus" the
    // bar is at 13, so 6 characters give "window". The global scopes are filed under the same area
    // name. The bar is present because the key was found among those made by command_key.
    auto plugin = key.substr(7, key.find('|') - 7);
    if (auto global = capabilities_.global_scopes.find(plugin);
        global != capabilities_.global_scopes.end())
      authorization.global_scope = global->second;
    return authorization;
  }
  return rejected();
}

}  // namespace quillmoor::manifest
