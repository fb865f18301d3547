// The single-instance guard, keyed by the profile's data folder, so each profile runs once per user.
//
// With a session bus it is GApplication's own uniqueness: the first start owns the bus name
// "<identifier>.p<16 hex digits of the key's SHA-256>" on the user's session bus (no other user can reach it); a
// second start hands its arguments and working folder over with the CommandLine call and ends with the answer.
//
// Without a session bus: a lock and a socket file in "$XDG_RUNTIME_DIR/norvane" (a folder of ours, mode 0700).
// Whoever holds the lock (flock, released by the system when the holder ends) is the first start; it binds the
// socket afresh, so a file left by a crash is simply replaced. A second start connects, checks with SO_PEERCRED
// that the other end is the same user, sends one line of JSON {"args": [...], "cwd": "..."} and waits for "ok\n";
// the first start checks the caller's user the same way before it reads anything.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvane {

class SingleInstance {
 public:
  using SecondStart = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Null when another instance of the profile runs; with hand_over its arguments and folder were handed to it
  // (or it could not be reached). A guard that cannot be set up at all (no bus, no usable folder) lets the
  // program run unguarded, after a line on standard error.
  static std::unique_ptr<SingleInstance> claim(const std::string& identifier, const std::string& key,
                                               const std::vector<std::string>& args, bool hand_over = true);
  ~SingleInstance();

  // Starts accepting second starts on the main context.
  void listen(SecondStart on_second_start);

  struct Bus;
  struct SocketFile;

 private:
  SingleInstance() = default;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<SocketFile> socket_;
  SecondStart on_second_start_;
};

}  // namespace norvane
