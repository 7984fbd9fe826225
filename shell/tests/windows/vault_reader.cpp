// A second process reading the vault of QUILLMOOR_TEST_SERVICE from the Credential Manager: prints
// the stored JSON text, "no vault" or "error: <text>".
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "vault/keychain_store.hpp"

namespace vault = quillmoor::vault;

int main() {
  const char* service = std::getenv("QUILLMOOR_TEST_SERVICE");
  if (service == nullptr) return 2;
  vault::KeychainStore store(vault::open_system_credential_store(service));
  auto loaded = store.load();
  if (auto* text = std::get_if<std::string>(&loaded)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
  } else if (std::holds_alternative<vault::NoVault>(loaded)) {
    std::printf("no vault");
  } else {
    std::printf("error: %s", std::get<vault::StoreError>(loaded).message.c_str());
  }
  return 0;
}
