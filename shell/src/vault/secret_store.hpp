#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vault/status.hpp"

namespace quillmoor::vault {

struct NoVault {};   // nothing is stored yet
struct StoreError {  // the store's own error text
  std::string message;
};
// The stored JSON text, or no vault, or an error.
using LoadResult = std::variant<std::string, NoVault, StoreError>;

// Where the vault keeps its JSON text.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual LoadResult load() = 0;
  virtual Status save(std::string_view json) = 0;
};

}  // namespace quillmoor::vault
