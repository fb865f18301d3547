#include "commands/token_store.h"

#include "commands/credential_store.h"

namespace norvane {
namespace {

std::string failure(const std::string& error) { return "credential store: " + error; }

// C0 controls, DEL and the C1 controls as UTF-8 (U+0080 to U+009F): no server issues them, and they would travel
// into headers and logs.
bool has_control_character(std::string_view token) {
  for (size_t i = 0; i < token.size(); ++i) {
    auto byte = static_cast<unsigned char>(token[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < token.size() && static_cast<unsigned char>(token[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(token[i + 1]) <= 0x9f)
      return true;
  }
  return false;
}

}  // namespace

TokenRead token_get() {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return {std::nullopt, failure(error)};
  CredentialRead read = entry->read_password();
  switch (read.status) {
    case CredentialStatus::done: return {std::move(read.secret), {}};
    case CredentialStatus::missing: return {std::nullopt, {}};
    case CredentialStatus::failed: break;
  }
  return {std::nullopt, failure(read.error)};
}

std::string token_set(std::string_view token) {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return failure(error);
  if (token.size() > kMaxTokenBytes) {
    return failure("the token is longer than " + std::to_string(kMaxTokenBytes) + " bytes");
  }
  if (has_control_character(token)) return failure("the token holds a control character");
  CredentialChange change = entry->write_password(token);
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

std::string token_clear() {
  std::string error;
  auto entry = CredentialEntry::make(kTokenService, kTokenUser, error);
  if (!entry) return failure(error);
  CredentialChange change = entry->delete_password();
  return change.status == CredentialStatus::failed ? failure(change.error) : std::string();
}

}  // namespace norvane
