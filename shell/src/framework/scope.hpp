#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ipc.hpp"

// How the facilities read the scopes that the access control hands to an admitted command.
namespace quillmoor::framework {

// Glob match: "*" stands for any run of characters, "?" for one; everything else, case
// included, must agree.
bool glob_match(std::string_view pattern, std::string_view text);

// A spawn the page asks the child-process facility for.
struct SpawnRequest {
  std::string program;
  bool sidecar = false;
  std::vector<std::string> args;
};

// The child-process facility's reading of its scope: an entry names the program ("name") and
// whether it lies beside the executable ("sidecar"); its "args" list one entry per argument, a
// fixed text or a {"validator": regex} that must match the whole argument. A call must give
// exactly the listed arguments.
bool spawn_in_scope(const ScopeRules& scope, const SpawnRequest& request);

// The opener's reading of its scope: the link matches one "url" pattern and names no program.
bool url_in_scope(const ScopeRules& scope, const std::string& url,
                  const std::optional<std::string>& with);

}  // namespace quillmoor::framework
