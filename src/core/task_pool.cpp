/*
 * Runs posted callbacks on worker threads in two ways. TaskPool starts a fixed set of threads up
 * front, and its destructor lets them drain the queue before joining. BlockingPool starts detached
 * threads when queued tasks outnumber idle ones, and its destructor drops what is still queued. In
 * both, one mutex guards the queue and flags, and tasks run with it released, so a task can post
 * more work.
 */
#include "core/task_pool.h"

namespace norvane {

TaskPool::TaskPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back(work, queue_);
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  for (auto& thread : threads_) {
    // The last owner may be a task of this pool; its own thread cannot be joined from inside.
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
  }
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
  }
  queue_->wake.notify_one();
}

void TaskPool::work(std::shared_ptr<Queue> queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
      // Testing the queue rather than stopping makes workers finish the tasks already posted
      // before they leave.
      if (queue->tasks.empty()) return;
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    task();
  }
}

BlockingPool::BlockingPool(unsigned max_threads, std::chrono::milliseconds idle_exit)
    : max_threads_(max_threads ? max_threads : 1), idle_exit_(idle_exit) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->tasks.clear();
  state_->wake.notify_all();
  // Threads still in a task (a dialog waiting for a person) are detached and end with it; idle ones leave now.
}

void BlockingPool::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->tasks.push_back(std::move(task));
  // A notified thread counts as idle until it wakes, so idle is compared with the queue length:
  // with one idle thread, a quick second post sees two tasks and, below the cap, starts a thread.
  if (state_->idle >= state_->tasks.size() || state_->threads >= max_threads_) {
    state_->wake.notify_one();
    return;
  }
  ++state_->threads;
  std::thread(work, state_, idle_exit_).detach();
}

void BlockingPool::work(std::shared_ptr<State> state, std::chrono::milliseconds idle_exit) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    bool woke = state->wake.wait_for(lock, idle_exit, [&] { return state->stopping || !state->tasks.empty(); });
    --state->idle;
    if (!woke || state->stopping) break;
    auto task = std::move(state->tasks.front());
    state->tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --state->threads;
}

}  // namespace norvane
