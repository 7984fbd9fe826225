/*
 * Keeps the entries in memory, logs the calls made on them and lets chosen calls fail. read,
 * write, erase and list pass through record first, so a call made to fail is logged but leaves the
 * entries untouched. put and peek go straight to the entries, without log or failure. The batch
 * calls note a step and then reach write or erase through the base class.
 */
#include "vault/memory_credential_store.hpp"

#include <utility>

namespace quillmoor::vault {

std::optional<std::string> MemoryCredentialStore::record(Operation operation,
                                                         std::string_view account) {
  calls_.push_back({operation, std::string{account}});
  if (failing_) return failing_;
  // Calls are numbered from 0 across forget_calls, and this one is already in calls_, hence the
  // minus 1. A planned failure is removed once used. If failing_ answered instead, the number has
  // passed and the planned failure no longer applies.
  auto failure = failures_.find(calls_before_ + calls_.size() - 1);
  if (failure == failures_.end()) return std::nullopt;
  auto message = std::move(failure->second);
  failures_.erase(failure);
  return message;
}

EntryRead MemoryCredentialStore::read(std::string_view account) {
  if (auto failure = record(Operation::Read, account)) return EntryError{std::move(*failure)};
  if (auto found = entries_.find(account); found != entries_.end()) return found->second;
  return EntryMissing{};
}

Status MemoryCredentialStore::write(std::string_view account, std::string_view secret) {
  if (auto failure = record(Operation::Write, account)) return Status::failure(std::move(*failure));
  entries_.insert_or_assign(std::string{account}, std::string{secret});
  return Status::done();
}

Status MemoryCredentialStore::erase(std::string_view account) {
  if (auto failure = record(Operation::Erase, account)) return Status::failure(std::move(*failure));
  auto found = entries_.find(account);
  if (found == entries_.end()) return Status::failure("no such entry");
  entries_.erase(found);
  return Status::done();
}

Status MemoryCredentialStore::write_all(std::span<const EntryWrite> writes) {
  // Noted before the calls run, so the first number is where they begin in calls_: with 2 calls
  // logged, 3 writes give 2 and 3.
  steps_.push_back({calls_.size(), writes.size()});
  return CredentialStore::write_all(writes);
}

Status MemoryCredentialStore::erase_all(std::span<const std::string> accounts) {
  steps_.push_back({calls_.size(), accounts.size()});
  return CredentialStore::erase_all(accounts);
}

EntryList MemoryCredentialStore::list() {
  if (auto failure = record(Operation::List, {})) return EntryError{std::move(*failure)};
  std::vector<std::string> accounts;
  for (const auto& [account, secret] : entries_) accounts.push_back(account);
  return accounts;
}

void MemoryCredentialStore::put(std::string account, std::string secret) {
  entries_.insert_or_assign(std::move(account), std::move(secret));
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view account) const {
  if (auto found = entries_.find(account); found != entries_.end()) return found->second;
  return std::nullopt;
}

// Number 0 is the next call. After 5 calls, number 2 is stored as 7, the third call from now.
void MemoryCredentialStore::fail_call(std::size_t number, std::string message) {
  failures_.insert_or_assign(calls_before_ + calls_.size() + number, std::move(message));
}

void MemoryCredentialStore::fail_all(std::optional<std::string> message) {
  failing_ = std::move(message);
}

// The size is added before the list is cleared, so the numbering goes on and failures planned
// earlier still meet their calls.
void MemoryCredentialStore::forget_calls() {
  calls_before_ += calls_.size();
  calls_.clear();
  steps_.clear();
}

}  // namespace quillmoor::vault
