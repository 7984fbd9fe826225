// The vault against a real Secret Service. Run through `make test-keyring`, which starts a
// private GNOME Keyring and removes the display, so an unlock prompt fails instead of waiting.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "manifest/identity.hpp"
#include "vault/credential_store.hpp"
#include "vault/keychain_store.hpp"
#include "vault/vault.hpp"

namespace quillmoor::vault {
namespace {

// Runs a shell command and answers its standard output, or nothing when it fails.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  return pclose(pipe) == 0 ? std::optional{output} : std::nullopt;
}

std::optional<std::string> secret_tool_lookup(const std::string& account) {
  return run(std::string{"secret-tool lookup service "} + manifest::kIdentifier + " account " +
             account + " 2>/dev/null");
}

// Sets the default collection's lock, as the desktop does when the session locks.
void lock_keyring() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
  GList* objects = g_list_append(nullptr, collection);
  secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
  g_list_free(objects);
  ASSERT_EQ(error, nullptr) << error->message;
  EXPECT_TRUE(secret_collection_get_locked(collection));
  g_object_unref(collection);
  g_object_unref(service);
}

// Unlocking asks for the password; the test keyring's daemon is replaced by one that unlocks it.
void unlock_keyring() {
  ASSERT_NE(std::getenv("QUILLMOOR_TEST_KEYRING_PASSWORD"), nullptr)
      << "run through make test-keyring";
  ASSERT_TRUE(
      run("printf '%s' \"$QUILLMOOR_TEST_KEYRING_PASSWORD\" | "
          "gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1"));
  secret_service_disconnect();  // the next store connects to the new daemon
}

// The service's entries, sorted.
std::vector<std::string> service_entries() {
  auto listed = open_system_credential_store(manifest::kIdentifier)->list();
  if (auto* error = std::get_if<EntryError>(&listed)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  auto accounts = std::get<std::vector<std::string>>(std::move(listed));
  std::sort(accounts.begin(), accounts.end());
  return accounts;
}

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through make test-keyring";
    remove_every_entry();
  }

  // Each test starts with no entry of the service.
  void remove_every_entry() {
    auto credentials = open_system_credential_store(manifest::kIdentifier);
    auto header = credentials->read("vault");
    ASSERT_FALSE(std::holds_alternative<EntryError>(header))
        << std::get<EntryError>(header).message;
    for (const auto& account : service_entries()) {
      ASSERT_TRUE(credentials->erase(account).ok()) << account;
    }
  }

  std::vector<std::string> warnings;
  std::unique_ptr<Vault> open() {
    return std::make_unique<Vault>(
        make_keychain_store(),
        [this](std::string_view, std::string_view message) { warnings.emplace_back(message); });
  }
};

TEST_F(KeyringTest, EntriesTellMissingFromPresent) {
  auto credentials = open_system_credential_store(manifest::kIdentifier);
  EXPECT_TRUE(std::holds_alternative<EntryMissing>(credentials->read("vault.test.entry")));
  ASSERT_TRUE(credentials->write("vault.test.entry", "first").ok());
  ASSERT_TRUE(credentials->write("vault.test.entry", "second \xF0\x9F\x94\x91").ok());
  EXPECT_EQ(std::get<std::string>(credentials->read("vault.test.entry")),
            "second \xF0\x9F\x94\x91");
  EXPECT_TRUE(credentials->erase("vault.test.entry").ok());
  EXPECT_FALSE(credentials->erase("vault.test.entry").ok());
  EXPECT_TRUE(std::holds_alternative<EntryMissing>(credentials->read("vault.test.entry")));
}

TEST_F(KeyringTest, SecretToolReadsWhatTheVaultWrote) {
  const std::string long_value(1300, 'k');
  {
    auto vault = open();
    EXPECT_EQ(vault->get("github.token"), std::nullopt);
    ASSERT_TRUE(vault->set("github.token", "ghp_abc").ok());
    ASSERT_TRUE(vault->set("account.1.key", long_value).ok());
  }
  EXPECT_EQ(secret_tool_lookup("vault"), "1:3");
  const std::string json =
      "{\"account.1.key\":\"" + long_value + "\",\"github.token\":\"ghp_abc\"}";
  EXPECT_EQ(secret_tool_lookup("vault.1.0"), json.substr(0, 600));
  EXPECT_EQ(secret_tool_lookup("vault.1.1"), json.substr(600, 600));
  EXPECT_EQ(secret_tool_lookup("vault.1.2"), json.substr(1200));
  EXPECT_EQ(secret_tool_lookup("vault.0.0"), std::nullopt);  // the old generation is gone

  auto reopened = open();
  EXPECT_EQ(reopened->get("account.1.key"), long_value);
  ASSERT_TRUE(reopened->remove("account.1.key").ok());
  EXPECT_EQ(secret_tool_lookup("vault"), "2:1");
  EXPECT_EQ(secret_tool_lookup("vault.2.0"), "{\"github.token\":\"ghp_abc\"}");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(KeyringTest, ALockedKeyringIsAnErrorNotAnEmptyVault) {
  ASSERT_TRUE(open()->set("supabase.session", "session-1").ok());
  lock_keyring();

  // A plain lookup answers nothing, as if the entry were absent...
  EXPECT_EQ(secret_tool_lookup("vault"), std::nullopt);

  // ...but the vault's store reports the lock, and the vault refuses to save over it.
  auto credentials = open_system_credential_store(manifest::kIdentifier);
  auto header = credentials->read("vault");
  ASSERT_TRUE(std::holds_alternative<EntryError>(header));
  EXPECT_EQ(std::get<EntryError>(header).message, "the keyring is locked");
  EXPECT_TRUE(std::holds_alternative<EntryError>(credentials->read("never.stored")));
  EXPECT_FALSE(credentials->write("never.stored", "x").ok());

  auto vault = open();
  EXPECT_EQ(vault->get("supabase.session"), std::nullopt);
  EXPECT_EQ(vault->set("engine.active", "x").error(),
            "Quillmoor could not open its keychain item, so nothing can be saved (the keyring is "
            "locked). Restart Quillmoor.");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "keychain not available, running without stored sign-ins: the "
                          "keyring is locked"}));

  unlock_keyring();
  EXPECT_EQ(secret_tool_lookup("vault"), "0:1");
  EXPECT_EQ(open()->get("supabase.session"), "session-1");
  EXPECT_EQ(open()->get("engine.active"), std::nullopt);
}

// Interrupted saves leave chunks of generations no header names and of indexes past a count;
// loading leaves them be, and the next save that commits removes them all.
TEST_F(KeyringTest, ASaveLeavesOnlyTheChunksItsHeaderNames) {
  auto credentials = open_system_credential_store(manifest::kIdentifier);
  ASSERT_TRUE(open()->set("github.token", "ghp_abc").ok());  // generation 0, one chunk
  const std::vector<std::string> strays{"vault.1.0", "vault.1.1", "vault.1.5", "vault.7.0",
                                        "vault.0.3"};
  for (const auto& stray : strays) ASSERT_TRUE(credentials->write(stray, "left over").ok());
  ASSERT_TRUE(credentials->write("vault.test.entry", "not a chunk").ok());

  auto vault = open();
  EXPECT_EQ(vault->get("github.token"), "ghp_abc");
  for (const auto& stray : strays) EXPECT_EQ(secret_tool_lookup(stray), "left over") << stray;

  const std::string long_value(1300, 'k');  // generation 1, three chunks
  ASSERT_TRUE(vault->set("account.1.key", long_value).ok());
  EXPECT_EQ(service_entries(), (std::vector<std::string>{"vault", "vault.1.0", "vault.1.1",
                                                         "vault.1.2", "vault.test.entry"}));
  EXPECT_EQ(secret_tool_lookup("vault"), "1:3");
  EXPECT_EQ(open()->get("account.1.key"), long_value);
  EXPECT_EQ(open()->get("github.token"), "ghp_abc");
}

// The keyring's own store with one step of a save failing once armed, as a keyring that fails
// part-way would: reading the header, writing the chunks (the first of them is written) or
// writing the header.
class FailingStep final : public CredentialStore {
 public:
  enum class Step { ReadHeader, WriteChunks, WriteHeader };
  static constexpr std::string_view kFailure = "the keyring failed";

  explicit FailingStep(Step step)
      : real_{open_system_credential_store(manifest::kIdentifier)}, step_{step} {}
  void arm() { armed_ = true; }

  EntryRead read(std::string_view account) override {
    if (fails(Step::ReadHeader) && account == "vault") return EntryError{std::string{kFailure}};
    return real_->read(account);
  }
  Status write(std::string_view account, std::string_view secret) override {
    if (fails(Step::WriteHeader) && account == "vault") return failure();
    return real_->write(account, secret);
  }
  Status write_all(std::span<const EntryWrite> writes) override {
    if (!fails(Step::WriteChunks)) return real_->write_all(writes);
    (void)real_->write_all(writes.first(1));
    return failure();
  }
  Status erase(std::string_view account) override { return real_->erase(account); }
  Status erase_all(std::span<const std::string> accounts) override {
    return real_->erase_all(accounts);
  }
  EntryList list() override { return real_->list(); }

 private:
  bool fails(Step step) const { return armed_ && step_ == step; }
  static Status failure() { return Status::failure(std::string{kFailure}); }

  std::unique_ptr<CredentialStore> real_;
  Step step_;
  bool armed_ = false;
};

// A save that fails at any step deletes nothing: the old vault reads as before and the strays stay
// until a save commits.
TEST_F(KeyringTest, AFailedSaveLeavesTheStraysAndTheOldVault) {
  using Step = FailingStep::Step;
  const std::string old_value(700, 'o');  // two chunks
  const std::vector<std::string> strays{"vault.5.0", "vault.0.2"};
  for (auto step : {Step::ReadHeader, Step::WriteChunks, Step::WriteHeader}) {
    SCOPED_TRACE(static_cast<int>(step));
    remove_every_entry();
    ASSERT_TRUE(open()->set("supabase.session", old_value).ok());
    auto credentials = open_system_credential_store(manifest::kIdentifier);
    for (const auto& stray : strays) ASSERT_TRUE(credentials->write(stray, "left over").ok());

    auto failing = std::make_shared<FailingStep>(step);
    Vault vault{std::make_unique<KeychainStore>(failing)};
    ASSERT_EQ(vault.get("supabase.session"), old_value);
    failing->arm();
    EXPECT_EQ(vault.set("supabase.session", std::string(1300, 'n')).error(), FailingStep::kFailure);

    EXPECT_EQ(secret_tool_lookup("vault"), "0:2");
    for (const auto& stray : strays) EXPECT_EQ(secret_tool_lookup(stray), "left over") << stray;
    EXPECT_EQ(open()->get("supabase.session"), old_value);

    ASSERT_TRUE(open()->set("supabase.session", "session-2").ok());
    EXPECT_EQ(service_entries(), (std::vector<std::string>{"vault", "vault.1.0"}));
    EXPECT_EQ(open()->get("supabase.session"), "session-2");
  }
}

}  // namespace
}  // namespace quillmoor::vault
