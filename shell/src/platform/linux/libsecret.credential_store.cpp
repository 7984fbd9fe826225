// Linux credential store: the Secret Service (GNOME Keyring, KWallet) through libsecret. Each
// entry is one item in the default collection with the attributes service and account.

#include <libsecret/secret.h>

#include <memory>
#include <utility>

#include "vault/credential_store.hpp"

namespace quillmoor::vault {
namespace {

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

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemsFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, TableUnref>;
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

std::string describe(const GError* error) {
  return error && error->message ? error->message : "the keyring failed without a reason";
}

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
    if (ErrorPtr error{raw_error}) return EntryError{describe(error.get())};

    if (items) {
      auto* item = static_cast<SecretItem*>(items->data);
      if (secret_item_get_locked(item)) return EntryError{std::string{kLocked}};
      ValuePtr value{secret_item_get_secret(item)};
      if (!value) return EntryError{"the keyring did not hand out the secret"};
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      return std::string{bytes, length};
    }

    // An empty answer from a locked collection says nothing about what it holds.
    ObjectPtr<SecretCollection> collection{secret_collection_for_alias_sync(
        service, "default", SECRET_COLLECTION_NONE, nullptr, &raw_error)};
    if (ErrorPtr error{raw_error}) return EntryError{describe(error.get())};
    if (collection && secret_collection_get_locked(collection.get())) {
      return EntryError{std::string{kLocked}};
    }
    return EntryMissing{};
  }

  Status write(std::string_view account, std::string_view secret) override {
    GError* raw_error = nullptr;
    auto* service = connect(&raw_error);
    if (!service) return Status::failure(describe(ErrorPtr{raw_error}.get()));

    auto attributes = attributes_for(account);
    ValuePtr value{
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain")};
    const std::string label = std::string{account} + " (" + service_ + ")";
    const bool stored =
        secret_service_store_sync(service, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value.get(), nullptr, &raw_error);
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
    if (!cleared) return Status::failure("no such entry");
    return Status::done();
  }

 private:
  SecretService* connect(GError** error) {
    if (!service_object_) {
      service_object_.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error));
    }
    return service_object_.get();
  }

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

std::unique_ptr<CredentialStore> open_system_credential_store(std::string service) {
  return std::make_unique<LibsecretCredentialStore>(std::move(service));
}

}  // namespace quillmoor::vault
