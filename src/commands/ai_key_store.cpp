/*
 * Passes one fixed description of the secret, its user name, display label and size limit, to the
 * shared secret functions.
 */
#include "commands/ai_key_store.h"

namespace norvane {
namespace {

constexpr SecretKind kAiKey{kAiKeyUser, "the key", kMaxAiKeyBytes};

}  // namespace

SecretRead ai_key_get() { return secret_get(kAiKey); }

std::string ai_key_set(std::string_view key) { return secret_set(kAiKey, key); }

std::string ai_key_clear() { return secret_clear(kAiKey); }

}  // namespace norvane
