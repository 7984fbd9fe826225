// The vault against a real Secret Service. Run through `make test-keyring`, which starts a
// private GNOME Keyring and removes the display, so an unlock prompt fails instead of waiting.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through make test-keyring";
    // Each test starts from an empty vault.
    auto credentials = open_system_credential_store(manifest::kIdentifier);
    auto header = credentials->read("vault");
    ASSERT_FALSE(std::holds_alternative<EntryError>(header))
        << std::get<EntryError>(header).message;
    if (auto* text = std::get_if<std::string>(&header)) {
      if (auto parsed = parse_header(*text)) {
        for (std::uint64_t i = 0; i < parsed->count; ++i) {
          (void)credentials->erase(chunk_entry(parsed->generation, i));
        }
      }
      ASSERT_TRUE(credentials->erase("vault").ok());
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

}  // namespace
}  // namespace quillmoor::vault
