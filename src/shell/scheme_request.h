// Reading a custom-scheme request off WebKit's objects, the same way for every scheme of ours (ipc, qbsql): the
// method, the headers with lower-case names, and the body read no further than the scheme's own cap, so a page
// cannot make the host hold a body of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace norvane {

using SchemeHeaders = std::vector<std::pair<std::string, std::string>>;

// "" when WebKit gives none.
std::string scheme_request_method(WebKitURISchemeRequest* request);

// Every request header in order, its name in lower case and its value as sent.
SchemeHeaders scheme_request_headers(WebKitURISchemeRequest* request);

// The value of the last header named name (lower case), or "".
std::string scheme_header(const SchemeHeaders& headers, std::string_view name);

// too_large: the body passed limit, and reading stopped there; body is left empty. failed: the stream broke.
enum class BodyRead { ok, too_large, failed };
BodyRead read_scheme_body(WebKitURISchemeRequest* request, std::size_t limit, std::vector<std::uint8_t>& body);

}  // namespace norvane
