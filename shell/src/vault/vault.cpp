/*
 * Keeps the secrets in a cached map that changes only after the store has accepted the new text.
 * Operations go through serially() to the queue's thread, where the _locked methods load on first
 * use through ensure_loaded(); get may answer from the cache instead. A change is made to a copy,
 * which save() writes whole. A failed load stays in state_, so later changes are refused and
 * cannot overwrite an item that was never read.
 */
#include "vault/vault.hpp"

#include <utility>

#include "manifest/identity.hpp"
#include "vault/keychain_store.hpp"

namespace quillmoor::vault {
namespace {

std::string load_failure_text(std::string_view message) {
  return "Quillmoor could not open its keychain item, so nothing can be saved (" +
         std::string{message} + "). Restart Quillmoor.";
}

constexpr std::string_view kTooLarge =
    "the secrets would take more than 1 MiB of storage, so nothing was saved";
constexpr std::string_view kNotText = "a secret's name or value is not valid UTF-8 text";

// Reads the stored text into a state: Loaded, or Failed with the load's message.
VaultState read_state(SecretStore& store) {
  auto loaded = store.load();
  if (auto* error = std::get_if<StoreError>(&loaded)) return Failed{std::move(error->message)};
  // Nothing stored yet counts as loaded and empty, so the first set can create the item.
  if (std::holds_alternative<NoVault>(loaded)) return Loaded{};
  auto secrets = read_secrets_json(std::get<std::string>(loaded));
  if (auto* error = std::get_if<JsonReadError>(&secrets)) {
    return Failed{"the stored item is not readable (" + error->message + ")"};
  }
  return Loaded{std::move(std::get<SecretMap>(secrets))};
}

}  // namespace

Vault::Vault(std::unique_ptr<SecretStore> store, WarningSink warn)
    : store_{std::move(store)}, warn_{std::move(warn)} {}

std::variant<SecretMap*, std::string> Vault::ensure_loaded() {
  if (std::holds_alternative<NotLoaded>(state_)) {
    state_ = read_state(*store_);
    // Reached only by the first load, so a failure warns once; an empty sink is skipped.
    if (auto* failed = std::get_if<Failed>(&state_); failed && warn_) {
      warn_(kLogTarget,
            "keychain not available, running without stored sign-ins: " + failed->message);
    }
  }
  if (auto* loaded = std::get_if<Loaded>(&state_)) return &loaded->secrets;
  return load_failure_text(std::get<Failed>(state_).message);
}

template <typename Operation>
auto Vault::serially(Operation operation) {
  // Status has no public default constructor, so the slot stays empty until the operation fills
  // it. If the operation throws, run() rethrows and the empty slot is not read.
  std::optional<decltype(operation())> result;
  operations_.run([&] {
    std::lock_guard guard{lock_};
    result.emplace(operation());
  });
  return std::move(*result);
}

std::optional<std::string> Vault::get(std::string_view name) {
  {
    // A plain lock would stall the caller behind a running store call, so a busy mutex sends the
    // read to the queue. idle() matters too: a set still queued must take effect before a later
    // get. The guard ends with this block because the worker needs lock_ while serially() waits.
    std::unique_lock guard{lock_, std::try_to_lock};
    if (guard && !std::holds_alternative<NotLoaded>(state_) && operations_.idle()) {
      return get_locked(name);
    }
  }
  return serially([&] { return get_locked(name); });
}

Status Vault::set(std::string_view name, std::string_view value) {
  return serially([&] { return set_locked(name, value); });
}

Status Vault::remove(std::string_view name) {
  return serially([&] { return remove_locked(name); });
}

std::optional<std::string> Vault::get_locked(std::string_view name) {
  auto loaded = ensure_loaded();
  auto** secrets = std::get_if<SecretMap*>(&loaded);
  if (!secrets) return std::nullopt;
  if (auto found = (*secrets)->find(name); found != (*secrets)->end()) return found->second;
  return std::nullopt;
}

Status Vault::set_locked(std::string_view name, std::string_view value) {
  auto loaded = ensure_loaded();
  if (auto* error = std::get_if<std::string>(&loaded)) return Status::failure(std::move(*error));
  const SecretMap& secrets = *std::get<SecretMap*>(loaded);
  if (auto found = secrets.find(name); found != secrets.end() && found->second == value) {
    return Status::done();
  }
  SecretMap next = secrets;
  next.insert_or_assign(std::string{name}, std::string{value});
  return save(std::move(next));
}

Status Vault::remove_locked(std::string_view name) {
  auto loaded = ensure_loaded();
  if (auto* error = std::get_if<std::string>(&loaded)) return Status::failure(std::move(*error));
  const SecretMap& secrets = *std::get<SecretMap*>(loaded);
  auto found = secrets.find(name);
  if (found == secrets.end()) return Status::done();
  SecretMap next = secrets;
  // The iterator belongs to the cached map, so the copy is erased by key.
  next.erase(found->first);
  return save(std::move(next));
}

// Writes the whole map; the cache changes only once the store holds it.
Status Vault::save(SecretMap next) {
  const auto json = write_secrets_json(next);
  if (!json) return Status::failure(std::string{kNotText});
  // Checked before the store is called; a text of exactly kMaxJsonBytes still passes.
  if (json->size() > kMaxJsonBytes) return Status::failure(std::string{kTooLarge});
  if (auto saved = store_->save(*json); !saved) return saved;
  state_ = Loaded{std::move(next)};
  return Status::done();
}

std::unique_ptr<SecretStore> make_keychain_store() {
  return std::make_unique<KeychainStore>(open_system_credential_store(manifest::kIdentifier));
}

}  // namespace quillmoor::vault
