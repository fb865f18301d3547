// The shared task pool runs task commands and serves the embedded assets; blocking work (a save dialog waiting for a
// person, a file read) runs on the blocking pool instead, so it can never take every thread the assets need.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace norvane {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  // Shared with the workers, so a pool released by one of its own tasks stays sound until that task returns.
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };
  static void work(std::shared_ptr<Queue> queue);

  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  std::vector<std::thread> threads_;
};

// Threads for work that waits: a task never waits for another to finish, since an idle thread is started for it
// (up to max_threads, then tasks queue). A thread that has been idle for idle_exit ends.
class BlockingPool {
 public:
  explicit BlockingPool(unsigned max_threads = 64, std::chrono::milliseconds idle_exit = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    unsigned threads = 0, idle = 0;
    bool stopping = false;
  };
  static void work(std::shared_ptr<State> state, std::chrono::milliseconds idle_exit);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  unsigned max_threads_;
  std::chrono::milliseconds idle_exit_;
};

}  // namespace norvane
