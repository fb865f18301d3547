// The system credential store: the Secret Service (gnome-keyring, KWallet, ...) reached over D-Bus through
// libsecret. One item per (service, user) pair, found by those two attributes of our own schema and kept in the
// default collection, so it survives restarts and is readable only inside the user's session.
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "commands/credential_store.h"

namespace norvane {
namespace {

const SecretSchema kSchema = {
    "com.norvane.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes attributes_for(const std::string& service, const std::string& user) {
  // The table borrows the strings; the callers keep them alive for the call.
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("user"), const_cast<char*>(user.c_str()));
  return Attributes(table);
}

std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message && *error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(SecretService* service) : service_(service) {}
  ~SecretServiceStore() override { g_object_unref(service_); }

  CredentialRead read(std::string_view service, std::string_view user) override {
    std::string s(service), u(user);
    Attributes attributes = attributes_for(s, u);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, &kSchema, attributes.get(), nullptr, &error);
    if (error) return {CredentialStatus::failed, {}, take_message(error, "the secret could not be read")};
    if (!value) return {CredentialStatus::missing, {}, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    CredentialRead read{CredentialStatus::done, std::string(bytes, length), {}};
    secret_value_unref(value);
    return read;
  }

  CredentialChange write(std::string_view service, std::string_view user, std::string_view secret) override {
    std::string s(service), u(user);
    Attributes attributes = attributes_for(s, u);
    std::string label = "Norvane " + u;
    // Stored with its length, so a secret holding a NUL byte comes back whole.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    gboolean stored = secret_service_store_sync(service_, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (!stored || error) return {CredentialStatus::failed, take_message(error, "the secret could not be stored")};
    return {CredentialStatus::done, {}};
  }

  CredentialChange remove(std::string_view service, std::string_view user) override {
    std::string s(service), u(user);
    Attributes attributes = attributes_for(s, u);
    GError* error = nullptr;
    gboolean removed = secret_service_clear_sync(service_, &kSchema, attributes.get(), nullptr, &error);
    if (error) return {CredentialStatus::failed, take_message(error, "the secret could not be deleted")};
    return {removed ? CredentialStatus::done : CredentialStatus::missing, {}};
  }

 private:
  SecretService* service_;
};

}  // namespace

std::optional<std::string> install_system_credential_store() {
  GError* error = nullptr;
  // Opening the transfer session makes a round trip, so an absent bus or service shows up here, at start-up.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    std::string reason = take_message(error, "the Secret Service could not be reached");
    set_default_credential_store(nullptr, reason);
    return reason;
  }
  g_clear_error(&error);
  set_default_credential_store(std::make_shared<SecretServiceStore>(service));
  return std::nullopt;
}

}  // namespace norvane
