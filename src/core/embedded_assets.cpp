/*
 * Finds a packed web file by its path and unpacks it with brotli.
 */
#include "core/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace norvane {

const AssetFile* EmbeddedAssets::find(std::string_view path) const {
  // The binary search needs files sorted by the same byte order as this comparison.
  auto at = std::lower_bound(files.begin(), files.end(), path,
                             [](const AssetFile& file, std::string_view key) { return file.path < key; });
  return (at != files.end() && at->path == path) ? &*at : nullptr;
}

std::vector<unsigned char> decompress_asset(const AssetFile& file) {
  std::vector<unsigned char> out(file.size);
  size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size, out.data());
  // A stream can decode well yet yield fewer bytes than recorded, so the length is compared too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return {};
  return out;
}

}  // namespace norvane
