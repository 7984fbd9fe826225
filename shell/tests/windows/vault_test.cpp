// The vault's chunked format in the Credential Manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "support.hpp"
#include "vault/format.hpp"
#include "vault/keychain_store.hpp"

namespace vault = quillmoor::vault;

namespace {

// The real store, with one chosen call (counted from 0) failing as a locked store would.
class FailingStore final : public vault::CredentialStore {
 public:
  FailingStore(std::shared_ptr<vault::CredentialStore> inner, int failing)
      : inner_(std::move(inner)), failing_(failing) {}

  vault::EntryRead read(std::string_view account) override {
    if (fails()) return vault::EntryError{"injected"};
    return inner_->read(account);
  }
  vault::Status write(std::string_view account, std::string_view secret) override {
    if (fails()) return vault::Status::failure("injected");
    return inner_->write(account, secret);
  }
  vault::Status erase(std::string_view account) override {
    if (fails()) return vault::Status::failure("injected");
    return inner_->erase(account);
  }
  vault::EntryList list() override { return inner_->list(); }

 private:
  bool fails() { return calls_++ == failing_; }
  std::shared_ptr<vault::CredentialStore> inner_;
  int failing_;
  int calls_ = 0;
};

// A JSON text of `length` code points whose value is made of characters outside the Basic
// Multilingual Plane (two UTF-16 units each), the widest a chunk can be.
std::string json_of(std::size_t length) {
  std::string text = "{\"k\":\"";
  for (std::size_t index = 0; index < length - 8; ++index) text += "\xF0\x9F\x98\x80";
  return text + "\"}";
}

std::string loaded_text(vault::KeychainStore& store) {
  auto loaded = store.load();
  if (auto* text = std::get_if<std::string>(&loaded)) return *text;
  if (auto* error = std::get_if<vault::StoreError>(&loaded)) return "error: " + error->message;
  return "no vault";
}

class CredentialManagerVault : public ::testing::Test {
 protected:
  std::string service = quillmoor::wine_tests::unique_name("quillmoor-test-vault");
  std::shared_ptr<vault::CredentialStore> system = vault::open_system_credential_store(service);
};

}  // namespace

TEST_F(CredentialManagerVault, RoundTripsAcrossChunkBoundaries) {
  vault::KeychainStore store(system);
  const std::vector<std::pair<std::size_t, std::uint64_t>> cases = {{600, 1}, {601, 2}, {1250, 3}};
  std::uint64_t generation = 0;
  for (const auto& [length, chunks] : cases) {
    const std::string json = json_of(length);
    auto saved = store.save(json);
    ASSERT_TRUE(saved) << length << ": " << saved.error();
    EXPECT_EQ(loaded_text(store), json) << length;
    auto header = store.read_header();
    ASSERT_TRUE(std::holds_alternative<vault::VaultHeader>(header));
    EXPECT_EQ(std::get<vault::VaultHeader>(header).count, chunks);
    EXPECT_EQ(std::get<vault::VaultHeader>(header).generation, generation++);
  }
  // The previous generation's chunks are gone.
  EXPECT_TRUE(std::holds_alternative<vault::EntryMissing>(system->read("vault.1.0")));
}

TEST_F(CredentialManagerVault, ASecondProcessReadsWhatWasSaved) {
  vault::KeychainStore store(system);
  const std::string json = json_of(1250);
  auto saved = store.save(json);
  ASSERT_TRUE(saved) << saved.error();
  auto reader = quillmoor::wine_tests::start_helper("vault_reader.exe", {},
                                                    {{"QUILLMOOR_TEST_SERVICE", service}});
  auto finished = quillmoor::wine_tests::collect(*reader.events);
  EXPECT_EQ(finished.code, 0);
  ASSERT_EQ(finished.out.size(), 1u);
  EXPECT_EQ(finished.out[0], json);
}

// A save over a stored vault of one chunk: read the header, write two chunks, write the header,
// delete the old chunk. A failure before the header is written leaves the old vault; a failure
// while deleting is ignored.
TEST_F(CredentialManagerVault, AFailureAtEachSaveStepLeavesAReadableVault) {
  const std::string before = json_of(20);
  const std::string after = json_of(700);
  struct Case {
    int failing_call;
    bool saved;
  };
  const std::vector<Case> cases = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}};
  for (const auto& c : cases) {
    vault::KeychainStore plain(system);
    auto saved = plain.save(before);
    ASSERT_TRUE(saved) << saved.error();
    vault::KeychainStore failing(std::make_shared<FailingStore>(system, c.failing_call));
    EXPECT_EQ(static_cast<bool>(failing.save(after)), c.saved) << c.failing_call;
    vault::KeychainStore restarted(vault::open_system_credential_store(service));
    EXPECT_EQ(loaded_text(restarted), c.saved ? after : before) << c.failing_call;
  }
}

// A save cut off between its chunks leaves them unnamed; the next save finds them by listing the
// service's entries and removes them, and no other service's entry.
TEST_F(CredentialManagerVault, TheNextSaveSweepsChunksLeftByAnInterruptedOne) {
  auto neighbour = vault::open_system_credential_store(service + "-neighbour");
  ASSERT_TRUE(neighbour->write("vault.1.1", "kept"));
  vault::KeychainStore plain(system);
  ASSERT_TRUE(plain.save(json_of(20)));  // generation 0, one chunk
  // Calls: read the header, then write vault.1.0, vault.1.1 and (failing) vault.1.2.
  vault::KeychainStore interrupted(std::make_shared<FailingStore>(system, 3));
  ASSERT_FALSE(interrupted.save(json_of(1250)));
  auto left = system->list();
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(left));
  EXPECT_EQ(std::get<std::vector<std::string>>(left).size(), 4u);  // header, 0.0, 1.0, 1.1

  const std::string json = json_of(30);
  ASSERT_TRUE(plain.save(json));  // generation 1 again, one chunk
  auto listed = system->list();
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(listed));
  auto accounts = std::get<std::vector<std::string>>(listed);
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ(accounts, (std::vector<std::string>{"vault", "vault.1.0"}));
  EXPECT_EQ(loaded_text(plain), json);
  EXPECT_EQ(std::get<std::string>(neighbour->read("vault.1.1")), "kept");
}
