/*
 * Answers requests for embedded files with a status, a MIME type and the decompressed bytes. The
 * constructor computes the policy of each .html file once, and requests only look it up, so
 * serving changes no member. A request goes through serve, which picks the file, and then
 * file_response, which builds the answer. The assets are held by reference and must outlive the
 * server.
 */
#include "core/asset_server.h"

#include "core/web_origin.h"

namespace norvane {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

AssetResponse not_found() {
  AssetResponse response;
  response.status = 404;
  response.content_type = "text/plain; charset=utf-8";
  return response;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
  };
  // The suffix must match in full and in case: /app.js.map gets application/json from .map, not
  // the script type, while /LOGO.PNG falls through to the default.
  for (auto [suffix, type] : types)
    if (ends_with(path, suffix)) return std::string(type);
  return "application/octet-stream";
}

AssetServer::AssetServer(const EmbeddedAssets& assets, const std::vector<CspDirective>& csp) : assets_(assets) {
  for (const auto& file : assets.files) {
    if (!ends_with(file.path, ".html")) continue;
    // Each page gets the shared script hashes plus those listed under its own path, so one page's
    // inline hashes are not granted to the others.
    std::vector<std::string> sources = assets.script_hashes;
    if (auto inline_hashes = assets.inline_hashes.find(file.path); inline_hashes != assets.inline_hashes.end())
      sources.insert(sources.end(), inline_hashes->second.begin(), inline_hashes->second.end());
    policies_[file.path] = csp_text(csp, sources);
  }
}

const std::string& AssetServer::policy_for(std::string_view path) const {
  // Static because a reference to it is returned and must stay valid after the call.
  static const std::string none;
  auto found = policies_.find(path);
  return found == policies_.end() ? none : found->second;
}

AssetResponse AssetServer::file_response(const AssetFile& file) const {
  AssetResponse response;
  response.body = decompress_asset(file);
  // A body that differs from the recorded size is dropped and answered with 500, so a truncated
  // script or page is not delivered as if whole.
  if (response.body.size() != file.size) {
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body.clear();
    return response;
  }
  response.content_type = mime_type_for(file.path);
  if (const auto& policy = policy_for(file.path); !policy.empty())
    response.headers.emplace_back("Content-Security-Policy", policy);
  return response;
}

AssetResponse AssetServer::serve(std::string_view host, std::string_view path) const {
  if (host != kAssetHost) return not_found();
  if (path.empty() || path == "/") path = "/index.html";
  if (const AssetFile* file = assets_.find(path)) return file_response(*file);
  // This must come before the index fallback: otherwise a missing script would be answered with
  // HTML and status 200, hiding the real fault.
  if (path.starts_with("/assets/")) return not_found();
  // The answer is built from the index file's own path, so a route such as /settings/profile still
  // gets the HTML type and the policy of index.html.
  if (const AssetFile* index = assets_.find("/index.html")) return file_response(*index);
  return not_found();
}

}  // namespace norvane
