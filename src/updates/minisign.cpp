/*
 * Decodes minisign keys and signatures and checks a package file against them. Both texts are
 * unwrapped from Base64 into lines, and selected lines are decoded again into fixed-size binary
 * records. verify_file then runs two checks with the same key: one over the package or its hash,
 * one over the signature plus trusted comment. The comment is handed out only after both hold, and
 * signed_version reads the version from it.
 */
#include "updates/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace norvane::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads. It answers 1 when the library was
  // already initialised, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  // Four characters give at most three bytes, and the extra 3 cover a partial group: 10 characters
  // reserve 2 * 3 + 3 = 9 bytes. The real length is cut down afterwards.
  std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Line breaks inside the text are skipped. Decoding can stop early at a foreign character, so
  // `end` must have reached the end of the input or the whole text is refused.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// The file's lines, after Base64 decoding of the outer wrapping.
std::optional<std::vector<std::string>> lines_of(std::string_view base64_file) {
  auto decoded = from_base64(trim_line(base64_file));
  if (!decoded) return std::nullopt;
  std::string text(decoded->begin(), decoded->end());
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" gives two. Blank lines in between are kept, so
  // callers can rely on fixed line positions.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(trim_line(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// The package file; mapped only when a signature needs all of its bytes at once.
class MappedFile {
 public:
  // A failure returns with `ok_` still false, and the destructor releases whatever was opened by
  // then. Callers must test ok() before using the rest.
  MappedFile(const std::filesystem::path& path, bool map) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return;
    size_ = size_t(info.st_size);
    // mmap refuses a length of zero, so an empty file counts as opened without a mapping. The
    // descriptor stays open in either mode, because hashing reads through it.
    if (size_ == 0 || !map) {
      ok_ = true;
      return;
    }
    void* data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (data == MAP_FAILED) return;
    data_ = static_cast<const uint8_t*>(data);
    ok_ = true;
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  // Gives a valid pointer even when nothing is mapped; size() is 0 for an empty file, so no byte
  // is read through it.
  const uint8_t* data() const { return data_ ? data_ : reinterpret_cast<const uint8_t*>(""); }
  size_t size() const { return size_; }

 private:
  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

// Hashes in pieces of up to 1 MiB, so memory use does not grow with the package. pread takes its
// own offset and leaves the descriptor's position alone. A read error yields false, and the hash
// is then not usable.
bool blake2b_of_file(int fd, std::array<uint8_t, crypto_generichash_BYTES_MAX>& hash) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::vector<uint8_t> buffer(1 << 20);
  off_t offset = 0;
  while (true) {
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) return false;
    if (got == 0) break;
    crypto_generichash_update(&state, buffer.data(), size_t(got));
    offset += got;
  }
  crypto_generichash_final(&state, hash.data(), hash.size());
  return true;
}

}  // namespace

std::optional<PublicKey> decode_public_key(std::string_view base64_file) {
  auto lines = lines_of(base64_file);
  if (!lines || lines->size() < 2 || !(*lines)[0].starts_with(kUntrusted)) return std::nullopt;
  auto bytes = from_base64((*lines)[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the copy
  // offsets 2 and 10.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

// `out` is written only after every check has passed, so a failed call leaves it as it was.
std::string decode_signature(std::string_view base64_file, Signature& out) {
  auto lines = lines_of(base64_file);
  if (!lines || lines->size() < 4 || !(*lines)[0].starts_with(kUntrusted) || !(*lines)[2].starts_with(kTrusted))
    return kInvalidEncoding;
  auto signature = from_base64((*lines)[1]);
  auto global = from_base64((*lines)[3]);
  // 74 is 2 + 8 + 64. The sizes are tested first, which makes the byte reads and copies below stay
  // in range.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return kInvalidEncoding;
  if ((*signature)[0] != 'E' || ((*signature)[1] != 'd' && (*signature)[1] != 'D')) return kUnexpectedAlgorithm;
  out.prehashed = (*signature)[1] == 'D';
  std::memcpy(out.key_id.data(), signature->data() + 2, 8);
  std::memcpy(out.signature.data(), signature->data() + 10, 64);
  out.trusted_comment = (*lines)[2].substr(kTrusted.size());
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return "";
}

Verified verify_file(const std::filesystem::path& file, std::string_view public_key_base64,
                     std::string_view signature_base64) {
  if (!sodium_ready()) return {kVerificationFailed, {}};
  auto key = decode_public_key(public_key_base64);
  if (!key) return {kInvalidEncoding, {}};
  Signature signature;
  if (std::string error = decode_signature(signature_base64, signature); !error.empty()) return {error, {}};
  // Comparing ids gives a clearer message for a wrong key. It proves nothing by itself; the
  // signature checks below decide.
  if (signature.key_id != key->key_id) return {kOtherKey, {}};

  MappedFile package(file, !signature.prehashed);
  if (!package.ok()) return {kVerificationFailed, {}};
  bool holds;
  if (signature.prehashed) {
    // The signed message here is the 64-byte hash itself, not the file.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    holds = blake2b_of_file(package.fd(), hash) &&
            crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key->key.data()) == 0;
  } else {
    holds = crypto_sign_verify_detached(signature.signature.data(), package.data(), package.size(),
                                        key->key.data()) == 0;
  }
  if (!holds) return {kVerificationFailed, {}};

  // The order matters: the 64 signature bytes first, then the comment text without its "trusted
  // comment: " prefix. This ties the comment to this one package signature.
  std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key->key.data()) != 0)
    return {kVerificationFailed, {}};
  return {"", signature.trusted_comment};
}

// For "file:a.zip\tversion:1.4.0" the first field fails the prefix test, `start` moves past the
// tab, and the answer is "1.4.0". A field with nothing after the colon gives an empty string, not
// nullopt.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  size_t start = 0;
  while (start <= trusted_comment.size()) {
    size_t end = trusted_comment.find('\t', start);
    std::string_view field = trusted_comment.substr(start, end == std::string_view::npos ? end : end - start);
    if (field.starts_with("version:")) return std::string(field.substr(8));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace norvane::updates
