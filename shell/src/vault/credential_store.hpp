#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vault/status.hpp"

namespace quillmoor::vault {

struct EntryMissing {};
struct EntryError {
  std::string message;  // the store's own error text
};
// An entry's secret, or a missing entry (not a failure), or an error.
using EntryRead = std::variant<std::string, EntryMissing, EntryError>;
// The accounts of every entry under the service name, or an error.
using EntryList = std::variant<std::vector<std::string>, EntryError>;

struct EntryWrite {
  std::string_view account;
  std::string_view secret;
};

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

  // The entries of one step: their calls may run at the same time, and this returns once every
  // call made has answered; the answer is the first failure in the order given, or done. After a
  // failure the other calls may or may not have been made. By default the calls run one after the
  // other, every one of them.
  virtual Status write_all(std::span<const EntryWrite> writes);
  virtual Status erase_all(std::span<const std::string> accounts);

  // The accounts of the service's entries, found by one search.
  virtual EntryList list();
};

// The platform's credential store for one service name; implemented once per platform. It
// connects on its first call.
std::unique_ptr<CredentialStore> open_system_credential_store(std::string service);

}  // namespace quillmoor::vault
