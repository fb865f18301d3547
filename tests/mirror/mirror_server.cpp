// The real mirror store behind plain HTTP on 127.0.0.1, for browser tests in Chromium. Test builds only.
//
//   norvane_mirror_server --data-dir <dir> --origin <page origin> [--port <n>] [--mode mirror|direct]
//
// Prints one line of JSON on stdout, the StorageConnection the page should use ({"url","secret","transport","mode"}),
// then serves until killed. Requests go through the same MirrorEndpoint checks as inside the host. The environment
// variable NORVANE_MIRROR_SECRET (64 hex digits) keeps the secret across a restart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "mirror/endpoint.h"
#include "mirror/operations.h"

using namespace norvane::mirror;

namespace {

// The declared Content-Length is checked against this before the server waits for the rest of a
// body; a body of exactly this size still passes.
constexpr std::size_t kMaxBody = kMaxRequestBytes;
// Tested before each read while the blank line is still missing, so the buffer can overshoot it by
// up to one 65536-byte chunk.
constexpr std::size_t kMaxHead = 64u << 10;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The trailing set also holds "\r", so a stray carriage return does not end up in a header value.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    default: return "Not Found";
  }
}

// send may take only part of the data, so the loop goes on from the offset until all is out.
// MSG_NOSIGNAL turns a closed peer into a false return instead of a SIGPIPE.
bool send_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Content-Length comes from the body's real size: on a kept-alive connection it is the client's
// only way to tell where this answer ends.
bool send_response(int fd, const SchemeResponse& r, bool keep_alive, const std::string& origin) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  if (r.allow_origin) head += "Access-Control-Allow-Origin: " + origin + "\r\n";
  if (!r.content_type.empty()) head += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  head.append(r.body.begin(), r.body.end());
  return send_all(fd, head);
}

// Runs on a thread of its own and owns fd, closing it on each way out. Requests on one connection
// are answered strictly in turn; buffer carries over what was read past the end of the current
// one.
void serve_connection(int fd, std::shared_ptr<MirrorEndpoint> endpoint, std::string origin) {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) return (void)::close(fd);
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return (void)::close(fd);
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    std::string head = buffer.substr(0, head_end);
    buffer.erase(0, head_end + 4);
    SchemeRequest request;
    std::size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    // The target lies between the first and the last space: "GET /a?b=1 HTTP/1.1" has them at 3
    // and 10, giving "/a?b=1", then path "/a" and query "b=1". A line with fewer than two spaces
    // closes the connection unanswered.
    auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return (void)::close(fd);
    request.method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    auto q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) request.query = target.substr(q + 1);
    std::size_t length = 0;
    bool keep_alive = true;
    // With no header lines, pos starts at the end and the loop is skipped.
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      auto end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string h = head.substr(pos, end - pos);
      pos = end + 2;
      auto colon = h.find(':');
      if (colon == std::string::npos) continue;
      std::string name = lower(trim(h.substr(0, colon)));
      std::string value = trim(h.substr(colon + 1));
      if (name == "content-length") {
        char* endp = nullptr;
        unsigned long long v = std::strtoull(value.c_str(), &endp, 10);
        // Text after the digits, as in "12x", leaves endp short of the terminator and gets the
        // same 413 as a length over the limit.
        if (*endp || v > kMaxBody) {
          send_response(fd, SchemeResponse{413, "", {}, {}, false}, false, origin);
          return (void)::close(fd);
        }
        length = static_cast<std::size_t>(v);
      } else if (name == "connection" && lower(value) == "close") {
        keep_alive = false;
      } else if (name == "transfer-encoding") {
        send_response(fd, SchemeResponse{400, "", {}, {}, false}, false, origin);  // our clients always send a length
        return (void)::close(fd);
      }
      if (name == "origin") request.origin = value;
      request.headers.emplace_back(name, value);
    }
    // Part of the body may have arrived with the head, so only what is still lacking is awaited.
    while (buffer.size() < length) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return (void)::close(fd);
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    request.body.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    buffer.erase(0, length);
    // The callback may run later or on another thread, so it shares ownership of the promise. It
    // must be called exactly once: a second set_value throws, and without a first one answer.get()
    // below blocks this connection for good.
    auto promise = std::make_shared<std::promise<SchemeResponse>>();
    auto answer = promise->get_future();
    endpoint->mirror_serve_request(std::move(request),
                                   [promise](SchemeResponse r) { promise->set_value(std::move(r)); });
    if (!send_response(fd, answer.get(), keep_alive, origin) || !keep_alive) return (void)::close(fd);
  }
}

// The first match wins; a name given last, with no value after it, yields the fallback.
const char* arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = arg(argc, argv, "--data-dir", nullptr);
  const char* origin = arg(argc, argv, "--origin", nullptr);
  const char* mode = arg(argc, argv, "--mode", "mirror");
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  int port = std::atoi(arg(argc, argv, "--port", "0"));
  if (!dir || !origin) {
    std::fprintf(stderr, "usage: norvane_mirror_server --data-dir <dir> --origin <origin> [--port <n>] [--mode m]\n");
    return 64;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const char* fixed = std::getenv("NORVANE_MIRROR_SECRET");
  EndpointMode served = std::strcmp(mode, "direct") == 0 ? EndpointMode::direct : EndpointMode::mirror;
  // An empty variable counts as unset.
  auto endpoint = fixed && *fixed ? MirrorEndpoint::start_with_secret(dir, origin, nullptr, served, fixed)
                                  : MirrorEndpoint::start(dir, origin, nullptr, served);

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
    std::perror("listen");
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  StorageConnection c = endpoint->connection();
  c.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  std::printf("%s\n", storage_connection_json(c).c_str());
  // Stdout to a pipe is fully buffered and the loop below never ends, so without the flush the
  // reader would never see the line. The socket already listens by now, so the page may connect at
  // once.
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Detached threads are never joined; each holds its own reference to the endpoint and its own
    // copy of the origin.
    std::thread(serve_connection, fd, endpoint, std::string(origin)).detach();
  }
}
