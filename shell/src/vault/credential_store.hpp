#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vault/status.hpp"

namespace quillmoor::vault {

struct EntryMissing {};
struct EntryError {
  std::string message;  // the store's own error text
};
// An entry's secret, or a missing entry (not a failure), or an error.
using EntryRead = std::variant<std::string, EntryMissing, EntryError>;

// The operating system's credential store: entries named by an account under one service name.
// Each call opens the entry by (service, account) and acts on it; failures carry the store's text.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // A store that is locked or cannot be reached answers an error, never a missing entry.
  virtual EntryRead read(std::string_view account) = 0;
  // Creates the entry or replaces its secret.
  virtual Status write(std::string_view account, std::string_view secret) = 0;
  // Deletes the entry; a missing entry is a failure.
  virtual Status erase(std::string_view account) = 0;
};

// The platform's credential store for one service name; implemented once per platform. It
// connects on its first call.
std::unique_ptr<CredentialStore> open_system_credential_store(std::string service);

}  // namespace quillmoor::vault
