// The AI provider's API key: one credential entry ("com.norvane", "ai-api-key") beside the session token's, read,
// replaced and forgotten by the commands ai_key_get, ai_key_set and ai_key_clear. The page keeps no copy of it in
// its own storage; nothing is cached here either.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/secret_entry.h"

namespace norvane {

inline constexpr const char* kAiKeyUser = "ai-api-key";
// Provider keys are well under a kilobyte.
inline constexpr size_t kMaxAiKeyBytes = 4096;

SecretRead ai_key_get();
std::string ai_key_set(std::string_view key);
std::string ai_key_clear();

}  // namespace norvane
