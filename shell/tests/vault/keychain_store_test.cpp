#include "vault/keychain_store.hpp"

#include <gtest/gtest.h>

#include "vault/memory_credential_store.hpp"

namespace quillmoor::vault {
namespace {

using Operation = MemoryCredentialStore::Operation;
using Call = MemoryCredentialStore::Call;

class KeychainStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryCredentialStore> memory = std::make_shared<MemoryCredentialStore>();
  KeychainStore store{memory};

  std::string load_text() {
    auto loaded = store.load();
    EXPECT_TRUE(std::holds_alternative<std::string>(loaded));
    auto* text = std::get_if<std::string>(&loaded);
    return text ? *text : std::string{};
  }
  std::string load_error() {
    auto loaded = store.load();
    EXPECT_TRUE(std::holds_alternative<StoreError>(loaded));
    auto* error = std::get_if<StoreError>(&loaded);
    return error ? error->message : std::string{};
  }
};

TEST_F(KeychainStoreTest, NoHeaderEntryIsNoVault) {
  EXPECT_TRUE(std::holds_alternative<NoVault>(store.load()));
}

TEST_F(KeychainStoreTest, JoinsTheChunksTheHeaderNames) {
  memory->put("vault", "4:3");
  memory->put("vault.4.0", "{\"a\":");
  memory->put("vault.4.1", "\"1\"");
  memory->put("vault.4.2", "}");
  memory->put("vault.3.0", "{\"old\":\"x\"}");
  EXPECT_EQ(load_text(), "{\"a\":\"1\"}");
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Read, "vault"},
                                                {Operation::Read, "vault.4.0"},
                                                {Operation::Read, "vault.4.1"},
                                                {Operation::Read, "vault.4.2"}}));
}

TEST_F(KeychainStoreTest, ReadsTheSingleEntryFormWhole) {
  memory->put("vault", "{\"a\":\"1\"}");
  EXPECT_EQ(load_text(), "{\"a\":\"1\"}");
}

TEST_F(KeychainStoreTest, UnreadableHeadersFailTheLoad) {
  for (const char* header : {"x:1", "1:", ":1", "1", "-1:2", "1:2:3", "1:2 ", "", "1:9999"}) {
    memory->put("vault", header);
    EXPECT_EQ(load_error(), "the stored item is not readable") << '"' << header << '"';
  }
}

TEST_F(KeychainStoreTest, SignedNumbersAreRead) {
  memory->put("vault", "+3:+2");
  memory->put("vault.3.0", "{}");
  memory->put("vault.3.1", "\n");
  EXPECT_EQ(load_text(), "{}\n");
}

TEST_F(KeychainStoreTest, ZeroChunksGiveAnEmptyText) {
  memory->put("vault", "5:0");
  EXPECT_EQ(load_text(), "");
}

TEST_F(KeychainStoreTest, AMissingChunkFailsTheLoad) {
  memory->put("vault", "3:2");
  memory->put("vault.3.0", "{}");
  EXPECT_EQ(load_error(), "a part of the stored item is missing");
}

TEST_F(KeychainStoreTest, StoreErrorsPassThroughAtEveryRead) {
  memory->put("vault", "3:2");
  memory->put("vault.3.0", "{");
  memory->put("vault.3.1", "}");
  for (std::size_t call = 0; call < 4; ++call) {
    memory->forget_calls();
    memory->fail_call(call, "the keyring is locked");
    EXPECT_EQ(load_error(), "the keyring is locked") << call;
  }
}

TEST_F(KeychainStoreTest, FirstSaveWritesGenerationZeroThenTheHeader) {
  ASSERT_TRUE(store.save("{}").ok());
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.0.0"},
                                                {Operation::Write, "vault"}}));
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(memory->peek("vault.0.0"), "{}");
}

TEST_F(KeychainStoreTest, SaveWritesNewChunksThenCommitsThenDeletesTheOld) {
  memory->put("vault", "4:2");
  memory->put("vault.4.0", std::string(600, 'a'));
  memory->put("vault.4.1", "b");
  const std::string json = "{\"k\":\"" + std::string(1244, 'v') + "\"}";  // 1,250 characters
  ASSERT_TRUE(store.save(json).ok());
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.5.0"},
                                                {Operation::Write, "vault.5.1"},
                                                {Operation::Write, "vault.5.2"},
                                                {Operation::Write, "vault"},
                                                {Operation::Erase, "vault.4.0"},
                                                {Operation::Erase, "vault.4.1"}}));
  EXPECT_EQ(memory->entries(),
            (std::map<std::string, std::string, std::less<>>{{"vault", "5:3"},
                                                             {"vault.5.0", json.substr(0, 600)},
                                                             {"vault.5.1", json.substr(600, 600)},
                                                             {"vault.5.2", json.substr(1200)}}));
  EXPECT_EQ(load_text(), json);
}

TEST_F(KeychainStoreTest, SingleEntryFormMigratesToGenerationZeroDeletingNothing) {
  memory->put("vault", "{\"a\":\"1\"}");
  ASSERT_TRUE(store.save("{\"a\":\"2\"}").ok());
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.0.0"},
                                                {Operation::Write, "vault"}}));
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(load_text(), "{\"a\":\"2\"}");
}

TEST_F(KeychainStoreTest, AfterTheLargestGenerationComesZero) {
  memory->put("vault", "18446744073709551615:1");
  memory->put("vault.18446744073709551615.0", "{}");
  ASSERT_TRUE(store.save("{\"a\":\"1\"}").ok());
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(memory->peek("vault.18446744073709551615.0"), std::nullopt);
  EXPECT_EQ(load_text(), "{\"a\":\"1\"}");
}

TEST_F(KeychainStoreTest, UnreadableHeaderStopsASaveBeforeAnyWrite) {
  memory->put("vault", "1:2:3");
  EXPECT_EQ(store.save("{}").error(), "the stored item is not readable");
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"}}));
  EXPECT_EQ(memory->peek("vault"), "1:2:3");
}

TEST_F(KeychainStoreTest, FailuresWhileDeletingOldChunksAreIgnored) {
  memory->put("vault", "2:2");
  memory->put("vault.2.0", "{}");         // vault.2.1 already gone
  memory->fail_call(3, "access denied");  // the erase of vault.2.0
  EXPECT_TRUE(store.save("{}").ok());
  EXPECT_EQ(memory->peek("vault"), "3:1");
  EXPECT_EQ(memory->peek("vault.2.0"), "{}");
  EXPECT_EQ(load_text(), "{}");
}

TEST_F(KeychainStoreTest, AFailedSaveIsRetriedUnderTheSameGeneration) {
  memory->put("vault", "1:1");
  memory->put("vault.1.0", "{}");
  const std::string json = "{\"k\":\"" + std::string(700, 'v') + "\"}";
  memory->fail_call(2, "disk full");  // the second chunk
  EXPECT_EQ(store.save(json).error(), "disk full");
  EXPECT_EQ(memory->peek("vault"), "1:1");
  EXPECT_EQ(load_text(), "{}");
  ASSERT_TRUE(store.save(json).ok());
  EXPECT_EQ(memory->peek("vault"), "2:2");
  EXPECT_EQ(load_text(), json);
}

}  // namespace
}  // namespace quillmoor::vault
