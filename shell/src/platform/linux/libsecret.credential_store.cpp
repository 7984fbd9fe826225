// Linux credential store: the Secret Service (GNOME Keyring, KWallet) through libsecret. Each
// entry is one item in the default collection with the attributes service and account.

#include <libsecret/secret.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vault/credential_store.hpp"

namespace quillmoor::vault {
namespace {

// SECRET_SCHEMA_DONT_MATCH_NAME makes lookups compare the attributes alone, so an item with the
// same service and account is found even if it was stored under another schema name. The null name
// ends the attribute list.
const SecretSchema kSchema = {"org.freedesktop.Secret.Generic",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

constexpr std::string_view kLocked = "the keyring is locked";

// These deleters need no null check, because unique_ptr calls its deleter only for a non-null
// pointer.
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// Releases each item's reference along with the list itself.
struct ItemsFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, TableUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Accepts null, so callers can pass on the error of a call that failed without giving one.
std::string describe(const GError* error) {
  return error && error->message ? error->message : "the keyring failed without a reason";
}

// Asynchronous calls started together and waited for as one step. Their answers arrive on a main
// context of the step's own, pushed on the calling thread for its lifetime, so waiting dispatches
// nothing else of that thread.
class CallStep {
 public:
  // GLib delivers an asynchronous call's answer to the context that was the thread's default when
  // the call started. Calls therefore have to be started while the step exists, and on the thread
  // that made it.
  CallStep() : context_{g_main_context_new()} { g_main_context_push_thread_default(context_); }
  // The pop must happen on the same thread as the push and in reverse order, which holds as long
  // as a step is a local variable.
  ~CallStep() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  // Each answer points back to its step, so a copied step would hold answers that count down the
  // original.
  CallStep(const CallStep&) = delete;
  CallStep& operator=(const CallStep&) = delete;

  // One call's answer; its address is the call's user data.
  struct Answer {
    CallStep* step;
    std::optional<std::string> failure;
    std::optional<std::string> text;  // for a call that reads
  };
  // Raises the count before the call is made. Each start must be matched by exactly one finish, or
  // wait would never return.
  Answer* start() {
    ++pending_;
    return &answers_.emplace_back(Answer{this, std::nullopt, std::nullopt});
  }
  // Called once from each call's callback with what its finish function gave.
  static Answer& finish(gpointer data, bool done, GError* raw_error, std::string_view not_done) {
    // Takes ownership of the error. Its message wins; not_done is used when the call reports no
    // success and gives no error either.
    auto& answer = *static_cast<Answer*>(data);
    ErrorPtr error{raw_error};
    if (error) {
      answer.failure = describe(error.get());
    } else if (!done) {
      answer.failure = std::string{not_done};
    }
    // A plain counter is enough: the callbacks run inside wait, on the thread that also started
    // the calls.
    --answer.step->pending_;
    return answer;
  }
  // Waits for every call; answers the first failure in the order the calls were started.
  Status wait() {
    while (pending_ > 0) g_main_context_iteration(context_, TRUE);
    // Reached only when no call is pending. If the second and third calls fail and the third
    // answers first, the second's failure is still the one returned.
    for (const auto& answer : answers_) {
      if (answer.failure) return Status::failure(*answer.failure);
    }
    return Status::done();
  }
  const std::deque<Answer>& answers() const { return answers_; }

 private:
  GMainContext* context_;
  std::deque<Answer> answers_;  // stable addresses
  std::size_t pending_ = 0;
};

// Stores secrets under one service name, one item per account. Each operation that reaches the
// keyring first obtains the shared service connection through connect. Single entries use blocking
// calls; the batch methods and list start many calls at once and collect them in a CallStep.
class LibsecretCredentialStore final : public CredentialStore {
 public:
  explicit LibsecretCredentialStore(std::string service) : service_{std::move(service)} {}

  EntryRead read(std::string_view account) override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return EntryError{describe(ErrorPtr{raw_error}.get())};

    auto attributes = attributes_for(account);
    // Unlocking may show the desktop's unlock prompt; a dismissed prompt leaves the item locked.
    ItemsPtr items{secret_service_search_sync(
        service, &kSchema, attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw_error)};
    // The code goes on only if raw_error is null, so the same variable can serve the next call.
    if (ErrorPtr error{raw_error}) return EntryError{describe(error.get())};

    // A null list is an empty one. The search doesn't ask for all matches, so at most one item
    // comes back and the first is the answer.
    if (items) {
      auto* item = static_cast<SecretItem*>(items->data);
      if (secret_item_get_locked(item)) return EntryError{std::string{kLocked}};
      ValuePtr value{secret_item_get_secret(item)};
      if (!value) return EntryError{"the keyring did not hand out the secret"};
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      // The secret is copied by length, so zero bytes inside it survive, and before value releases
      // the buffer.
      return std::string{bytes, length};
    }

    // An empty answer from a locked collection says nothing about what it holds.
    ObjectPtr<SecretCollection> collection{secret_collection_for_alias_sync(
        service, "default", SECRET_COLLECTION_NONE, nullptr, &raw_error)};
    if (ErrorPtr error{raw_error}) return EntryError{describe(error.get())};
    // No default collection at all is not a locked one: the entry is then reported as missing.
    if (collection && secret_collection_get_locked(collection.get())) {
      return EntryError{std::string{kLocked}};
    }
    return EntryMissing{};
  }

  // Storing under attributes that already exist in the collection updates that item, so writing an
  // account twice keeps the later secret.
  Status write(std::string_view account, std::string_view secret) override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return Status::failure(describe(ErrorPtr{raw_error}.get()));

    auto attributes = attributes_for(account);
    ValuePtr value{
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain")};
    // The label is what keyring tools display: account "mail" under service "app" reads "mail
    // (app)". Lookups go by the attributes and never use it.
    const std::string label = std::string{account} + " (" + service_ + ")";
    const bool stored =
        secret_service_store_sync(service, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value.get(), nullptr, &raw_error);
    // A store that fails without an error takes this path too, and describe then supplies its
    // fallback text.
    if (ErrorPtr error{raw_error}; !stored || error) return Status::failure(describe(error.get()));
    return Status::done();
  }

  Status erase(std::string_view account) override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return Status::failure(describe(ErrorPtr{raw_error}.get()));

    auto attributes = attributes_for(account);
    const bool cleared =
        secret_service_clear_sync(service, &kSchema, attributes.get(), nullptr, &raw_error);
    if (ErrorPtr error{raw_error}) return Status::failure(describe(error.get()));
    // No error and nothing cleared means that no item matched, which counts as a failure here.
    if (!cleared) return Status::failure("no such entry");
    return Status::done();
  }

  Status write_all(std::span<const EntryWrite> writes) override {
    // Nothing to write succeeds without contacting the keyring.
    if (writes.empty()) return Status::done();
    // The first alone: it may have to create or unlock the default collection, with the desktop's
    // prompt, and the others then find it ready instead of each asking.
    if (auto first = write(writes.front().account, writes.front().secret); !first) return first;

    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return Status::failure(describe(ErrorPtr{raw_error}.get()));
    CallStep step;
    // With three writes, the first is already stored and the other two run side by side; with one,
    // the loop is empty and wait returns at once. The batch is not a transaction: entries stored
    // before or beside a failed one stay stored.
    for (const auto& [account, secret] : writes.subspan(1)) {
      auto attributes = attributes_for(account);
      ValuePtr value{
          secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain")};
      const std::string label = std::string{account} + " (" + service_ + ")";
      secret_service_store(
          service, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
          value.get(), nullptr,
          [](GObject* source, GAsyncResult* result, gpointer answer) {
            // The callback runs later, inside step.wait, when this pass's locals are gone. It
            // therefore uses nothing but its arguments and the answer slot.
            GError* error = nullptr;
            const bool stored = secret_service_store_finish(SECRET_SERVICE(source), result, &error);
            CallStep::finish(answer, stored, error, "the keyring did not store the secret");
          },
          step.start());
    }
    return step.wait();
  }

  // One missing account doesn't stop the others: each call is started and waited for, and only
  // then is the first failure returned.
  Status erase_all(std::span<const std::string> accounts) override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return Status::failure(describe(ErrorPtr{raw_error}.get()));

    CallStep step;
    for (const auto& account : accounts) {
      auto attributes = attributes_for(account);
      secret_service_clear(
          service, &kSchema, attributes.get(), nullptr,
          [](GObject* source, GAsyncResult* result, gpointer answer) {
            GError* error = nullptr;
            const bool cleared =
                secret_service_clear_finish(SECRET_SERVICE(source), result, &error);
            CallStep::finish(answer, cleared, error, "no such entry");
          },
          step.start());
    }
    return step.wait();
  }

  // Plain D-Bus calls: libsecret's own search would set up an object proxy for every item, one
  // after the other, only to read one attribute.
  EntryList list() override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return EntryError{describe(ErrorPtr{raw_error}.get())};
    auto* proxy = G_DBUS_PROXY(service);
    auto* connection = g_dbus_proxy_get_connection(proxy);
    const char* bus_name = g_dbus_proxy_get_name(proxy);

    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    // Only the service is given, so the search matches its items for any account.
    g_variant_builder_add(&attributes, "{ss}", "service", service_.c_str());
    VariantPtr found{g_dbus_connection_call_sync(
        connection, bus_name, g_dbus_proxy_get_object_path(proxy), "org.freedesktop.Secret.Service",
        "SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error)};
    if (ErrorPtr error{raw_error}) return EntryError{describe(error.get())};

    // Attributes can be read without unlocking, so no prompt is shown.
    CallStep step;
    GVariantIter* unlocked = nullptr;
    GVariantIter* locked = nullptr;
    // SearchItems returns two lists of object paths, unlocked and locked. Both are walked, so
    // accounts in a locked collection are listed as well. The iterators are owned here and freed
    // after each pass.
    g_variant_get(found.get(), "(aoao)", &unlocked, &locked);
    for (GVariantIter* paths : {unlocked, locked}) {
      const gchar* path = nullptr;
      // "&o" lends the path out of found without copying it, so found has to outlive the loop.
      while (g_variant_iter_next(paths, "&o", &path)) {
        g_dbus_connection_call(
            connection, bus_name, path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              GError* error = nullptr;
              VariantPtr reply{
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
              auto& answer = CallStep::finish(data, reply != nullptr, error, "no attributes");
              // This return must stay after finish, which has already counted the call down;
              // leaving earlier would keep wait blocked.
              if (!reply) return;
              // The reply is a tuple holding a variant that holds the dictionary, so it is
              // unwrapped twice: first the tuple's child 0, then the variant's content.
              VariantPtr boxed{g_variant_get_child_value(reply.get(), 0)};
              VariantPtr item_attributes{g_variant_get_variant(boxed.get())};
              const gchar* account = nullptr;
              // The type is checked before the lookup because the lookup works on dictionaries
              // only. An item without an account leaves text empty and is skipped below. The
              // borrowed string is copied into the answer before the reply is released.
              if (g_variant_is_of_type(item_attributes.get(), G_VARIANT_TYPE("a{ss}")) &&
                  g_variant_lookup(item_attributes.get(), "account", "&s", &account)) {
                answer.text = account;
              }
            },
            step.start());
      }
      g_variant_iter_free(paths);
    }
    // An item that went away since the search has no account to list.
    (void)step.wait();
    std::vector<std::string> accounts;
    // Answers are read in the order the calls were started, unlocked items before locked ones,
    // whatever order the replies came in.
    for (const auto& answer : step.answers()) {
      if (answer.text) accounts.push_back(*answer.text);
    }
    return accounts;
  }

 private:
  // Connects on first use and keeps the connection for later calls. A failure stores nothing, so
  // the next operation tries again. The returned pointer stays owned by the store, and error is
  // set only when the result is null.
  SecretService* connect(GError** error) {
    if (!service_object_) {
      service_object_.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error));
    }
    return service_object_.get();
  }

  // The table frees its keys and values with g_free, so each one must be a heap copy, even the
  // literal names. The account is copied by length because a string_view need not end in a zero
  // byte.
  AttributesPtr attributes_for(std::string_view account) const {
    AttributesPtr attributes{g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)};
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service_.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("account"),
                        g_strndup(account.data(), account.size()));
    return attributes;
  }

  std::string service_;
  ObjectPtr<SecretService> service_object_;
};

}  // namespace

// The service name separates stores: two stores opened with different names don't see each other's
// entries, even for the same account. The keyring isn't contacted until the first operation needs
// it.
std::unique_ptr<CredentialStore> open_system_credential_store(std::string service) {
  return std::make_unique<LibsecretCredentialStore>(std::move(service));
}

}  // namespace quillmoor::vault
