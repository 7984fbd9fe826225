/*
 * Answers the page's commands for the sidecar, the vault and the unsaved-changes flag. The
 * dispatcher picks a handler by exact name; the handler reads its arguments, calls the managed
 * state and then either rejects or resolves, once.
 */
#include <string_view>

#include "exit_guard/exit_guard.hpp"
#include "lib/app_lib.hpp"
#include "lib/sidecar.hpp"
#include "vault/vault.hpp"

namespace app_lib {
namespace {

void sidecar_info(fw::Invoke& invoke) {
  std::optional<SidecarInfo> info;
  {
    // Copied inside this block so that the lock is released before the JSON work and the answer.
    auto state = invoke.app().state<SidecarState>().lock();
    info = *state;
  }
  // The JSON text is parsed again so that the page gets an object, not a string; null means there
  // is no sidecar info.
  invoke.resolve(info ? nlohmann::json::parse(info->to_json()) : nlohmann::json());
}

void secret_get(fw::Invoke& invoke) {
  auto name = invoke.arg<std::string>("name");
  if (!name) return invoke.reject(name.error());
  auto value = invoke.app().state<quillmoor::vault::Vault>().get(name.value());
  // A secret without a value is answered with null, not a rejection.
  invoke.resolve(value ? nlohmann::json(*value) : nlohmann::json());
}

void secret_set(fw::Invoke& invoke) {
  auto name = invoke.arg<std::string>("name");
  if (!name) return invoke.reject(name.error());
  auto value = invoke.arg<std::string>("value");
  if (!value) return invoke.reject(value.error());
  auto status = invoke.app().state<quillmoor::vault::Vault>().set(name.value(), value.value());
  if (!status.ok()) return invoke.reject(status.error());
  invoke.resolve(nullptr);
}

void secret_delete(fw::Invoke& invoke) {
  auto name = invoke.arg<std::string>("name");
  if (!name) return invoke.reject(name.error());
  auto status = invoke.app().state<quillmoor::vault::Vault>().remove(name.value());
  if (!status.ok()) return invoke.reject(status.error());
  invoke.resolve(nullptr);
}

void set_unsaved_changes(fw::Invoke& invoke) {
  auto dirty = invoke.arg<bool>("dirty");
  if (!dirty) return invoke.reject(dirty.error());
  // This is the same guard that the window-close and exit hooks call.
  invoke.app().state<exit_guard::ExitGuard>().set_dirty(dirty.value());
  invoke.resolve(nullptr);
}

}  // namespace

// True means the name was known, even if the handler rejected the call. On false the invoke is
// still unanswered, and that is left to the caller.
bool dispatch_command(fw::Invoke& invoke) {
  const std::string& name = invoke.command();
  if (name == "sidecar_info") {
    sidecar_info(invoke);
  } else if (name == "secret_get") {
    secret_get(invoke);
  } else if (name == "secret_set") {
    secret_set(invoke);
  } else if (name == "secret_delete") {
    secret_delete(invoke);
  } else if (name == "set_unsaved_changes") {
    set_unsaved_changes(invoke);
  } else {
    return false;
  }
  return true;
}

}  // namespace app_lib
