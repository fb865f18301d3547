/*
 * Serves a tiny brotli-packed web build through AssetServer and checks the status, type, policy
 * header and body of the answers. The fixture packs each file, keeps the packed bytes alive and
 * sorts the file table by path before a server is built on it. Each test declares its fixture
 * ahead of the server, so the bytes outlive the server that reads them. The MIME mapping is tested
 * on its own, without a fixture.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <list>

#include "core/asset_server.h"

namespace norvane {
namespace {

// A small web build: the files as the generator would embed them.
class Fixture {
 public:
  Fixture() {
    add("/index.html", "<!doctype html><script>theme()</script><div id=root></div>");
    add("/assets/index-abc.js", "console.log(1)");
    // The length is explicit because the content starts with a zero byte; built from the bare
    // literal, the string would be empty.
    add("/assets/sqlite3.wasm", std::string("\0asm\1\0\0\0", 8));
    add("/assets/index-abc.css", "body{}");
    add("/manifest.webmanifest", "{}");
    assets.script_hashes = {"'sha256-script'"};
    assets.inline_hashes["/index.html"] = {"'sha256-theme'"};
    // Sorting moves only the table entries, not the packed bytes they point to. Afterwards
    // files[0] is "/assets/index-abc.css", which the damaged-file test relies on.
    std::sort(assets.files.begin(), assets.files.end(), [](auto& a, auto& b) { return a.path < b.path; });
  }

  void add(std::string path, std::string content) {
    auto& packed = storage.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16, 0);
    size_t size = packed.size();
    // On entry size is the room in the buffer, on return the number of bytes written. The buffer
    // is cut to that number before the entry takes its pointer and length, so no padding counts as
    // packed data.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const uint8_t*>(content.data()), &size, packed.data());
    packed.resize(size);
    assets.files.push_back({std::move(path), {packed.data(), packed.size()}, content.size()});
  }

  EmbeddedAssets assets;
  // Owns the packed bytes that the entries in assets.files point into, so it must live as long as
  // they are used. A copied Fixture would still point into the original's storage.
  std::list<std::vector<unsigned char>> storage;
};

const std::vector<CspDirective> kPolicy = {{"default-src", {"'self'"}}, {"script-src", {"'self'", "'wasm-unsafe-eval'"}}};

std::string text_of(const AssetResponse& response) { return std::string(response.body.begin(), response.body.end()); }

// Gives the first header whose name matches exactly, case included. An absent header and an empty
// one both come back as "".
std::string header(const AssetResponse& response, const std::string& name) {
  for (auto& [key, value] : response.headers)
    if (key == name) return value;
  return "";
}

// body_start is a prefix, so "" accepts whatever body comes. The wasm case uses that, since its
// content begins with a zero byte that a C string cannot express.
struct ServeCase {
  const char* path;
  int status;
  const char* type;
  const char* body_start;
};

class Serving : public ::testing::TestWithParam<ServeCase> {};

TEST_P(Serving, LooksUpExactPathsAndFallsBackToIndex) {
  Fixture fixture;
  AssetServer server(fixture.assets, kPolicy);
  auto response = server.serve("app", GetParam().path);
  EXPECT_EQ(response.status, GetParam().status);
  EXPECT_EQ(response.content_type, GetParam().type);
  EXPECT_EQ(text_of(response).rfind(GetParam().body_start, 0), 0u) << text_of(response);
}

// A path without a file gets the index page with status 200, so the page's own routes such as
// "/w/abc/p/def" load. Below "/assets/" a missing file is a 404 instead. Matching is exact:
// "/ASSETS/index-abc.js" counts as a route, and "/assets/../index.html" is not resolved to the
// index page but treated as a missing asset.
INSTANTIATE_TEST_SUITE_P(
    AssetServer, Serving,
    ::testing::Values(ServeCase{"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
                      ServeCase{"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
                      ServeCase{"/w/abc/p/def", 200, "text/html; charset=utf-8", "<!doctype html>"},
                      ServeCase{"/assets/index-abc.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
                      ServeCase{"/assets/index-abc.css", 200, "text/css; charset=utf-8", "body{}"},
                      ServeCase{"/assets/sqlite3.wasm", 200, "application/wasm", ""},
                      ServeCase{"/manifest.webmanifest", 200, "application/manifest+json", "{}"},
                      ServeCase{"/assets/missing.js", 404, "text/plain; charset=utf-8", ""},
                      ServeCase{"/assets/../index.html", 404, "text/plain; charset=utf-8", ""},
                      ServeCase{"/ASSETS/index-abc.js", 200, "text/html; charset=utf-8", "<!doctype html>"},
                      ServeCase{"/index.html/", 200, "text/html; charset=utf-8", "<!doctype html>"}));

TEST(AssetServer, SendsThePolicyWithTheScriptDigestsOnHtmlOnly) {
  Fixture fixture;
  AssetServer server(fixture.assets, kPolicy);
  EXPECT_EQ(header(server.serve("app", "/index.html"), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-script' 'sha256-theme'");
  // A route answered by the fallback sends the same HTML, so it needs the same policy, with the
  // digest stored under "/index.html".
  EXPECT_EQ(header(server.serve("app", "/w/deep"), "Content-Security-Policy"),
            header(server.serve("app", "/index.html"), "Content-Security-Policy"));
  EXPECT_EQ(header(server.serve("app", "/assets/index-abc.js"), "Content-Security-Policy"), "");
}

TEST(AssetServer, AnotherHostGetsNothing) {
  Fixture fixture;
  AssetServer server(fixture.assets, kPolicy);
  // The path exists, so the 404 can come only from the host.
  EXPECT_EQ(server.serve("evil", "/index.html").status, 404);
  EXPECT_EQ(server.serve("", "/index.html").status, 404);
}

TEST(AssetServer, ADamagedFileIsAnErrorNotGarbage) {
  Fixture fixture;
  fixture.assets.files[0].size += 5;  // the stored size no longer matches what decompresses
  AssetServer server(fixture.assets, kPolicy);
  auto response = server.serve("app", fixture.assets.files[0].path);
  // "body{}" unpacks to 6 bytes while the entry now says 11. A 500 tells this apart from a file
  // that is absent, and the empty body shows that no partial content is sent.
  EXPECT_EQ(response.status, 500);
  EXPECT_TRUE(response.body.empty());
}

TEST(AssetServer, MimeTypesFollowTheExtension) {
  EXPECT_EQ(mime_type_for("/a/b.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/a/b.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("/a/b.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/third-party-notices.txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(mime_type_for("/a/b"), "application/octet-stream");
}

}  // namespace
}  // namespace norvane
