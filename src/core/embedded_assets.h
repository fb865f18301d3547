// The web application compiled into the program: every file of the desktop build, brotli-compressed, keyed by its
// path from the web root, with the content-security-policy sources of its scripts. Made by norvane_embed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct AssetFile {
  std::string path;  // "/index.html", "/assets/index-….js"
  std::span<const unsigned char> compressed;
  size_t size = 0;  // once decompressed
};

struct EmbeddedAssets {
  std::vector<AssetFile> files;                                   // sorted by path
  std::vector<std::string> script_hashes;                         // one 'sha256-…' per script file
  std::map<std::string, std::vector<std::string>> inline_hashes;  // per HTML document, its inline scripts

  const AssetFile* find(std::string_view path) const;  // exact path only
};

// The program's own table (generated).
EmbeddedAssets load_embedded_assets();

// The file's bytes; empty when the stored form is damaged.
std::vector<unsigned char> decompress_asset(const AssetFile& file);

}  // namespace norvane
