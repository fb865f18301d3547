// Serves the embedded web application under our origin: exact-path lookup, the file's MIME type, and on every HTML
// document the content security policy with the digests of the scripts it may run. A path that is no file answers
// index.html (the router draws the route), except under "/assets/", where a missing file is a plain 404.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_context.h"
#include "core/embedded_assets.h"

namespace norvane {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<unsigned char> body;
};

std::string mime_type_for(std::string_view path);

class AssetServer {
 public:
  AssetServer(const EmbeddedAssets& assets, const std::vector<CspDirective>& csp);

  AssetResponse serve(std::string_view host, std::string_view path) const;
  // The policy sent with this HTML document, or "" for other files.
  const std::string& policy_for(std::string_view path) const;

 private:
  AssetResponse file_response(const AssetFile& file) const;

  const EmbeddedAssets& assets_;
  std::map<std::string, std::string, std::less<>> policies_;
};

}  // namespace norvane
