/*
 * Reads, writes and deletes one credential entry per SecretKind. Each call opens its entry anew
 * from the service name and kind.user, so the three functions share no state. Failures come back
 * as text under one common prefix, while a missing entry is not treated as a failure.
 */
#include "commands/secret_entry.h"

#include "commands/credential_store.h"

namespace norvane {
namespace {

std::string failure(const std::string& error) { return "credential store: " + error; }

// C0 controls, DEL and the C1 controls as UTF-8 (U+0080 to U+009F).
bool has_control_character(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    auto byte = static_cast<unsigned char>(value[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    // U+0085 arrives as the bytes C2 85 and is caught here as a pair, while C3 85 (U+00C5, a
    // letter) passes, as does a C2 that ends the value.
    if (byte == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(value[i + 1]) <= 0x9f)
      return true;
  }
  return false;
}

}  // namespace

SecretRead secret_get(const SecretKind& kind) {
  std::string error;
  auto entry = CredentialEntry::make(kSecretService, kind.user, error);
  if (!entry) return {std::nullopt, failure(error)};
  CredentialRead read = entry->read_password();
  switch (read.status) {
    case CredentialStatus::done: return {std::move(read.secret), {}};
    // Secret and error both stay empty here, so callers must test the optional to tell a missing
    // entry from a stored one.
    case CredentialStatus::missing: return {std::nullopt, {}};
    case CredentialStatus::failed: break;
  }
  return {std::nullopt, failure(read.error)};
}

std::string secret_set(const SecretKind& kind, std::string_view value) {
  std::string error;
  auto entry = CredentialEntry::make(kSecretService, kind.user, error);
  if (!entry) return failure(error);
  // The bound counts bytes, and exactly max_bytes still passes. Both checks precede the write, so
  // a refused value leaves the stored one untouched.
  if (value.size() > kind.max_bytes) {
    return failure(std::string(kind.noun) + " is longer than " + std::to_string(kind.max_bytes) + " bytes");
  }
  if (has_control_character(value)) return failure(std::string(kind.noun) + " holds a control character");
  CredentialChange change = entry->write_password(value);
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

std::string secret_clear(const SecretKind& kind) {
  std::string error;
  auto entry = CredentialEntry::make(kSecretService, kind.user, error);
  if (!entry) return failure(error);
  CredentialChange change = entry->delete_password();
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

}  // namespace norvane
