// The session token's keeper: one credential entry ("com.norvane", "session-token") read, replaced and forgotten by
// the commands token_get, token_set and token_clear. Nothing is cached; every read goes to the store.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/secret_entry.h"

namespace norvane {

inline constexpr const char* kTokenService = kSecretService;
inline constexpr const char* kTokenUser = "session-token";
// Server tokens are a few hundred bytes; the bound keeps a runaway value out of the keyring.
inline constexpr size_t kMaxTokenBytes = 16384;

// error is empty on success; it is the whole command error text ("credential store: ...") otherwise.
struct TokenRead {
  std::optional<std::string> token;
  std::string error;
};

TokenRead token_get();
std::string token_set(std::string_view token);
std::string token_clear();

}  // namespace norvane
