// The test server: the real endpoint behind HTTP on 127.0.0.1, as browser tests reach it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "support.h"

namespace norvane::mirror {
namespace {

using namespace testing;

// Runs the server as a child process for the lifetime of the object. The constructor returns once
// the server has printed its connection line, and the destructor kills and reaps the process.
struct Server {
  pid_t pid = -1;
  nlohmann::json connection;
  mutable std::string last_head;

  explicit Server(const std::filesystem::path& dir) {
    std::vector<std::string> args = {NORVANE_MIRROR_SERVER, "--data-dir", dir.string(), "--origin",
                                     "http://127.0.0.1:5173"};
    auto spawned = spawn_reading_stdout(std::move(args));
    pid = spawned.pid;
    FILE* out = spawned.out;
    char line[512] = {};
    // Blocks until the server prints its first line, one JSON object that must fit the buffer.
    // Requests need its url and secret, so none can be sent earlier.
    EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
    ::fclose(out);
    connection = nlohmann::json::parse(line);
  }
  ~Server() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  int port() const {
    std::string url = connection["url"];
    // Takes what follows the last colon; stoi stops at the first character that is not a digit, so
    // ":4321/" gives 4321.
    return std::stoi(url.substr(url.rfind(':') + 1));
  }

  // One request on a fresh connection; returns the status line and the body (headers kept in last_head).
  std::pair<std::string, std::string> request(const std::string& head, const std::string& body = "") const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port()));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Callers pass complete header lines, each ended by \r\n, and leave out the blank line, which
    // is added here. Connection: close makes the server hang up after its reply, and the receive
    // loop relies on that to find the end.
    std::string data = head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    auto status = reply.substr(0, reply.find("\r\n"));
    auto split = reply.find("\r\n\r\n");
    // The cut falls before the blank line, so the last header loses its line end. Without a blank
    // line the whole reply is kept.
    last_head = reply.substr(0, split);
    return {status, split == std::string::npos ? "" : reply.substr(split + 4)};
  }
};

TEST(MirrorTestServer, ServesTheRealStoreWithTheSameChecks) {
  DataDir dir;
  Server server(dir.path);
  EXPECT_EQ(server.connection["transport"], "body");
  EXPECT_EQ(server.connection["mode"], "mirror");
  std::string secret = server.connection["secret"];
  const std::string origin = "Origin: http://127.0.0.1:5173\r\n";

  auto body = batch_body(kStoreA, 1, 1, {meta_put("k", "v")});
  auto applied = server.request("POST /mapply HTTP/1.1\r\nHost: x\r\n" + origin + "x-qb-secret: " + secret + "\r\n",
                                std::string(body.begin(), body.end()));
  EXPECT_EQ(applied.first, "HTTP/1.1 200 OK");
  // A single zero byte is the whole body of a successful reply without data.
  EXPECT_EQ(applied.second, std::string(1, '\0'));
  EXPECT_NE(server.last_head.find("\r\nAccess-Control-Allow-Origin: http://127.0.0.1:5173\r\n"), std::string::npos);

  // The query string does not affect which operation is chosen, and the secret's header name is
  // matched without regard to case.
  auto state = server.request("POST /mstate?x HTTP/1.1\r\n" + origin + "X-QB-SECRET: " + secret + "\r\n");
  Bytes reply(state.second.begin(), state.second.end());
  EXPECT_EQ(std::get<StoreState>(read_store_state_reply(reply)), (StoreState{kStoreA, 1}));

  EXPECT_EQ(server.request("POST /mstate HTTP/1.1\r\n" + origin + "x-qb-secret: wrong\r\n").first,
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(server.request("POST /mstate HTTP/1.1\r\nOrigin: http://evil\r\nx-qb-secret: " + secret + "\r\n").first,
            "HTTP/1.1 404 Not Found");
  // Looks at the reply to the foreign origin, so it has to stay directly behind that request: each
  // request overwrites last_head.
  EXPECT_EQ(server.last_head.find("Access-Control"), std::string::npos);
  // Browsers send a preflight without the custom header's value, so it must succeed without the
  // secret.
  EXPECT_EQ(server.request("OPTIONS /mapply HTTP/1.1\r\n" + origin).first, "HTTP/1.1 204 No Content");
  EXPECT_EQ(server.request("GET /mstate HTTP/1.1\r\n" + origin + "x-qb-secret: " + secret + "\r\n").first,
            "HTTP/1.1 404 Not Found");
  // request adds its own length of 0 after this one. The oversized value decides the answer, even
  // though no secret is sent.
  EXPECT_EQ(server.request("POST /mstate HTTP/1.1\r\n" + origin + "Content-Length: 99999999999\r\n").first,
            "HTTP/1.1 413 Payload Too Large");
}

}  // namespace
}  // namespace norvane::mirror
