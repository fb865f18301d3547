// minisign signatures over libsodium's Ed25519.
//
// Both inputs arrive as Base64 of the whole minisign file (the feed and the configuration carry them that way).
// Public-key file:   "untrusted comment: …\n" Base64("Ed" | key id (8) | public key (32)) "\n"
// Signature file:    "untrusted comment: …\n" Base64(algorithm (2) | key id (8) | signature (64)) "\n"
//                    "trusted comment: " text "\n" Base64(global signature (64)) "\n"
// The algorithm is "Ed" (the package's bytes signed as they are) or "ED" (their BLAKE2b-512 signed). The global
// signature covers the signature followed by the trusted comment's text, so the comment cannot be swapped.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::updates {

inline constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kOtherKey = "The signature was created with a different key than the one provided";
inline constexpr const char* kUnexpectedAlgorithm = "Unexpected signature algorithm";
inline constexpr const char* kVerificationFailed = "The signature verification failed";

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

struct Verified {
  std::string error;            // empty when the package holds
  std::string trusted_comment;  // only once both signatures hold
};

std::optional<PublicKey> decode_public_key(std::string_view base64_file);
// Empty error: decoded. Otherwise kInvalidEncoding or kUnexpectedAlgorithm.
std::string decode_signature(std::string_view base64_file, Signature& out);

// Checks the file's bytes, then the trusted comment, against the key; reads the file in pieces ("ED") or maps it
// ("Ed", whose signature covers the whole message at once).
Verified verify_file(const std::filesystem::path& file, std::string_view public_key_base64,
                     std::string_view signature_base64);

// The first tab-separated field of the trusted comment that starts with "version:", without that prefix.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace norvane::updates
