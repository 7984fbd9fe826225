#pragma once

#include <memory>
#include <variant>

#include "vault/credential_store.hpp"
#include "vault/format.hpp"
#include "vault/secret_store.hpp"

namespace quillmoor::vault {

struct NoHeader {};  // no header entry, or the one-entry form
using HeaderRead = std::variant<VaultHeader, NoHeader, StoreError>;

// The vault's JSON text in credential-store entries: chunk entries of one generation and a header
// entry naming it. A save writes a whole new generation before it switches the header over.
class KeychainStore final : public SecretStore {
 public:
  explicit KeychainStore(std::shared_ptr<CredentialStore> credentials);

  LoadResult load() override;
  Status save(std::string_view json) override;

  EntryRead read_entry(std::string_view user);
  Status write_entry(std::string_view user, std::string_view text);
  HeaderRead read_header();

 private:
  void remove_unnamed_chunks(VaultHeader current, const VaultHeader* previous);

  std::shared_ptr<CredentialStore> credentials_;
};

}  // namespace quillmoor::vault
