/*
 * Reads, stores and deletes a single token in the credential store, under the fixed kTokenService
 * and kTokenUser. Each call makes its own entry, so nothing is kept between calls, and error texts
 * get a common prefix from failure.
 */
#include "token_store.h"

#include "credential_store.h"

namespace norvane {
namespace {

std::string failure(const std::string& error) { return "credential store: " + error; }

}  // namespace

TokenRead token_get() {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return {std::nullopt, failure(error)};
  CredentialRead read = entry->read_password();
  switch (read.status) {
    case CredentialStatus::done: return {std::move(read.secret), {}};
    // An absent token is not an error: the empty error text tells it apart from a failed read.
    case CredentialStatus::missing: return {std::nullopt, {}};
    case CredentialStatus::failed: break;
  }
  return {std::nullopt, failure(read.error)};
}

std::string token_set(std::string_view token) {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return failure(error);
  // Exactly kMaxTokenBytes is still accepted.
  if (token.size() > kMaxTokenBytes) {
    return failure("the token is longer than " + std::to_string(kMaxTokenBytes) + " bytes");
  }
  CredentialChange change = entry->write_password(token);
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

std::string token_clear() {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return failure(error);
  CredentialChange change = entry->delete_password();
  // Only the failed status yields a text; an empty string means success.
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

}  // namespace norvane
