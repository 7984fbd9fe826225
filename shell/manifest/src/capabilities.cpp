#include "capabilities.hpp"

#include <regex>

#include "identity.hpp"

namespace quillmoor::manifest {

namespace {

std::pair<std::string, std::string> split_identifier(const std::string& identifier) {
  auto colon = identifier.rfind(':');
  if (colon == std::string::npos) return {identifier, "default"};
  return {identifier.substr(0, colon), identifier.substr(colon + 1)};
}

// Every permission a capability entry stands for, sets expanded.
void expand(const PermissionCatalogue& catalogue, const std::string& identifier,
            std::vector<std::pair<std::string, const Permission*>>& out, std::string& error) {
  auto [area, name] = split_identifier(identifier);
  auto manifest = catalogue.find(area);
  if (manifest == catalogue.end()) {
    error = "unknown permission area " + area;
    return;
  }
  const PermissionSet* set = nullptr;
  if (name == "default" && manifest->second.default_set) set = &*manifest->second.default_set;
  if (auto found = manifest->second.permission_sets.find(name);
      found != manifest->second.permission_sets.end())
    set = &found->second;
  if (set) {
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
  out.emplace_back(area, &permission->second);
}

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

AccessControl::AccessControl(PermissionCatalogue catalogue, CapabilitySet capabilities)
    : catalogue_(std::move(catalogue)), capabilities_(std::move(capabilities)) {}

bool AccessControl::matches(const CommandGrant& grant,
                            const framework::InvokeOrigin& origin) const {
  bool context = grant.context.local
                     ? origin.local
                     : !origin.local && glob_match(grant.context.remote_url_pattern, origin.url);
  if (!context) return false;
  for (const auto& pattern : grant.windows)
    if (glob_match(pattern, origin.window_label)) return true;
  for (const auto& pattern : grant.webviews)
    if (glob_match(pattern, origin.webview_label)) return true;
  return false;
}

framework::Result<framework::Authorization> AccessControl::authorize(
    std::string_view command, const framework::InvokeOrigin& origin) const {
  auto rejected = [&] { return framework::make_error(framework::not_allowed_text(command)); };
  if (command == kChannelCommand) return framework::Authorization{};
  if (is_app_command(command)) {
    if (origin.local && !capabilities_.app_commands_checked) return framework::Authorization{};
    return rejected();
  }
  const std::string key(command);
  if (auto denied = capabilities_.denied_commands.find(key);
      denied != capabilities_.denied_commands.end())
    for (const auto& grant : denied->second)
      if (matches(grant, origin)) return rejected();

  auto allowed = capabilities_.allowed_commands.find(key);
  if (allowed == capabilities_.allowed_commands.end()) return rejected();
  for (const auto& grant : allowed->second) {
    if (!matches(grant, origin)) continue;
    framework::Authorization authorization;
    if (grant.scope) authorization.command_scope = capabilities_.command_scopes.at(*grant.scope);
    auto plugin = key.substr(7, key.find('|') - 7);
    if (auto global = capabilities_.global_scopes.find(plugin);
        global != capabilities_.global_scopes.end())
      authorization.global_scope = global->second;
    return authorization;
  }
  return rejected();
}

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool spawn_in_scope(const ScopeRules& scope, const SpawnRequest& request) {
  auto entry_admits = [&](const nlohmann::json& entry) {
    if (!entry.is_object() || entry.value("name", "") != request.program ||
        entry.value("sidecar", false) != request.sidecar)
      return false;
    const auto validators = entry.value("args", nlohmann::json::array());
    if (!validators.is_array()) return false;
    for (std::size_t i = 0; i < validators.size(); ++i) {
      if (i >= request.args.size()) return false;
      const auto& validator = validators[i];
      if (validator.is_string()) {
        if (validator.get<std::string>() != request.args[i]) return false;
      } else if (!std::regex_match(request.args[i], std::regex(validator.value("validator", "")))) {
        return false;
      }
    }
    return true;
  };
  for (const auto& entry : scope.deny)
    if (entry_admits(entry)) return false;
  for (const auto& entry : scope.allow)
    if (entry_admits(entry)) return true;
  return false;
}

bool url_in_scope(const ScopeRules& scope, const std::string& url,
                  const std::optional<std::string>& with) {
  auto entry_matches = [&](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains("url") && entry["url"].is_string() &&
           glob_match(entry["url"].get<std::string>(), url);
  };
  for (const auto& entry : scope.deny)
    if (entry_matches(entry)) return false;
  for (const auto& entry : scope.allow)
    if (entry_matches(entry) && (!with || with->empty() || entry.value("app", "") == *with))
      return true;
  return false;
}

}  // namespace quillmoor::manifest
