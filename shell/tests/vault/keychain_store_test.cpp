/*
 * Checks how KeychainStore spreads one text over several credential entries and keeps the old text
 * readable until the new one is complete. The entry "vault" holds generation:count, and the pieces
 * lie in vault.generation.index. A save reads that header, writes the pieces under the next
 * generation, then writes the header, which is the commit, and only then searches for and erases
 * what is out of date. The tests plant entries in a shared in-memory store, make chosen calls
 * fail, and compare the call log and the entries left.
 */
#include "vault/keychain_store.hpp"

#include <gtest/gtest.h>

#include "vault/memory_credential_store.hpp"

namespace quillmoor::vault {
namespace {

using Operation = MemoryCredentialStore::Operation;
using Call = MemoryCredentialStore::Call;

class KeychainStoreTest : public ::testing::Test {
 protected:
  // The fixture and the store share this object, so a test can plant entries and inspect calls
  // directly. It must be declared before store, whose initializer reads it.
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
  // 1:9999 is well formed, so its count alone makes it unreadable; a header taken as valid would
  // fail with the missing-part message instead. An empty entry is an error too, not NoVault.
  for (const char* header : {"x:1", "1:", ":1", "1", "-1:2", "1:2:3", "1:2 ", "", "1:9999"}) {
    memory->put("vault", header);
    EXPECT_EQ(load_error(), "the stored item is not readable") << '"' << header << '"';
  }
}

TEST_F(KeychainStoreTest, SignedNumbersAreRead) {
  memory->put("vault", "+3:+2");
  // Chunk names come from the parsed number, not the header's text: +3 leads to vault.3.0.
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
  // The chunk present is a complete JSON object by itself, so returning it would pass a truncated
  // vault off as an empty one.
  memory->put("vault.3.0", "{}");
  EXPECT_EQ(load_error(), "a part of the stored item is missing");
}

TEST_F(KeychainStoreTest, StoreErrorsPassThroughAtEveryRead) {
  memory->put("vault", "3:2");
  memory->put("vault.3.0", "{");
  memory->put("vault.3.1", "}");
  // Calls 0 and 1 read the header, 2 and 3 the chunks. The log is emptied in each pass so that the
  // index counts from the start of this load.
  for (std::size_t call = 0; call < 4; ++call) {
    memory->forget_calls();
    memory->fail_call(call, "the keyring is locked");
    EXPECT_EQ(load_error(), "the keyring is locked") << call;
  }
}

// With no header to count from, the first generation is 0. The search still runs after the commit,
// though there is no previous chunk to delete.
TEST_F(KeychainStoreTest, FirstSaveWritesGenerationZeroThenTheHeader) {
  ASSERT_TRUE(store.save("{}").ok());
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.0.0"},
                                                {Operation::Write, "vault"},
                                                {Operation::List, ""}}));
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(memory->peek("vault.0.0"), "{}");
}

// The chunks go as one step of calls that may run together, the header alone after them, and the
// deletions as one step after the header.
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
                                                {Operation::List, ""},
                                                {Operation::Erase, "vault.4.0"},
                                                {Operation::Erase, "vault.4.1"}}));
  using Step = MemoryCredentialStore::Step;
  // A Step is the index of its first call and the number of calls: calls 1 to 3 write the chunks,
  // 6 and 7 erase the old ones. The header write, call 4, stands outside both, so it can't
  // overtake a chunk.
  EXPECT_EQ(memory->steps(), (std::vector<Step>{{1, 3}, {6, 2}}));
  EXPECT_EQ(memory->entries(),
            (std::map<std::string, std::string, std::less<>>{{"vault", "5:3"},
                                                             {"vault.5.0", json.substr(0, 600)},
                                                             {"vault.5.1", json.substr(600, 600)},
                                                             {"vault.5.2", json.substr(1200)}}));
  EXPECT_EQ(load_text(), json);
}

TEST_F(KeychainStoreTest, SingleEntryFormMigratesToGenerationZeroDeletingNothing) {
  // This form has no generation, so the save starts at 0. Its text sits in the header entry itself
  // and is replaced by writing 0:1, which leaves nothing to delete.
  memory->put("vault", "{\"a\":\"1\"}");
  ASSERT_TRUE(store.save("{\"a\":\"2\"}").ok());
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.0.0"},
                                                {Operation::Write, "vault"},
                                                {Operation::List, ""}}));
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(load_text(), "{\"a\":\"2\"}");
}

TEST_F(KeychainStoreTest, AfterTheLargestGenerationComesZero) {
  // The largest 64-bit generation plus one wraps to 0. The old chunk goes all the same, as
  // deletion depends on what the new header names and not on which number is larger.
  memory->put("vault", "18446744073709551615:1");
  memory->put("vault.18446744073709551615.0", "{}");
  ASSERT_TRUE(store.save("{\"a\":\"1\"}").ok());
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(memory->peek("vault.18446744073709551615.0"), std::nullopt);
  EXPECT_EQ(load_text(), "{\"a\":\"1\"}");
}

TEST_F(KeychainStoreTest, UnreadableHeaderStopsASaveBeforeAnyWrite) {
  memory->put("vault", "1:2:3");
  // Without a readable generation there is no next one to write under, so the save stops after the
  // read and leaves the entry as it was.
  EXPECT_EQ(store.save("{}").error(), "the stored item is not readable");
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"}}));
  EXPECT_EQ(memory->peek("vault"), "1:2:3");
}

TEST_F(KeychainStoreTest, FailuresWhileDeletingOldChunksAreIgnored) {
  memory->put("vault", "2:2");
  memory->put("vault.2.0", "{}");         // vault.2.1 already gone
  memory->put("vault.9.0", "{}");         // left by an interrupted save
  memory->fail_call(4, "access denied");  // the erase of vault.2.0
  EXPECT_TRUE(store.save("{}").ok());
  EXPECT_EQ(memory->calls().back(), (Call{Operation::Erase, "vault.9.0"}));
  EXPECT_EQ(memory->peek("vault"), "3:1");
  // The failed erase isn't tried again in this save. Loads ignore the entry, as the header now
  // names generation 3.
  EXPECT_EQ(memory->peek("vault.2.0"), "{}");
  EXPECT_EQ(memory->peek("vault.9.0"), std::nullopt);
  EXPECT_EQ(load_text(), "{}");
}

// Interrupted saves leave chunks of generations no header names, and of indexes past a count;
// the next save that commits removes them all, and only chunk entries.
TEST_F(KeychainStoreTest, ASaveRemovesEveryChunkEntryTheNewHeaderDoesNotName) {
  // Near misses of a chunk name. A leading zero, a plus sign or a generation past 64 bits keeps an
  // entry from counting as a chunk, so names are matched more strictly than the header, which may
  // carry a plus sign.
  const std::map<std::string, std::string, std::less<>> unrelated{
      {"vault.05.0", "x"},  {"vault.+5.1", "x"}, {"vault.5", "x"},
      {"vault.5.0.1", "x"}, {"vault.x.1", "x"},  {"vault.5.-1", "x"},
      {"vaults.5.0", "x"},  {"other", "x"},      {"vault..0", "x"},
      {"vault.5.", "x"},    {"Vault.3.0", "x"},  {"vault.18446744073709551616.0", "x"}};
  for (const auto& [account, secret] : unrelated) memory->put(account, secret);
  memory->put("vault", "4:2");
  memory->put("vault.4.0", "{\"a\":");
  memory->put("vault.4.1", "\"1\"}");
  // Generation 5 is the one the next save uses: it overwrites vault.5.0 and vault.5.1, and
  // vault.5.2 must go because the new count is 2. vault.4.2 and vault.4.17 lie past the old count,
  // so it takes the search to find them.
  for (const char* stray : {"vault.3.0", "vault.4.2", "vault.4.17", "vault.5.0", "vault.5.1",
                            "vault.5.2", "vault.6.0", "vault.18446744073709551615.3"}) {
    memory->put(stray, "left over");
  }
  EXPECT_EQ(load_text(), "{\"a\":\"1\"}");  // loading deletes nothing

  memory->forget_calls();
  const std::string json = "{\"k\":\"" + std::string(700, 'v') + "\"}";  // two chunks
  ASSERT_TRUE(store.save(json).ok());

  auto expected = unrelated;
  expected.insert(
      {{"vault", "5:2"}, {"vault.5.0", json.substr(0, 600)}, {"vault.5.1", json.substr(600)}});
  EXPECT_EQ(memory->entries(), expected);
  // The previous generation by name first, then what the search found, each once.
  std::vector<Call> erased(memory->calls().begin() + 5, memory->calls().end());
  // Five calls come before the erases: header read, two chunk writes, header write and search. The
  // found names are in text order, so vault.4.17 precedes vault.4.2.
  EXPECT_EQ(erased, (std::vector<Call>{{Operation::Erase, "vault.4.0"},
                                       {Operation::Erase, "vault.4.1"},
                                       {Operation::Erase, "vault.18446744073709551615.3"},
                                       {Operation::Erase, "vault.3.0"},
                                       {Operation::Erase, "vault.4.17"},
                                       {Operation::Erase, "vault.4.2"},
                                       {Operation::Erase, "vault.5.2"},
                                       {Operation::Erase, "vault.6.0"}}));
  EXPECT_EQ(load_text(), json);
}

// A save that fails before its header is written deletes nothing: the strays and the chunks it
// wrote stay until a save commits.
TEST_F(KeychainStoreTest, AFailedSaveDeletesNothing) {
  const std::string json = "{\"k\":\"" + std::string(700, 'v') + "\"}";
  // read header, write vault.2.0 and vault.2.1 (one step), write header
  for (std::size_t call = 0; call < 4; ++call) {
    SCOPED_TRACE(call);
    memory = std::make_shared<MemoryCredentialStore>();
    // Without this the store would go on using the memory of the previous pass.
    store = KeychainStore{memory};
    memory->put("vault", "1:1");
    memory->put("vault.1.0", "{}");
    memory->put("vault.0.0", "left over");
    memory->put("vault.1.1", "left over");
    const auto before = memory->entries();
    memory->fail_call(call, "the keyring is locked");

    EXPECT_EQ(store.save(json).error(), "the keyring is locked");
    for (const auto& performed : memory->calls()) {
      EXPECT_NE(performed.operation, Operation::Erase) << performed.account;
      EXPECT_NE(performed.operation, Operation::List);
    }
    // Just the earlier entries are compared, since a failed save may leave new ones, such as
    // vault.2.0 when the header write fails.
    for (const auto& [account, secret] : before) EXPECT_EQ(memory->peek(account), secret);
    EXPECT_EQ(load_text(), "{}");

    // The planned failure was used up by the first save. This one reads 1:1 again, writes
    // generation 2 and then clears the strays as well.
    ASSERT_TRUE(store.save(json).ok());
    EXPECT_EQ(memory->entries(),
              (std::map<std::string, std::string, std::less<>>{{"vault", "2:2"},
                                                               {"vault.2.0", json.substr(0, 600)},
                                                               {"vault.2.1", json.substr(600)}}));
  }
}

TEST_F(KeychainStoreTest, WhenTheSearchFailsThePreviousGenerationStillGoes) {
  memory->put("vault", "1:2");
  memory->put("vault.1.0", "{");
  memory->put("vault.1.1", "}");
  memory->put("vault.0.0", "left over");
  memory->fail_call(3, "the search failed");  // read, write vault.2.0, write header, list
  ASSERT_TRUE(store.save("{}").ok());
  // vault.1.0 and vault.1.1 follow from the old header 1:2 and need no search. vault.0.0 could be
  // learned only from the list, so it stays.
  EXPECT_EQ(memory->entries(),
            (std::map<std::string, std::string, std::less<>>{
                {"vault", "2:1"}, {"vault.0.0", "left over"}, {"vault.2.0", "{}"}}));
}

TEST_F(KeychainStoreTest, AFailedSaveIsRetriedUnderTheSameGeneration) {
  memory->put("vault", "1:1");
  memory->put("vault.1.0", "{}");
  const std::string json = "{\"k\":\"" + std::string(700, 'v') + "\"}";
  memory->fail_call(2, "disk full");  // the second chunk
  EXPECT_EQ(store.save(json).error(), "disk full");
  EXPECT_EQ(memory->peek("vault"), "1:1");
  EXPECT_EQ(load_text(), "{}");
  // The header still says 1:1, so the retry writes generation 2 again, over whatever the first try
  // left there.
  ASSERT_TRUE(store.save(json).ok());
  EXPECT_EQ(memory->peek("vault"), "2:2");
  EXPECT_EQ(load_text(), json);
}

}  // namespace
}  // namespace quillmoor::vault
