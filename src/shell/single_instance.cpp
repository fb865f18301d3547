/*
 * Decides whether this process is the first for its key and passes the command line of a later
 * start to the one that is. claim() tries the session bus and turns to a lock and socket file when
 * there is no bus; the guard it returns owns what was claimed, and destroying it gives that up.
 * Both routes end in on_second_start_, which is empty until listen() sets it, and both need a
 * running main context to deliver. The second start blocks inside claim() while it hands over.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

namespace norvane {

// Owns the GApplication. claim() drops the whole struct when registration fails, which leaves a
// guard that holds nothing.
struct SingleInstance::Bus {
  GApplication* application = nullptr;
  ~Bus() {
    if (application) g_object_unref(application);
  }
};

// Taken down in a fixed order: the service, then the socket and its file, and the lock last. If
// the lock went first, a new instance could bind its own socket at the same path and have it
// removed by the unlink here.
struct SingleInstance::SocketFile {
  int lock_fd = -1;
  std::string socket_path;
  GSocket* socket = nullptr;
  GSocketService* service = nullptr;
  ~SocketFile() {
    if (service) {
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
    }
    if (socket) {
      g_socket_close(socket, nullptr);
      g_object_unref(socket);
      ::unlink(socket_path.c_str());
    }
    if (lock_fd >= 0) ::close(lock_fd);  // releases the lock
  }
};

namespace {

// Keeps the first 16 of the 64 hex digits. The result depends on the key alone, so separate starts
// with the same key arrive at the same name.
std::string key_digest(const std::string& key) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string text = std::string(digest).substr(0, 16);
  g_free(digest);
  return text;
}

std::string current_dir() {
  gchar* cwd = g_get_current_dir();
  std::string text = cwd ? cwd : "";
  g_free(cwd);
  return text;
}

void unguarded(const std::string& why) {
  std::fprintf(stderr, "running without the single-instance guard: %s\n", why.c_str());
}

// ---- the session bus

gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  // Points at the guard's own member and not at a copy, so a handler set later by listen() is
  // found. Until then a call is answered but its arguments go nowhere.
  auto* on_second_start = static_cast<SingleInstance::SecondStart*>(data);
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (*on_second_start) (*on_second_start)(std::move(args), cwd ? cwd : "");
  return 0;
}

// An activation carries no command line, so the handler must cope with an empty list and an empty
// folder.
void on_activate(GApplication*, gpointer data) {
  auto* on_second_start = static_cast<SingleInstance::SecondStart*>(data);
  if (*on_second_start) (*on_second_start)({}, "");
}

// ---- the socket file

bool same_user(int fd) {
  // The credentials come from the kernel and not from the peer's own words. A failed query counts
  // as a different user.
  struct ucred peer {};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

// "$XDG_RUNTIME_DIR/norvane", made 0700 and checked to be ours; "" and the reason when it is not usable.
std::string private_folder(std::string& why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) {
    why = "XDG_RUNTIME_DIR is not set";
    return "";
  }
  std::string folder = std::string(runtime) + "/norvane";
  // A folder that exists already passes here; its owner and mode are judged below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + folder;
    return "";
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link in this place fails the directory test. Mode
  // 0700 passes because 0700 & 077 is 0, while 0750 leaves 050 and is refused.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    why = folder + " is not a private folder of this user";
    return "";
  }
  return folder;
}

void hand_over_to_socket(const std::string& path, const std::vector<std::string>& args) {
  // The first start may hold the lock a moment before its socket is bound.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Makes at least one attempt, then retries with pauses of 50 ms until five seconds have passed.
  // Each round uses a fresh socket, and any connect error is treated as "not ready yet".
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // If another user answers, nothing is sent and no further attempt is made.
      if (same_user(fd)) {
        // dump() escapes line breaks inside strings, so the newline added at the end is the one
        // that closes the message. Arguments may hold bytes that are not UTF-8; these are
        // replaced, where the default would throw.
        std::string line = nlohmann::json{{"args", args}, {"cwd", current_dir()}}.dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (::write(fd, line.data(), line.size()) == ssize_t(line.size())) {
          char ack[8];
          // Holds this process until the first start has read the line. The content of the answer
          // is not compared; a closed connection also ends the wait, and an interrupting signal
          // restarts it.
          while (::read(fd, ack, sizeof ack) < 0 && errno == EINTR) {
          }
        }
      }
      ::close(fd);
      return;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Carries one connection across the asynchronous read. It owns a reference to the connection and
// to the input, both released in line_read(), which also deletes it. The handler pointer is
// borrowed from the guard, which must still exist when the read ends.
struct Reader {
  SingleInstance::SecondStart* on_second_start;
  GSocketConnection* connection;
  GDataInputStream* input;
};

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<Reader*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  // Null means that the caller left or failed before sending anything: the handler is skipped, but
  // the cleanup below still runs.
  if (line) {
    // Told not to throw: bad text gives a value that is no object, and the handler then runs with
    // no arguments and an empty folder.
    auto message = nlohmann::json::parse(line, nullptr, false);
    g_free(line);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(reader->connection));
    // Sent before the handler runs, so the second start need not wait for the handler's work.
    g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    std::vector<std::string> args;
    std::string cwd;
    if (message.is_object()) {
      // Indexing a missing name yields null, which fails the type test. Entries that are not
      // strings are left out, so ["a", 1, "b"] gives a and b.
      if (message["args"].is_array())
        for (auto& arg : message["args"])
          if (arg.is_string()) args.push_back(arg.get<std::string>());
      if (message["cwd"].is_string()) cwd = message["cwd"].get<std::string>();
    }
    if (*reader->on_second_start) (*reader->on_second_start)(std::move(args), std::move(cwd));
  }
  g_object_unref(reader->input);
  g_object_unref(reader->connection);
  delete reader;
}

gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  // The folder is private already; the peer's user is checked anyway, before a byte of it is read.
  if (!same_user(g_socket_get_fd(g_socket_connection_get_socket(connection)))) return TRUE;
  // The added reference keeps the connection open after this handler returns; the service lets go
  // of its own before the line may have arrived.
  auto* reader = new Reader{static_cast<SingleInstance::SecondStart*>(data),
                            G_SOCKET_CONNECTION(g_object_ref(connection)),
                            g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)))};
  // Reading asynchronously keeps the main thread free while a caller is slow to send.
  g_data_input_stream_read_line_async(reader->input, G_PRIORITY_DEFAULT, nullptr, line_read, reader);
  return TRUE;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier, const std::string& key,
                                                      const std::vector<std::string>& args, bool hand_over) {
  // Allocated first because the signals below keep the address of its on_second_start_. Setup
  // failures return this guard so that the program still starts; null is kept for the case that
  // another instance holds the name or lock.
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  // A digest may begin with a digit, which an element of a bus name must not, hence the letter
  // before it.
  std::string name = identifier + ".p" + key_digest(key);

  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (session) {
    g_object_unref(session);  // GApplication takes the same shared connection
    guard->bus_ = std::make_unique<Bus>();
    GApplication* application = g_application_new(name.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    guard->bus_->application = application;
    g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &guard->on_second_start_);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &guard->on_second_start_);
    // Finding the name already taken is no failure here; that case shows up as a remote
    // application in the test below.
    if (!g_application_register(application, nullptr, &error)) {
      unguarded(error && error->message ? error->message : "the bus name cannot be registered");
      g_clear_error(&error);
      guard->bus_.reset();
      return guard;
    }
    if (!g_application_get_is_remote(application)) return guard;
    if (hand_over) {
      // GApplication expects a null-terminated array. The pointers borrow from args, which
      // outlives the call.
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      // On a remote instance this sends CommandLine with the arguments and working folder and waits for its answer.
      g_application_run(application, int(args.size()), argv.data());
    }
    return nullptr;
  }
  // The failed bus lookup may have set error, and GLib requires it to be null before it is used
  // again for the bind.
  g_clear_error(&error);

  std::string why;
  std::string folder = private_folder(why);
  if (folder.empty()) {
    unguarded(why);
    return guard;
  }
  std::string base = folder + "/" + name;
  auto file = std::make_unique<SocketFile>();
  file->socket_path = base + ".socket";
  // O_CLOEXEC matters for the lock: flock belongs to the open file, so a child that inherited the
  // descriptor could keep it locked after this process ends.
  file->lock_fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file->lock_fd < 0) {
    unguarded("cannot open " + base + ".lock");
    return guard;
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, the one error taken as a running
  // instance. Closing our descriptor on return does not disturb the holder's lock.
  if (::flock(file->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      unguarded("cannot lock " + base + ".lock");
      return guard;
    }
    if (hand_over) hand_over_to_socket(file->socket_path, args);
    return nullptr;
  }
  // We hold the lock, so a socket file still there was left by an instance that ended.
  ::unlink(file->socket_path.c_str());
  file->socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
  GSocketAddress* address = g_unix_socket_address_new(file->socket_path.c_str());
  // Stops at the first step that fails, so error is set at most once. After a successful
  // g_socket_listen() callers can already connect and wait in the queue until listen() starts the
  // service.
  bool bound = file->socket && g_socket_bind(file->socket, address, FALSE, &error) && g_socket_listen(file->socket, &error);
  g_object_unref(address);
  if (!bound) {
    unguarded(error && error->message ? error->message : "cannot bind " + file->socket_path);
    g_clear_error(&error);
    if (file->socket) g_object_unref(file->socket);
    // A null socket tells listen() and the destructor that there is nothing to serve or unlink.
    file->socket = nullptr;
  }
  guard->socket_ = std::move(file);  // the lock alone keeps second starts out
  return guard;
}

// Defined here because Bus and SocketFile must be complete types for their unique_ptr members to
// delete them.
SingleInstance::~SingleInstance() = default;

void SingleInstance::listen(SecondStart on_second_start) {
  // Stored before the early return, since the bus signals use the same member and need nothing
  // more.
  on_second_start_ = std::move(on_second_start);
  if (!socket_ || !socket_->socket) return;
  socket_->service = g_socket_service_new();
  // The service takes its own reference to the socket; SocketFile keeps the first one and releases
  // it separately.
  g_socket_listener_add_socket(G_SOCKET_LISTENER(socket_->service), socket_->socket, nullptr, nullptr);
  g_signal_connect(socket_->service, "incoming", G_CALLBACK(incoming), &on_second_start_);
  g_socket_service_start(socket_->service);
}

}  // namespace norvane
