/*
 * Tests a vault that keeps a map of secrets in a credential store as JSON cut into chunks. Chunks
 * go to entries named after a generation, and a header entry, "generation:count", says which ones
 * are current. Most tests seed an in-memory store, run a vault over it, then check the recorded
 * store calls, the raw entries and what a freshly opened vault reads back. A save has a fixed
 * order: read the header, write the next generation's chunks, write the header, then clean up old
 * chunks. The last tests, built only off Windows, check how a waiting caller and the GLib main
 * loop get along.
 */
#include "vault/vault.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <glib.h>
#endif

#include <chrono>
#include <future>
#include <thread>

#include "vault/keychain_store.hpp"
#include "vault/memory_credential_store.hpp"

namespace quillmoor::vault {
namespace {

using Operation = MemoryCredentialStore::Operation;
using Call = MemoryCredentialStore::Call;

struct LogRecord {
  std::string target;
  std::string message;
};

// Tests may replace `memory` to start from an empty store; vaults opened afterwards use the new
// one. The log callback captures the fixture, so a vault must not outlive it.
class VaultTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryCredentialStore> memory = std::make_shared<MemoryCredentialStore>();
  std::vector<LogRecord> log;

  // A new vault over the same entries, as after a restart.
  std::unique_ptr<Vault> open() {
    return std::make_unique<Vault>(std::make_unique<KeychainStore>(memory),
                                   [this](std::string_view target, std::string_view message) {
                                     // Owned copies, so a record stays valid whatever becomes of
                                     // the views passed in.
                                     log.push_back({std::string{target}, std::string{message}});
                                   });
  }
  // Stores a vault of these secrets as generation 4.
  void store(const SecretMap& secrets) {
    const auto json = write_secrets_json(secrets).value();
    const auto chunks = split_chunks(json);
    for (std::size_t i = 0; i < chunks.size(); ++i)
      memory->put(chunk_entry(4, i), std::string{chunks[i]});
    // `put` is not counted in `calls()`, so a test that seeds this way still starts with an empty
    // call list. One chunk gives the header "4:1", and the vault's next save becomes generation 5.
    memory->put("vault", format_header({4, chunks.size()}));
  }
};

TEST_F(VaultTest, EmptyStoreAnswersNothingAndTheFirstSetWritesGenerationZero) {
  auto vault = open();
  EXPECT_EQ(vault->get("supabase.session"), std::nullopt);
  memory->forget_calls();
  ASSERT_TRUE(vault->set("github.token", "ghp_1").ok());
  // The get above has already loaded the vault, yet a save reads the header again before writing.
  // The chunk goes in before the header that refers to it, and the listing looks for leftovers, of
  // which there are none here to erase.
  EXPECT_EQ(memory->calls(), (std::vector<Call>{{Operation::Read, "vault"},
                                                {Operation::Write, "vault.0.0"},
                                                {Operation::Write, "vault"},
                                                {Operation::List, ""}}));
  EXPECT_EQ(memory->peek("vault.0.0"), "{\"github.token\":\"ghp_1\"}");
  EXPECT_EQ(memory->peek("vault"), "0:1");
  EXPECT_EQ(vault->get("github.token"), "ghp_1");
  EXPECT_EQ(open()->get("github.token"), "ghp_1");
  EXPECT_TRUE(log.empty());
}

TEST_F(VaultTest, LoadsOnceAndServesReadsFromMemory) {
  store({{"a", "1"}});
  auto vault = open();
  EXPECT_TRUE(memory->calls().empty());  // nothing is read before the first operation
  EXPECT_EQ(vault->get("a"), "1");
  const auto reads = memory->calls().size();
  EXPECT_EQ(vault->get("a"), "1");
  // Names are case-sensitive, and a missing name is answered from the loaded map without asking
  // the store.
  EXPECT_EQ(vault->get("A"), std::nullopt);
  EXPECT_EQ(vault->get(""), std::nullopt);
  EXPECT_EQ(memory->calls().size(), reads);
}

TEST_F(VaultTest, UnchangedSetAndAbsentRemoveTouchNothing) {
  store({{"a", "1"}, {"", "empty name"}});
  auto vault = open();
  ASSERT_EQ(vault->get("a"), "1");
  // Forgets the calls of the load, so that any call seen below must come from the three
  // operations.
  memory->forget_calls();
  EXPECT_TRUE(vault->set("a", "1").ok());
  // The empty string is a name like any other here, and comparing equal is enough to skip the
  // save.
  EXPECT_TRUE(vault->set("", "empty name").ok());
  EXPECT_TRUE(vault->remove("b").ok());
  EXPECT_TRUE(memory->calls().empty());
}

TEST_F(VaultTest, SetAndRemoveRewriteTheWholeMap) {
  store({{"b", "2"}});
  auto vault = open();
  ASSERT_TRUE(vault->set("a", "1").ok());
  ASSERT_TRUE(vault->set("b", "two").ok());
  // Generations count up from the seeded 4: setting "a" writes 5, setting "b" writes 6 and the
  // removal below writes 7. The names come out in sorted order although "b" was stored first.
  EXPECT_EQ(memory->peek("vault.6.0"), "{\"a\":\"1\",\"b\":\"two\"}");
  ASSERT_TRUE(vault->remove("a").ok());
  // Comparing all entries also shows that the chunks of generations 4, 5 and 6 are gone.
  EXPECT_EQ(memory->entries(), (std::map<std::string, std::string, std::less<>>{
                                   {"vault", "7:1"}, {"vault.7.0", "{\"b\":\"two\"}"}}));
  EXPECT_EQ(vault->get("a"), std::nullopt);
  EXPECT_EQ(open()->get("b"), "two");
}

// A save fails at each store call in turn: before the header is written nothing changes, after
// it the new contents stand. Chunks left by an interrupted save go only once a save commits.
TEST_F(VaultTest, AFailureAtEachStepOfASaveKeepsTheOldOrCommitsTheNew) {
  const SecretMap before{{"key", std::string(700, 'o')}};  // two chunks
  const std::string after(1200, 'n');                      // three chunks
  // read header, write vault.5.0 .. 5.2 (one step), write header, list, erase vault.4.0,
  // vault.4.1 and the stray vault.2.0 (one step)
  constexpr std::size_t kCalls = 9;
  // Index of the header write, counting from zero: call 0 reads the header and calls 1 to 3 write
  // the chunks.
  constexpr std::size_t kCommit = 4;
  constexpr std::size_t kList = 5;  // failing, it leaves only the stray it would have found
  for (std::size_t step = 0; step < kCalls; ++step) {
    SCOPED_TRACE(step);
    memory = std::make_shared<MemoryCredentialStore>();
    store(before);
    memory->put("vault.2.0", "left over");
    auto vault = open();
    ASSERT_EQ(vault->get("key"), before.at("key"));
    // The failing call is chosen by index, so the calls made by the load must not count.
    memory->forget_calls();
    memory->fail_call(step, "store failure");

    const Status saved = vault->set("key", after);
    // Every call of a step is made, even after one fails.
    std::size_t calls = kCalls;
    if (step == 0) calls = 1;
    // A failure at call 1, 2 or 3 still lets all three chunk writes happen, giving calls 0 to 3,
    // four in all, and the header write is never reached.
    if (step > 0 && step < kCommit) calls = kCommit;
    if (step == kCommit) calls = kCommit + 1;
    // Without the listing the stray is unknown, so only vault.4.0 and vault.4.1 are erased: six
    // calls up to the listing plus two make eight.
    if (step == kList) calls = kCalls - 1;
    ASSERT_EQ(memory->calls().size(), calls);
    if (step <= kCommit) {
      EXPECT_EQ(saved.error(), "store failure");
      EXPECT_EQ(vault->get("key"), before.at("key"));
      EXPECT_EQ(open()->get("key"), before.at("key"));
      EXPECT_EQ(memory->peek("vault.2.0"), "left over");
    } else {
      // Once the header is written, a failed clean-up does not turn the save into an error.
      EXPECT_TRUE(saved.ok());
      EXPECT_EQ(vault->get("key"), after);
      EXPECT_EQ(open()->get("key"), after);
      // The stray is the last entry erased, so the final step failing leaves it behind as well.
      const bool stray_kept = step == kList || step == kCalls - 1;
      EXPECT_EQ(memory->peek("vault.2.0"),
                stray_kept ? std::optional<std::string>{"left over"} : std::nullopt);
    }
  }
}

TEST_F(VaultTest, SingleEntryFormMigratesOnTheFirstSave) {
  // Here the header entry holds the JSON itself and no generation, which is why the first save
  // starts at 0 and replaces this text with "0:1".
  memory->put("vault", "{\"a\":\"1\",\"b\":\"2\"}");
  auto vault = open();
  EXPECT_EQ(vault->get("b"), "2");
  ASSERT_TRUE(vault->remove("b").ok());
  EXPECT_EQ(memory->entries(), (std::map<std::string, std::string, std::less<>>{
                                   {"vault", "0:1"}, {"vault.0.0", "{\"a\":\"1\"}"}}));
  EXPECT_EQ(open()->get("a"), "1");
}

TEST_F(VaultTest, LoadFailuresFailTheVaultOnceWithOneWarning) {
  struct Case {
    const char* name;
    std::function<void(MemoryCredentialStore&)> arrange;
    // Only the beginning of the reason is compared; a message ending in "(" leaves the detail
    // after it open.
    std::string message;
  };
  const Case cases[] = {
      {"store error", [](auto& m) { m.fail_all("the keyring is locked"); },
       "the keyring is locked"},
      {"bad header", [](auto& m) { m.put("vault", "1:2 "); }, "the stored item is not readable"},
      {"missing chunk",
       [](auto& m) {
         // The header promises two chunks and only the first exists. That one is valid JSON by
         // itself, so the count has to be what gives the failure away.
         m.put("vault", "3:2");
         m.put("vault.3.0", "{}");
       },
       "a part of the stored item is missing"},
      {"zero chunks", [](auto& m) { m.put("vault", "5:0"); }, "the stored item is not readable ("},
      {"non-string value", [](auto& m) { m.put("vault", "{\"a\":1}"); },
       "the stored item is not readable ("},
      {"trailing garbage", [](auto& m) { m.put("vault", "{\"a\":\"1\"}x"); },
       "the stored item is not readable ("},
  };
  for (const auto& [name, arrange, message] : cases) {
    SCOPED_TRACE(name);
    memory = std::make_shared<MemoryCredentialStore>();
    log.clear();
    arrange(*memory);
    auto vault = open();

    EXPECT_EQ(vault->get("a"), std::nullopt);
    // The first get has attempted the load. The count must stay the same through the set, the
    // remove and the second get.
    const auto calls = memory->calls().size();
    const Status set = vault->set("a", "2");
    const Status removed = vault->remove("a");
    EXPECT_EQ(vault->get("a"), std::nullopt);

    ASSERT_FALSE(set.ok());
    EXPECT_TRUE(set.error().starts_with(
        "Quillmoor could not open its keychain item, so nothing can be saved (" + message))
        << set.error();
    EXPECT_TRUE(set.error().ends_with("). Restart Quillmoor.")) << set.error();
    EXPECT_EQ(removed.error(), set.error());
    EXPECT_EQ(memory->calls().size(), calls);  // never retried, never written
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, "app_lib::vault");
    // The warning must carry the same reason as the error. It is cut out from after the first "("
    // up to the closing "). Restart Quillmoor."; a parenthesis inside the reason itself is kept,
    // because only the first one and the fixed ending are dropped.
    EXPECT_EQ(log[0].message,
              "keychain not available, running without stored sign-ins: " +
                  set.error().substr(set.error().find('(') + 1,
                                     set.error().size() - set.error().find('(') - 1 -
                                         std::string_view{"). Restart Quillmoor."}.size()));
  }
}

TEST_F(VaultTest, ALockedStoreIsNeverTakenForAnEmptyVault) {
  store({{"account.1.key", "sk-1"}});
  memory->fail_all("the keyring is locked");
  auto vault = open();
  EXPECT_FALSE(vault->set("engine.active", "x").ok());
  // Lifts the failure, so that the header and a fresh vault show what the store really holds:
  // still generation 4 with its secret.
  memory->fail_all(std::nullopt);
  EXPECT_EQ(memory->peek("vault"), "4:1");
  EXPECT_EQ(open()->get("account.1.key"), "sk-1");
}

TEST_F(VaultTest, TheWarningNeverCarriesStoredValues) {
  // A raw line break inside a JSON string is invalid, so parsing fails right after the secret,
  // where an error that quotes its input would reveal it.
  memory->put("vault", "{\"a\":\"sk-secret-value\n\"}");
  auto vault = open();
  const Status set = vault->set("a", "b");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message.find("sk-secret"), std::string::npos) << log[0].message;
  EXPECT_EQ(set.error().find("sk-secret"), std::string::npos) << set.error();
}

TEST_F(VaultTest, AVaultOverOneMebibyteIsRefusedAndNothingChanges) {
  auto vault = open();
  const std::string overhead = "{\"big\":\"\"}";
  // Fills the JSON text to exactly the limit: the braces, quotes, name and colon take 10 bytes and
  // the value the rest.
  const std::string fits(kMaxJsonBytes - overhead.size(), 'x');
  ASSERT_TRUE(vault->set("big", fits).ok());
  EXPECT_EQ(open()->get("big"), fits);

  memory->forget_calls();
  const Status too_large = vault->set("more", "y");
  EXPECT_EQ(too_large.error(),
            "the secrets would take more than 1 MiB of storage, so nothing was saved");
  // The size is checked before the store is touched, so not even the header is read.
  EXPECT_TRUE(memory->calls().empty());
  EXPECT_EQ(vault->get("more"), std::nullopt);
  // The refusal leaves the vault usable: an operation that shrinks the map still goes through.
  EXPECT_TRUE(vault->remove("big").ok());
}

TEST_F(VaultTest, RefusesTextThatIsNotUtf8) {
  auto vault = open();
  // An overlong encoding as the value, then a byte that never occurs in UTF-8 as the name; both
  // positions are checked.
  EXPECT_FALSE(vault->set("a", "\xC0\xAF").ok());
  EXPECT_FALSE(vault->set("\xFF", "1").ok());
  EXPECT_EQ(memory->peek("vault"), std::nullopt);
}

TEST_F(VaultTest, JsonTextsAtTheChunkLengthTakeOneOrTwoChunks) {
  struct Case {
    std::size_t json_length;
    std::string header;
    std::size_t last_chunk_length;
  };
  // Chunks hold 600 characters: 600 fits in one, 601 leaves 1 for a second, and 1250 is 600 + 600
  // + 50.
  const Case cases[] = {{600, "0:1", 600}, {601, "0:2", 1}, {1250, "0:3", 50}};
  // The 8 characters around the value count towards the length, so the 600 case stores a value of
  // 592.
  const std::size_t overhead = std::string_view{"{\"k\":\"\"}"}.size();
  for (const auto& [json_length, header, last_chunk_length] : cases) {
    SCOPED_TRACE(json_length);
    memory = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(open()->set("k", std::string(json_length - overhead, 'v')).ok());
    EXPECT_EQ(memory->peek("vault"), header);
    const auto count = parse_header(header)->count;
    EXPECT_EQ(memory->peek(chunk_entry(0, count - 1))->size(), last_chunk_length);
    EXPECT_EQ(open()->get("k")->size(), json_length - overhead);
  }
}

TEST_F(VaultTest, ValuesAcrossChunkBoundariesRoundTrip) {
  std::string emoji_value;
  for (int i = 0; i < 700; ++i) emoji_value += "\xF0\x9F\x94\x91";
  const std::string escaped(650, '\n');  // 1,300 characters once escaped
  auto vault = open();
  ASSERT_TRUE(vault->set("emoji", emoji_value).ok());
  ASSERT_TRUE(vault->set("escaped", escaped).ok());
  // Chunks are measured in characters, not bytes: 700 emoji, 1,300 escaped characters and 25 of
  // JSON syntax make 2,025, hence four chunks, where the 4,125 bytes would need seven. Generation
  // 1 comes from the second set.
  EXPECT_EQ(memory->peek("vault"), "1:4");
  auto reopened = open();
  EXPECT_EQ(reopened->get("emoji"), emoji_value);
  EXPECT_EQ(reopened->get("escaped"), escaped);
}

// The main loop that keeps turning while the vault waits is GLib's, on Linux only.
#ifndef _WIN32
// The real store over the test's entries, holding the first chunk writes until let go.
class HeldStore final : public CredentialStore {
 public:
  explicit HeldStore(std::shared_ptr<MemoryCredentialStore> memory) : memory_{std::move(memory)} {}

  EntryRead read(std::string_view account) override { return memory_->read(account); }
  Status write(std::string_view account, std::string_view secret) override {
    return memory_->write(account, secret);
  }
  Status erase(std::string_view account) override { return memory_->erase(account); }
  Status erase_all(std::span<const std::string> accounts) override {
    return memory_->erase_all(accounts);
  }
  EntryList list() override { return memory_->list(); }
  // Only the first call waits. The flag is cleared beforehand because the promise gives out its
  // future just once, and later saves must pass straight through.
  Status write_all(std::span<const EntryWrite> writes) override {
    if (!held_) return memory_->write_all(writes);
    held_ = false;
    // Not a time limit of the test: it only turns a hang into a failure.
    if (release_.get_future().wait_for(std::chrono::minutes{1}) != std::future_status::ready) {
      return Status::failure("never let go");
    }
    return memory_->write_all(writes);
  }
  void let_go() { release_.set_value(); }

 private:
  std::shared_ptr<MemoryCredentialStore> memory_;
  bool held_ = true;
  std::promise<void> release_;
};

// The page may send a request while a save is under way; the caller's main loop keeps running
// meanwhile, and the request is answered after the save, with what it stored.
TEST_F(VaultTest, ARequestDuringASaveIsAnsweredAfterItWhileTheMainLoopRuns) {
  store({{"a", "1"}});
  auto held = std::make_shared<HeldStore>(memory);
  // Built directly rather than with `open()`, which would bypass the holding store.
  Vault vault{std::make_unique<KeychainStore>(held)};
  // Loads before the idle callback is queued, so that the callback can only run during the save.
  ASSERT_EQ(vault.get("a"), "1");

  // GLib takes a plain function pointer, so the callback captures nothing and gets its state
  // through this struct.
  struct During {
    Vault& vault;
    HeldStore& held;
    std::optional<std::string> seen;
    std::optional<Status> saved;
  } during{vault, *held, std::nullopt, std::nullopt};
  // Dispatched only if the save below keeps this thread's main context running.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& during = *static_cast<During*>(data);
        // Has to come first: the get below is answered only after the save, which is itself
        // waiting to be let go.
        during.held.let_go();
        during.seen = during.vault.get("a");
        during.saved = during.vault.set("b", "2");
        return G_SOURCE_REMOVE;
      },
      &during);

  ASSERT_TRUE(vault.set("a", "new").ok());
  EXPECT_EQ(during.seen, "new");
  ASSERT_TRUE(during.saved.has_value());
  EXPECT_TRUE(during.saved->ok()) << during.saved->error();
  // Counting from the seeded 4, the outer save wrote generation 5 and the one from the callback 6.
  EXPECT_EQ(memory->peek("vault"), "6:1");  // two saves, one after the other
  EXPECT_EQ(open()->get("a"), "new");
  EXPECT_EQ(open()->get("b"), "2");
}

// A caller whose thread's main context is run by another thread cannot dispatch it, so it waits
// without it.
TEST_F(VaultTest, ACallerOnAThreadWithoutItsOwnMainLoopIsAnswered) {
  auto vault = open();
  struct Call {
    Vault& vault;
    GMainLoop* loop;
    std::optional<Status> saved;
    std::thread caller;
  } call{*vault, g_main_loop_new(nullptr, FALSE), std::nullopt, {}};
  // Queued rather than called directly, so the caller thread starts only once the loop below is
  // running and this thread owns the context.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& call = *static_cast<Call*>(data);
        call.caller = std::thread{[&call] {
          call.saved = call.vault.set("a", "1");
          // Ends the loop from the caller thread, after the result is stored.
          g_main_loop_quit(call.loop);
        }};
        return G_SOURCE_REMOVE;
      },
      &call);
  g_main_loop_run(call.loop);  // this thread owns the default main context meanwhile
  // The loop returns only after the callback has finished, so the thread is already assigned here.
  // Joining it before `saved` is read makes its write visible.
  call.caller.join();
  g_main_loop_unref(call.loop);
  ASSERT_TRUE(call.saved.has_value());
  EXPECT_TRUE(call.saved->ok());
  EXPECT_EQ(open()->get("a"), "1");
}

#endif  // _WIN32

}  // namespace
}  // namespace quillmoor::vault
