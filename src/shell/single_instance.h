// The single-instance guard: the first start of a profile holds an abstract unix socket named after the profile's
// data folder; a second start finds it taken, hands over its arguments and working folder, and ends. Abstract
// sockets vanish with their process, so a crash leaves nothing stale behind.
//
// Message from the second start: one line of JSON {"args": [...], "cwd": "..."}; the first answers "ok\n".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GSocket GSocket;
typedef struct _GSocketService GSocketService;

namespace norvane {

class SingleInstance {
 public:
  using SecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Null when another instance holds the key; then the arguments were handed to it (or it could not be reached).
  static std::unique_ptr<SingleInstance> claim(const std::string& key, const std::vector<std::string>& args);
  ~SingleInstance();

  // Starts accepting second starts on the main context.
  void listen(SecondStart on_second_start);

 private:
  explicit SingleInstance(GSocket* socket) : socket_(socket) {}
  GSocket* socket_;
  GSocketService* service_ = nullptr;
  SecondStart on_second_start_;
};

}  // namespace norvane
