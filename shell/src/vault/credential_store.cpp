/*
 * Fallbacks for stores without batch or search calls of their own: batches run entry by entry, and
 * list answers an error.
 */
#include "vault/credential_store.hpp"

namespace quillmoor::vault {
namespace {

template <typename Item, typename Call>
Status each_of(std::span<const Item> items, Call call) {
  auto answer = Status::done();
  for (const auto& item : items) {
    // The call comes before the test of answer, so later items still run after a failure. If items
    // 2 and 4 fail, the failure of 2 is returned.
    if (auto status = call(item); !status && answer) answer = std::move(status);
  }
  return answer;
}

}  // namespace

Status CredentialStore::write_all(std::span<const EntryWrite> writes) {
  return each_of(writes,
                 [this](const EntryWrite& entry) { return write(entry.account, entry.secret); });
}

Status CredentialStore::erase_all(std::span<const std::string> accounts) {
  return each_of(accounts, [this](const std::string& account) { return erase(account); });
}

EntryList CredentialStore::list() {
  return EntryError{"listing the entries of this credential store is not available yet"};
}

}  // namespace quillmoor::vault
