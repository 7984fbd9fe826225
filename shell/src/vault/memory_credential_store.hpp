#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vault/credential_store.hpp"

namespace quillmoor::vault {

// An in-process credential store for tests. It records every call and can fail any one of them.
class MemoryCredentialStore final : public CredentialStore {
 public:
  enum class Operation { Read, Write, Erase, List };
  struct Call {
    Operation operation;
    std::string account;
    bool operator==(const Call&) const = default;
  };

  EntryRead read(std::string_view account) override;
  Status write(std::string_view account, std::string_view secret) override;
  Status erase(std::string_view account) override;
  // One call per entry, each recorded and each open to failure on its own.
  Status write_all(std::span<const EntryWrite> writes) override;
  Status erase_all(std::span<const std::string> accounts) override;
  // One call, recorded with an empty account.
  EntryList list() override;

  // Seeds or inspects entries without recording a call.
  void put(std::string account, std::string secret);
  std::optional<std::string> peek(std::string_view account) const;
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }

  // The call with this number, counted from 0 over the calls made from now on, fails with the
  // message and changes nothing.
  void fail_call(std::size_t number, std::string message);
  // Every call fails with the message until cleared, as a locked or unreachable store would.
  void fail_all(std::optional<std::string> message);

  const std::vector<Call>& calls() const { return calls_; }
  // The calls made as one step of write_all or erase_all: the number of the first (an index into
  // calls()) and how many.
  struct Step {
    std::size_t first;
    std::size_t size;
    bool operator==(const Step&) const = default;
  };
  const std::vector<Step>& steps() const { return steps_; }
  void forget_calls();

 private:
  std::optional<std::string> record(Operation operation, std::string_view account);

  std::map<std::string, std::string, std::less<>> entries_;
  std::vector<Call> calls_;
  std::vector<Step> steps_;
  std::size_t calls_before_ = 0;
  std::map<std::size_t, std::string> failures_;
  std::optional<std::string> failing_;
};

}  // namespace quillmoor::vault
