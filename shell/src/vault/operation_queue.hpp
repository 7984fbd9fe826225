#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quillmoor::vault {

// Runs operations one at a time, in the order they were handed in, on a thread of its own. The
// thread that hands one in waits for it while still dispatching its GLib main context, so a window
// keeps drawing through a slow save, and a command that arrives meanwhile queues its operation
// behind instead of entering the vault halfway through another.
class OperationQueue {
 public:
  OperationQueue();
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Returns once the operation has run, after every one handed in before it. An exception it
  // throws is thrown here.
  void run(std::function<void()> operation);

  // True while no operation is waiting or running.
  bool idle();

 private:
  struct Completion;
  struct Job {
    std::function<void()> operation;
    std::shared_ptr<Completion> completion;
  };

  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once the members above exist
};

}  // namespace quillmoor::vault
