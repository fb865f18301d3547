// The credential-store layer: one secret per (service, user) pair, kept by the system's credential store.
//
// The host keeps exactly one secret (the session token), so the layer is three calls on an entry and nothing more.
// A missing entry is an outcome of its own, told apart from failures; every failure carries a display text.
// Secrets never pass through a log or a message: failures describe what went wrong, never what was stored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

enum class CredentialStatus { done, missing, failed };

// The outcome of a read: the secret when status is done; the display text when status is failed.
struct CredentialRead {
  CredentialStatus status = CredentialStatus::failed;
  std::string secret;
  std::string error;
};

// The outcome of a write or delete: error holds the display text when status is failed.
struct CredentialChange {
  CredentialStatus status = CredentialStatus::failed;
  std::string error;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual CredentialRead read(std::string_view service, std::string_view user) = 0;
  // Creates the entry when it does not exist, replaces its secret otherwise.
  virtual CredentialChange write(std::string_view service, std::string_view user, std::string_view secret) = 0;
  virtual CredentialChange remove(std::string_view service, std::string_view user) = 0;
};

// The process-wide default store: installed once at start-up, read by every token command.
void set_default_credential_store(std::shared_ptr<CredentialStore> store, std::string unavailable_reason = {});
std::shared_ptr<CredentialStore> default_credential_store();

// A handle on one entry of the default store, made fresh for every command.
class CredentialEntry {
 public:
  // Fails with the display text of why no default store is there.
  static std::optional<CredentialEntry> make(std::string service, std::string user, std::string& error);

  CredentialRead read_password() const { return store_->read(service_, user_); }
  CredentialChange write_password(std::string_view secret) const { return store_->write(service_, user_, secret); }
  CredentialChange delete_password() const { return store_->remove(service_, user_); }

 private:
  CredentialEntry(std::shared_ptr<CredentialStore> store, std::string service, std::string user)
      : store_(std::move(store)), service_(std::move(service)), user_(std::move(user)) {}
  std::shared_ptr<CredentialStore> store_;
  std::string service_;
  std::string user_;
};

// Connects to the system's credential store (the Secret Service over D-Bus) and makes it the default store.
// Returns the display text of the failure when no store can be reached; start-up prints
// "credential store unavailable: {error}" and goes on, and the token commands then fail with that reason.
std::optional<std::string> install_system_credential_store();

}  // namespace norvane
