/*
 * Signs files with the minisign program and checks them with verify_file, which returns an error
 * text and, on success, the signed comment. The refusal tests alter one input at a time and expect
 * the matching error. signed_version is tested separately on plain comment strings, as it only
 * parses text and verifies nothing.
 */
#include "updates/minisign.h"

#include "support.h"

namespace norvane::updates {
namespace {

using namespace testing;

class Signatures : public ::testing::Test {
 protected:
  TempDir dir;
  SigningKey key;
  // Built from `dir`, so it must stay declared after it.
  fs::path file = dir.path / "package.zip";
  void SetUp() override { write_text(file, std::string(100000, 'n')); }
};

// By default minisign signs a hash of the file, and in legacy mode the file itself; verify_file
// must tell them apart from the signature alone, since it is not told which was used.
TEST_F(Signatures, HoldForBothAlgorithmsAndGiveTheTrustedComment) {
  for (bool legacy : {false, true}) {
    std::string signature = key.sign(file, "timestamp:1\tfile:package.zip\tversion:0.14.0", legacy);
    Verified verified = verify_file(file, key.pubkey(), signature);
    EXPECT_EQ(verified.error, "") << legacy;
    EXPECT_EQ(verified.trusted_comment, "timestamp:1\tfile:package.zip\tversion:0.14.0");
  }
}

TEST_F(Signatures, RefuseEveryChangeWithItsText) {
  std::string signature = key.sign(file, "version:0.14.0");
  SigningKey other;
  // sign() returns the file in Base64, so the plain text is read from the copy it leaves on disk,
  // edited, and encoded again for the table.
  std::string decoded = read_text(file.string() + ".minisig");
  std::string tampered = decoded;
  tampered.replace(tampered.find("version:0.14.0"), 14, "version:0.15.0");
  fs::path changed = dir.path / "changed.zip";
  // The same content with one byte added, checked against the signature of the original.
  write_text(changed, std::string(100000, 'n') + "!");
  struct Case {
    const char* what;
    fs::path file;
    std::string pubkey;
    std::string signature;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {"other bytes", changed, key.pubkey(), signature, kVerificationFailed},
           {"other key", file, other.pubkey(), signature, kOtherKey},
           {"changed trusted comment", file, key.pubkey(), base64(tampered), kVerificationFailed},
           {"signature not Base64", file, key.pubkey(), "not base64!", kInvalidEncoding},
           {"signature not a minisign file", file, key.pubkey(), base64("hello\nworld\n"), kInvalidEncoding},
           {"key not a minisign key", file, base64("untrusted comment: x\nAAAA\n"), signature, kInvalidEncoding},
       })
    EXPECT_EQ(verify_file(c.file, c.pubkey, c.signature).error, c.error) << c.what;
}

TEST_F(Signatures, RefuseAnUnknownAlgorithm) {
  // Called for the .minisig file it writes; the returned Base64 is not needed.
  key.sign(file, "version:0.14.0");
  std::string text = read_text(file.string() + ".minisig");
  // The second line is Base64 of "ED" + key id + signature; "Ex" is no algorithm.
  size_t start = text.find('\n') + 1, end = text.find('\n', start);
  std::string line = text.substr(start, end - start);
  // Base64 text is longer than the bytes it encodes, so its length is ample room: 100 characters
  // hold 74 bytes. `length` receives the real count.
  std::vector<unsigned char> raw(line.size());
  size_t length = 0;
  sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  // Only the second algorithm byte changes. Key id and signature stay as they were, so the error
  // must come from the algorithm and not from a different key.
  raw[1] = 'x';
  // Only the first `length` bytes are encoded again; the unused tail of the buffer would make the
  // line too long.
  text.replace(start, end - start, base64(std::string(raw.begin(), raw.begin() + long(length))));
  EXPECT_EQ(verify_file(file, key.pubkey(), base64(text)).error, kUnexpectedAlgorithm);
}

// Fields are separated by tabs, so with a space "timestamp:1 version:1.2.0" is a single field and
// holds no version. The first match wins, a leading v is kept, and "version:" gives an empty
// string, which differs from having no version field.
TEST(SignedVersion, IsTheFirstVersionFieldOfTheTrustedComment) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  };
  for (const auto& [comment, version] : std::initializer_list<Case>{
           {"version:1.2.0", "1.2.0"},
           {"timestamp:1\tversion:v1.2.0\tversion:9.9.9", "v1.2.0"},
           {"timestamp:1 version:1.2.0", std::nullopt},
           {"timestamp:1\tfile:x", std::nullopt},
           {"", std::nullopt},
           {"version:", ""}})
    EXPECT_EQ(signed_version(comment), version) << comment;
}

}  // namespace
}  // namespace norvane::updates
