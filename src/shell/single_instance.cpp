#include "shell/single_instance.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <nlohmann/json.hpp>

namespace norvane {
namespace {

std::string socket_name(const std::string& key) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string name = std::string("norvane-") + std::string(digest).substr(0, 32);
  g_free(digest);
  return name;
}

GSocketAddress* address_for(const std::string& key) {
  std::string name = socket_name(key);
  return g_unix_socket_address_new_with_type(name.c_str(), -1, G_UNIX_SOCKET_ADDRESS_ABSTRACT);
}

void hand_over(const std::string& key, const std::vector<std::string>& args) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, 10);
  GSocketAddress* address = address_for(key);
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  if (connection) {
    gchar* cwd = g_get_current_dir();
    std::string line = nlohmann::json{{"args", args}, {"cwd", cwd}}.dump() + "\n";
    g_free(cwd);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
    // Wait for the answer, so the first instance has the request before this process ends.
    char ack[8];
    g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), ack, sizeof ack, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_object_unref(address);
  g_object_unref(client);
}

struct Reader {
  SingleInstance::SecondStart* on_second_start;
  GSocketConnection* connection;
  GDataInputStream* input;
};

void line_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<Reader*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (line) {
    auto message = nlohmann::json::parse(line, nullptr, false);
    g_free(line);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(reader->connection));
    g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    std::vector<std::string> args;
    std::string cwd;
    if (message.is_object()) {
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
  auto* reader = new Reader{static_cast<SingleInstance::SecondStart*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)),
                            g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)))};
  g_data_input_stream_read_line_async(reader->input, G_PRIORITY_DEFAULT, nullptr, line_read, reader);
  return TRUE;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& key, const std::vector<std::string>& args) {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
  if (!socket) return nullptr;
  GSocketAddress* address = address_for(key);
  GError* error = nullptr;
  bool bound = g_socket_bind(socket, address, FALSE, &error) && g_socket_listen(socket, &error);
  g_object_unref(address);
  if (bound) return std::unique_ptr<SingleInstance>(new SingleInstance(socket));
  bool taken = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
  g_clear_error(&error);
  g_object_unref(socket);
  // Only a key held by a running instance means a second start; any other failure runs without the guard.
  if (!taken) return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr));
  hand_over(key, args);
  return nullptr;
}

SingleInstance::~SingleInstance() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  if (socket_) {
    g_socket_close(socket_, nullptr);
    g_object_unref(socket_);
  }
}

void SingleInstance::listen(SecondStart on_second_start) {
  on_second_start_ = std::move(on_second_start);
  if (!socket_) return;
  service_ = g_socket_service_new();
  g_socket_listener_add_socket(G_SOCKET_LISTENER(service_), socket_, nullptr, nullptr);
  g_signal_connect(service_, "incoming", G_CALLBACK(incoming), &on_second_start_);
  g_socket_service_start(service_);
}

}  // namespace norvane
