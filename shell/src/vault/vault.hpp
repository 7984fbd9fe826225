#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vault/format.hpp"
#include "vault/operation_queue.hpp"
#include "vault/secret_store.hpp"
#include "vault/status.hpp"

namespace quillmoor::vault {

// The target of the vault's log records.
inline constexpr std::string_view kLogTarget = "app_lib::vault";

// Receives the vault's one warning record (target, message). It never carries a secret value.
using WarningSink = std::function<void(std::string_view target, std::string_view message)>;

struct NotLoaded {};
struct Loaded {
  SecretMap secrets;
};
struct Failed {
  std::string message;  // the first load's error, e.g. "a part of the stored item is missing"
};
using VaultState = std::variant<NotLoaded, Loaded, Failed>;

// The user's named secrets: read from the store once, on first use, and written back whole on
// every change. Every operation holds the vault's mutex for its whole run, store calls included.
// Operations that may call the store run on the vault's own thread, one after another in the order
// asked, while the asking thread's main loop keeps running (see OperationQueue); a read that the
// cache can answer, with nothing queued before it, is answered on the asking thread.
class Vault {
 public:
  explicit Vault(std::unique_ptr<SecretStore> store, WarningSink warn = {});
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // The value stored under exactly this name, or nothing (also when the vault cannot be loaded).
  [[nodiscard]] std::optional<std::string> get(std::string_view name);

  // Inserts or replaces one secret. Writes nothing when the value is already stored.
  [[nodiscard]] Status set(std::string_view name, std::string_view value);

  // Removes one secret. Writes nothing when the name is not stored.
  [[nodiscard]] Status remove(std::string_view name);

 private:
  // Runs the operation on the vault's thread, under the lock, after those asked for before it.
  template <typename Operation>
  auto serially(Operation operation);
  // The operations, run under the lock.
  std::optional<std::string> get_locked(std::string_view name);
  Status set_locked(std::string_view name, std::string_view value);
  Status remove_locked(std::string_view name);
  // Loads on first use; answers the cached map or the load-failure error text.
  std::variant<SecretMap*, std::string> ensure_loaded();
  Status save(SecretMap next);

  std::mutex lock_;
  std::unique_ptr<SecretStore> store_;
  WarningSink warn_;
  VaultState state_;
  OperationQueue operations_;  // last: its thread stops before the state goes
};

// The credential-store vault of this application: `KeychainStore` over the operating system's
// store (libsecret on Linux, the Credential Manager on Windows) under the application identifier.
// Connecting to the store is deferred to the first operation.
std::unique_ptr<SecretStore> make_keychain_store();

}  // namespace quillmoor::vault
