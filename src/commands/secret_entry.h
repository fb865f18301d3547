// One secret of the application in the system's credential store, under the service "com.norvane" and a user name
// of its own: read, replaced and forgotten, nothing cached. Each kind of secret brings its rules (the entry's name,
// the word its errors use, a size bound); the token and AI key stores are thin layers over this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

inline constexpr const char* kSecretService = "com.norvane";

struct SecretKind {
  const char* user;  // the entry's name in the credential store
  const char* noun;  // how errors name the secret: "the token", "the key"
  size_t max_bytes;  // keeps a runaway value out of the keyring
};

// error is empty on success; it is the whole command error text ("credential store: ...") otherwise.
struct SecretRead {
  std::optional<std::string> secret;
  std::string error;
};

SecretRead secret_get(const SecretKind& kind);
// Stores the value unchanged; refuses one over the bound or holding a control character, which would travel into
// headers and logs.
std::string secret_set(const SecretKind& kind, std::string_view value);
// A missing entry counts as cleared.
std::string secret_clear(const SecretKind& kind);

}  // namespace norvane
