/*
 * Binds the shared secret functions to one fixed SecretKind, so the size bound, the control
 * character check and the error texts all come from there.
 */
#include "commands/token_store.h"

#include "commands/secret_entry.h"

namespace norvane {
namespace {

constexpr SecretKind kToken{kTokenUser, "the token", kMaxTokenBytes};

}  // namespace

TokenRead token_get() {
  SecretRead read = secret_get(kToken);
  return {std::move(read.secret), std::move(read.error)};
}

std::string token_set(std::string_view token) { return secret_set(kToken, token); }

std::string token_clear() { return secret_clear(kToken); }

}  // namespace norvane
